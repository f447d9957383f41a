/*
 * Maps a style manifest to the guitar texture to play. One table row per built-in style holds a
 * family or a refusal, plus a recipe number. guitar_family_policy reads the family and turns a
 * refusal into an error, while guitar_catalog_recipe_for_style reads the recipe of the same row,
 * ignores refusals and falls back on the phrase recipe when there is no row.
 * style_guitar_texture_flag builds on that second result. Rows are found by using the style kind
 * as an index, so their order is checked at compile time.
 */
#include "arranger/strum/planner/family.hpp"

#include <array>
#include <string>
#include <string_view>

namespace arranger {
namespace {

using K = StyleKind;
using F = GuitarTextureFamily;

// Refusals of the family policy, by reason.
enum class Refusal : std::uint8_t {
    // Marks an accepted row; guitar_family_policy turns every other value into an error.
    None,
    Electronic,
    Metal,
    Bebop,
    Trap,
    Bluegrass,
    FastLatin,
    DeclaredRole,
};

// None gives an empty text, which no error carries: guitar_family_policy asks for a text only
// after ruling None out.
constexpr std::string_view refusal_text(Refusal refusal) {
    switch (refusal) {
        case Refusal::Electronic:
            return "electronic-family guitar texture not yet authored; no silent generic fallback";
        case Refusal::Metal:
            return "fast/muted rock-metal guitar gestures are not admitted by this ordinary "
                   "clean-strum slice";
        case Refusal::Bebop:
            return "fast bebop chordal policy not yet authored";
        case Refusal::Trap:
            return "trap guitar pattern not yet authored";
        case Refusal::Bluegrass:
            return "bluegrass cross-picking is not a strummed-guitar substitution";
        case Refusal::FastLatin:
            return "fast Latin guitar hand pattern not yet authored";
        case Refusal::DeclaredRole:
            return "this family requires a declared guitar role/technique beyond this slice";
        case Refusal::None:
            break;
    }
    return {};
}

constexpr std::string_view kRevisionText = "this planner authors captured catalog revision4 only";
constexpr std::string_view kNoMappingText = "no explicit catalog guitar recipe mapping";
constexpr std::string_view kNoRoleText = "no declared catalog or phrase guitar role";

// One built-in style's guitar: its strum-road family (or refusal) and its
// catalog recipe.
struct StyleGuitar {
    // Must equal the row's index in kStyleGuitars, because style_guitar looks rows up by position
    // and does not compare kinds.
    StyleKind kind;
    // A refused row holds F::Other as a filler. guitar_family_policy fails before reading it, so
    // it never reaches a caller.
    F family;
    Refusal refusal;
    // Filled in for refused rows too, since the catalog lookup accepts them: Punk has no strum
    // family but still yields recipe 15.
    std::uint8_t recipe;
};

constexpr StyleGuitar family(K kind, F texture, std::uint8_t recipe) {
    return {kind, texture, Refusal::None, recipe};
}
constexpr StyleGuitar refused(K kind, Refusal refusal, std::uint8_t recipe) {
    return {kind, F::Other, refusal, recipe};
}

// In catalog order, one row per style.
constexpr std::array<StyleGuitar, kStyleKindCount> kStyleGuitars{{
    family(K::ModernPop, F::Pop, 0),
    family(K::PopRock, F::Pop, 0),
    refused(K::SynthPop, Refusal::Electronic, 9),
    family(K::IndiePop, F::Pop, 0),
    family(K::Ballad, F::Pop, 0),
    family(K::ClassicRock, F::Rock, 1),
    family(K::Alternative, F::Rock, 1),
    family(K::IndieRock, F::Rock, 1),
    refused(K::HardRock, Refusal::Metal, 14),
    refused(K::Punk, Refusal::Metal, 15),
    family(K::GarageRock, F::Rock, 1),
    refused(K::HeavyMetal, Refusal::Metal, 16),
    refused(K::ThrashMetal, Refusal::Metal, 16),
    refused(K::GrooveMetal, Refusal::Metal, 17),
    refused(K::AlternativeMetal, Refusal::Metal, 17),
    refused(K::ProgressiveMetal, Refusal::Metal, 18),
    family(K::TraditionalBlues, F::Blues, 2),
    family(K::BluesRock, F::Rock, 1),
    family(K::Soul, F::Other, 8),
    family(K::Funk, F::Funk, 3),
    family(K::Motown, F::Other, 8),
    family(K::Swing, F::Jazz, 4),
    refused(K::Bebop, Refusal::Bebop, 19),
    family(K::CoolJazz, F::Jazz, 4),
    family(K::JazzFusion, F::Jazz, 4),
    family(K::SmoothJazz, F::Jazz, 4),
    family(K::LatinJazz, F::Jazz, 4),
    family(K::BoomBap, F::Other, 8),
    refused(K::Trap, Refusal::Trap, 20),
    family(K::ModernHipHop, F::Other, 8),
    family(K::ContemporaryRnB, F::Other, 8),
    family(K::NeoSoul, F::Other, 8),
    refused(K::House, Refusal::Electronic, 10),
    refused(K::Techno, Refusal::Electronic, 11),
    refused(K::Trance, Refusal::Electronic, 9),
    refused(K::DrumAndBass, Refusal::Electronic, 12),
    refused(K::Downtempo, Refusal::Electronic, 13),
    refused(K::Synthwave, Refusal::Electronic, 9),
    family(K::Folk, F::FolkAndCountry, 5),
    family(K::Country, F::FolkAndCountry, 5),
    refused(K::Bluegrass, Refusal::Bluegrass, 21),
    family(K::Americana, F::FolkAndCountry, 5),
    family(K::FolkRock, F::Rock, 1),
    family(K::Reggae, F::ReggaeAndSka, 6),
    family(K::Ska, F::ReggaeAndSka, 6),
    family(K::BossaNova, F::BossaNova, 7),
    refused(K::Samba, Refusal::FastLatin, 22),
    refused(K::Salsa, Refusal::FastLatin, 23),
    family(K::LatinPop, F::Pop, 0),
    refused(K::Classical, Refusal::DeclaredRole, 24),
    refused(K::Orchestral, Refusal::DeclaredRole, 25),
    family(K::Cinematic, F::Other, 8),
    family(K::Ambient, F::Other, 8),
    refused(K::World, Refusal::DeclaredRole, 26),
}};

// Breaks the build when a row is out of place or its recipe is out of range. A forgotten row is
// caught as well: the array has a fixed size, so the last element would be zeroed and its kind
// would not match its index.
consteval bool rows_follow_catalog_order() {
    for (std::size_t i = 0; i < kStyleGuitars.size(); ++i) {
        if (static_cast<std::size_t>(kStyleGuitars[i].kind) != i) return false;
        if (kStyleGuitars[i].recipe >= kGuitarRecipeCount) return false;
    }
    return true;
}
static_assert(rows_follow_catalog_order());

// Recipe of a style without a catalog kind, by phrase recipe 0..=16.
constexpr std::array<std::uint8_t, 17> kPhraseRecipes{
    1, 1, 15, 1, 1, 0, 0, 0, 2, 2, 1, 4, 4, 4, 3, 16, 5,
};

// Styles whose guitar rings lighter whatever their recipe.
constexpr std::array<StyleKind, 9> kLightStyles{
    K::IndiePop, K::Ballad,     K::ContemporaryRnB, K::NeoSoul, K::Folk,
    K::LatinPop, K::Orchestral, K::Cinematic,       K::Ambient,
};
// Recipes that set the flag whatever the style kind. None of them occurs in kPhraseRecipes, so a
// style without a catalog row can get the flag only through its phrase number.
constexpr std::array<std::uint8_t, 6> kLightRecipes{7, 9, 13, 20, 21, 24};

// Gives null for a kind outside the table, which callers take as a style without a catalog row.
// The pointer refers to static data, so it stays valid.
const StyleGuitar* style_guitar(StyleKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kStyleGuitars.size() ? &kStyleGuitars[index] : nullptr;
}

// Copies the id and the text into the error, which can therefore outlive the manifest.
GuitarCaptureError style_error(const StyleManifest& manifest, std::string_view text) {
    return GuitarCaptureError::style(std::string(manifest.id.text()), std::string(text));
}

}  // namespace

std::expected<GuitarTextureChoice, GuitarCaptureError> guitar_family_policy(
    const StyleManifest& manifest) {
    // Tested before the row is looked up, so a manifest of another revision gets this error even
    // if its style would be refused anyway. The catalog lookup below does not test the revision.
    if (manifest.recipe_revision != kGuitarFamilyRecipeRevision) {
        return std::unexpected(style_error(manifest, kRevisionText));
    }
    const StyleGuitar* row = style_guitar(manifest.catalog_recipe);
    if (row == nullptr) return std::unexpected(style_error(manifest, kNoMappingText));
    if (row->refusal != Refusal::None) {
        return std::unexpected(style_error(manifest, refusal_text(row->refusal)));
    }
    // The category comes from the row's kind, whereas the catalog lookup takes it from the
    // manifest. The last member is a family number here and a recipe number there; the second
    // member, 1 here and 0 there, differs between the two.
    return GuitarTextureChoice{1, 1, static_cast<std::uint8_t>(style_kind_category(row->kind)),
                               static_cast<std::uint8_t>(row->family)};
}

std::expected<GuitarTextureChoice, GuitarCaptureError> guitar_catalog_recipe_for_style(
    const StyleManifest& manifest) {
    std::uint8_t recipe = 0;
    // A catalog row wins over the phrase recipe. Without a row, phrase recipe 2 gives recipe 15,
    // and a phrase recipe of 17 or more has no entry and ends in the error.
    if (const StyleGuitar* row = style_guitar(manifest.catalog_recipe)) {
        recipe = row->recipe;
    } else if (manifest.phrase_recipe < kPhraseRecipes.size()) {
        recipe = kPhraseRecipes[manifest.phrase_recipe];
    } else {
        return std::unexpected(style_error(manifest, kNoRoleText));
    }
    auto category = static_cast<std::uint8_t>(manifest.category);
    // The family is not worked out here: a category still to be derived is reported as
    // OtherStyles, and every other category passes through unchanged.
    if (manifest.category == StyleCategory::DeriveFromFamily) {
        category = static_cast<std::uint8_t>(StyleCategory::OtherStyles);
    }
    return GuitarTextureChoice{1, 0, category, recipe};
}

// Tests the kind, the recipe and the phrase number in turn, and one match is enough. Folk matches
// by kind although its recipe 5 is not listed; Bluegrass is not a listed kind but matches through
// recipe 21. The only error is the one passed on from the recipe lookup.
std::expected<bool, GuitarCaptureError> style_guitar_texture_flag(const StyleManifest& manifest) {
    const auto choice = guitar_catalog_recipe_for_style(manifest);
    if (!choice) return std::unexpected(choice.error());
    for (const StyleKind kind : kLightStyles) {
        if (manifest.catalog_recipe == kind) return true;
    }
    for (const std::uint8_t recipe : kLightRecipes) {
        if (choice->value == recipe) return true;
    }
    return manifest.phrase_recipe_number() == std::optional<std::uint8_t>(6);
}

}  // namespace arranger
