/*
 * Holds the fixed table of bass patterns and finds the row for a given pattern. Compile-time
 * checks tie the number of rows to kBassPatternCount and each row's index to its place in the
 * table.
 */
#include "arranger/style/bass_pattern.hpp"

#include <iterator>

namespace arranger {
namespace {

constexpr std::uint8_t kStd = kStandardFourStringTuning;
constexpr std::uint8_t kFive = kFiveStringTuning;

// id, display name, tempo, grid, level, swing, tuning, pattern index, count, final byte
// clang-format off
constexpr BassPatternRow kRows[] = {
    {"neutral", "Neutral Bass", std::nullopt, 32, 0.85f, 0.0f, kStd, 0, 1, 12},
    {"rock_eighth_drive", "Rock Eighth Drive", 128.0f, 64, 0.95f, 0.0f, kStd, 1, 2, 12},
    {"funk_octave_ghost", "Funk Octave Ghost", 104.0f, 96, 1.0f, 0.04f, kStd, 2, 4, 14},
    {"walking_jazz", "Walking Jazz", 132.0f, 48, 0.86f, 0.1f, kStd, 3, 1, 12},
    {"metal_low_pedal", "Metal Low Pedal", 150.0f, 96, 1.05f, 0.0f, kFive, 4, 4, 12},
    {"pop_pocket", "Pop Pocket", 96.0f, 64, 0.88f, 0.02f, kStd, 5, 2, 12},
    {"country_two_beat", "Country Root-Fifth", 112.0f, 96, 0.86f, 0.0f, kStd, 6, 1, 12},
    {"jazz_walking", "Harmonic Jazz Walking", 132.0f, 256, 0.88f, 0.0f, kStd, 7, 1, 12},
};
// clang-format on
static_assert(std::size(kRows) == kBassPatternCount);

// Used only in the static_assert below, so a row that is added out of order or repeats an index
// stops the build.
constexpr bool rows_are_indexed_in_order() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].pattern_index != i) return false;
    }
    return true;
}
static_assert(rows_are_indexed_in_order());

}  // namespace

// Matches on the stored index and falls back to the first row, the neutral bass, for an unknown
// value. The reference is to static data and stays valid.
const BassPatternRow& bass_pattern_row(BassPattern pattern) noexcept {
    for (const BassPatternRow& row : kRows) {
        if (row.pattern_index == static_cast<std::uint8_t>(pattern)) return row;
    }
    return kRows[0];
}

}  // namespace arranger
