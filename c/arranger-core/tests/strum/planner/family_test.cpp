/*
 * Checks how a style manifest is mapped to a guitar family, a catalog recipe and a light-texture
 * flag. Each lookup is run over the full set of style kinds against hand-written tables, then on
 * manifests that name a phrase recipe instead of a catalog style. The family policy is the strict
 * one: it accepts revision 4 only and refuses many kinds with a reason, where the recipe lookup
 * answers for each kind. The flag depends on the recipe, the style itself and the phrase recipe.
 */
#include "arranger/strum/planner/family.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "arranger/style/builtin.hpp"

namespace arranger {
namespace {

using K = StyleKind;

// Passes the revision check and has an id that shows up in the error texts. The category is Jazz
// whatever the kind, so a result reveals whether its category was taken from the manifest or from
// the kind.
StyleManifest manifest_of(StyleKind kind) {
    StyleManifest manifest;
    manifest.id = StyleId::unchecked("custom");
    manifest.recipe_revision = 4;
    manifest.catalog_recipe = kind;
    manifest.category = StyleCategory::Jazz;
    return manifest;
}

StyleManifest phrase_style(std::uint8_t phrase) {
    // With no catalog style set, the recipe lookup has only the phrase recipe to go by.
    StyleManifest manifest = manifest_of(K::NoStyle);
    manifest.phrase_recipe = phrase;
    return manifest;
}

// The policy's grouping, family by family and refusal by refusal.
const std::map<std::string, std::vector<K>>& policy_groups() {
    // The key doubles as the expected answer: a single digit is the family number, a longer key is
    // the refusal text. This works only while family numbers stay below 10. The map is built on
    // the first call and lives until the program ends, so the returned reference stays valid.
    static const std::map<std::string, std::vector<K>> groups = {
        {"0", {K::ModernPop, K::PopRock, K::IndiePop, K::Ballad, K::LatinPop}},
        {"1",
         {K::ClassicRock, K::Alternative, K::IndieRock, K::GarageRock, K::BluesRock, K::FolkRock}},
        {"2", {K::TraditionalBlues}},
        {"3", {K::Funk}},
        {"4", {K::Swing, K::CoolJazz, K::JazzFusion, K::SmoothJazz, K::LatinJazz}},
        {"5", {K::Folk, K::Country, K::Americana}},
        {"6", {K::Reggae, K::Ska}},
        {"7", {K::BossaNova}},
        {"8",
         {K::Soul, K::Motown, K::BoomBap, K::ModernHipHop, K::ContemporaryRnB, K::NeoSoul,
          K::Cinematic, K::Ambient}},
        {"electronic-family guitar texture not yet authored; no silent generic fallback",
         {K::SynthPop, K::House, K::Techno, K::Trance, K::DrumAndBass, K::Downtempo, K::Synthwave}},
        {"fast/muted rock-metal guitar gestures are not admitted by this ordinary clean-strum "
         "slice",
         {K::HardRock, K::Punk, K::HeavyMetal, K::ThrashMetal, K::GrooveMetal, K::AlternativeMetal,
          K::ProgressiveMetal}},
        {"fast bebop chordal policy not yet authored", {K::Bebop}},
        {"trap guitar pattern not yet authored", {K::Trap}},
        {"bluegrass cross-picking is not a strummed-guitar substitution", {K::Bluegrass}},
        {"fast Latin guitar hand pattern not yet authored", {K::Samba, K::Salsa}},
        {"this family requires a declared guitar role/technique beyond this slice",
         {K::Classical, K::Orchestral, K::World}},
    };
    return groups;
}

TEST(GuitarFamilyPolicy, EveryStyleKind) {
    std::size_t seen = 0;
    for (const auto& [answer, kinds] : policy_groups()) {
        for (const K kind : kinds) {
            ++seen;
            const auto choice = guitar_family_policy(manifest_of(kind));
            if (answer.size() == 1) {
                ASSERT_TRUE(choice.has_value()) << style_kind_id(kind);
                EXPECT_EQ(choice->value, answer[0] - '0') << style_kind_id(kind);
                EXPECT_EQ(choice->present, 1);
                EXPECT_EQ(choice->from_family_policy, 1);
                // The kind's category, not the manifest's own (Jazz here).
                EXPECT_EQ(choice->category, static_cast<std::uint8_t>(style_kind_category(kind)));
            } else {
                ASSERT_FALSE(choice.has_value()) << style_kind_id(kind);
                EXPECT_EQ(choice.error().to_string(), "guitar style custom: " + answer);
            }
        }
    }
    // Catches a kind that is missing from the table, which the loop alone would pass over. A kind
    // listed twice raises the count too.
    EXPECT_EQ(seen, kStyleKindCount);
}

TEST(GuitarFamilyPolicy, RevisionComesFirstAndNoneIsRefused) {
    StyleManifest funk = manifest_of(K::Funk);
    funk.recipe_revision = 3;
    const auto refused = guitar_family_policy(funk);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "guitar style custom: this planner authors captured catalog revision4 only");
    // The recipe lookup does not check the revision. The 3 expected below is Funk's recipe number,
    // not the revision set above.
    const auto recipe = guitar_catalog_recipe_for_style(funk);
    ASSERT_TRUE(recipe.has_value());
    EXPECT_EQ(recipe->value, 3);

    StyleManifest bebop = manifest_of(K::Bebop);
    bebop.recipe_revision = 5;  // the revision check runs before the refusal table
    EXPECT_EQ(guitar_family_policy(bebop).error().text,
              "this planner authors captured catalog revision4 only");

    // Revision 4 passes, but phrase recipe 6 does not help: the policy wants a catalog style,
    // while the recipe lookup maps the same manifest to recipe 0.
    const auto none = guitar_family_policy(phrase_style(6));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().to_string(),
              "guitar style custom: no explicit catalog guitar recipe mapping");

    StyleManifest acid = manifest_of(K::House);
    acid.id = StyleId::unchecked("acid");
    EXPECT_EQ(guitar_family_policy(acid).error().to_string(),
              "guitar style acid: electronic-family guitar texture not yet authored; no silent "
              "generic fallback");
}

TEST(GuitarCatalogRecipe, EveryStyleKind) {
    // The row position is the recipe number. Rows 0 to 8 match the policy's families 0 to 8; rows
    // 9 to 26 divide the kinds that the policy refuses, so its single electronic refusal becomes
    // recipes 9 to 13.
    const std::vector<std::vector<K>> by_recipe = {
        {K::ModernPop, K::PopRock, K::IndiePop, K::Ballad, K::LatinPop},
        {K::ClassicRock, K::Alternative, K::IndieRock, K::GarageRock, K::BluesRock, K::FolkRock},
        {K::TraditionalBlues},
        {K::Funk},
        {K::Swing, K::CoolJazz, K::JazzFusion, K::SmoothJazz, K::LatinJazz},
        {K::Folk, K::Country, K::Americana},
        {K::Reggae, K::Ska},
        {K::BossaNova},
        {K::Soul, K::Motown, K::BoomBap, K::ModernHipHop, K::ContemporaryRnB, K::NeoSoul,
         K::Cinematic, K::Ambient},
        {K::SynthPop, K::Trance, K::Synthwave},
        {K::House},
        {K::Techno},
        {K::DrumAndBass},
        {K::Downtempo},
        {K::HardRock},
        {K::Punk},
        {K::HeavyMetal, K::ThrashMetal},
        {K::GrooveMetal, K::AlternativeMetal},
        {K::ProgressiveMetal},
        {K::Bebop},
        {K::Trap},
        {K::Bluegrass},
        {K::Samba},
        {K::Salsa},
        {K::Classical},
        {K::Orchestral},
        {K::World},
    };
    ASSERT_EQ(by_recipe.size(), kGuitarRecipeCount);
    std::size_t seen = 0;
    for (std::size_t recipe = 0; recipe < by_recipe.size(); ++recipe) {
        for (const K kind : by_recipe[recipe]) {
            ++seen;
            StyleManifest manifest = manifest_of(kind);
            manifest.recipe_revision = 1;  // not read
            const auto choice = guitar_catalog_recipe_for_style(manifest);
            ASSERT_TRUE(choice.has_value()) << style_kind_id(kind);
            EXPECT_EQ(choice->value, recipe) << style_kind_id(kind);
            EXPECT_EQ(choice->from_family_policy, 0);
            // The manifest's own category is kept here, where the family policy reports the
            // kind's.
            EXPECT_EQ(choice->category, static_cast<std::uint8_t>(StyleCategory::Jazz));
        }
    }
    EXPECT_EQ(seen, kStyleKindCount);
}

TEST(GuitarCatalogRecipe, PhraseRecipesAndCategory) {
    // Indexed by phrase recipe, with values in the recipe numbering used above: phrase 2 gives 15,
    // the row of Punk, and phrase 16 gives 5, the row of Folk. 17 is the first phrase recipe
    // refused.
    const std::uint8_t expected[17] = {1, 1, 15, 1, 1, 0, 0, 0, 2, 2, 1, 4, 4, 4, 3, 16, 5};
    for (std::uint8_t phrase = 0; phrase < 17; ++phrase) {
        const auto choice = guitar_catalog_recipe_for_style(phrase_style(phrase));
        // A uint8_t would be streamed as a character, so it is widened to int to print as a
        // number.
        ASSERT_TRUE(choice.has_value()) << int{phrase};
        EXPECT_EQ(choice->value, expected[phrase]) << int{phrase};
    }
    const auto none = guitar_catalog_recipe_for_style(phrase_style(17));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().to_string(),
              "guitar style custom: no declared catalog or phrase guitar role");

    StyleManifest derived = phrase_style(6);
    // DeriveFromFamily and OtherStyles both come back as category 13, so the result does not tell
    // them apart; Electronic comes back as 9. Neither number is a recipe.
    derived.category = StyleCategory::DeriveFromFamily;
    EXPECT_EQ(guitar_catalog_recipe_for_style(derived)->category, 13);
    derived.category = StyleCategory::OtherStyles;
    EXPECT_EQ(guitar_catalog_recipe_for_style(derived)->category, 13);
    derived.category = StyleCategory::Electronic;
    EXPECT_EQ(guitar_catalog_recipe_for_style(derived)->category, 9);
}

TEST(StyleGuitarTextureFlag, EveryStyleKind) {
    // The recipe alone does not decide: IndiePop is light and ModernPop is not, though both have
    // recipe 0. For the recipes named in the second group, each style that maps to them is light.
    const std::vector<K> light = {// by style
                                  K::IndiePop, K::Ballad, K::ContemporaryRnB, K::NeoSoul, K::Folk,
                                  K::LatinPop, K::Orchestral, K::Cinematic, K::Ambient,
                                  // by recipe 7, 9, 13, 20, 21, 24
                                  K::BossaNova, K::SynthPop, K::Trance, K::Synthwave, K::Downtempo,
                                  K::Trap, K::Bluegrass, K::Classical};
    for (std::size_t i = 0; i < kStyleKindCount; ++i) {
        // The cast relies on the kinds being numbered from 0 without gaps.
        const auto kind = static_cast<K>(i);
        const bool expected = std::find(light.begin(), light.end(), kind) != light.end();
        const auto flag = style_guitar_texture_flag(builtin_manifest(kind));
        ASSERT_TRUE(flag.has_value()) << style_kind_id(kind);
        EXPECT_EQ(*flag, expected) << style_kind_id(kind);
    }
    // The loop has already asserted a value for both kinds and leaves the test otherwise, so these
    // dereferences have something to read.
    EXPECT_FALSE(*style_guitar_texture_flag(builtin_manifest(K::World)));
    EXPECT_TRUE(*style_guitar_texture_flag(builtin_manifest(K::BossaNova)));
    EXPECT_EQ(guitar_catalog_recipe_for_style(builtin_manifest(K::World))->value, 26);
    EXPECT_EQ(guitar_catalog_recipe_for_style(builtin_manifest(K::BossaNova))->value, 7);
}

TEST(StyleGuitarTextureFlag, PhraseRecipes) {
    // Phrase recipe 6 is light although its recipe (0) is not.
    EXPECT_EQ(guitar_catalog_recipe_for_style(phrase_style(6))->value, 0);
    EXPECT_TRUE(*style_guitar_texture_flag(phrase_style(6)));
    // Phrases 5 and 6 both map to recipe 0 and still differ, so the flag reads the phrase recipe
    // itself.
    EXPECT_FALSE(*style_guitar_texture_flag(phrase_style(5)));
    // Phrase recipe 6 lightens a catalog style too.
    StyleManifest pop = manifest_of(K::ModernPop);
    EXPECT_FALSE(*style_guitar_texture_flag(pop));
    pop.phrase_recipe = 6;
    EXPECT_TRUE(*style_guitar_texture_flag(pop));
    // A manifest without a recipe gets no flag either; the refusal has the same text as the recipe
    // lookup's.
    const auto none = style_guitar_texture_flag(phrase_style(17));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().to_string(),
              "guitar style custom: no declared catalog or phrase guitar role");
}

}  // namespace
}  // namespace arranger
