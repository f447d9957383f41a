/*
 * Checks how one chord with a start and an end becomes bass notes. A style's pattern cells are
 * laid over equal steps, or for country over the bars of the meter; swing or groove feel then
 * moves the offbeats, and each cell is given a pitch and a level. The pattern table is first
 * compared with a copy written out by hand, and later tests read their expected values from that
 * table. With the clock fixed at 120 BPM a beat lasts 0.5 s, and the expected times follow from
 * it.
 */
#include "arranger/bassline/lines/line_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace arranger {
namespace {

using A = BassArticulation;

// The controls of `style` on a constant 120 BPM clock, level 1, no swing.
BassLineControls at_120(std::uint8_t style, std::uint8_t subdivisions = 1) {
    // The row must be loaded first, since the lines after it replace some of its fields. The grid
    // and the time signature keep the row's values.
    BassLineControls c = lookup_bass_pattern(style);
    c.clock_kind = BassLineControls::kConstantClock;
    c.tempo = 120.0f;
    c.subdivisions = subdivisions;
    c.swing = 0.0f;
    c.level = 1.0f;
    c.tuning = fret::standard_bass_tuning();
    return c;
}

std::expected<BassLine, BassLineError> section(const char* chord, float start, float end,
                                               const BassLineControls& controls) {
    // The label A and the role 3 are fixed here, and the pattern row test checks that they reach
    // each note.
    return compose_line_section(DrumMeasure{chord, start, end}, controls, "A", 3);
}

TEST(BassPatternCells, TableMatchesTheStyles) {
    const struct {
        std::uint8_t style;
        std::vector<PatternCell> cells;
    } table[] = {
        {0, {{0.72f, 0.95f, 0, A::Sustain, 1}}},
        {1,
         {{0.86f, 0.78f, 0, A::Pick, 1},
          {0.74f, 0.72f, 0, A::Pick, 0},
          {0.78f, 0.72f, 1, A::Pick, 0},
          {0.76f, 0.72f, 0, A::Pick, 0}}},
        {2,
         {{0.88f, 0.48f, 0, A::Slap, 1},
          {0.38f, 0.35f, 6, A::Ghost, 0},
          {0.82f, 0.45f, 2, A::Pop, 1},
          {0.32f, 0.35f, 6, A::Ghost, 0},
          {0.76f, 0.48f, 1, A::Finger, 0},
          {0.30f, 0.35f, 6, A::Ghost, 0},
          {0.78f, 0.45f, 2, A::Pop, 0},
          {0.28f, 0.35f, 6, A::Ghost, 0}}},
        {3,
         {{0.76f, 0.88f, 0, A::Legato, 1},
          {0.68f, 0.82f, 3, A::Legato, 0},
          {0.70f, 0.82f, 1, A::Legato, 0},
          {0.66f, 0.82f, 5, A::Legato, 0}}},
        {4,
         {{0.94f, 0.55f, 0, A::PalmMute, 1},
          {0.78f, 0.45f, 0, A::PalmMute, 0},
          {0.82f, 0.45f, 0, A::PalmMute, 0},
          {0.86f, 0.55f, 2, A::Pick, 1}}},
        {5,
         {{0.78f, 0.78f, 0, A::Finger, 1},
          {0.62f, 0.62f, 1, A::Finger, 0},
          {0.70f, 0.62f, 2, A::Finger, 0},
          {0.66f, 0.72f, 0, A::Finger, 0}}},
        {6, {{0.82f, 0.68f, 0, A::Finger, 1}, {0.68f, 0.62f, 1, A::Finger, 0}}},
    };
    std::size_t rows = 0;
    for (const auto& style : table) {
        const auto cells = bass_pattern_cells(style.style);
        EXPECT_EQ(std::vector<PatternCell>(cells.begin(), cells.end()), style.cells)
            << "style " << int(style.style);
        rows += style.cells.size();
    }
    // The seven styles hold 1 + 4 + 8 + 4 + 4 + 4 + 2 = 27 cells, the same as the flat table, so
    // it has no cell that belongs to no style.
    EXPECT_EQ(rows, 27u);
    EXPECT_EQ(all_bass_pattern_cells().size(), 27u);
    for (std::uint8_t style : {7, 8, 255}) {
        // Styles without cells of their own fall back to style 0. Comparing the pointers shows
        // that it is the same storage and not a copy.
        EXPECT_EQ(bass_pattern_cells(style).data(), bass_pattern_cells(0).data());
    }
    for (const PatternCell& cell : all_bass_pattern_cells()) {
        EXPECT_GT(cell.level, 0.0f);
        EXPECT_LE(cell.level, 1.0f);
        // A gate is a share of the step, so at most 1 keeps a note from running into the next
        // step. The bound of 6 on the target kind also keeps the index into c_pitch within its
        // array.
        EXPECT_GT(cell.gate, 0.0f);
        EXPECT_LE(cell.gate, 1.0f);
        EXPECT_LE(cell.target_kind, 6);
        EXPECT_LE(cell.accent, 1);
    }
}

// Pitch of each target kind over a C chord in standard tuning.
int c_pitch(std::uint8_t kind) {
    // In order of kind: root C2, fifth G2, octave C3, third E2, the approaches from two semitones
    // above and one below the root, and the ghost, which repeats the root's pitch. The index is
    // not checked, so kind must be 0 to 6.
    constexpr int kPitch[] = {36, 43, 48, 40, 38, 35, 36};
    return kPitch[kind];
}

TEST(ComposeLineSection, EveryPatternRowBecomesItsNote) {
    // Stops at 5 because style 6 takes its times from the bars and has its own tests.
    for (std::uint8_t style = 0; style <= 5; ++style) {
        SCOPED_TRACE(static_cast<int>(style));
        const auto pattern = bass_pattern_cells(style);
        // One beat step per cell: 0.5 s each.
        const float end = 0.5f * static_cast<float>(pattern.size());
        auto line = section("C", 0.0f, end, at_120(style));
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->style, style);
        EXPECT_EQ(line->end, end);
        EXPECT_TRUE(line->warnings.empty());
        ASSERT_EQ(line->notes.size(), pattern.size());
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const PatternCell& cell = pattern[i];
            const BassLineNote& note = line->notes[i];
            // A ghost ignores its gate: it lasts a fixed 0.02 s at half its level. The second cell
            // of style 2 starts at 0.5, ends at 0.52 and has level 0.38 x 0.5 = 0.19.
            const bool ghost = cell.target_kind == 6;
            const float start = 0.5f * static_cast<float>(i);
            EXPECT_EQ(note.start, start);
            EXPECT_EQ(note.end, ghost ? start + 0.02f : std::min(end, start + 0.5f * cell.gate));
            EXPECT_EQ(note.level, cell.level * (ghost ? 0.5f : 1.0f));
            EXPECT_EQ(note.articulation, cell.articulation);
            EXPECT_EQ(note.accent, cell.accent);
            EXPECT_EQ(note.role, cell.target_kind);
            EXPECT_EQ(note.position.pitch.midi_note, c_pitch(cell.target_kind));
            EXPECT_EQ(note.chord, "C");
            EXPECT_EQ(note.section_label, "A");
            EXPECT_EQ(note.section_role, 3);
        }
    }
}

TEST(ComposeLineSection, StepCountOnTheConstantClock) {
    // 120 BPM, two steps a beat: 4 steps a second.
    const struct {
        float end;
        std::size_t steps;
    } cases[] = {
        {2.0f, 8},        // x = 8
        {2.0000002f, 8},  // within eps of 8
        {2.0025f, 9},     // x = 8.01 rounds up
        {0.05f, 1},       // x = 0.2
    };
    for (const auto& c : cases) {
        // The step count comes from the chord's length, not from the pattern's four cells, so nine
        // steps begin the pattern a third time.
        auto line = section("C", 0.0f, c.end, at_120(1, 2));
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->notes.size(), c.steps) << c.end;
    }
    // Eight steps of 0.25 s: the four rock cells twice.
    auto line = section("C", 0.0f, 2.0f, at_120(1, 2));
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->notes.size(), 8u);
    // Only the first rock cell has an accent, so accents fall on steps 0 and 4.
    const std::vector<int> roles = {0, 0, 1, 0, 0, 0, 1, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(line->notes[i].start, 0.25f * static_cast<float>(i));
        EXPECT_EQ(line->notes[i].role, roles[i]);
        EXPECT_EQ(line->notes[i].accent, i % 4 == 0 ? 1 : 0);
    }
}

TEST(ComposeLineSection, GridCapsTheSteps) {
    auto line = section("C", 0.0f, 20.0f, at_120(0));  // x = 40, grid 32
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->notes.size(), 32u);
    // The capped steps stretch to fill the chord: 20 s over 32 steps is 0.625 s each, not the 0.5
    // s of a beat.
    EXPECT_EQ(line->notes[1].start, 20.0f / 32.0f);
    BassLineControls huge = at_120(0);
    huge.grid = std::numeric_limits<std::uint64_t>::max();
    // At 10,000 BPM, 20 s holds about 3,333 beats, and the grid no longer limits them. The fixed
    // ceiling of 256 steps does.
    huge.tempo = 10000.0f;
    EXPECT_EQ(section("C", 0.0f, 20.0f, huge).value().notes.size(), 256u);
}

TEST(ComposeLineSection, BeatTimeClockCountsTheBeatsInTheChord) {
    BassLineControls c = at_120(0);
    c.clock_kind = BassLineControls::kBeatTimeClock;
    c.beat_times = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    auto line = section("C", 0.0f, 2.0f, c);
    ASSERT_TRUE(line.has_value());
    // The beats at 0, 0.5, 1 and 1.5 count; the one at 2.0 falls on the chord's end and does not.
    ASSERT_EQ(line->notes.size(), 4u);
    EXPECT_EQ(line->notes[3].start, 1.5f);
    // Without beat times the pattern's own count.
    c.beat_times.clear();
    EXPECT_EQ(section("C", 0.0f, 2.0f, c).value().notes.size(), 1u);
    // Changing the style alone is enough to switch patterns, here from one cell to four.
    c.style = 5;
    EXPECT_EQ(section("C", 0.0f, 2.0f, c).value().notes.size(), 4u);
}

TEST(ComposeLineSection, SwingDelaysOddStepsWithoutFeel) {
    BassLineControls c = at_120(5, 2);
    c.swing = 0.1f;
    auto line = section("C", 0.0f, 2.0f, c);
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->notes.size(), 8u);
    // Odd eighths move by 0.1 of a step (0.025 s); each note lasts its gate
    // (0.78, 0.62, 0.62, 0.72) of a step from its own start.
    const float starts[] = {0.0f, 0.275f, 0.5f, 0.775f, 1.0f, 1.275f, 1.5f, 1.775f};
    // The fourth note starts at 0.75 + 0.025 = 0.775 and lasts 0.72 x 0.25 = 0.18 s, so it ends at
    // 0.955. The end moves with the start, so swing does not shorten the note.
    const float ends[] = {0.195f, 0.43f, 0.655f, 0.955f, 1.195f, 1.43f, 1.655f, 1.955f};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(line->notes[i].start, starts[i]) << i;
        EXPECT_FLOAT_EQ(line->notes[i].end, ends[i]) << i;
    }
    // Swing past 0.75 of a step (controls made by hand; the pattern rows hold
    // it to 0.45) still starts the odd step a quarter step before the next:
    // 0.25 + 0.9 x 0.25 = 0.475 becomes 0.4375, and the note ends at 0.5.
    c.swing = 0.9f;
    line = section("C", 0.0f, 0.5f, c);
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->notes.size(), 2u);
    EXPECT_EQ(line->notes[1].start, 0.4375f);
    // The gate would carry the note to 0.4375 + 0.62 x 0.25 = 0.5925, but the chord's end cuts it.
    EXPECT_EQ(line->notes[1].end, 0.5f);
    // With one step a beat nothing is swung.
    c.subdivisions = 1;
    line = section("C", 0.0f, 2.0f, c);
    ASSERT_EQ(line->notes.size(), 4u);
    EXPECT_EQ(line->notes[1].start, 0.5f);
}

TEST(ComposeLineSection, GrooveFeelMovesOffbeats) {
    BassLineControls c = at_120(5, 2);
    // Swing is 0 in these controls, so any shift comes from the feel. A ratio of 2 splits the beat
    // 2 to 1, and two thirds of 0.5 s is 0.333 s.
    c.groove_feel_kind = 1;
    c.groove_feel_ratio = 2.0f;
    auto line = section("C", 0.0f, 2.0f, c);
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->notes.size(), 8u);
    EXPECT_EQ(line->notes[0].start, 0.0f);
    // The second eighth of each beat lands two thirds into the beat.
    EXPECT_NEAR(line->notes[1].start, 1.0f / 3.0f, 1e-6);
    EXPECT_NEAR(line->notes[3].start, 0.5f + 1.0f / 3.0f, 1e-6);
    for (const BassLineNote& note : line->notes) {
        // Moving a start must not leave a note empty or reversed, nor push it past the chord.
        EXPECT_LT(note.start, note.end);
        EXPECT_LE(note.end, 2.0f);
    }
    // One step a beat: starts stay.
    c.subdivisions = 1;
    line = section("C", 0.0f, 2.0f, c);
    EXPECT_EQ(line->notes[1].start, 0.5f);
}

TEST(TwoBeatCells, CellsFollowTheMeter) {
    // Lengths are the gates of the two country cells, 0.68 for the root and 0.62 for the fifth,
    // times the spacing of the notes. In 6/8 the spacing is 0.75 s, so the root ends at 0.51 and
    // the fifth at 0.75 + 0.465 = 1.215.
    const struct {
        std::uint8_t numerator;
        std::uint8_t denominator;
        float start;
        float end;
        std::vector<std::uint8_t> kinds;
        std::vector<float> starts;
        std::vector<float> ends;
    } cases[] = {
        // 4/4: the root on beat 1 for 1.36 beats, the fifth on beat 3 for 1.24.
        {4, 4, 0.0f, 2.0f, {0, 1}, {0.0f, 1.0f}, {0.68f, 1.62f}},
        // 3/4: a root and two fifths, one a beat.
        {3, 4, 0.0f, 1.5f, {0, 1, 1}, {0.0f, 0.5f, 1.0f}, {0.34f, 0.81f, 1.31f}},
        // 6/8: a root and a fifth on the dotted quarters.
        {6, 8, 0.0f, 1.5f, {0, 1}, {0.0f, 0.75f}, {0.51f, 1.215f}},
        // From beat 2 of a 4/4 bar to its end: only the fifth.
        {4, 4, 0.5f, 2.0f, {1}, {1.0f}, {1.62f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.numerator) << "/" << int(c.denominator));
        BassLineControls controls = at_120(6);
        controls.time_signature_numerator = c.numerator;
        controls.time_signature_denominator = c.denominator;
        // Bars are counted from time 0, not from the chord. In the last case the root at 0 lies
        // before the chord and is dropped, not moved to its start.
        auto cells = two_beat_cells(c.start, c.end, controls);
        ASSERT_TRUE(cells.has_value());
        ASSERT_EQ(cells->size(), c.kinds.size());
        for (std::size_t i = 0; i < cells->size(); ++i) {
            EXPECT_EQ((*cells)[i].target_kind, c.kinds[i]);
            EXPECT_FLOAT_EQ((*cells)[i].start, c.starts[i]);
            EXPECT_FLOAT_EQ((*cells)[i].end, c.ends[i]);
            EXPECT_EQ((*cells)[i].accent, c.kinds[i] == 0 ? 1 : 0);
        }
    }
}

TEST(TwoBeatCells, BeatTimeClockWithoutBeatsMakesTheChordOneBar) {
    BassLineControls controls = at_120(6);
    controls.clock_kind = BassLineControls::kBeatTimeClock;
    // The tempo plays no part here: the bar starts at 10 and lasts the chord's 3 s, so the fifth
    // falls halfway, at 11.5.
    auto cells = two_beat_cells(10.0f, 13.0f, controls);
    ASSERT_TRUE(cells.has_value());
    ASSERT_EQ(cells->size(), 2u);
    EXPECT_FLOAT_EQ((*cells)[1].start, 11.5f);
}

TEST(TwoBeatCells, RefusesBadMetersAndTooManyBars) {
    BassLineControls controls = at_120(6);
    // The numerators 0 and 33 are refused, while 32 is accepted below. A denominator of 64 is
    // refused although it is a power of two.
    for (auto [n, d] : {std::pair{0, 4}, {33, 4}, {4, 3}, {4, 64}, {4, 0}}) {
        controls.time_signature_numerator = static_cast<std::uint8_t>(n);
        controls.time_signature_denominator = static_cast<std::uint8_t>(d);
        EXPECT_EQ(two_beat_cells(0.0f, 2.0f, controls).error(), BassLineError::invalid_timing());
    }
    // 32/4 allows 1,000,000 / 32 = 31,250 bars of 16 s at 120 BPM.
    controls.time_signature_numerator = 32;
    controls.time_signature_denominator = 4;
    // The two lengths, 500,000 s and 500,016 s, are exact in a float, so rounding cannot blur the
    // limit.
    EXPECT_TRUE(two_beat_cells(0.0f, 16.0f * 31250.0f, controls).has_value());
    EXPECT_EQ(two_beat_cells(0.0f, 16.0f * 31251.0f, controls).error(),
              BassLineError::invalid_timing());
}

TEST(ComposeLineSection, CountryUsesTheBarGrid) {
    auto line = section("G", 0.0f, 2.0f, at_120(6));
    ASSERT_TRUE(line.has_value());
    // One step a beat would give four notes in 2 s. Two notes half a bar apart show that the bar
    // grid is in use.
    ASSERT_EQ(line->notes.size(), 2u);
    EXPECT_EQ(line->notes[0].role, 0);
    EXPECT_EQ(line->notes[0].position.pitch.midi_note, 31);  // G1
    EXPECT_EQ(line->notes[1].role, 1);
    EXPECT_EQ(line->notes[1].position.pitch.midi_note, 38);  // D2
    EXPECT_FLOAT_EQ(line->notes[1].start, 1.0f);
}

TEST(ComposeLineSection, ReversedMeasureLastsTenMilliseconds) {
    // The line starts at the smaller of the two times, 1.0, and gets a length of 0.01 s, not the 1
    // s between them. That still holds one note.
    auto line = section("C", 2.0f, 1.0f, at_120(0));
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->notes.size(), 1u);
    EXPECT_EQ(line->notes[0].start, 1.0f);
    EXPECT_EQ(line->end, 1.0f + 0.01f);
    EXPECT_LE(line->notes[0].end, line->end);
}

TEST(ComposeLineSection, Errors) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const BassLineError timing = BassLineError::invalid_timing();
    EXPECT_EQ(section("C", nan, 1.0f, at_120(0)).error(), timing);
    EXPECT_EQ(section("C", 0.0f, inf, at_120(0)).error(), timing);
    BassLineControls c = at_120(0);
    c.level = nan;
    EXPECT_EQ(section("C", 0.0f, 1.0f, c).error(), timing);
    // Controls are built anew between cases so that an earlier bad value cannot cause the next
    // error.
    c = at_120(0);
    c.groove_feel_kind = 1;
    c.groove_feel_ratio = 3.5f;
    EXPECT_EQ(section("C", 0.0f, 1.0f, c).error(), timing);
    c.groove_feel_kind = 4;
    // The ratio goes back to 2, which is accepted with kind 1, so the kind is what fails.
    c.groove_feel_ratio = 2.0f;
    EXPECT_EQ(section("C", 0.0f, 1.0f, c).error(), timing);
    c = at_120(0);
    c.tempo = 0.0f;
    EXPECT_EQ(section("C", 0.0f, 1.0f, c).error(), timing);
    c = at_120(0);
    c.clock_kind = BassLineControls::kBeatTimeClock;
    // Beat times must not run backwards.
    c.beat_times = {1.0f, 0.5f};
    EXPECT_EQ(section("C", 0.0f, 1.0f, c).error(), timing);
    c = at_120(6);
    c.time_signature_denominator = 3;
    EXPECT_EQ(section("C", 0.0f, 1.0f, c).error(), timing);
    // Feel on an unsupported meter.
    c = at_120(1, 2);
    c.groove_feel_kind = 0;
    c.time_signature_denominator = 3;
    EXPECT_EQ(section("C", 0.0f, 1.0f, c).error(), timing);

    EXPECT_EQ(section("Q7", 0.0f, 1.0f, at_120(0)).error().kind, BassLineError::Kind::InvalidRoot);
    c = at_120(0);
    // With no frets and no open strings the chord has no place on the neck, and the call fails
    // instead of leaving the note out.
    c.highest_fret = 0;
    c.open_strings = 0;
    EXPECT_EQ(section("C", 0.0f, 1.0f, c).error(), BassLineError::no_position());
}

TEST(ExpandPatternCells, RepeatsThePatternAndStopsAtTheEnd) {
    const auto pattern = bass_pattern_cells(1);
    // The fifth cell starts at 1 + 4 x 0.5 = 3.0 and wraps round to the first pattern cell. Its
    // gate of 0.78 would end it at 3.39, so the end at 3.2 cuts it, while the third ends at 2.36
    // by its gate alone.
    const auto cells = expand_pattern_cells(pattern, 1.0f, 0.5f, 3.2f, 5);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[4].target_kind, pattern[0].target_kind);
    EXPECT_EQ(cells[4].accent, 1);
    EXPECT_EQ(cells[4].start, 3.0f);
    EXPECT_EQ(cells[4].end, 3.2f);
    EXPECT_EQ(cells[2].end, 2.0f + 0.5f * pattern[2].gate);
    // A count of zero gives an empty list, with no minimum of one step at this level.
    EXPECT_TRUE(expand_pattern_cells(pattern, 0.0f, 0.5f, 1.0f, 0).empty());
}

}  // namespace
}  // namespace arranger
