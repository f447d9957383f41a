/*
 * Checks how bass tunings map to pitches and fret positions. A pitch is given by pitch class,
 * octave and a semitone offset, and its note number is (octave + 1) x 12 + class + offset. The
 * preset tests read tunings through their open strings, and the position tests search a tuning for
 * one pitch class up to a fret limit. Out-of-range input is expected to give a fallback, a
 * saturated value or an empty list.
 */
#include "fret/octave/tuning.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fret::FretPosition;
using fret::Tuning;

// Fret 0 gives the open pitch, so the result is the tuning's note numbers in string order.
std::vector<int> notes_of(const Tuning& tuning) {
    std::vector<int> notes;
    for (std::size_t i = 0; i < tuning.strings.size(); ++i) {
        notes.push_back(fret::string_pitch(tuning, i, 0).midi_note);
    }
    return notes;
}

TEST(Tuning, PresetsListStringsLowestFirst) {
    struct Case {
        std::uint8_t kind;
        std::vector<int> notes;
    };
    const Case cases[] = {
        {0, {28, 33, 38, 43}},          // E1 A1 D2 G2
        {1, {23, 28, 33, 38, 43}},      // B0 E1 A1 D2 G2
        {2, {23, 28, 33, 38, 43, 48}},  // B0 E1 A1 D2 G2 C3
        {3, {26, 33, 38, 43}},          // D1 A1 D2 G2
        {4, {28, 33, 38, 43}},          // unknown kinds are standard
        {255, {28, 33, 38, 43}},
    };
    for (const Case& c : cases) {
        // The kind is widened to int because a std::uint8_t would be streamed as a character in
        // the failure message.
        EXPECT_EQ(notes_of(fret::bass_tuning_preset(c.kind)), c.notes) << int{c.kind};
    }
    EXPECT_EQ(fret::bass_tuning_preset(1), fret::five_string_bass_tuning());
    EXPECT_EQ(fret::bass_tuning_preset(2), fret::six_string_bass_tuning());
    EXPECT_EQ(fret::bass_tuning_preset(3), fret::drop_d_bass_tuning());
    EXPECT_EQ(fret::bass_tuning_preset(0), fret::standard_bass_tuning());
}

TEST(Tuning, TunedPitchFields) {
    // (4 + 1) x 12 + 9 = 69, the A at 440 Hz.
    const fret::TunedPitch a4 = fret::tuned_pitch(9, 4, 0);
    EXPECT_EQ(a4.midi_note, 69);
    EXPECT_EQ(a4.octave, 4);
    EXPECT_EQ(a4.pitch_class, 9);
    EXPECT_EQ(a4.frequency, 440.0f);

    // E1 raised by 13 semitones is F2.
    const fret::TunedPitch f2 = fret::tuned_pitch(4, 1, 13);
    EXPECT_EQ(f2.midi_note, 41);
    EXPECT_EQ(f2.octave, 2);
    EXPECT_EQ(f2.pitch_class, 5);
    EXPECT_NEAR(f2.frequency, 87.307f, 0.001f);

    // Below note 0 the pitch class stays in 0..11 and the octave floors.
    const fret::TunedPitch below = fret::tuned_pitch(11, -2, 0);  // note -1
    EXPECT_EQ(below.pitch_class, 11);
    EXPECT_EQ(below.octave, -2);
    EXPECT_EQ(below.midi_note, 0);  // saturated
    const fret::TunedPitch minus12 = fret::pitch_from_note(-12);
    EXPECT_EQ(minus12.pitch_class, 0);
    EXPECT_EQ(minus12.octave, -2);
}

TEST(Tuning, LowestTuningPitch) {
    // A tuning without strings falls back to E1, the lowest string of the standard bass.
    const fret::TunedPitch empty = fret::lowest_tuning_pitch(Tuning{});
    EXPECT_EQ(empty.midi_note, 28);
    EXPECT_EQ(empty.pitch_class, 4);
    EXPECT_EQ(empty.octave, 1);
    EXPECT_NEAR(empty.frequency, 41.2034f, 0.0001f);

    const fret::TunedPitch b0 = fret::lowest_tuning_pitch(fret::five_string_bass_tuning());
    EXPECT_EQ(b0.midi_note, 23);
    EXPECT_EQ(b0.pitch_class, 11);
    EXPECT_EQ(b0.octave, 0);
    EXPECT_NEAR(b0.frequency, 30.8677f, 0.0001f);
}

TEST(Tuning, FretPositionsForPitchClass) {
    const Tuning bass = fret::standard_bass_tuning();
    const auto a = fret::fret_positions_for_pitch_class(bass, 9, 12);
    // Pairs of string number and fret. Strings count from 1 at the lowest, and results are ordered
    // by string, then fret. The limit is inclusive: the open A string matches at 0 and again at
    // 12.
    const std::vector<std::pair<int, int>> expected = {{1, 5}, {2, 0}, {2, 12}, {3, 7}, {4, 2}};
    ASSERT_EQ(a.size(), expected.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].string_number, expected[i].first) << i;
        EXPECT_EQ(a[i].fret, expected[i].second) << i;
        EXPECT_EQ(a[i].pitch.pitch_class, 9);
    }
    EXPECT_EQ(a[0].pitch.midi_note, 33);
    EXPECT_EQ(a[2].pitch.midi_note, 45);

    // Max fret 0: only matching open strings.
    const auto open_d = fret::fret_positions_for_pitch_class(bass, 2, 0);
    ASSERT_EQ(open_d.size(), 1u);
    EXPECT_EQ(open_d[0], (FretPosition{fret::tuned_pitch(2, 2, 0), 3, 0}));
    EXPECT_TRUE(fret::fret_positions_for_pitch_class(bass, 1, 0).empty());

    // Class 12 is outside 0..11 and finds nothing; it is not wrapped round to 0.
    EXPECT_TRUE(fret::fret_positions_for_pitch_class(bass, 12, 24).empty());
    EXPECT_TRUE(fret::fret_positions_for_pitch_class(Tuning{}, 4, 24).empty());
}

TEST(Tuning, StringNumbersStopAt255) {
    Tuning wide;
    // Every string is tuned to class 0, so each of the 300 matches once at fret 0.
    wide.strings.assign(300, fret::TuningString{0, 3});
    const auto positions = fret::fret_positions_for_pitch_class(wide, 0, 0);
    ASSERT_EQ(positions.size(), 300u);
    EXPECT_EQ(positions[254].string_number, 255);
    // This string would be number 300. The number is capped at 255, where keeping just the low
    // eight bits would give 44.
    EXPECT_EQ(positions[299].string_number, 255);
}

}  // namespace
