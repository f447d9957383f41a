#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/fmath.hpp"

namespace {

TEST(Exp2F32, ExactPowersAndEnds) {
    EXPECT_EQ(base::exp2_f32(0.0f), 1.0f);
    EXPECT_EQ(base::exp2_f32(10.0f), 1024.0f);
    EXPECT_EQ(base::exp2_f32(-3.0f), 0.125f);
    EXPECT_EQ(base::exp2_f32(0.5f), 1.41421356f);
    EXPECT_EQ(base::exp2_f32(128.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(base::exp2_f32(-200.0f), 0.0f);
    EXPECT_EQ(base::exp2_f32(-149.0f), std::numeric_limits<float>::denorm_min());
    EXPECT_TRUE(std::isnan(base::exp2_f32(std::nanf(""))));
}

TEST(Exp2F32, AgreesWithTheCorrectlyRoundedValue) {
    // A long-double reference rounded once to float is the correctly rounded
    // result for these inputs; ours must match it exactly.
    for (int i = -2000; i <= 2000; ++i) {
        const float x = static_cast<float>(i) / 97.0f;
        const float expected = static_cast<float>(std::exp2(static_cast<long double>(x)));
        EXPECT_EQ(base::exp2_f32(x), expected) << x;
    }
}

TEST(Exp2F32, NoteFrequencies) {
    EXPECT_EQ(base::midi_note_frequency(69.0f), 440.0f);
    EXPECT_EQ(base::midi_note_frequency(81.0f), 880.0f);
    EXPECT_EQ(base::midi_note_frequency(57.0f), 220.0f);
    EXPECT_FLOAT_EQ(base::midi_note_frequency(60.0f), 261.625565f);
    EXPECT_FLOAT_EQ(base::midi_note_frequency(28.0f), 41.2034447f);
}

}  // namespace
