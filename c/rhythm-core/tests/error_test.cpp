/*
 * Pins the exact wording that to_string gives for ten kinds of RhythmError, so a change to a
 * message or to a limit quoted in it fails here.
 */
#include "rhythm/error.hpp"

#include <gtest/gtest.h>

namespace {

using rhythm::RhythmError;
using Kind = RhythmError::Kind;

TEST(RhythmError, Texts) {
    // The row for UnsupportedFeelKind is built with braces instead of RhythmError::of because its
    // message quotes the refused value, here 4. The other texts are fixed, and the ranges they
    // name, such as 2..=131072 beat times, are literal text in this table that must be edited by
    // hand when a limit changes.
    const struct {
        RhythmError error;
        const char* text;
    } cases[] = {
        {RhythmError::of(Kind::InvalidSwingRatio), "swing ratio must be finite and in 1..=3"},
        {RhythmError::of(Kind::InvalidTickResolution),
         "tick resolution must be nonzero, represent the meter exactly, and fit mapped positions "
         "in u64"},
        {RhythmError::of(Kind::NonFiniteBeatPosition), "beat position must be finite"},
        {RhythmError::of(Kind::UnsupportedMeter),
         "meter must have 1..=32 units and a supported power-of-two denominator"},
        {RhythmError{Kind::UnsupportedFeelKind, 4},
         "groove feel kind 4 is unsupported; use 0 straight, 1 swing, 2 triplet or 3 none"},
        {RhythmError::of(Kind::InvalidBeatClock),
         "beat clock needs a finite positive tempo and a finite offset, or 2..=131072 finite, "
         "strictly increasing beat times"},
        {RhythmError::of(Kind::NonFiniteClockValue),
         "beat clock time, beat position and result must be finite"},
        {RhythmError::of(Kind::InvalidAmount), "humanize amount must be finite and in 0..=1"},
        {RhythmError::of(Kind::InvalidScale), "humanize scale must be finite and in 0..=2"},
        {RhythmError::of(Kind::InvalidResolution), "humanize tick resolution must be nonzero"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace
