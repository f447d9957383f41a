#include "arranger/accompaniment/generate/engine/bass_score.hpp"

#include <array>
#include <cstddef>

namespace arranger {
namespace {

// Indexed by the pattern byte.
constexpr std::array<BassPatternShaping, 8> kPatternShaping{{
    {0.18, 0.14},  // neutral
    {0.22, 0.16},  // rock_eighth_drive
    {0.32, 0.24},  // funk_octave_ghost
    {0.16, 0.08},  // walking_jazz
    {0.22, 0.20},  // metal_low_pedal
    {0.18, 0.14},  // pop_pocket
    {0.18, 0.12},  // country_two_beat
    {0.16, 0.08},  // jazz_walking
}};

}  // namespace

BassPatternShaping bass_pattern_shaping(BassPattern pattern) noexcept {
    const auto index = static_cast<std::size_t>(pattern);
    return index < kPatternShaping.size() ? kPatternShaping[index] : kPatternShaping[0];
}

}  // namespace arranger
