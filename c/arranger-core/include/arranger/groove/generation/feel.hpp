#pragma once
// The ten built-in drum feels and the groove setting that the groove clock
// plays from. Constant data and pure functions: safe from any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rhythm/feel/groove.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/meter.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct GrooveSettings;
struct GenerationOptions;

// One row of the drum feel table. A style picks its row by the drum feel
// byte of its engine block.
struct DrumFeel {
    std::optional<float> preferred_tempo;  // BPM; none for `neutral`
    std::string_view id;
    std::string_view display_name;
    std::uint64_t grid = 32;  // steps per measure of the feel's simple grid
    float level = 0.76f;
    float swing = 0.0f;
    float ghost_weight = 0.0f;
    std::uint8_t drum_feel_kind = 0;  // equal to the row number
    std::uint8_t groove_kind = 0;     // equal to the feel kind in every row
    std::uint8_t count = 1;           // the feel's own subdivision count

    bool operator==(const DrumFeel&) const = default;
};

inline constexpr std::size_t kDrumFeelCount = 10;
// The feel (and groove kind) played by the jazz road of the groove clock.
inline constexpr std::uint8_t kJazzSwingFeel = 9;

// The ten rows, kinds 0..=9 in order.
std::span<const DrumFeel, kDrumFeelCount> drum_feels() noexcept;

// What the groove clock plays from.
struct GrooveSetting {
    // A hit is placed only when its piece is in this list.
    std::vector<sequencer::DrumPiece> kit_pieces;
    std::optional<float> tempo;  // BPM
    // Kind 3 is no groove feel.
    rhythm::Feel groove_feel{rhythm::Feel::kNone, 0.0f};
    sequencer::TimeSignature meter;
    std::uint64_t grid = 32;
    std::uint8_t subdivision_count = 1;
    float swing = 0.0f;
    float level = 0.76f;
    float ghost_weight = 0.0f;
    // On: the clock opens each groove section with a crash.
    bool timekeeping = true;
    std::uint8_t groove_kind = 0;
    float clock_offset_seconds = 0.0f;

    bool operator==(const GrooveSetting&) const = default;
};

// The setting of a feel kind on its own: the first row of that kind, or the
// neutral defaults for a kind above 9; meter 4/4, the whole kit.
GrooveSetting drum_feel_settings(std::uint8_t drum_feel_kind);

// The drums' subdivision count from the style's drum subdivision byte and the
// options' drum variation: variation 0 halves (1 up to 3), 1 keeps (at least
// 1), 2 and any other value doubles (at most 8; 0 gives 1).
std::uint8_t drum_subdivision_count(std::uint8_t style_subdivision,
                                    std::uint8_t drum_variation) noexcept;

// The ghost weight's factor of a drum variation: 0.45, 1.0, or 1.35 for 2
// and any other value.
float drum_variation_ghost_factor(std::uint8_t drum_variation) noexcept;

// The setting the groove road of the drum part plays: the style's feel row
// (by the engine block's drum feel byte), with tempo, groove feel, meter,
// subdivision count, swing, level and ghost weight taken from the song, the
// groove settings and the drum options.
GrooveSetting drum_groove_setting(const sequencer::Song& song, const GrooveSettings& settings,
                                  const GenerationOptions& drum_options);

}  // namespace arranger
