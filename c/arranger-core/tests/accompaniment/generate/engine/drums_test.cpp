/*
 * Pins the results of three lookups: a velocity scaled by role, and the shaping pairs chosen by
 * drum feel kind and by bass pattern. Each test walks a table of expected values, then tries codes
 * past the known ones to see the fallback. The pairs are compared exactly, so changing a table
 * entry means changing it here too.
 */
#include "arranger/accompaniment/generate/engine/drums.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "arranger/accompaniment/generate/engine/bass_score.hpp"

namespace arranger {
namespace {

struct ScaleCase {
    std::uint8_t level;
    std::uint8_t role;
    std::uint8_t velocity;
};

TEST(ScaleVelocityForSection, RoundsTheExactProductHalfAwayAndKeepsItInRange) {
    // The role 0 factor is 0.78: 100 gives 78, and 75 gives 58.5, which becomes 59. Roles 10 and
    // 11 have no factor and leave the level as it is.
    const ScaleCase cases[] = {
        {75, 0, 59},  // 58.5 rounds away from zero
        {100, 0, 78},  {100, 1, 92},  {100, 2, 99},   {100, 3, 104},
        {100, 4, 110}, {100, 5, 116}, {100, 6, 97},   {100, 7, 76},
        {100, 8, 88},  {100, 9, 74},  {100, 10, 100}, {100, 11, 100},  // no row: scale 1
        {50, 9, 37},                                                   // 37.0
        {25, 1, 23},                                                   // 23.0
        {127, 5, 127},                                                 // 147.32 is held at 127
        {0, 3, 1},                                                     // never below 1
        {1, 9, 1},
    };
    for (const ScaleCase& c : cases) {
        EXPECT_EQ(scale_velocity_for_section(c.level, c.role), c.velocity)
            << int{c.level} << " role " << int{c.role};
    }
}

TEST(DrumFeelShaping, OnePairPerFeelKindAndTheDefaultElsewhere) {
    const DrumFeelShaping expected[] = {{0.16, 0.20}, {0.18, 0.24}, {0.18, 0.32}, {0.10, 0.20},
                                        {0.16, 0.22}, {0.12, 0.18}, {0.16, 0.20}, {0.18, 0.24},
                                        {0.12, 0.22}, {0.10, 0.20}, {0.16, 0.20}};
    for (std::uint8_t kind = 0; kind <= 10; ++kind) {
        EXPECT_EQ(drum_feel_shaping(kind), expected[kind]) << int{kind};
    }
    // An unknown kind gets the same pair as kind 0 and is not an error.
    EXPECT_EQ(drum_feel_shaping(255), (DrumFeelShaping{0.16, 0.20}));
}

TEST(BassPatternShaping, OnePairPerPatternAndNeutralsForUnknownPatterns) {
    const BassPatternShaping expected[] = {{0.18, 0.14}, {0.22, 0.16}, {0.32, 0.24}, {0.16, 0.08},
                                           {0.22, 0.20}, {0.18, 0.14}, {0.18, 0.12}, {0.16, 0.08}};
    for (std::uint8_t p = 0; p < 8; ++p) {
        EXPECT_EQ(bass_pattern_shaping(static_cast<BassPattern>(p)), expected[p]) << int{p};
    }
    // One past the last pattern and a far larger value both land on the pair that pattern 0 has.
    EXPECT_EQ(bass_pattern_shaping(static_cast<BassPattern>(8)), (BassPatternShaping{0.18, 0.14}));
    EXPECT_EQ(bass_pattern_shaping(static_cast<BassPattern>(200)),
              (BassPatternShaping{0.18, 0.14}));
}

}  // namespace
}  // namespace arranger
