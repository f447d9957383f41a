/*
 * Checks parse_pitch_class on accepted and refused note names, and pitch_class_name on the way
 * back. Reading takes flats, sharps and either letter case, while naming gives sharps only.
 */
#include "harmony/note/pitch.hpp"

#include <gtest/gtest.h>

#include "print.hpp"

namespace {

using harmony::HarmonyError;
using harmony::PitchClass;

TEST(PitchClass, ParsesEverySpelling) {
    struct Case {
        const char* text;
        PitchClass expected;
    };
    // "Cb" and "B#" wrap around the octave to 11 and 0. In "bb" the first b is the letter and the
    // second the flat.
    const Case cases[] = {
        {"C", 0},   {"c", 0},  {"C#", 1},  {"Db", 1}, {"DB", 1}, {"db", 1},  {"D", 2},
        {"d#", 3},  {"Eb", 3}, {"E", 4},   {"Fb", 4}, {"E#", 5}, {"F", 5},   {"F#", 6},
        {"Gb", 6},  {"G", 7},  {"G#", 8},  {"Ab", 8}, {"A", 9},  {"A#", 10}, {"Bb", 10},
        {"bb", 10}, {"B", 11}, {"Cb", 11}, {"B#", 0}, {"E♭", 3}, {"f♯", 6},  {" \tG\u00a0", 7},
    };
    for (const auto& c : cases) {
        const auto parsed = harmony::parse_pitch_class(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(int{*parsed}, int{c.expected}) << c.text;
    }
}

TEST(PitchClass, RejectsWithTheTextAsGiven) {
    // Only one accidental, only after the letter, nothing else around it.
    const char* const cases[] = {"",   "  ", "H",  "C##", "Cbb", "C#b",
                                 "♭E", "#C", "C7", "C m", "Ebm", "\u00c9"};
    // Outer blanks are trimmed but inner ones are not, so "C m" fails.
    for (const char* text : cases) {
        const auto parsed = harmony::parse_pitch_class(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error(), (HarmonyError{HarmonyError::Kind::InvalidRoot, text})) << text;
    }
    // The error keeps the blanks that were trimmed for reading, hence two spaces after the colon.
    EXPECT_EQ(harmony::parse_pitch_class(" x ").error().to_string(), "invalid root:  x ");
}

TEST(PitchClass, SharpDisplayNames) {
    const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (PitchClass pc = 0; pc < 12; ++pc) EXPECT_EQ(harmony::pitch_class_name(pc), names[pc]);
    // kNoBass lies outside the twelve names and gives an empty name, not a read past the table.
    EXPECT_EQ(harmony::pitch_class_name(harmony::kNoBass), "");
}

}  // namespace
