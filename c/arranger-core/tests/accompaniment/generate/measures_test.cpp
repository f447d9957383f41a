/*
 * Checks how drum generation sorts chord indices into sections or a loose list, and how such
 * groups become labelled spans in seconds. The fixture's one song feeds the tests that need a
 * song, and its `chord` helper derives the expected times from the same ticks. Two further tests
 * cover the groove role table and the filter that yields indices of parsable chords.
 */
#include "arranger/accompaniment/generate/engine/measures.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// 120 BPM at 960 ticks per quarter: 1920 ticks are one second.
class DrumMeasuresTest : public ::testing::Test {
  protected:
    DrumMeasuresTest() {
        song.tempo_bpm = 120.0f;
        song.ticks_per_quarter = 960;
        song.length_ticks = 9600;
        // Sections end before their end tick: c2 at 3840 belongs to the Chorus, not the Verse, and
        // c3 at 8640 falls just past the Bridge, so it is in no section.
        song.sections = {
            {"s-a", "Verse", 0, 3840, 1.0f, 0},
            {"s-b", "Chorus", 3840, 7680, 1.0f, 3},
            {"s-c", "Bridge", 7680, 8640, 1.0f, 10},  // gathers no chord
        };
        const char* symbols[] = {"C", "G", "Am", "F"};
        const std::uint64_t starts[] = {0, 1920, 3840, 8640};
        for (int i = 0; i < 4; ++i) {
            song.chords.push_back(
                {fmt::format("c{}", i), symbols[i], "user", starts[i], 960, 1.0f, 0, 12, 0});
        }
    }

    // Every chord is 960 ticks long, hence the fixed half second: c1 starts at 1920 / 1920 = 1.0 s
    // and ends at 1.5 s.
    DrumMeasure chord(int i) const {
        const float start = static_cast<float>(song.chords[i].start_tick) / 1920.0f;
        return DrumMeasure{song.chords[i].symbol, start, start + 0.5f};
    }

    sequencer::Song song;
};

TEST_F(DrumMeasuresTest, ChordsGoToTheSectionTheyStartIn) {
    const DrumMeasures measures = collect_drum_measures(song, {3, 2, 1, 0});
    // Within a section the positions keep the caller's order.
    const DrumMeasures expected{
        {{0, {chord(1), chord(0)}}, {1, {chord(2)}}},
        {chord(3)},
    };
    EXPECT_EQ(measures, expected);
}

TEST_F(DrumMeasuresTest, SectionChordsPlayOnceAndEmptySectionsAreSkipped) {
    // The repeated 0 is gathered once, 7 lies beyond the four chords and is ignored, and the
    // Chorus gets no entry because c2 was not asked for.
    const DrumMeasures measures = collect_drum_measures(song, {0, 1, 0, 7, 3});
    const DrumMeasures expected{{{0, {chord(0), chord(1)}}}, {chord(3)}};
    EXPECT_EQ(measures, expected);
}

TEST_F(DrumMeasuresTest, WithoutSectionsEveryChordIsLoose) {
    song.sections.clear();
    const DrumMeasures measures = collect_drum_measures(song, {1, 0});
    EXPECT_TRUE(measures.sections.empty());
    EXPECT_EQ(measures.loose, (std::vector<DrumMeasure>{chord(1), chord(0)}));
}

TEST_F(DrumMeasuresTest, LeftoverChordsAreTheUnusedOnes) {
    // Flags are looked up by chord index, not by position in the list: flag 0 removes chord 0,
    // although chord 2 stands first.
    EXPECT_EQ(leftover_measure_chords({2, 0, 1}, {true, false, false, true}, song),
              (std::vector<DrumMeasure>{chord(2), chord(1)}));
    // A chord without a flag is free.
    EXPECT_EQ(leftover_measure_chords({3, 0}, {true}, song), (std::vector<DrumMeasure>{chord(3)}));
}

TEST_F(DrumMeasuresTest, SectionSpansCarryLabelTimesAndGrooveRole) {
    // Entry 5 names no section and is dropped, while the Bridge stays with no chords. The order is
    // the caller's, and roles 3 and 10 come out as 2 and 9.
    const std::vector<GrooveSection> sections =
        drum_section_spans({{1, {chord(2)}}, {2, {}}, {0, {chord(0)}}, {5, {chord(1)}}}, song);
    const std::vector<GrooveSection> expected{
        {"Chorus", {chord(2)}, 2.0f, 4.0f, 2},
        {"Bridge", {}, 4.0f, 4.5f, 9},
        {"Verse", {chord(0)}, 0.0f, 2.0f, 0},
    };
    EXPECT_EQ(sections, expected);
}

TEST(SectionGrooveRole, RolesTwoAndThreeShareAGroove) {
    // From role 3 on the groove is one lower than the role, and it stays at 9 for roles 10 to 12.
    const std::uint8_t expected[] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9};
    for (std::uint8_t role = 0; role < 13; ++role) {
        EXPECT_EQ(section_groove_role(role), expected[role]) << static_cast<int>(role);
    }
}

TEST(ParsableChordIndices, UnparsedChordsStayOutWithANote) {
    std::vector<sequencer::SongChord> chords(4);
    const char* symbols[] = {"Cmaj7", "H7", "F#m7b5", "N.C."};
    for (int i = 0; i < 4; ++i) {
        chords[i].id = fmt::format("chord-{}", i);
        chords[i].symbol = symbols[i];
    }
    std::vector<std::string> notes{"earlier note"};
    // Omission notes are appended, so notes already in the list survive.
    EXPECT_EQ(parsable_chord_indices(chords, notes), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(notes,
              (std::vector<std::string>{
                  "earlier note",
                  "chord chord-1 (H7) was retained in the song but omitted from generation",
                  "chord chord-3 (N.C.) was retained in the song but omitted from generation",
              }));
}

}  // namespace
}  // namespace arranger
