#pragma once
// The bass pattern catalog: the rows that a style's bass pattern byte selects.
// Constant data; safe from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace arranger {

// The bass pattern byte of a style's engine parameters, 0..=7. A manifest may
// carry any byte here; `bass_pattern_row` takes the neutral row for values
// without a row.
enum class BassPattern : std::uint8_t {
    neutral = 0,
    rock_eighth_drive,
    funk_octave_ghost,
    walking_jazz,
    metal_low_pedal,
    pop_pocket,
    country_two_beat,
    jazz_walking = 7,
};

inline constexpr std::size_t kBassPatternCount = 8;

// Tuning preset of a bass pattern row.
inline constexpr std::uint8_t kStandardFourStringTuning = 0;
inline constexpr std::uint8_t kFiveStringTuning = 1;

// One row of the catalog, as written; the bass line settings built from it
// clamp grid, swing and count.
struct BassPatternRow {
    std::string_view id;
    std::string_view display_name;
    std::optional<float> preferred_tempo_bpm;
    std::uint64_t grid;
    float level;
    float swing;
    std::uint8_t tuning_preset;
    std::uint8_t pattern_index;
    std::uint8_t count;
    // The row's final byte (the highest fret the bass line uses).
    std::uint8_t final_byte;
};

// The row whose pattern index equals `pattern`, else the neutral row (level
// 0.85, grid 32, count 1, final byte 12, no tempo, swing 0, standard tuning).
const BassPatternRow& bass_pattern_row(BassPattern pattern) noexcept;

}  // namespace arranger
