/*
 * Checks how a chart of chords becomes one bass line, and two passes that work on a list of notes:
 * the re-aiming of approach notes and the sort by time. The whole-line tests feed sections and
 * loose chords to compose_line_bass and read back counts, order, labels, end and warnings. The
 * approach tests build notes by hand and call the pass directly, so one timing or pitch can change
 * at a time. The clock is constant at 120 BPM, so a beat lasts 0.5 s, and the note counts follow
 * from that.
 */
#include "arranger/bassline/lines/line_bass.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "arranger/bassline/jazz/walking.hpp"
#include "arranger/bassline/positions.hpp"

namespace arranger {
namespace {

// Overrides just the clock and the tempo. Subdivisions, swing, level and tuning stay as the
// style's row has them, so the note counts in these tests depend on that row.
BassLineControls at_120(std::uint8_t style) {
    BassLineControls c = lookup_bass_pattern(style);
    c.clock_kind = BassLineControls::kConstantClock;
    c.tempo = 120.0f;
    return c;
}

// A pitch out of reach under these controls would give a note without a position, so callers pass
// playable pitches.
BassLineNote note_at(int pitch, std::uint8_t role, float start, float end,
                     const BassLineControls& controls) {
    BassLineNote note;
    note.position = bass_position_for_pitch(static_cast<std::int16_t>(pitch), controls);
    note.role = role;
    note.start = start;
    note.end = end;
    return note;
}

TEST(ComposeLineBass, JoinsSectionsInTimeOrder) {
    BassInput input;
    BassInputSection later{"B", {{"G", 2.0f, 4.0f}}, 2.0f, 4.0f, 4};
    BassInputSection earlier{"A", {{"C", 0.0f, 2.0f}}, 0.0f, 2.0f, 1};
    // The later section goes in first, so list order and time order differ and the checks can tell
    // them apart.
    input.sections = {later, earlier};
    input.loose = {{"F", 4.0f, 5.0f}};
    auto line = compose_line_bass(input, at_120(5));
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->notes.size(), 8u + 8u + 4u);  // two steps a beat
    for (std::size_t i = 1; i < line->notes.size(); ++i) {
        EXPECT_LE(line->notes[i - 1].start, line->notes[i].start);
    }
    EXPECT_EQ(line->notes.front().chord, "C");
    EXPECT_EQ(line->notes.front().section_label, "A");
    EXPECT_EQ(line->notes.front().section_role, 1);
    // The C lasts 2 s, which is 4 beats or 8 steps, so index 8 is the first note of G.
    EXPECT_EQ(line->notes[8].chord, "G");
    EXPECT_EQ(line->notes[8].section_role, 4);
    EXPECT_EQ(line->notes.back().chord, "F");
    EXPECT_FALSE(line->notes.back().section_label.has_value());
    EXPECT_EQ(line->notes.back().section_role, kNoSectionRole);
    EXPECT_EQ(line->end, 5.0f);
    EXPECT_EQ(line->style, 5);
    EXPECT_EQ(line->tuning, fret::standard_bass_tuning());
    EXPECT_TRUE(line->warnings.empty());
}

TEST(ComposeLineBass, EndIsTheLargestSectionEnd) {
    BassInput input;
    // The first chord outlasts the second, so the end must be a maximum: the end of the last chord
    // would give 3.
    input.sections = {{"A", {{"C", 0.0f, 6.0f}, {"F", 2.0f, 3.0f}}, 0.0f, 6.0f, 0}};
    EXPECT_EQ(compose_line_bass(input, at_120(0)).value().end, 6.0f);
}

TEST(ComposeLineBass, NoMeasuresGiveAWarning) {
    // An empty chart is a success with a warning, not an error.
    auto line = compose_line_bass(BassInput{}, at_120(1));
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->notes.empty());
    EXPECT_EQ(line->warnings, std::vector<std::string>{"bass line contains no events"});
    EXPECT_EQ(line->end, 0.0f);
}

TEST(ComposeLineBass, FirstSectionErrorIsReturned) {
    BassInput input;
    // Two chords are bad: Zz has no valid root, and the one after it starts at infinity. The
    // earlier failure is reported, and the good C before it yields no partial line.
    input.loose = {
        {"C", 0.0f, 2.0f}, {"Zz", 2.0f, 4.0f}, {"C", std::numeric_limits<float>::infinity(), 5.0f}};
    EXPECT_EQ(compose_line_bass(input, at_120(0)).error().kind, BassLineError::Kind::InvalidRoot);
}

TEST(ComposeLineBass, JazzWalkingIsTheWalkingLineWithSeedZero) {
    BassInput input;
    input.loose = {{"Dm7", 0.0f, 2.0f}, {"G7", 2.0f, 4.0f}, {"Cmaj7", 4.0f, 8.0f}};
    const BassLineControls controls = at_120(7);
    auto line = compose_line_bass(input, controls);
    ASSERT_TRUE(line.has_value());
    // Whole results are compared, so style 7 must pass the walking line on unchanged, with its end
    // and warnings.
    EXPECT_EQ(line, compose_walking_bass(input, controls, 0));
    EXPECT_EQ(line->style, 7);
}

TEST(ComposeLineBass, WalkingJazzAimsApproachesAtTheRoot) {
    // Dm7 then G: the half step below G (F#) is re-aimed from the note before.
    BassInput input;
    input.loose = {{"Dm7", 0.0f, 2.0f}, {"G", 2.0f, 4.0f}};
    auto line = compose_line_bass(input, at_120(3));
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->notes.size(), 8u);
    // Eight notes over 4 s is one a beat, so index 3 is the last beat of Dm7 and index 4 the first
    // of G.
    const BassLineNote& approach = line->notes[3];
    const BassLineNote& root = line->notes[4];
    EXPECT_EQ(approach.role, kBassRoleApproach);
    EXPECT_EQ(root.role, kBassRoleRoot);
    EXPECT_EQ(std::abs(approach.position.pitch.midi_note - root.position.pitch.midi_note), 1);
}

class RetargetApproaches : public ::testing::Test {
  protected:
    BassLineControls controls = at_120(3);
};

TEST_F(RetargetApproaches, NearestNeighbourOfTheRoot) {
    // From A2 into C3: B2 is nearer than C#3.
    std::vector<BassLineNote> notes = {note_at(45, 1, 0.0f, 0.4f, controls),
                                       note_at(30, 5, 0.5f, 0.9f, controls),
                                       note_at(48, 0, 1.0f, 1.4f, controls)};
    // The neighbours of 48 are 47 and 49. From 45 they are 2 and 4 semitones away, so 47 wins.
    retarget_walking_jazz_approaches(notes, controls);
    EXPECT_EQ(notes[1].position.pitch.midi_note, 47);
    EXPECT_EQ(notes[1].role, kBassRoleApproach);
    EXPECT_EQ(notes[1].start, 0.5f);
    // From D3, C#3 is nearer.
    notes[0] = note_at(50, 1, 0.0f, 0.4f, controls);
    // The approach still holds 47 from the first call, yet from 50 the distances are 3 and 1, so
    // the choice is made afresh.
    retarget_walking_jazz_approaches(notes, controls);
    EXPECT_EQ(notes[1].position.pitch.midi_note, 49);
    // With no note before, both are one away from C3 and the lower wins.
    notes.erase(notes.begin());
    retarget_walking_jazz_approaches(notes, controls);
    EXPECT_EQ(notes[0].position.pitch.midi_note, 47);
}

TEST_F(RetargetApproaches, OnlyCloseApproachesIntoRoots) {
    // The list is taken by value, so one list can be run twice; controls are captured by
    // reference, so a later change to them takes effect.
    const auto run = [&](std::vector<BassLineNote> notes) {
        retarget_walking_jazz_approaches(notes, controls);
        return notes[0].position.pitch.midi_note;
    };
    // A gap of more than half the approach's length plus 10 ms keeps it.
    EXPECT_EQ(run({note_at(30, 5, 0.5f, 1.0f, controls), note_at(48, 0, 1.27f, 2.0f, controls)}),
              30);
    // Half of the 0.5 s length plus 0.01 s is 0.26 s: the gap of 0.27 s above is too wide, this
    // one of 0.25 s is close enough.
    EXPECT_EQ(run({note_at(30, 5, 0.5f, 1.0f, controls), note_at(48, 0, 1.25f, 2.0f, controls)}),
              47);
    // Not an approach, or not into a root.
    EXPECT_EQ(run({note_at(30, 4, 0.5f, 1.0f, controls), note_at(48, 0, 1.0f, 2.0f, controls)}),
              30);
    EXPECT_EQ(run({note_at(30, 5, 0.5f, 1.0f, controls), note_at(48, 1, 1.0f, 2.0f, controls)}),
              30);
    // A root without a position gives no target.
    BassLineNote unpitched = note_at(48, 0, 1.0f, 2.0f, controls);
    unpitched.position = no_bass_position();
    EXPECT_EQ(run({note_at(30, 5, 0.5f, 1.0f, controls), unpitched}), 30);
    // Into the open low E only F1 is a neighbour; with no fretted notes there
    // is none and the note keeps its place.
    const std::vector<BassLineNote> into_open_e = {note_at(30, 5, 0.5f, 1.0f, controls),
                                                   note_at(28, 0, 1.0f, 2.0f, controls)};
    EXPECT_EQ(run(into_open_e), 29);
    controls.highest_fret = 0;
    EXPECT_EQ(run(into_open_e), 30);
}

TEST(SortLineNotes, ByStartThenEndStably) {
    std::vector<BassLineNote> notes(4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float times[][2] = {{1.0f, 2.0f}, {0.0f, 3.0f}, {0.0f, 1.0f}, {1.0f, 2.0f}};
    for (std::size_t i = 0; i < 4; ++i) {
        notes[i].start = times[i][0];
        notes[i].end = times[i][1];
        notes[i].chord = std::to_string(i);
    }
    // Notes 1 and 2 start at 0, and 2 ends sooner, so it leads. Notes 0 and 3 tie on both times
    // and keep their input order.
    sort_line_notes(notes);
    std::string order;
    for (const auto& n : notes) order += n.chord;
    EXPECT_EQ(order, "2103");
    // A NaN start compares equal to all: only the ends order it.
    notes[0].start = nan;
    // Note 2 has the smallest end, 1, so it stays in front.
    sort_line_notes(notes);
    EXPECT_EQ(notes[0].chord, "2");
}

}  // namespace
}  // namespace arranger
