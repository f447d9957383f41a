#pragma once
// Guitar shapes shared by the phrase tests.
#include <gtest/gtest.h>

#include "fret/octave/voicing.hpp"

namespace fret_test {

inline constexpr fret::OpenPitches kStandard = {40, 45, 50, 55, 59, 64};
inline constexpr fret::StringState M = fret::StringState::muted();
inline constexpr fret::StringState O = fret::StringState::open();
constexpr fret::StringState F(std::uint8_t fret) {
    return fret::StringState::fretted(fret);
}

// The shape in standard tuning; the tests only pass valid fingerings.
inline fret::Voicing shape(const fret::Fingering& fingering) {
    const auto v = fret::realize_voicing(kStandard, fingering);
    EXPECT_TRUE(v.has_value());
    return v.value_or(fret::Voicing{});
}

}  // namespace fret_test
