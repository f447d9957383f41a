/*
 * Checks how chords and song sections are turned into the timed input of the bass: chords are
 * gathered by section, ticks become seconds, and section roles are mapped. Chords outside the
 * sections go to a separate list. The fixture's song has a section without chords and a chord
 * without a section to reach both edges.
 */
#include "arranger/accompaniment/generate/engine/bass_input.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/measures.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// 120 BPM at 960 ticks per quarter: 1920 ticks are one second.
class BassInputTest : public ::testing::Test {
  protected:
    BassInputTest() {
        song.tempo_bpm = 120.0f;
        song.ticks_per_quarter = 960;
        song.length_ticks = 9600;
        song.sections = {
            {"s-a", "Verse", 0, 3840, 1.0f, 0},
            {"s-b", "Chorus", 3840, 7680, 1.0f, 3},
            {"s-c", "Bridge", 7680, 8640, 1.0f, 10},  // gathers no chord
        };
        const char* symbols[] = {"C", "G", "Am", "F"};
        // The last chord starts at 8640, the tick where Bridge ends. Section ends are exclusive,
        // so it belongs to no section although the song runs on to 9600.
        const std::uint64_t starts[] = {0, 1920, 3840, 8640};
        for (int i = 0; i < 4; ++i) {
            song.chords.push_back(
                {fmt::format("c{}", i), symbols[i], "user", starts[i], 960, 1.0f, 0, 12, 0});
        }
    }

    DrumMeasure chord(int i) const {
        const float start = static_cast<float>(song.chords[i].start_tick) / 1920.0f;
        // Each chord lasts 960 ticks, which is 0.5 seconds at 1920 ticks per second.
        return DrumMeasure{song.chords[i].symbol, start, start + 0.5f};
    }

    sequencer::Song song;
};

TEST_F(BassInputTest, SectionSpansCarryLabelTimesAndTheMergedRole) {
    // Groups come out in the order given, and an empty one is kept. Index 5 names no section of
    // the three, so its group is dropped.
    const std::vector<BassInputSection> sections =
        bass_section_spans({{1, {chord(2)}}, {2, {}}, {0, {chord(0)}}, {5, {chord(1)}}}, song);
    const std::vector<BassInputSection> expected{
        {"Chorus", {chord(2)}, 2.0f, 4.0f, 2},  // role 3 plays as role 2
        {"Bridge", {}, 4.0f, 4.5f, 9},          // no role becomes 9
        {"Verse", {chord(0)}, 0.0f, 2.0f, 0},
    };
    EXPECT_EQ(sections, expected);
}

TEST_F(BassInputTest, GroupsChordsLikeTheDrumMeasures) {
    // Sections follow the song's order, while the chords inside them keep the order of the index
    // list, 1 before 0. Bridge is left out here because it has no chord.
    const BassInput input = bass_input_measures(song, {3, 2, 1, 0});
    const BassInput expected{
        {{"Verse", {chord(1), chord(0)}, 0.0f, 2.0f, 0}, {"Chorus", {chord(2)}, 2.0f, 4.0f, 2}},
        {chord(3)},
    };
    EXPECT_EQ(input, expected);
    // Without sections, every chord lands in the loose list, again in the given order.
    song.sections.clear();
    EXPECT_EQ(bass_input_measures(song, {1, 0}), (BassInput{{}, {chord(1), chord(0)}}));
}

}  // namespace
}  // namespace arranger
