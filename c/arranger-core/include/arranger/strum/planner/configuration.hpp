#pragma once
// The guitarist who plays a source: tuning, capo and neck window, hand size,
// loudness and busyness, and the hand-timing bounds in milliseconds; and the
// form in which the generation options carry it.
#include <array>
#include <cstdint>
#include <expected>

#include "arranger/strum/planner/error.hpp"
#include "base/mix.hpp"
#include "rhythm/feel/groove.hpp"

namespace arranger {

// The one fixed default seed of the generation options and of the guitar
// configuration. It never reaches a plan unchanged: the caller's seed or the
// band composer replaces it.
inline constexpr std::uint64_t kDefaultGenerationSeed = base::salt("VANTOREL");

// Playing mode byte meaning "no explicit catalog playing mode".
inline constexpr std::uint8_t kNoPlayingMode = 8;

// Policy revisions of `GuitarOptions`.
inline constexpr std::uint32_t kStrumGuitarPolicy = 1;
inline constexpr std::uint32_t kCatalogGuitarPolicy = 2;

// Field defaults are the player's values, except `hand_position` and
// `playing_mode`, which default to natural and none.
struct GuitarConfiguration {
    // Kind 3 (none) plays the style's own feel; the ratio is read for swing.
    rhythm::Feel feel{rhythm::Feel::kNone, 2.0f};
    std::uint64_t seed = kDefaultGenerationSeed;
    std::uint8_t allow_barre = 1;
    // MIDI pitch of each open string, lowest string first; each 24..=96.
    std::array<std::uint8_t, 6> open_pitches{40, 45, 50, 55, 59, 64};
    std::uint8_t capo = 0;           // 0..=12
    std::uint8_t lowest_fret = 0;    // at most highest_fret
    std::uint8_t highest_fret = 12;  // at most 24 - capo
    std::uint8_t hand_span = 4;      // 1..=5
    std::uint8_t min_strings = 3;    // 2..=6
    float intensity = 0.82f;         // finite, 0..=1
    float fill = 0.35f;              // finite, 0..=1
    // Hand-timing bounds in milliseconds, with their accepted ranges.
    std::uint16_t min_gate_ms = 60;                 // 20..=500
    std::uint16_t sweep_ms_per_string = 6;          // 2..=30
    std::uint16_t pick_recovery_ms = 45;            // 25..=500
    std::uint16_t pick_recovery_ms_per_string = 3;  // 1..=30
    std::uint16_t shift_ms_per_fret = 18;           // 5..=80
    std::uint16_t finger_change_ms = 8;             // 2..=30
    std::uint16_t preparation_ms = 8;               // 2..=50
    std::uint8_t looping = 1;                       // 0 or 1
    std::uint8_t hand_position = 0;                 // 0 natural, 1 first, 2 second, 3 third
    std::uint8_t playing_mode = kNoPlayingMode;     // 0..=7, or 8 for none

    // Field by field; a NaN never compares equal.
    bool operator==(const GuitarConfiguration&) const = default;
};

// A configuration as the generation options carry it. A strum-policy (1)
// record must have marker 0, playing mode 8 and hand position 0. The marker
// byte is also called the renderer.
struct GuitarOptions {
    GuitarConfiguration configuration;
    std::uint32_t policy_revision = kCatalogGuitarPolicy;  // 1 strum, 2 catalog
    std::uint8_t marker = 2;

    bool operator==(const GuitarOptions&) const = default;
};

// The configuration unchanged, or the options error of its first broken rule:
// intensity and fill, the feel, the neck and tuning bounds, then the seven
// millisecond bounds. Only reads.
std::expected<GuitarConfiguration, GuitarCaptureError> validate_guitar_configuration(
    const GuitarConfiguration& configuration);

}  // namespace arranger
