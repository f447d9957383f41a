#pragma once
// The generation options: everything the player chooses for one generation
// besides the song and the style, their validation, and the per-part policies
// that the bass, drum and guitar builders receive.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/strum/planner/configuration.hpp"

namespace arranger {

// The player's controls of one part: five optional bytes.
struct PartControls {
    // 0..=255; replaces the part's level mode (128 keeps the intensity).
    std::optional<std::uint8_t> level;
    // 0..=255; the part's fill level becomes fill / 255.
    std::optional<std::uint8_t> fill;
    // Set and read outside the generation engine; carried here.
    std::optional<std::uint8_t> balance;
    std::optional<std::uint8_t> ring;
    // Player scene 0..=2.
    std::optional<std::uint8_t> scene;

    bool operator==(const PartControls&) const = default;
};

// Chart pulse generation: the chart-meter revision (1) and the pulse byte
// (0 even eighths, 1 triplet).
struct ChartPulse {
    std::uint32_t revision = 1;
    std::uint8_t pulse = 0;

    bool operator==(const ChartPulse&) const = default;
};

// ALT TIME modes, the index of `alt_time_tempo_factors`.
inline constexpr std::uint8_t kAltTimeNormal = 0;
inline constexpr std::uint8_t kAltTimeHalf = 1;
inline constexpr std::uint8_t kAltTimeDouble = 2;
inline constexpr std::array<float, 3> kAltTimeTempoFactors{1.0f, 0.5f, 2.0f};

// The keyboard mode that disables the keyboard part.
inline constexpr std::uint8_t kKeyboardDisabled = 3;

// Part level modes used when a part's controls give no level.
inline constexpr std::uint8_t kLevelLower = 0;
inline constexpr std::uint8_t kLevelKeep = 1;
inline constexpr std::uint8_t kLevelRaise = 2;

// Field defaults are `default_generation_options`.
struct GenerationOptions {
    // Slow-practice generation with its revision (1).
    std::optional<std::uint32_t> slow_practice;
    // 0 straight, 1 swing, 2 triplet, 3 the style's own feel.
    std::uint32_t feel_kind = rhythm::Feel::kNone;
    // Swing long:short ratio, finite and in 1..=3 when `feel_kind` is swing.
    float feel_ratio = 2.0f;
    // Absent means no guitar part.
    std::optional<GuitarOptions> guitar;
    PartControls bass_controls;
    PartControls drum_controls;
    PartControls guitar_controls;
    PartControls keyboard_controls;
    std::optional<ChartPulse> chart_pulse;
    std::uint64_t seed = kDefaultGenerationSeed;
    // Added to `seed` (wrapping) for that part.
    std::uint32_t bass_seed_offset = 0;
    std::uint32_t drum_seed_offset = 0;
    std::uint32_t guitar_seed_offset = 0;
    std::uint32_t keyboard_seed_offset = 0;
    // 1 keeps that part of the previous plan.
    std::uint8_t bass_locked = 0;
    std::uint8_t drums_locked = 0;
    std::uint8_t guitar_locked = 0;
    std::uint8_t keyboard_locked = 0;
    // 0 lowers, 1 keeps, any other value raises a part's intensity.
    std::uint8_t bass_level_mode = kLevelKeep;
    std::uint8_t drum_level_mode = kLevelKeep;
    std::uint8_t guitar_level_mode = kLevelKeep;
    std::uint8_t keyboard_level_mode = kLevelKeep;
    float intensity = 0.82f;   // finite, 0..=1
    float fill_level = 0.35f;  // finite, 0..=1
    float humanize = 0.22f;    // finite, 0..=1
    // 1 accents drum strokes around mid-bar chord changes.
    std::uint8_t chord_change_accents = 0;
    // Nonzero gives the drum humanizer no spread instead of the style's.
    std::uint8_t style_timing_off = 0;
    std::uint8_t bass_variation = 1;  // 0..=2; 2 adds bass embellishment
    std::uint8_t drum_variation = 1;  // 0..=2
    std::uint8_t alt_time = kAltTimeNormal;
    std::uint8_t bass_touch = 0;  // 0 off, 1 locked to the kick, 2 staccato, 3 legato
    std::uint8_t drum_touch = 0;  // 0 off, 1..=3
    std::uint8_t keyboard_mode = kKeyboardDisabled;
    // Meaningful only while the keyboard is enabled.
    std::uint8_t keyboard_touch = 0;
    std::uint8_t keyboard_pattern = 0;  // 0 derives the pattern from the style

    // Field by field; a NaN never compares equal.
    bool operator==(const GenerationOptions&) const = default;
};

GenerationOptions default_generation_options();

// The seed of one part: seed + offset, wrapping at 64 bits.
constexpr std::uint64_t part_seed(std::uint64_t seed, std::uint32_t offset) noexcept {
    return seed + std::uint64_t{offset};
}

// The normalized options (the guitar configuration completed from the
// options), or the options error of the first broken rule. Only reads.
std::expected<GenerationOptions, BandError> validate_generation_options(
    const GenerationOptions& options);

// The options of one part: seed plus the part's offset, intensity by the
// part's level, fill from the part's controls; all offsets 0, all level modes
// 1 and all controls cleared, so a policy derived twice is not adjusted twice.
GenerationOptions derive_part_policy(const GenerationOptions& options, std::uint32_t seed_offset,
                                     std::uint8_t level_mode, const PartControls& controls);
GenerationOptions bass_part_policy(const GenerationOptions& options);
GenerationOptions drum_part_policy(const GenerationOptions& options);

// With a guitar configuration, completes it from the options: their feel,
// seed plus the guitar offset, the guitar part's intensity and fill. Without
// one the options come back unchanged.
GenerationOptions derive_guitar_options(const GenerationOptions& options);

}  // namespace arranger
