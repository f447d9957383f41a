/*
 * Checks the step from a fingering to a voicing with one pitch per string, and the separate check
 * of a finished voicing. Realizing adds frets to open pitches and refuses bad input with a typed
 * error, decided by the first failing string. The voicing check looks at whether each string's
 * state and stored pitch fit together. Its tests therefore take a good voicing and spoil one
 * string at a time.
 */
#include "fret/octave/voicing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using fret::Fingering;
using fret::OpenPitches;
using fret::StringState;

// MIDI notes of the open strings E2 A2 D3 G3 B3 E4, with index 0 the lowest. Expected pitches
// below are these plus the fret.
constexpr OpenPitches kStandard = {40, 45, 50, 55, 59, 64};
constexpr StringState M = StringState::muted();
constexpr StringState O = StringState::open();
// Takes any fret, including 0 and 25, so that the refusal tests can build states that must be
// rejected.
constexpr StringState F(std::uint8_t fret) {
    return StringState::fretted(fret);
}

TEST(Voicing, RealizeSoundsEachString) {
    const auto v = fret::realize_voicing(kStandard, {M, F(3), F(2), O, F(1), O});
    ASSERT_TRUE(v.has_value());
    // The muted string keeps its slot with pitch 0, so indexes still match strings. The others are
    // 45 + 3, 50 + 2, 55, 59 + 1 and 64.
    const fret::SoundingPitch expected[] = {{false, 0}, {true, 48}, {true, 52},
                                            {true, 55}, {true, 60}, {true, 64}};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(v->pitches[i], expected[i]) << i;
    EXPECT_EQ(v->fingering, (Fingering{M, F(3), F(2), O, F(1), O}));
    EXPECT_TRUE(fret::check_voicing(*v).has_value());

    const auto notes = fret::sounding_notes(*v);
    ASSERT_EQ(notes.size(), 5u);
    // Muted string 0 is left out, but the notes keep their original string index, so the list
    // starts at 1.
    EXPECT_EQ(notes.front(), (fret::SoundingNote{1, 48}));
    EXPECT_EQ(notes.back(), (fret::SoundingNote{5, 64}));
}

TEST(Voicing, RealizeRefusals) {
    struct Case {
        OpenPitches open;
        Fingering fingering;
        const char* text;
    };
    // Each of the first four rows breaks one limit. Fret 25 on string 2 would sound 75, so the
    // fret range alone refuses it, while 110 + 18 = 128 is one above the highest MIDI note.
    const Case cases[] = {
        // The open pitch is checked whatever the string's state.
        {{128, 45, 50, 55, 59, 64}, {M, M, M, M, M, M}, "An open-string pitch exceeds MIDI 127"},
        {kStandard, {M, F(0), M, M, M, M}, "Fret zero must be represented as Open"},
        {kStandard, {M, M, F(25), M, M, M}, "A fret exceeds the instrument range"},
        {{40, 45, 50, 55, 59, 110}, {M, M, M, M, M, F(18)}, "A fretted pitch exceeds MIDI 127"},
        // The first failing string decides.
        {{40, 45, 50, 55, 59, 200}, {M, F(0), M, M, M, O}, "Fret zero must be represented as Open"},
    };
    for (const Case& c : cases) {
        const auto v = fret::realize_voicing(c.open, c.fingering);
        // The error may be read only when there is no value, so the test stops here if the call
        // succeeded.
        ASSERT_FALSE(v.has_value()) << c.text;
        EXPECT_EQ(v.error().kind, fret::PhraseArrangementError::Kind::InvalidVoicing);
        EXPECT_EQ(fret::format_phrase_error(v.error()), c.text);
    }
    // Both limits are inclusive: fret 24 on an open 103 gives exactly 127.
    const auto edge = fret::realize_voicing({40, 45, 50, 55, 59, 103}, {M, M, M, M, M, F(24)});
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(edge->pitches[5].pitch, 127);
}

TEST(Voicing, CheckRefusesDisagreement) {
    const std::string text = "String frets and sounding pitches disagree or exceed their range";
    const fret::Voicing good = *fret::realize_voicing(kStandard, {M, F(3), F(2), O, F(1), O});

    struct Case {
        const char* name;
        std::size_t string;
        StringState state;
        fret::SoundingPitch pitch;
    };
    // Some rows have a pitch that fits the fret, so that the fret alone is at fault: 45 + 0 = 45
    // at fret 0 and 45 + 25 = 70 at fret 25.
    const Case cases[] = {
        {"muted but sounding", 0, M, {true, 40}},    {"open but silent", 3, O, {false, 0}},
        {"open above 127", 3, O, {true, 128}},       {"fretted but silent", 1, F(3), {false, 0}},
        {"fretted at zero", 1, F(0), {true, 45}},    {"fretted above 24", 1, F(25), {true, 70}},
        {"fretted above 127", 1, F(3), {true, 200}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one spoiled string from affecting the next.
        fret::Voicing v = good;
        v.fingering[c.string] = c.state;
        v.pitches[c.string] = c.pitch;
        const auto checked = fret::check_voicing(v);
        ASSERT_FALSE(checked.has_value()) << c.name;
        EXPECT_EQ(checked.error(), text) << c.name;
    }
    // The check does not recompute pitches: a muted string may keep a stale pitch.
    fret::Voicing stale = good;
    stale.pitches[0] = {false, 99};
    EXPECT_TRUE(fret::check_voicing(stale).has_value());
}

}  // namespace
