/*
 * Checks how style manifests are layered. An engine row per family supplies engine values, tempo
 * range and timbre; family_default_manifest turns a row into a complete manifest, and
 * builtin_manifest lays a kind's own id, texts, category, time signatures and feel over the
 * family's values. The tests follow that path from raw row to family manifest to built-in kind,
 * and end with modern_style_category, which reads the id and category of a finished manifest.
 * Expected values are written out as literals or taken from the catalog's text functions, so a
 * change to either table shows up here.
 */
#include "arranger/style/builtin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/style/assembly/registry.hpp"

namespace arranger {
namespace {

using TS = sequencer::TimeSignature;

TEST(FamilyManifests, EngineRows) {
    // EXPECT_EQ compares floats exactly. The row has to hold the same float as the literal; a
    // value reached by arithmetic could differ in the last bit and fail.
    const EngineParameters& jazz = family_engine_row(StyleFamily::Jazz).engine;
    EXPECT_EQ(jazz.groove_feel, (rhythm::Feel{rhythm::Feel::kSwing, 2.0f}));
    EXPECT_EQ(jazz.drum_intensity, 1.08f);
    EXPECT_EQ(jazz.bass_octave_chance, 0.0f);
    EXPECT_EQ(jazz.bass_pattern, BassPattern::jazz_walking);
    EXPECT_EQ(jazz.drum_feel, 9);
    EXPECT_EQ(jazz.subdivisions, (std::array<std::uint8_t, 2>{1, 2}));
    EXPECT_EQ(jazz.velocity_variation, (std::array<std::uint8_t, 2>{6, 9}));

    const EngineParameters& funk = family_engine_row(StyleFamily::Funk).engine;
    // The funk row has no feel kind but a plain swing amount of 0.055. The built-in kinds tested
    // below work the other way round, with a feel ratio of 2 and a swing amount of 0.
    EXPECT_EQ(funk.groove_feel.kind, rhythm::Feel::kNone);
    EXPECT_EQ(funk.swing, 0.055f);
    EXPECT_EQ(funk.bass_intensity, 1.02f);
    EXPECT_EQ(funk.fill_probability, 0.66f);
    EXPECT_EQ(funk.fill_density, 0.78f);
    EXPECT_EQ(funk.humanize_scale, 0.86f);
    EXPECT_EQ(funk.velocity_variation, (std::array<std::uint8_t, 2>{12, 12}));

    EXPECT_EQ(family_engine_row(StyleFamily::Blues).engine.groove_feel.kind,
              rhythm::Feel::kTriplet);
    EXPECT_EQ(family_engine_row(StyleFamily::Country).engine.groove_feel.kind,
              rhythm::Feel::kStraight);
    EXPECT_EQ(family_engine_row(StyleFamily::Alternative).engine.velocity_variation,
              (std::array<std::uint8_t, 2>{10, 11}));
    // A family without a row takes the rock row.
    EXPECT_EQ(family_engine_row(static_cast<StyleFamily>(10)),
              family_engine_row(StyleFamily::Rock));
    // Because an unknown family silently gets the rock row, a family that lost its row would still
    // return something usable. Comparing the row's own family field exposes that: a lost Jazz row
    // would answer with Rock here.
    for (std::size_t f = 0; f < kStyleFamilyCount; ++f) {
        EXPECT_EQ(family_engine_row(static_cast<StyleFamily>(f)).family,
                  static_cast<StyleFamily>(f));
    }
}

TEST(FamilyManifests, Defaults) {
    const StyleManifest metal = family_default_manifest(family_engine_row(StyleFamily::Metal));
    EXPECT_EQ(metal.id, std::string_view("metal"));
    EXPECT_EQ(metal.metadata.display_name, "Metal");
    EXPECT_EQ(metal.metadata.genre, "Metal");
    EXPECT_EQ(metal.metadata.description, "Dense low-register bass and double-kick momentum.");
    EXPECT_EQ(metal.metadata.tags,
              (std::vector<std::string>{"heavy", "double-kick", "aggressive"}));
    EXPECT_EQ(metal.metadata.default_locale, "en");
    EXPECT_EQ(metal.schema_version, 2u);
    // Family manifests carry recipe revision 3, a phrase recipe number and no catalog recipe.
    // Built-in kinds carry revision 4, a catalog recipe and no phrase recipe number, so these
    // fields have to change together.
    EXPECT_EQ(metal.recipe_revision, 3u);
    EXPECT_EQ(metal.phrase_recipe, 15);
    EXPECT_FALSE(metal.has_catalog_recipe());
    EXPECT_EQ(metal.category, StyleCategory::Metal);
    EXPECT_EQ(metal.minimum_bpm, 75.0f);
    EXPECT_EQ(metal.preferred_bpm, 150.0f);
    EXPECT_EQ(metal.maximum_bpm, 260.0f);
    EXPECT_EQ(metal.timbre,
              (TimbreProfile{
                  1, {0.56f, 0.95f, 0.5f, 0.4f, 3}, {0.88f, 0.28f, BassInstrumentKind::Pick}}));
    // Vector equality depends on order. These seven signatures also lead the fourteen expected of
    // Swing below, in the same order, with the kind's extra ones appended.
    EXPECT_EQ(metal.supported_time_signatures,
              (std::vector<TS>{{3, 4}, {4, 4}, {6, 8}, {5, 4}, {7, 8}, {9, 8}, {11, 8}}));
    EXPECT_EQ(metal.engine, family_engine_row(StyleFamily::Metal).engine);

    const StyleManifest rock = family_default_manifest(family_engine_row(StyleFamily::Rock));
    // This has to stop the test on failure, since at() throws when the key is absent. A size of
    // one together with the successful lookup also shows that zh-CN is the sole localization.
    ASSERT_EQ(rock.metadata.localizations.size(), 1u);
    const LocalizedMetadata& zh = rock.metadata.localizations.at("zh-CN");
    EXPECT_EQ(zh.display_name, "摇滚");
    EXPECT_EQ(zh.genre, "摇滚");
    // Localized tags are optional. A family manifest fills them in, while the built-in kinds leave
    // them at nullopt.
    EXPECT_EQ(zh.tags, (std::vector<std::string>{"推进", "反拍", "吉他"}));

    // One row per family for the fields that differ most between families. Metal is checked field
    // by field above, and Rock's minimum tempo and bass are reached through BluesRock further
    // down. Category does not identify a family: Indie, Punk and Alternative share Rock.
    struct Row {
        StyleFamily family;
        float min, preferred, max;
        StyleCategory category;
        std::uint8_t phrase;
        BassInstrumentKind bass;
        const char* chinese_name;
    };
    // The tempos are integer constants that a float holds exactly, so brace initialization accepts
    // them and the equality checks in the loop are exact.
    const Row rows[] = {
        {StyleFamily::Pop, 65, 112, 175, StyleCategory::Pop, 5, BassInstrumentKind::Synth, "流行"},
        {StyleFamily::Blues, 45, 96, 190, StyleCategory::Blues, 8, BassInstrumentKind::Finger,
         "布鲁斯"},
        {StyleFamily::Indie, 55, 106, 180, StyleCategory::Rock, 1, BassInstrumentKind::Pick,
         "独立"},
        {StyleFamily::Funk, 65, 104, 155, StyleCategory::Funk, 14, BassInstrumentKind::Finger,
         "放克"},
        {StyleFamily::Punk, 90, 172, 260, StyleCategory::Rock, 2, BassInstrumentKind::Pick, "朋克"},
        {StyleFamily::Country, 55, 108, 190, StyleCategory::Country, 16, BassInstrumentKind::Finger,
         "乡村"},
        {StyleFamily::Alternative, 55, 118, 210, StyleCategory::Rock, 4, BassInstrumentKind::Synth,
         "另类"},
        {StyleFamily::Jazz, 45, 132, 280, StyleCategory::Jazz, 11, BassInstrumentKind::Acoustic,
         "爵士"},
    };
    for (const Row& row : rows) {
        const StyleManifest m = family_default_manifest(family_engine_row(row.family));
        SCOPED_TRACE(m.id.text());
        EXPECT_EQ(m.minimum_bpm, row.min);
        EXPECT_EQ(m.preferred_bpm, row.preferred);
        EXPECT_EQ(m.maximum_bpm, row.max);
        EXPECT_EQ(m.category, row.category);
        EXPECT_EQ(m.phrase_recipe, row.phrase);
        EXPECT_EQ(m.timbre.bass.instrument, row.bass);
        EXPECT_EQ(m.metadata.localizations.at("zh-CN").display_name, row.chinese_name);
        // Family defaults have to pass the same validation as the built-in manifests, although
        // they use the older recipe form.
        EXPECT_TRUE(validate_style_manifest(m).has_value());
    }
}

TEST(BuiltinManifests, AllFiftyFourAreValid) {
    const auto& manifests = builtin_manifests();
    // The loop indexes up to kStyleKindCount without a bounds check, so a wrong size must end the
    // test here and not merely be recorded.
    ASSERT_EQ(manifests.size(), kStyleKindCount);
    for (std::size_t k = 0; k < kStyleKindCount; ++k) {
        const StyleManifest& m = manifests[k];
        // A manifest's position in the list is its kind's enum value. Reordering either one alone
        // breaks the comparisons of id and catalog recipe below.
        const auto kind = static_cast<StyleKind>(k);
        SCOPED_TRACE(m.id.text());
        const auto valid = validate_style_manifest(m);
        // The streamed message is evaluated only when the expectation fails, so error() is not
        // called on a result that holds a value.
        EXPECT_TRUE(valid.has_value()) << valid.error().to_string();
        // The list and the single lookup must give equal manifests, so callers may use either.
        EXPECT_EQ(m, builtin_manifest(kind));
        EXPECT_EQ(m.id, style_kind_id(kind));
        EXPECT_EQ(m.recipe_revision, 4u);
        EXPECT_EQ(m.catalog_recipe, kind);
        EXPECT_EQ(m.phrase_recipe_number(), std::nullopt);
        EXPECT_EQ(m.supported_time_signatures.size(), 14u);
        // The ratio is 2 even for kinds with a straight feel, so it does not tell whether a kind
        // swings; groove_feel.kind does.
        EXPECT_EQ(m.engine.groove_feel.ratio, 2.0f);
        // The swing amount is not inherited. The funk row has 0.055, so a kind based on it must
        // have the amount reset to 0.
        EXPECT_EQ(m.engine.swing, 0.0f);
        // The first tag is the id, not the display name: Swing, whose id is jazz, gets jazz, bass,
        // drums.
        EXPECT_EQ(m.metadata.tags, (std::vector<std::string>{m.id.text(), "bass", "drums"}));
        const LocalizedMetadata& zh = m.metadata.localizations.at("zh-CN");
        EXPECT_EQ(zh.display_name, style_display_name(kind, "zh-CN"));
        EXPECT_EQ(zh.description, style_description(kind, "zh-CN"));
        EXPECT_EQ(zh.genre, style_category_name(m.category, "zh-CN"));
        EXPECT_EQ(zh.tags, std::nullopt);
    }
}

TEST(BuiltinManifests, KindsOverTheirFamily) {
    const StyleManifest swing = builtin_manifest(StyleKind::Swing);
    // The id need not resemble the kind's name. The Swing kind has the id jazz, which
    // family_from_id also reads as the Jazz family, so code that must tell the two apart needs the
    // recipe fields.
    EXPECT_EQ(swing.id, std::string_view("jazz"));
    EXPECT_EQ(swing.metadata.display_name, "Swing");
    EXPECT_EQ(swing.metadata.genre, "Jazz");
    EXPECT_EQ(swing.metadata.description,
              "Quarter-note walking bass, skip ride and pedal hat on 2 and 4.");
    EXPECT_EQ(swing.metadata.localizations.at("zh-CN").display_name, "摇摆");
    EXPECT_EQ(swing.engine.groove_feel, (rhythm::Feel{rhythm::Feel::kSwing, 2.0f}));
    // The full list is spelled out once here; the loop over the kinds checks only that there are
    // fourteen entries.
    EXPECT_EQ(swing.supported_time_signatures, (std::vector<TS>{{3, 4},
                                                                {4, 4},
                                                                {6, 8},
                                                                {5, 4},
                                                                {7, 8},
                                                                {9, 8},
                                                                {11, 8},
                                                                {2, 4},
                                                                {3, 8},
                                                                {7, 4},
                                                                {8, 4},
                                                                {10, 4},
                                                                {11, 4},
                                                                {12, 8}}));
    // Tempo, timbre, the other engine values and the schema stay the family's.
    const StyleManifest jazz = family_default_manifest(family_engine_row(StyleFamily::Jazz));
    EXPECT_EQ(swing.timbre, jazz.timbre);
    EXPECT_EQ(swing.maximum_bpm, 280.0f);
    EXPECT_EQ(swing.schema_version, 2u);
    EXPECT_EQ(swing.engine.drum_feel, jazz.engine.drum_feel);

    const StyleManifest hip_hop = builtin_manifest(StyleKind::ContemporaryRnB);
    // Genre text follows the category, not the family. This category has the same name in both
    // languages, so the zh-CN genre is equal to the English one.
    EXPECT_EQ(hip_hop.metadata.genre, "Hip-Hop & R&B");
    EXPECT_EQ(hip_hop.metadata.localizations.at("zh-CN").genre, "Hip-Hop & R&B");
    EXPECT_EQ(hip_hop.category, StyleCategory::HipHopAndRnB);

    // Pairs a kind with its expected feel code; rhythm::Feel is a different type and stays
    // qualified. Feel is chosen kind by kind: Bebop and CoolJazz swing, LatinJazz is straight, and
    // BluesRock has triplets although its tempo and timbre come from Rock.
    struct Feel {
        StyleKind kind;
        std::uint32_t feel;
    };
    for (const Feel& f : {Feel{StyleKind::TraditionalBlues, rhythm::Feel::kTriplet},
                          Feel{StyleKind::BluesRock, rhythm::Feel::kTriplet},
                          Feel{StyleKind::Bebop, rhythm::Feel::kSwing},
                          Feel{StyleKind::CoolJazz, rhythm::Feel::kSwing},
                          Feel{StyleKind::LatinJazz, rhythm::Feel::kStraight},
                          Feel{StyleKind::Soul, rhythm::Feel::kStraight},
                          Feel{StyleKind::ModernPop, rhythm::Feel::kStraight}}) {
        EXPECT_EQ(builtin_manifest(f.kind).engine.groove_feel.kind, f.feel)
            << style_kind_id(f.kind);
    }
    // Blues-rock is a rock-family style: rock's tempo and timbre.
    const StyleManifest blues_rock = builtin_manifest(StyleKind::BluesRock);
    // These two checks tell the families apart: the Blues row above has a Finger bass and a
    // minimum of 45, against Pick and 70 here.
    EXPECT_EQ(blues_rock.timbre.bass.instrument, BassInstrumentKind::Pick);
    EXPECT_EQ(blues_rock.minimum_bpm, 70.0f);
}

TEST(ModernStyleCategory, Mapping) {
    // Starts from a complete built-in manifest and replaces only id and category on a local copy,
    // so a differing result can come from those two fields alone.
    auto with = [](const char* id, StyleCategory category) {
        StyleManifest m = builtin_manifest(StyleKind::ModernPop);
        m.id = StyleId::unchecked(id);
        m.category = category;
        return modern_style_category(m);
    };
    using SC = StyleCategory;
    // With an explicit category the id plays no part, hence the meaningless "x". Older groups fold
    // into modern ones, Blues and Funk into BluesAndSoul and Country into FolkAndCountry, while
    // Electronic and Rock pass through unchanged.
    EXPECT_EQ(with("x", SC::Blues), SC::BluesAndSoul);
    EXPECT_EQ(with("x", SC::Funk), SC::BluesAndSoul);
    EXPECT_EQ(with("x", SC::Country), SC::FolkAndCountry);
    EXPECT_EQ(with("x", SC::Electronic), SC::Electronic);
    EXPECT_EQ(with("x", SC::Rock), SC::Rock);
    struct Derive {
        const char* id;
        SC category;
    };
    // With DeriveFromFamily the id decides: it is read as a family id and that family's group is
    // returned. Punk, indie and alternative all give Rock, and an id that names no family, such as
    // britpop, ends in OtherStyles.
    for (const Derive& d :
         {Derive{"rock", SC::Rock}, Derive{"pop", SC::Pop}, Derive{"blues", SC::BluesAndSoul},
          Derive{"metal", SC::Metal}, Derive{"indie", SC::Rock}, Derive{"funk", SC::BluesAndSoul},
          Derive{"punk", SC::Rock}, Derive{"country", SC::FolkAndCountry},
          Derive{"alternative", SC::Rock}, Derive{"jazz", SC::Jazz},
          Derive{"britpop", SC::OtherStyles}}) {
        EXPECT_EQ(with(d.id, SC::DeriveFromFamily), d.category) << d.id;
    }
    // Family manifests use the older grouping.
    EXPECT_EQ(
        modern_style_category(family_default_manifest(family_engine_row(StyleFamily::Country))),
        SC::FolkAndCountry);
}

}  // namespace
}  // namespace arranger
