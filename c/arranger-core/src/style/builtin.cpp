/*
 * Turns fixed tables into complete style manifests. Each family has one engine row and one row of
 * defaults, both found by the family's number, and family_default_manifest joins them into a
 * manifest. builtin_manifest starts from that result and overwrites what differs for a single
 * style kind, so a change to a family row also reaches the built-in styles of that family. The
 * last function maps a manifest's category to the newer set of categories.
 */
#include "arranger/style/builtin.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace arranger {
namespace {

using F = StyleFamily;

// The second value is the ratio, which only the swing feel sets here. For built-in styles,
// builtin_manifest replaces both the kind and the ratio.
constexpr rhythm::Feel kNoFeel{rhythm::Feel::kNone, 0.0f};
constexpr rhythm::Feel kStraight{rhythm::Feel::kStraight, 0.0f};
constexpr rhythm::Feel kSwing2{rhythm::Feel::kSwing, 2.0f};
constexpr rhythm::Feel kTriplet{rhythm::Feel::kTriplet, 0.0f};

// Lets a family's engine fit on one table line by taking flat arguments and packing the last four
// into bass and drum pairs. Rock ends in 1, 1, 2, 4, 7, 8: bass pattern 1, drum feel 1,
// subdivisions {2, 4}, variations {7, 8}. The pattern number is cast unchecked, so it has to be a
// valid BassPattern.
constexpr EngineParameters engine(rhythm::Feel feel, float swing, float bass, float drums,
                                  float octave, float fill_probability, float fill_density,
                                  float humanize, std::uint8_t bass_pattern, std::uint8_t drum_feel,
                                  std::uint8_t bass_subdivision, std::uint8_t drum_subdivision,
                                  std::uint8_t bass_variation, std::uint8_t drum_variation) {
    return EngineParameters{feel,
                            swing,
                            bass,
                            drums,
                            octave,
                            fill_probability,
                            fill_density,
                            humanize,
                            static_cast<BassPattern>(bass_pattern),
                            drum_feel,
                            {bass_subdivision, drum_subdivision},
                            {bass_variation, drum_variation}};
}

// Family: feel, swing, bass int., drum int., octave chance, fill prob., fill density, humanize,
// bass pattern, drum feel, subdivisions, velocity variation.
// clang-format off
constexpr FamilyEngineRow kEngineRows[] = {
    {F::Rock, engine(kNoFeel, 0.0f, 1.0f, 1.0f, 0.08f, 0.62f, 0.72f, 0.7f, 1, 1, 2, 4, 7, 8)},
    {F::Pop, engine(kNoFeel, 0.01f, 0.9f, 0.88f, 0.06f, 0.48f, 0.52f, 0.42f, 5, 5, 2, 4, 4, 5)},
    {F::Blues, engine(kTriplet, 0.12f, 0.86f, 0.8f, 0.04f, 0.58f, 0.58f, 0.92f, 3, 1, 1, 2, 9, 8)},
    {F::Metal, engine(kNoFeel, 0.0f, 1.08f, 1.08f, 0.12f, 0.72f, 0.88f, 0.3f, 4, 4, 4, 4, 5, 6)},
    {F::Indie, engine(kNoFeel, 0.025f, 0.84f, 0.8f, 0.1f, 0.56f, 0.64f, 1.0f, 5, 6, 2, 2, 10, 10)},
    {F::Funk, engine(kNoFeel, 0.055f, 1.02f, 0.94f, 0.24f, 0.66f, 0.78f, 0.86f, 2, 2, 4, 4, 12, 12)},
    {F::Punk, engine(kStraight, 0.0f, 1.1f, 1.08f, 0.03f, 0.52f, 0.68f, 0.46f, 1, 7, 2, 2, 5, 7)},
    {F::Country, engine(kStraight, 0.0f, 0.82f, 0.72f, 0.05f, 0.42f, 0.44f, 0.82f, 6, 8, 1, 2, 7, 7)},
    {F::Alternative, engine(kNoFeel, 0.015f, 0.94f, 0.92f, 0.12f, 0.7f, 0.8f, 0.94f, 1, 6, 2, 4, 10, 11)},
    {F::Jazz, engine(kSwing2, 0.0f, 0.88f, 1.08f, 0.0f, 0.5f, 0.58f, 0.7f, 7, 9, 1, 2, 6, 9)},
};
// clang-format on
static_assert(std::size(kEngineRows) == kStyleFamilyCount);

using B = BassInstrumentKind;

// One family's defaults apart from the engine. The tag arrays have room for four; unused places
// stay empty views, which texts drops.
struct FamilyDefaults {
    F family;
    float minimum_bpm, preferred_bpm, maximum_bpm;
    StyleCategory category;
    std::uint8_t phrase_recipe;
    DrumTimbre drums;
    BassTimbre bass;
    std::string_view english_description;
    std::string_view tags[4];
    std::string_view chinese_description;
    std::string_view chinese_tags[4];
};

using C = StyleCategory;

// Family: tempo, category, phrase recipe, drum timbre, bass timbre, English description and
// tags, Chinese description and tags.
// clang-format off
constexpr FamilyDefaults kFamilyDefaults[] = {
    {F::Rock, 70, 128, 200, C::Rock, 0, {0.58f, 0.7f, 0.58f, 0.52f, 0}, {0.74f, 0.42f, B::Pick}, "Driving eighth-note bass and a firm backbeat.", {"driving", "backbeat", "guitar"}, "推进的八分贝斯与扎实反拍。", {"推进", "反拍", "吉他"}},
    {F::Pop, 65, 112, 175, C::Pop, 5, {0.72f, 0.56f, 0.44f, 0.26f, 4}, {0.68f, 0.65f, B::Synth}, "Even pocket with a four-on-the-floor foundation.", {"polished", "four-on-the-floor", "pocket"}, "平稳的律动，以四踩底鼓为根基。", {"精致", "四踩底鼓", "律动"}},
    {F::Blues, 45, 96, 190, C::Blues, 8, {0.35f, 0.76f, 0.66f, 0.62f, 1}, {0.38f, 0.66f, B::Finger}, "Loose walking movement with a restrained swung backbeat.", {"shuffle", "walking", "swing"}, "松弛的行走律动与克制的摇摆反拍。", {"曳步", "行走", "摇摆"}},
    {F::Metal, 75, 150, 260, C::Metal, 15, {0.56f, 0.95f, 0.5f, 0.4f, 3}, {0.88f, 0.28f, B::Pick}, "Dense low-register bass and double-kick momentum.", {"heavy", "double-kick", "aggressive"}, "密集的低音区贝斯与双底鼓的冲劲。", {"沉重", "双底鼓", "激烈"}},
    {F::Indie, 55, 106, 180, C::Rock, 1, {0.48f, 0.6f, 0.78f, 0.58f, 1}, {0.52f, 0.7f, B::Pick}, "Open pocket with dynamic post-rock drum movement.", {"dynamic", "open", "post-rock"}, "开阔的律动与富有动态的后摇鼓组推进。", {"动态", "开阔", "后摇"}},
    {F::Funk, 65, 104, 155, C::Funk, 14, {0.75f, 0.67f, 0.25f, 0.48f, 2}, {0.76f, 0.28f, B::Finger}, "Syncopated octave bass with ghost-note drum detail.", {"syncopated", "ghost-notes", "octaves"}, "切分八度贝斯与鼓组鬼音细节。", {"切分", "鬼音", "八度"}},
    {F::Punk, 90, 172, 260, C::Rock, 2, {0.82f, 0.78f, 0.2f, 0.6f, 2}, {0.9f, 0.2f, B::Pick}, "Eighth-note bass and a D-beat kick pattern with strong snare backbeats.", {"fast", "direct", "backbeat"}, "八分贝斯与 D-beat 底鼓音型，军鼓反拍强劲。", {"快速", "直接", "反拍"}},
    {F::Country, 55, 108, 190, C::Country, 16, {0.68f, 0.55f, 0.52f, 0.44f, 0}, {0.62f, 0.55f, B::Finger}, "Two-beat root/fifth bass and an eighth-note snare train with backbeat accents.", {"two-beat", "restrained", "roots"}, "二拍根音/五音贝斯与连串八分军鼓，反拍带重音。", {"二拍", "克制", "根源"}},
    {F::Alternative, 55, 118, 210, C::Rock, 4, {0.44f, 0.82f, 0.72f, 0.7f, 3}, {0.48f, 0.8f, B::Synth}, "Brooding sustained bass with wide, forceful drums.", {"dynamic", "build", "driving"}, "阴郁的延音贝斯与宽广有力的鼓组。", {"动态", "递进", "推进"}},
    {F::Jazz, 45, 132, 280, C::Jazz, 11, {0.52f, 0.58f, 0.62f, 0.5f, 5}, {0.42f, 0.58f, B::Acoustic}, "Connected acoustic walking bass, swing ride and sparse snare comping.", {"walking", "swing", "acoustic", "ride"}, "连贯的原声行走贝斯、摇摆叮叮镲与疏落的军鼓伴奏。", {"行走", "摇摆", "原声", "叮叮镲"}},
};
// clang-format on
static_assert(std::size(kFamilyDefaults) == kStyleFamilyCount);

// Both tables are indexed directly by family number, so a row out of place would give a family the
// wrong sound. This check turns that mistake into a build error.
constexpr bool family_tables_line_up() {
    for (std::size_t i = 0; i < kStyleFamilyCount; ++i) {
        if (kEngineRows[i].family != static_cast<F>(i)) return false;
        if (kFamilyDefaults[i].family != static_cast<F>(i)) return false;
    }
    return true;
}
static_assert(family_tables_line_up());

// Family styles support these seven meters. Built-in styles append the seven below, none of which
// repeats one of these, and so reach fourteen.
constexpr sequencer::TimeSignature kDefaultMeters[] = {
    {3, 4}, {4, 4}, {6, 8}, {5, 4}, {7, 8}, {9, 8}, {11, 8},
};
// The built-in styles add these to the defaults.
constexpr sequencer::TimeSignature kBuiltinExtraMeters[] = {
    {2, 4}, {3, 8}, {7, 4}, {8, 4}, {10, 4}, {11, 4}, {12, 8},
};

constexpr std::string_view kChineseLocale = "zh-CN";

// Copies the used tags in order. Rock has three English tags, so its empty fourth place is skipped
// and three strings come back.
std::vector<std::string> texts(const std::string_view (&list)[4]) {
    std::vector<std::string> out;
    for (std::string_view text : list) {
        if (!text.empty()) out.emplace_back(text);
    }
    return out;
}

[[noreturn]] void built_in_data_fault(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

// A value outside the enum gets the first row, Rock, so the index never leaves the table.
const FamilyEngineRow& family_engine_row(StyleFamily family) noexcept {
    const auto index = static_cast<std::size_t>(family);
    return index < kStyleFamilyCount ? kEngineRows[index] : kEngineRows[0];
}

std::vector<sequencer::TimeSignature> default_time_signatures() {
    return {std::begin(kDefaultMeters), std::end(kDefaultMeters)};
}

// Joins an engine row with the defaults of the same family. The result is a new manifest that the
// caller may change freely.
StyleManifest family_default_manifest(const FamilyEngineRow& row) {
    const auto index = static_cast<std::size_t>(row.family);
    const FamilyDefaults& defaults = kFamilyDefaults[index < kStyleFamilyCount ? index : 0];
    // The family is read back from the chosen defaults. If the row's value was out of range, the
    // id and names then agree with the Rock defaults that were used.
    const StyleFamily family = defaults.family;

    StyleManifest manifest;
    // The id comes from the program's own names, so it is not checked here; the registry validates
    // the whole manifest later.
    manifest.id = StyleId::unchecked(std::string(style_family_id(family)));
    manifest.metadata.display_name = std::string(style_family_display_name(family, "en"));
    // A family is its own genre, so both texts are the same in each language.
    manifest.metadata.genre = manifest.metadata.display_name;
    manifest.metadata.description = std::string(defaults.english_description);
    manifest.metadata.tags = texts(defaults.tags);
    manifest.metadata.default_locale = "en";

    const std::string chinese_name(style_family_display_name(family, kChineseLocale));
    manifest.metadata.localizations[std::string(kChineseLocale)] =
        LocalizedMetadata{chinese_name, std::string(defaults.chinese_description), chinese_name,
                          texts(defaults.chinese_tags)};

    manifest.supported_time_signatures = default_time_signatures();
    manifest.engine = row.engine;
    manifest.phrase_recipe = defaults.phrase_recipe;
    // A family manifest names a phrase recipe and no catalog recipe. builtin_manifest does the
    // reverse, so a manifest from this file carries one or the other.
    manifest.catalog_recipe = StyleKind::NoStyle;
    manifest.timbre = TimbreProfile{1, defaults.drums, defaults.bass};
    manifest.schema_version = 2;
    manifest.recipe_revision = 3;
    manifest.minimum_bpm = defaults.minimum_bpm;
    manifest.preferred_bpm = defaults.preferred_bpm;
    manifest.maximum_bpm = defaults.maximum_bpm;
    manifest.category = defaults.category;
    return manifest;
}

// Begins with the manifest of the kind's family and then replaces the identity, recipes, texts and
// feel. Tempo range, timbre and the remaining engine values, such as bass pattern and fill
// settings, are inherited.
StyleManifest builtin_manifest(StyleKind kind) {
    StyleManifest manifest = family_default_manifest(family_engine_row(style_kind_family(kind)));
    manifest.recipe_revision = 4;
    manifest.catalog_recipe = kind;
    manifest.phrase_recipe = kNoPhraseRecipe;
    manifest.supported_time_signatures.insert(manifest.supported_time_signatures.end(),
                                              std::begin(kBuiltinExtraMeters),
                                              std::end(kBuiltinExtraMeters));
    manifest.id = StyleId::unchecked(std::string(style_kind_id(kind)));
    // The category has to be set before the genre texts below, in both languages, because they are
    // derived from it.
    manifest.category = style_kind_category(kind);

    manifest.metadata.display_name = std::string(style_display_name(kind, "en"));
    manifest.metadata.description = std::string(style_description(kind, "en"));
    manifest.metadata.genre = std::string(style_category_name(manifest.category, "en"));
    // The first tag is the style's id, so the id must already hold the new value and not the
    // family's.
    manifest.metadata.tags = {manifest.id.text(), "bass", "drums"};

    // Uses find and not operator[], which would quietly create an empty entry if the family
    // manifest had none.
    const auto chinese = manifest.metadata.localizations.find(std::string(kChineseLocale));
    if (chinese == manifest.metadata.localizations.end()) {
        built_in_data_fault("family manifests must carry a zh-CN localization");
    }
    // The whole entry is replaced, so the family's Chinese tags go as well. They would not match
    // the new English tags, and nullopt leaves the localization without tags of its own.
    chinese->second = LocalizedMetadata{
        std::string(style_display_name(kind, kChineseLocale)),
        std::string(style_description(kind, kChineseLocale)),
        std::string(style_category_name(manifest.category, kChineseLocale)), std::nullopt};

    // Sets the feel for each kind, whatever the family says. A Jazz style outside the three swing
    // cases therefore becomes straight, although the Jazz row has a swing feel.
    switch (kind) {
        case StyleKind::TraditionalBlues:
        case StyleKind::BluesRock:
            manifest.engine.groove_feel.kind = rhythm::Feel::kTriplet;
            break;
        case StyleKind::Swing:
        case StyleKind::Bebop:
        case StyleKind::CoolJazz:
            manifest.engine.groove_feel.kind = rhythm::Feel::kSwing;
            break;
        default:
            manifest.engine.groove_feel.kind = rhythm::Feel::kStraight;
            break;
    }
    // The ratio is written for straight and triplet feels too. Clearing the swing amount removes
    // the value inherited from the family, such as 0.12 for Blues, so that the groove feel alone
    // describes the timing.
    manifest.engine.groove_feel.ratio = 2.0f;
    manifest.engine.swing = 0.0f;
    return manifest;
}

// Older categories are folded into the newer ones: Blues and Funk become BluesAndSoul, Country
// becomes FolkAndCountry. Other categories are returned unchanged, except DeriveFromFamily, which
// is settled from the style's id.
StyleCategory modern_style_category(const StyleManifest& manifest) {
    switch (manifest.category) {
        case StyleCategory::Blues:
        case StyleCategory::Funk:
            return StyleCategory::BluesAndSoul;
        case StyleCategory::Country:
            return StyleCategory::FolkAndCountry;
        // The only case that leaves the switch without returning, and so the only one that reaches
        // the family lookup below.
        case StyleCategory::DeriveFromFamily:
            break;
        default:
            return manifest.category;
    }
    const auto family = family_from_id(manifest.id.text());
    // Deriving works only if the id names a family; any other id ends up in OtherStyles.
    if (!family) return StyleCategory::OtherStyles;
    // With no default case here, a compiler that checks enum switches can point out a family that
    // was added without a category.
    switch (*family) {
        case F::Rock:
        case F::Indie:
        case F::Punk:
        case F::Alternative:
            return StyleCategory::Rock;
        case F::Pop:
            return StyleCategory::Pop;
        case F::Blues:
        case F::Funk:
            return StyleCategory::BluesAndSoul;
        case F::Metal:
            return StyleCategory::Metal;
        case F::Country:
            return StyleCategory::FolkAndCountry;
        case F::Jazz:
            return StyleCategory::Jazz;
    }
    // Reached only if the family value matches none of the cases above.
    return StyleCategory::OtherStyles;
}

}  // namespace arranger
