/*
 * Pins down how a player's density, effort, hand position and take number become the arranger's
 * generation options for one role at a time. Most tests build settings with take_settings, convert
 * them through options_for and compare single fields, with floats compared exactly. A role may
 * change its own part's fields, while the other parts keep their defaults. Tests that expect a
 * refusal call build_take_generation_options directly, because options_for treats a refusal as a
 * test failure.
 */
#include "player/parts/arrangement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "arranger/style/builtin.hpp"

namespace player {
namespace {

using arranger::GenerationOptions;
using arranger::StyleKind;
using arranger::StyleManifest;

// Chart and tempo are fixed, so differences between cases come from the four arguments.
Settings take_settings(float density, float effort, HandPosition hand, std::uint32_t take) {
    Settings settings;
    settings.chart = "C F G C";
    settings.bpm = 120;
    settings.density = density;
    settings.effort = effort;
    settings.hand = hand;
    settings.take = take;
    return settings;
}

GenerationOptions options_for(
    const Settings& settings, Role role,
    const StyleManifest& manifest = arranger::builtin_manifest(StyleKind::ModernPop)) {
    auto options = build_take_generation_options(settings, role, manifest);
    // The message is evaluated when the check fails and not otherwise, so error() is not called on
    // a successful result. After a failure the default options are returned and the test carries
    // on.
    EXPECT_TRUE(options.has_value()) << options.error().to_string();
    return options.value_or(GenerationOptions{});
}

// A style that declares no guitar part at all.
StyleManifest style_without_guitar() {
    StyleManifest manifest;
    // This id reappears in the refusal text that the last test expects.
    manifest.id = arranger::StyleId::unchecked("custom");
    manifest.recipe_revision = 4;
    manifest.catalog_recipe = StyleKind::NoStyle;
    manifest.category = arranger::StyleCategory::Jazz;
    manifest.phrase_recipe = 17;
    return manifest;
}

TEST(TakeGenerationOptions, EachRoleSetsOnlyItsOwnPart) {
    const Settings settings = take_settings(0.5f, 0.75f, HandPosition::second, 5);
    const float humanize = 0.205f;  // (1 - 0.75) * 0.18 + 0.16
    for (const Role role : {Role::keys, Role::bass, Role::drums, Role::guitar}) {
        SCOPED_TRACE(static_cast<int>(role));
        const GenerationOptions o = options_for(settings, role);
        EXPECT_FALSE(o.slow_practice.has_value());
        EXPECT_EQ(o.feel_kind, 3u);
        EXPECT_FALSE(o.chart_pulse.has_value());
        EXPECT_EQ(o.alt_time, 0);
        EXPECT_EQ(o.seed, arranger::kDefaultGenerationSeed);
        // The four flags are added up, so a sum of 0 means that none of the parts is locked.
        EXPECT_EQ(o.bass_locked + o.drums_locked + o.guitar_locked + o.keyboard_locked, 0);
        EXPECT_EQ(o.bass_level_mode, 1);
        EXPECT_EQ(o.drum_level_mode, 1);
        EXPECT_EQ(o.guitar_level_mode, 1);
        EXPECT_EQ(o.keyboard_level_mode, 1);
        EXPECT_EQ(o.humanize, humanize);
        EXPECT_EQ(o.style_timing_off, 0);
        EXPECT_EQ(o.keyboard_pattern, 0);
        EXPECT_EQ(o.bass_controls, arranger::PartControls{});
        EXPECT_EQ(o.drum_controls, arranger::PartControls{});
        EXPECT_EQ(o.guitar_controls, arranger::PartControls{});

        const bool keys = role == Role::keys, bass = role == Role::bass,
                   drums = role == Role::drums, guitar = role == Role::guitar;
        // Only the chosen role's seed offset receives the take number, so a new take varies that
        // part and leaves the others as they were.
        EXPECT_EQ(o.keyboard_seed_offset, keys ? 5u : 0u);
        EXPECT_EQ(o.bass_seed_offset, bass ? 5u : 0u);
        EXPECT_EQ(o.drum_seed_offset, drums ? 5u : 0u);
        EXPECT_EQ(o.guitar_seed_offset, guitar ? 5u : 0u);
        // The other roles use the effort, 0.75. For keys the value is a fixed 0.5 that merely
        // equals the density here; the keys test below shows it unchanged at density 0.2.
        EXPECT_EQ(o.intensity, keys ? 0.5f : 0.75f);
        EXPECT_EQ(o.fill_level, drums ? 0.25f : 0.5f);  // take 5: half the density
        EXPECT_EQ(o.chord_change_accents, drums ? 1 : 0);
        EXPECT_EQ(o.bass_variation, 1);  // density 0.5 is level 1 and also the default
        EXPECT_EQ(o.drum_variation, 1);
        EXPECT_EQ(o.bass_touch, bass ? 2 : 0);
        EXPECT_EQ(o.drum_touch, drums ? 2 : 0);
        EXPECT_EQ(o.keyboard_mode, keys ? 1 : 3);
        EXPECT_EQ(o.keyboard_touch, keys ? 2 : 0);
        // Effort scaled to a byte: 0.75 * 255 = 191.25, rounded to 191. The other roles leave the
        // level unset.
        EXPECT_EQ(o.keyboard_controls.level,
                  keys ? std::optional<std::uint8_t>(191) : std::nullopt);
        EXPECT_EQ(o.guitar.has_value(), guitar);
    }
}

TEST(TakeGenerationOptions, DensityLevelsAndHumanize) {
    // The rows sit on both sides of the steps at 0.335 and 0.67. A value equal to a step already
    // belongs to the higher level.
    struct Case {
        float density;
        std::uint8_t level;
    };
    for (const Case c : {Case{0.0f, 0}, Case{0.3349f, 0}, Case{0.335f, 1}, Case{0.6699f, 1},
                         Case{0.67f, 2}, Case{1.0f, 2}}) {
        SCOPED_TRACE(c.density);
        const Settings settings = take_settings(c.density, 0.5f, HandPosition::natural, 0);
        EXPECT_EQ(options_for(settings, Role::bass).bass_variation, c.level);
        EXPECT_EQ(options_for(settings, Role::drums).drum_variation, c.level);
        EXPECT_EQ(options_for(settings, Role::keys).keyboard_mode, c.level);
    }
    // Effort 0 and 1 bound the humanizer's spread.
    EXPECT_EQ(options_for(take_settings(0.5f, 0.0f, HandPosition::natural, 0), Role::bass).humanize,
              0.34f);
    EXPECT_EQ(options_for(take_settings(0.5f, 1.0f, HandPosition::natural, 0), Role::bass).humanize,
              0.16f);
}

// The factor repeats every four takes: 1, 0.5, 0.83, 0.67. Takes 5, 6 and 7 leave remainders 1, 2
// and 3, so take 6 gives 0.9 * 0.83 = 0.747. Take 4000000003 also leaves 3, but is too large for a
// signed 32-bit integer, where the remainder would come out negative.
TEST(TakeGenerationOptions, DrumFillFollowsTheTakeNumber) {
    struct Case {
        std::uint32_t take;
        float fill;
    };
    // 0.9f (a float) times the factor, rounded once to a float.
    for (const Case c : {Case{0, 0.9f}, Case{5, 0.45f}, Case{6, 0.747f}, Case{7, 0.603f},
                         Case{4000000003u, 0.603f}}) {
        SCOPED_TRACE(c.take);
        const auto o =
            options_for(take_settings(0.9f, 0.5f, HandPosition::natural, c.take), Role::drums);
        EXPECT_EQ(o.fill_level, c.fill);
        // The seed offset keeps the full take number, so takes that share a fill level still
        // differ in their seed.
        EXPECT_EQ(o.drum_seed_offset, c.take);
    }
}

TEST(TakeGenerationOptions, KeysLevelAndHand) {
    struct Case {
        float effort;
        HandPosition hand;
        // The hand numbers do not follow the order of the names: natural gives 1 and first gives
        // 0, while second and third give 2 and 3.
        std::uint8_t level, keyboard_hand;
    };
    for (const Case c :
         {Case{1.0f, HandPosition::natural, 255, 1},
          Case{0.5f, HandPosition::first, 128, 0},  // 127.5 rounds up
          Case{0.0f, HandPosition::second, 0, 2}, Case{0.25f, HandPosition::third, 64, 3}}) {
        SCOPED_TRACE(c.effort);
        const auto o = options_for(take_settings(0.2f, c.effort, c.hand, 1), Role::keys);
        // Effort times 255, rounded to the nearest whole number: 0.25 * 255 = 63.75 becomes 64.
        EXPECT_EQ(o.keyboard_controls.level, std::optional<std::uint8_t>(c.level));
        EXPECT_EQ(o.keyboard_touch, c.keyboard_hand);
        EXPECT_EQ(o.intensity, 0.5f);
        EXPECT_EQ(o.keyboard_mode, 0);
    }
}

TEST(TakeGenerationOptions, GuitarPlayingModeAndConfiguration) {
    const StyleManifest light = arranger::builtin_manifest(StyleKind::BossaNova);
    const StyleManifest plain = arranger::builtin_manifest(StyleKind::World);
    struct Case {
        const StyleManifest* style;
        std::uint32_t take;
        // The mode depends on the style and on whether the take is even or odd: 7 or 5 for the
        // first style, 6 or 4 for the second.
        std::uint8_t mode;
    };
    for (const Case c :
         {Case{&light, 0, 7}, Case{&light, 1, 5}, Case{&plain, 2, 6}, Case{&plain, 3, 4}}) {
        SCOPED_TRACE(c.take);
        const auto o = options_for(take_settings(0.5f, 0.5f, HandPosition::third, c.take),
                                   Role::guitar, *c.style);
        // Has to be an ASSERT, because the lines below dereference the guitar options.
        ASSERT_TRUE(o.guitar.has_value());
        const arranger::GuitarConfiguration& g = o.guitar->configuration;
        EXPECT_EQ(g.playing_mode, c.mode);
        EXPECT_EQ(g.hand_position, 3);
        EXPECT_EQ(o.guitar->policy_revision, 2u);
        EXPECT_EQ(o.guitar->marker, 2);
        // Completed from the options: the seed carries the guitar's take.
        EXPECT_EQ(g.seed, arranger::kDefaultGenerationSeed + c.take);
        // Standard guitar tuning as MIDI notes, lowest string first: E, A, D, G, B, E.
        EXPECT_EQ(g.open_pitches, (std::array<std::uint8_t, 6>{40, 45, 50, 55, 59, 64}));
        EXPECT_EQ(g.highest_fret, 12);
        EXPECT_EQ(g.min_gate_ms, 60);
        EXPECT_EQ(g.preparation_ms, 8);
    }
}

TEST(TakeGenerationOptions, RefusesOutOfRangeSettings) {
    // NaN compares false with everything, so a test such as "below 0 or above 1" would let it
    // through. These rows require it to be refused.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float density, effort;
        // A plain number rather than the enum, so that a row can hold 4, one past the highest
        // position used here.
        std::uint8_t hand;
    };
    for (const Case c : {Case{1.0001f, 0.5f, 0}, Case{-0.01f, 0.5f, 0}, Case{nan, 0.5f, 0},
                         Case{0.5f, 1.5f, 0}, Case{0.5f, nan, 0}, Case{0.5f, 0.5f, 4}}) {
        for (const Role role : {Role::keys, Role::bass, Role::drums, Role::guitar}) {
            Settings settings = take_settings(c.density, c.effort, HandPosition::natural, 0);
            settings.hand = static_cast<HandPosition>(c.hand);
            const auto o = build_take_generation_options(
                settings, role, arranger::builtin_manifest(StyleKind::ModernPop));
            ASSERT_FALSE(o.has_value());
            // A density or effort out of range gives the same text as a bad hand, and does so for
            // all four roles.
            EXPECT_EQ(o.error().to_string(), "Invalid hand position");
        }
    }
}

TEST(TakeGenerationOptions, GuitarNeedsAStyleWithAGuitar) {
    // These settings are valid, so the refusal can come from nothing but the style.
    const Settings settings = take_settings(0.5f, 0.5f, HandPosition::natural, 0);
    const auto refused =
        build_take_generation_options(settings, Role::guitar, style_without_guitar());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "guitar style custom: no declared catalog or phrase guitar role");
    // The other roles never ask the style for its guitar.
    EXPECT_TRUE(build_take_generation_options(settings, Role::drums, style_without_guitar()));
}

}  // namespace
}  // namespace player
