#pragma once
// Constants of the bass score: how each bass pattern spreads accents and
// shortens notes.
#include <cstdint>

#include "arranger/style/bass_pattern.hpp"

namespace arranger {

// Accent spread A and length shrink D of a bass pattern.
struct BassPatternShaping {
    double accent_spread = 0.18;
    double length_shrink = 0.14;

    bool operator==(const BassPatternShaping&) const = default;
};

// The pattern's pair; a value without a row takes `neutral`'s (0.18, 0.14).
BassPatternShaping bass_pattern_shaping(BassPattern pattern) noexcept;

}  // namespace arranger
