/*
 * Checks how generation options are validated and how settings for a single part are folded into
 * the shared ones. Validation stops at the first failing check and reports its message, so the
 * order of checks is part of what is tested. When it succeeds it returns the options with the
 * guitar configuration completed from the shared fields. The part policies fold a part's seed
 * offset, level mode and fill into the common seed, intensity and fill level, then reset the
 * adjustments of all four parts so that they cannot apply twice.
 */
#include "arranger/accompaniment/generate/engine/options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace arranger {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Adding an offset to this seed wraps around modulo 2^64: plus 1 gives 0 and plus 3 gives 2.
constexpr std::uint64_t kMaxSeed = std::numeric_limits<std::uint64_t>::max();

struct Case {
    const char* name;
    std::function<void(GenerationOptions&)> edit;
    const char* message;  // nullptr: accepted
};

// Each case edits a fresh default object, so no change leaks into the next case. The function
// returns void because ASSERT_FALSE leaves it with a plain return, which also skips the remaining
// cases.
void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        GenerationOptions options;
        c.edit(options);
        const auto validated = validate_generation_options(options);
        if (c.message == nullptr) {
            // The streamed text is evaluated only if the check fails, so error() is not called on
            // a successful result.
            EXPECT_TRUE(validated.has_value()) << c.name << ": " << validated.error().to_string();
        } else {
            ASSERT_FALSE(validated.has_value()) << c.name;
            EXPECT_EQ(validated.error().kind, BandError::Kind::InvalidGenerationOptions) << c.name;
            EXPECT_EQ(validated.error().to_string(),
                      std::string("invalid generation options: ") + c.message)
                << c.name;
        }
    }
}

// Every field broken at once: the first check in order decides.
void break_everything(GenerationOptions& o) {
    o.keyboard_locked = 1;
    o.chart_pulse = ChartPulse{2, 9};
    o.slow_practice = 7;
    o.guitar = GuitarOptions{};
    o.guitar->policy_revision = 5;
    o.intensity = kNaN;
    o.feel_kind = 1;
    o.feel_ratio = 9.0f;
    o.alt_time = 4;
    o.bass_touch = 9;
    // Mode 3 is the disabled keyboard, which conflicts with the lock set at the top.
    o.keyboard_mode = 3;
}

TEST(GenerationOptions, DefaultsValidateUnchanged) {
    const GenerationOptions defaults = default_generation_options();
    EXPECT_EQ(defaults, GenerationOptions{});
    EXPECT_EQ(defaults.seed, kDefaultGenerationSeed);
    const auto validated = validate_generation_options(defaults);
    ASSERT_TRUE(validated.has_value());
    EXPECT_EQ(*validated, defaults);
}

// Together the cases fix this order: scenes, keyboard lock, chart pulse, slow practice, then the
// guitar. Single-fault cases between them show what each check accepts.
TEST(GenerationOptions, ChecksRunInOrder) {
    expect_cases({
        {"a drum scene of 3 comes first",
         [](auto& o) {
             break_everything(o);
             o.drum_controls.scene = 3;
         },
         "Unknown player scene"},
        {"keyboard scene", [](auto& o) { o.keyboard_controls.scene = 200; },
         "Unknown player scene"},
        {"scene 2", [](auto& o) { o.bass_controls.scene = 2; }, nullptr},
        {"disabled keyboard locked", break_everything, "A disabled keyboard cannot be locked."},
        {"locked enabled keyboard",
         [](auto& o) {
             o.keyboard_locked = 1;
             o.keyboard_mode = 0;
         },
         nullptr},
        {"chart pulse under half time",
         [](auto& o) {
             // Revision 1 with pulse 0 is refused here because of the half time; the same revision
             // is accepted further down without it.
             o.chart_pulse = ChartPulse{1, 0};
             o.alt_time = 1;
         },
         "unsupported chart meter revision or scaled source interpretation"},
        {"chart pulse revision 2",
         [](auto& o) {
             o.chart_pulse = ChartPulse{2, 0};
         },
         "unsupported chart meter revision or scaled source interpretation"},
        {"chart pulse",
         [](auto& o) {
             o.chart_pulse = ChartPulse{1, 1};
         },
         nullptr},
        {"slow practice revision 2",
         [](auto& o) {
             // Clearing the lock and the chart pulse removes the two earlier faults. The guitar
             // revision is still wrong, so this also shows that slow practice is checked before
             // the guitar.
             break_everything(o);
             o.keyboard_locked = 0;
             o.chart_pulse.reset();
         },
         "unsupported slow-practice generation revision"},
        {"slow practice", [](auto& o) { o.slow_practice = 1; }, nullptr},
        {"guitar revision",
         [](auto& o) {
             o.guitar = GuitarOptions{};
             o.guitar->policy_revision = 3;
         },
         "unsupported guitar configuration revision"},
        {"guitar checked as given before its completion",
         [](auto& o) {
             o.guitar = GuitarOptions{};
             // Completion derives the guitar intensity from the shared one, so a check made only
             // afterwards could miss this 2.0.
             o.guitar->configuration.intensity = 2.0f;
         },
         "guitar options: intensity/fill must be finite in0..=1"},
    });
}

TEST(GenerationOptions, RangesNameTheirField) {
    expect_cases({
        {"intensity 0", [](auto& o) { o.intensity = 0.0f; }, nullptr},
        {"intensity 1", [](auto& o) { o.intensity = 1.0f; }, nullptr},
        {"intensity -0", [](auto& o) { o.intensity = -0.0f; }, nullptr},
        {"intensity above 1", [](auto& o) { o.intensity = 1.0000001f; },
         "intensity must be finite and in 0..=1"},
        {"intensity NaN", [](auto& o) { o.intensity = kNaN; },
         "intensity must be finite and in 0..=1"},
        {"fill level negative", [](auto& o) { o.fill_level = -0.1f; },
         "fill_level must be finite and in 0..=1"},
        {"humanize infinite", [](auto& o) { o.humanize = INFINITY; },
         "humanize must be finite and in 0..=1"},
        {"intensity before humanize",
         [](auto& o) {
             o.humanize = kNaN;
             o.intensity = 2.0f;
         },
         "intensity must be finite and in 0..=1"},
    });
}

TEST(GenerationOptions, SwingRatioOnlyForSwing) {
    expect_cases({
        {"swing 3",
         [](auto& o) {
             o.feel_kind = 1;
             o.feel_ratio = 3.0f;
         },
         nullptr},
        {"swing 3.0000002",
         [](auto& o) {
             o.feel_kind = 1;
             // The next float above 3. The same value passes below when the feel is not swing.
             o.feel_ratio = 3.0000002f;
         },
         "swing ratio must be finite and in 1..=3"},
        {"swing NaN",
         [](auto& o) {
             o.feel_kind = 1;
             o.feel_ratio = kNaN;
         },
         "swing ratio must be finite and in 1..=3"},
        {"straight",
         [](auto& o) {
             o.feel_kind = 0;
             o.feel_ratio = 3.0000002f;
         },
         nullptr},
        {"triplet",
         [](auto& o) {
             o.feel_kind = 2;
             // The ratio is not looked at for kinds other than 1, so even NaN is accepted.
             o.feel_ratio = kNaN;
         },
         nullptr},
        {"style feel",
         [](auto& o) {
             o.feel_kind = 3;
             o.feel_ratio = -4.0f;
         },
         nullptr},
        // The completed guitar carries the same feel and is admitted first.
        {"swing with a guitar",
         [](auto& o) {
             o.guitar = GuitarOptions{};
             o.feel_kind = 1;
             // Without a guitar, a ratio above 3 gives the swing message. With one, the guitar's
             // own feel check fails first and its message is reported.
             o.feel_ratio = 3.5f;
         },
         "guitar options: invalid shared groove feel"},
    });
}

// These checks come after the swing check. The byte fields listed have fixed upper limits, while
// the level modes accept values above 2.
TEST(GenerationOptions, RefusesBytesThatIndexTables) {
    expect_cases({
        {"alt time 3", [](auto& o) { o.alt_time = 3; }, "alt_time must be in 0..=2"},
        {"alt time 2", [](auto& o) { o.alt_time = 2; }, nullptr},
        {"feel kind 4", [](auto& o) { o.feel_kind = 4; }, "feel_kind must be in 0..=3"},
        {"bass touch 4", [](auto& o) { o.bass_touch = 4; }, "bass_touch must be in 0..=3"},
        {"drum touch 4", [](auto& o) { o.drum_touch = 4; }, "drum_touch must be in 0..=3"},
        {"touches 3",
         [](auto& o) {
             o.bass_touch = 3;
             o.drum_touch = 3;
         },
         nullptr},
        {"bass variation 3", [](auto& o) { o.bass_variation = 3; },
         "bass_variation must be in 0..=2"},
        {"keyboard mode 4", [](auto& o) { o.keyboard_mode = 4; }, "keyboard_mode must be in 0..=3"},
        {"pulse 2",
         [](auto& o) {
             // The revision is supported, so the earlier chart meter check passes and the pulse
             // value is refused here.
             o.chart_pulse = ChartPulse{1, 2};
         },
         "chart pulse must be 0 or 1"},
        {"level modes above 2",
         [](auto& o) {
             o.bass_level_mode = 9;
             o.drum_level_mode = 255;
         },
         nullptr},
        {"the swing check comes first",
         [](auto& o) {
             o.alt_time = 7;
             o.feel_kind = 1;
             o.feel_ratio = 0.0f;
         },
         "swing ratio must be finite and in 1..=3"},
        {"in the order listed",
         [](auto& o) {
             // All three fields are out of range, and alt_time is reported because it is checked
             // before the other two.
             o.keyboard_mode = 9;
             o.alt_time = 7;
             o.feel_kind = 8;
         },
         "alt_time must be in 0..=2"},
    });
}

TEST(GenerationOptions, NormalizationCompletesTheGuitar) {
    GenerationOptions options;
    options.guitar = GuitarOptions{};
    options.feel_kind = 1;
    options.feel_ratio = 2.5f;
    options.seed = kMaxSeed;
    options.guitar_seed_offset = 3;
    options.guitar_controls.fill = 255;
    options.guitar_level_mode = 0;
    options.intensity = 0.5f;
    const auto validated = validate_generation_options(options);
    ASSERT_TRUE(validated.has_value());
    EXPECT_EQ(*validated, derive_guitar_options(options));
    const GuitarConfiguration& configuration = validated->guitar->configuration;
    EXPECT_EQ(configuration.feel, (rhythm::Feel{1, 2.5f}));
    // The maximum seed plus the offset of 3 wraps to 2.
    EXPECT_EQ(configuration.seed, 2u);
    // Level mode 0 scales the shared intensity by 0.58. The product is written out in float so
    // that it compares exactly.
    EXPECT_EQ(configuration.intensity, 0.5f * 0.58f);
    EXPECT_EQ(configuration.fill, 1.0f);
    // Everything but the guitar is left as it was.
    GenerationOptions rest = *validated;
    // Putting the incomplete guitar back must restore equality with the input. The guitar's seed
    // offset, fill control and level mode therefore stay set after validation, unlike in the part
    // policies.
    rest.guitar = options.guitar;
    EXPECT_EQ(rest, options);
}

TEST(GenerationOptions, GuitarFillFallsBackToTheFillLevel) {
    GenerationOptions options;
    options.guitar = GuitarOptions{};
    options.fill_level = 0.6f;
    EXPECT_EQ(derive_guitar_options(options).guitar->configuration.fill, 0.6f);
    // A fill of 0 is a setting of its own, not an absent one, so it overrides the 0.6 fill level.
    options.guitar_controls.fill = 0;
    EXPECT_EQ(derive_guitar_options(options).guitar->configuration.fill, 0.0f);
    const GenerationOptions without_guitar;
    // With no guitar there is nothing to complete, and the options come back unchanged.
    EXPECT_EQ(derive_guitar_options(without_guitar), without_guitar);
}

TEST(PartPolicy, DerivesOnePart) {
    GenerationOptions options;
    options.seed = kMaxSeed;
    options.bass_seed_offset = 1;
    options.drum_seed_offset = 0xFFFFFFFF;
    options.bass_controls = PartControls{128, 255, 1, 2, 0};
    options.drum_level_mode = 0;
    options.keyboard_controls.scene = 1;
    options.guitar_level_mode = 2;
    options.bass_locked = 1;
    options.intensity = 0.5f;
    options.fill_level = 0.25f;

    const GenerationOptions bass = bass_part_policy(options);
    // The maximum seed plus the bass offset of 1 wraps to 0.
    EXPECT_EQ(bass.seed, 0u);
    // The bass level mode was left at its default, so the shared intensity is kept; the drums
    // below use mode 0 and get 0.58 of it.
    EXPECT_EQ(bass.intensity, 0.5f);
    EXPECT_EQ(bass.fill_level, 1.0f);
    EXPECT_EQ(bass.bass_locked, 1);

    const GenerationOptions drums = drum_part_policy(options);
    // Adding 0xFFFFFFFF to the maximum seed equals subtracting 1 from 0xFFFFFFFF after the wrap.
    // The 32-bit offset is added as an unsigned 64-bit value, without sign extension.
    EXPECT_EQ(drums.seed, 0xFFFFFFFEu);
    EXPECT_EQ(drums.intensity, 0.5f * 0.58f);
    // The drums set no fill of their own and fall back to the shared fill level.
    EXPECT_EQ(drums.fill_level, 0.25f);

    // Both policies must be neutral for all four parts, not just for the part they were derived
    // for.
    for (const GenerationOptions& policy : {bass, drums}) {
        for (const std::uint32_t offset :
             {policy.bass_seed_offset, policy.drum_seed_offset, policy.guitar_seed_offset,
              policy.keyboard_seed_offset}) {
            EXPECT_EQ(offset, 0u);
        }
        for (const std::uint8_t mode : {policy.bass_level_mode, policy.drum_level_mode,
                                        policy.guitar_level_mode, policy.keyboard_level_mode}) {
            EXPECT_EQ(mode, kLevelKeep);
        }
        for (const PartControls& controls : {policy.bass_controls, policy.drum_controls,
                                             policy.guitar_controls, policy.keyboard_controls}) {
            EXPECT_EQ(controls, PartControls{});
        }
        // A policy derived again is not adjusted again.
        EXPECT_EQ(bass_part_policy(policy), policy);
        // Applying either function to either policy changes nothing, because the offsets, modes
        // and controls it would fold in are already neutral.
        EXPECT_EQ(drum_part_policy(policy), policy);
    }
}

TEST(PartPolicy, FillByteScalesTo255) {
    GenerationOptions options;
    options.drum_controls.fill = 51;
    // The byte is divided by 255, so 51 gives 0.2 and 255 would give exactly 1.
    EXPECT_EQ(drum_part_policy(options).fill_level, 51.0f / 255.0f);
    options.drum_controls.fill = 0;
    EXPECT_EQ(drum_part_policy(options).fill_level, 0.0f);
}

}  // namespace
}  // namespace arranger
