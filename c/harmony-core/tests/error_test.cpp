/*
 * Compares the display text of the error kinds with complete expected lines.
 */
#include "harmony/note/error.hpp"

#include <gtest/gtest.h>

namespace {

using harmony::HarmonyError;
using Kind = HarmonyError::Kind;

TEST(HarmonyError, DisplayTexts) {
    struct Case {
        Kind kind;
        const char* display;
    };
    // The whole line is written out for each kind, so two swapped prefixes show up as a mismatch.
    const Case cases[] = {
        {Kind::InvalidRoot, "invalid root: X7"},
        {Kind::InvalidChordName, "invalid chord name: X7"},
        {Kind::UnsupportedChordQuality, "unsupported chord quality: X7"},
        {Kind::InvalidDegree, "invalid degree: X7"},
        {Kind::InvalidScale, "invalid scale: X7"},
        {Kind::InvalidPitch, "invalid pitch: X7"},
        {Kind::InvalidMelodyTargets, "invalid melody targets: X7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((HarmonyError{c.kind, "X7"}.to_string()), c.display);
    }
    // With no text to carry, the prefix still keeps its colon and trailing space.
    EXPECT_EQ((HarmonyError{Kind::InvalidChordName, ""}.to_string()), "invalid chord name: ");
}

}  // namespace
