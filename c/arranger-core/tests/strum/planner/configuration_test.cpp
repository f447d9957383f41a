/*
 * Pins the validation rules of a guitar configuration and the text of the guitar capture errors.
 * Each rule case edits a default configuration, validates it and expects either acceptance or an
 * Options error with an exact text. Where an edit breaks two rules, the expected text fixes the
 * order of the checks: intensity and fill before the neck, and the neck before the hand bounds.
 * The last test checks the rendering that the other texts depend on.
 */
#include "arranger/strum/planner/configuration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "arranger/strum/planner/error.hpp"

namespace arranger {
namespace {

// Full rendered texts: the part up to the colon comes from the Options kind, as the last test
// shows, and the rest from the rule that failed.
constexpr const char* kRangeText = "guitar options: intensity/fill must be finite in0..=1";
constexpr const char* kFeelText = "guitar options: invalid shared groove feel";
// Shared by capo, frets, hand span, string count and open pitches, so the text does not tell which
// of them was refused.
constexpr const char* kNeckText = "guitar options: invalid six-string pitch/capo/neck/span bounds";
constexpr const char* kBoundsText =
    "guitar options: invalid declared hand recovery/preparation bounds";

struct Case {
    const char* name;
    // Runs on a fresh default configuration, so fields that the edit leaves alone hold valid
    // values.
    std::function<void(GuitarConfiguration&)> edit;
    const char* error;  // nullptr: accepted
};

TEST(GuitarConfiguration, PlayerDefaultsAreValid) {
    const GuitarConfiguration configuration;
    const auto checked = validate_guitar_configuration(configuration);
    ASSERT_TRUE(checked.has_value());
    // Success hands back the configuration with no field adjusted.
    EXPECT_EQ(*checked, configuration);
    EXPECT_EQ(configuration.seed, kDefaultGenerationSeed);
}

TEST(GuitarConfiguration, ChecksEachRuleWithItsText) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Most limits are tested on both sides, such as hand span 5 against 6 and open pitch 96
    // against 97. The literal 1.0000001f rounds to the first float above 1, so that fill is the
    // closest possible miss.
    const std::vector<Case> cases = {
        {"intensity 1 and fill 0",
         [](auto& c) {
             c.intensity = 1.0f;
             c.fill = 0.0f;
         },
         nullptr},
        {"negative zero fill", [](auto& c) { c.fill = -0.0f; }, nullptr},
        {"NaN intensity before a bad neck",
         [&](auto& c) {
             // Two rules are broken at once; the range text shows that its check runs before the
             // neck check.
             c.intensity = nan;
             c.capo = 13;
         },
         kRangeText},
        {"fill above 1", [](auto& c) { c.fill = 1.0000001f; }, kRangeText},
        {"infinite fill", [](auto& c) { c.fill = INFINITY; }, kRangeText},
        {"straight feel ignores the ratio",
         [](auto& c) {
             // A first value of 0 is the straight feel, for which a ratio of 7 does not matter.
             // With 1 the ratio must lie in 1 to 3, both ends included.
             c.feel = {0, 7.0f};
         },
         nullptr},
        {"swing ratio 3",
         [](auto& c) {
             c.feel = {1, 3.0f};
         },
         nullptr},
        {"swing ratio 1",
         [](auto& c) {
             c.feel = {1, 1.0f};
         },
         nullptr},
        {"swing ratio 3.0001",
         [](auto& c) {
             c.feel = {1, 3.0001f};
         },
         kFeelText},
        {"swing ratio below 1",
         [](auto& c) {
             c.feel = {1, 0.99f};
         },
         kFeelText},
        {"swing NaN ratio",
         [&](auto& c) {
             // Ordered comparisons with NaN are false, so testing only for ratio < 1 or ratio > 3
             // would let it pass.
             c.feel = {1, nan};
         },
         kFeelText},
        {"capo 12, highest fret 12",
         [](auto& c) {
             c.capo = 12;
             c.highest_fret = 12;
         },
         nullptr},
        {"capo 12, highest fret 13",
         [](auto& c) {
             // Capo and highest fret are limited together: 12 + 12 = 24 passes above, 12 + 13 = 25
             // fails.
             c.capo = 12;
             c.highest_fret = 13;
         },
         kNeckText},
        {"capo 13",
         [](auto& c) {
             // The sum is only 18 here, so it is the capo itself that exceeds its limit of 12.
             c.capo = 13;
             c.highest_fret = 5;
         },
         kNeckText},
        {"highest fret 24", [](auto& c) { c.highest_fret = 24; }, nullptr},
        {"lowest above highest", [](auto& c) { c.lowest_fret = 13; }, kNeckText},
        {"hand span 0", [](auto& c) { c.hand_span = 0; }, kNeckText},
        {"hand span 5", [](auto& c) { c.hand_span = 5; }, nullptr},
        {"hand span 6", [](auto& c) { c.hand_span = 6; }, kNeckText},
        {"one string", [](auto& c) { c.min_strings = 1; }, kNeckText},
        {"six strings", [](auto& c) { c.min_strings = 6; }, nullptr},
        {"seven strings", [](auto& c) { c.min_strings = 7; }, kNeckText},
        {"open pitch 96", [](auto& c) { c.open_pitches[5] = 96; }, nullptr},
        {"open pitch 97", [](auto& c) { c.open_pitches[5] = 97; }, kNeckText},
        {"open pitch 23", [](auto& c) { c.open_pitches[0] = 23; }, kNeckText},
        {"neck and bound both bad",
         [](auto& c) {
             // The gate of 1 is below its minimum of 20 as well, but the neck text is the one
             // reported.
             c.hand_span = 9;
             c.min_gate_ms = 1;
         },
         kNeckText},
    };
    for (const Case& c : cases) {
        GuitarConfiguration configuration;
        c.edit(configuration);
        const auto checked = validate_guitar_configuration(configuration);
        if (c.error == nullptr) {
            EXPECT_TRUE(checked.has_value()) << c.name;
        } else {
            ASSERT_FALSE(checked.has_value()) << c.name;
            EXPECT_EQ(checked.error().kind, GuitarCaptureError::Kind::Options) << c.name;
            EXPECT_EQ(checked.error().to_string(), c.error) << c.name;
        }
    }
}

TEST(GuitarConfiguration, HandBoundsAcceptTheirRangeOnly) {
    struct Bound {
        std::uint16_t GuitarConfiguration::*field;
        std::uint16_t low;
        std::uint16_t high;
    };
    const Bound bounds[] = {
        {&GuitarConfiguration::min_gate_ms, 20, 500},
        {&GuitarConfiguration::sweep_ms_per_string, 2, 30},
        {&GuitarConfiguration::pick_recovery_ms, 25, 500},
        {&GuitarConfiguration::pick_recovery_ms_per_string, 1, 30},
        {&GuitarConfiguration::shift_ms_per_fret, 5, 80},
        {&GuitarConfiguration::finger_change_ms, 2, 30},
        {&GuitarConfiguration::preparation_ms, 2, 50},
    };
    for (const Bound& bound : bounds) {
        for (const std::uint16_t value : {bound.low, bound.high}) {
            GuitarConfiguration configuration;
            // Both limits belong to the accepted range. The other fields keep their defaults, so a
            // refusal can come from this field alone.
            configuration.*bound.field = value;
            EXPECT_TRUE(validate_guitar_configuration(configuration).has_value()) << value;
        }
        // The arithmetic promotes to int. The values run from 0 to 501, so the cast back to 16
        // bits changes none of them.
        for (const int value : {bound.low - 1, bound.high + 1}) {
            GuitarConfiguration configuration;
            configuration.*bound.field = static_cast<std::uint16_t>(value);
            const auto checked = validate_guitar_configuration(configuration);
            ASSERT_FALSE(checked.has_value()) << value;
            EXPECT_EQ(checked.error().to_string(), kBoundsText);
        }
    }
}

TEST(GuitarCaptureError, RendersEveryVariant) {
    // Controlled-template and source-composition errors share a prefix, so only the text after the
    // colon tells them apart.
    const std::pair<GuitarCaptureError, std::string> cases[] = {
        {GuitarCaptureError::options("x"), "guitar options: x"},
        {GuitarCaptureError::song("bad song"), "guitar song: bad song"},
        {GuitarCaptureError::style("pop-rock", "no recipe"), "guitar style pop-rock: no recipe"},
        {GuitarCaptureError::meter(7, 8),
         "guitar currently supports phase-aware 4/4; encountered 7/8"},
        {GuitarCaptureError::control("late"), "guitar control: late"},
        {GuitarCaptureError::controlled_template(),
         "guitar source composition: controlled source span lacks its complete captured "
         "chord-entry template"},
        {GuitarCaptureError::chord("c3", "G7", "no voicing"), "guitar chord c3 (G7): no voicing"},
        {GuitarCaptureError::bounded_preparation("source boundary graph"),
         "guitar bounded preparation: source boundary graph"},
        {GuitarCaptureError::physical_witness(1920, "too fast"),
         "guitar physical witness at tick 1920: too fast"},
        {GuitarCaptureError::performance("p"), "guitar performance: p"},
        {GuitarCaptureError::source_composition("s"), "guitar source composition: s"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.to_string(), text);
        EXPECT_EQ(format_guitar_capture_error(error), text);
    }
}

}  // namespace
}  // namespace arranger
