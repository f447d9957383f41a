/*
 * Tests the search that alters written bass lines until all occurrences can be played with one
 * shared fingering. search_common_witness maps the sources over the parts, tries repair states
 * from a bounded stack and, on success, leaves the repaired notes in the realized slots of each
 * source. Its last argument decides whether ornaments may be released. Two helpers are tested
 * alone: split_physical_windows, which cuts hand windows at runs of fixed notes, and
 * order_repair_stack, which sorts the stack and trims it to 32 states.
 */
#include "arranger/accompaniment/section_arrangement/repair_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "section_fixtures.hpp"

namespace arranger {
namespace {

using namespace section_testing;

// Gives -1 both for a released slot and for a note without pitch, and keeps one entry per written
// note so that indices still match.
std::vector<int> realized_pitches(const SourceBass& source) {
    std::vector<int> out;
    for (const auto& slot : source.realized) out.push_back(slot && slot->pitch ? *slot->pitch : -1);
    return out;
}

TEST(RepairSearch, PlayableSourcesPassOnTheFirstState) {
    BassEvent picked = note(960, 43);
    // One picked note between two others makes two technique changes, into it at 960 and out of it
    // at 1920. Each gets its own text.
    picked.articulation = static_cast<std::uint8_t>(BassArticulation::Pick);
    SourceBassMap sources{{"A", source({note(0, 40), picked, note(1920, 45)})}};
    sources["A"].mixed_technique = true;
    const SourceBassMap before = sources;
    const std::vector<sequencer::PerformedPart> parts{part("s", "A", 0, 3840)};
    const auto witness = search_common_witness(song(), parts, true, sources, true);
    ASSERT_TRUE(witness.has_value());
    // The starting state is not counted, so a line that needs no repair reports 0 states.
    EXPECT_EQ(witness->states, 0u);
    EXPECT_EQ(sources, before);
    ASSERT_EQ(witness->texts.size(), 2u);
    EXPECT_EQ(witness->texts[0].rfind("Electric bass technique change A \u2192 A at tick 960: ", 0),
              0u);
    EXPECT_NE(witness->texts[1].find("at tick 1920"), std::string::npos);
    EXPECT_EQ(witness->frets.size(), 3u);
}

TEST(RepairSearch, RecurringSourceIsRepairedOnceForEveryOccurrence) {
    // A B A: the leap of A is out of reach and is taken two octaves down in
    // both occurrences.
    SourceBassMap sources{
        {"A", source({note(0, 28, 0, 100, 1), note(120, 55, 0, 100, 1), note(240, 28, 0, 100, 1)})},
        {"B", source({note(0, 33, 0, 480, 1)})}};
    const std::vector<sequencer::PerformedPart> parts{
        part("a", "A", 0, 960), part("b", "B", 960, 960), part("a", "A", 1920, 960, 1)};
    const auto witness = search_common_witness(song(), parts, true, sources, true);
    ASSERT_TRUE(witness.has_value()) << witness.error().to_string();
    // At least one repair state was needed, in contrast to the playable line above.
    EXPECT_GT(witness->states, 0u);
    EXPECT_EQ(realized_pitches(sources["A"]), (std::vector<int>{28, 31, 28}));
    const auto mapped = map_source_bass(sources, parts, true);
    ASSERT_TRUE(mapped.has_value());
    // The mapped order is A0 A1 A2 B0 A0 A1 A2, so the leap sits at 1 and again at 5.
    EXPECT_EQ((*mapped)[1].pitch, (*mapped)[5].pitch);
}

TEST(RepairSearch, MaximumTempoPassReleasesAnOrnament) {
    // The ornament comes 40 ticks after its root and 12 semitones above it. With release allowed
    // its slot is emptied, not erased, so the root keeps index 0 and later notes keep theirs.
    SourceBassMap sources{
        {"A", source({note(0, 28, 0, 30, 1), note(40, 40, role(BassNoteRole::PassingTone), 30, 0),
                      note(960, 28, 0, 480, 1)})}};
    const std::vector<sequencer::PerformedPart> parts{part("s", "A", 0, 3840)};
    const auto witness = search_common_witness(song(), parts, true, sources, true);
    ASSERT_TRUE(witness.has_value()) << witness.error().to_string();
    EXPECT_FALSE(sources["A"].realized[1].has_value());
    EXPECT_TRUE(sources["A"].realized[0].has_value());
}

TEST(RepairSearch, Exhaustion) {
    const std::vector<sequencer::PerformedPart> parts{part("s", "A", 0, 3840)};
    // The native pass may not release: nothing changes, the stack runs empty.
    SourceBassMap native{
        {"A", source({note(0, 28, 0, 30, 1), note(40, 40, role(BassNoteRole::PassingTone), 30, 0),
                      note(960, 28, 0, 480, 1)})}};
    const auto empty = search_common_witness(song(), parts, true, native, false);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().kind, BandError::Kind::LockedIncompatible);
    // Compares only the start of the message, since rfind with position 0 matches nowhere else;
    // the details after the colon are left open.
    EXPECT_EQ(
        empty.error().to_string().rfind(
            "locked accompaniment is incompatible: source-canonical bass admission has no "
            "common witness after 1 states (limit 128, frontier 32); Finger at mapped note 1: ",
            0),
        0u);

    // Octave leaps 70 ticks apart can be mended note by note, but the last
    // note follows its neighbour after 40 ticks: the budget runs out.
    std::vector<BassEvent> line;
    // Even steps play 40 and odd ones 52. Step 11 is therefore a 52 at tick 770, and the note
    // added after the loop is a 40 at tick 810.
    for (std::uint64_t i = 0; i < 12; ++i) {
        line.push_back(note(i * 70, static_cast<std::uint8_t>(i % 2 == 0 ? 40 : 52), 0, 30, 1));
    }
    line.push_back(note(11 * 70 + 40, 40, 0, 30, 1));
    SourceBassMap crowded{{"A", source(line)}};
    const auto spent = search_common_witness(song(), parts, true, crowded, true);
    ASSERT_FALSE(spent.has_value());
    // The search gives up after 128 states even though untried ones may remain, so this error does
    // not prove that no fingering exists.
    EXPECT_NE(spent.error().to_string().find("after 128 states (limit 128, frontier 32)"),
              std::string::npos)
        << spent.error().to_string();
}

TEST(RepairSearch, ContourBrokenWithoutRepair) {
    // A written octave down realized as an octave up: every window plays.
    SourceBassMap sources{{"A", source({note(0, 40, role(BassNoteRole::Octave)), note(480, 28)})}};
    // The written step is 28 - 40 = -12, the realized one 52 - 40 = +12. The hand can play it, so
    // only the comparison with the written contour rejects it, and with a different kind of error
    // from a failed search.
    sources["A"].realized[1]->pitch = 52;
    const std::vector<sequencer::PerformedPart> parts{part("s", "A", 0, 3840)};
    const auto broken = search_common_witness(song(), parts, true, sources, true);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().to_string(),
              "invalid generation options: common source bass witness changes the original "
              "musical contour");
}

TEST(RepairSearch, WindowSplitBridgesSingleFixedNotes) {
    // The false marks F and G as fixed: their notes are heard and take up the hand, but the search
    // may not move them.
    SourceBassMap sources{{"P", source({note(0, 40), note(1920, 45)})},
                          {"F", source({note(480, 40), note(960, 43)}, false)},
                          {"G", source({note(2400, 40)}, false)}};
    const std::vector<sequencer::PerformedPart> parts{
        part("p", "P", 0, 3840), part("f", "F", 0, 3840), part("g", "G", 0, 3840)};
    const auto notes = map_source_bass(sources, parts, true);
    ASSERT_TRUE(notes.has_value());
    // p1 f1 f2 p2 g: (p1, f1), (f2, p2, g).
    const std::vector<HandGroup> groups{{{0, 1, 2, 3, 4}, BassInstrumentKind::Finger},
                                        {{1, 2}, BassInstrumentKind::Pick}};
    const WindowSplit split = split_physical_windows(groups, *notes, sources);
    EXPECT_EQ(split.windows,
              (std::vector<PhysicalWindow>{{{0, 1}, BassInstrumentKind::Finger},
                                           {{2, 3, 4}, BassInstrumentKind::Finger}}));
    EXPECT_EQ(split.gap_keys, (std::set<std::string>{"F"}));

    // Leading fixed notes: only the last one joins.
    const std::vector<HandGroup> leading{{{1, 2, 3}, BassInstrumentKind::Finger}};
    const WindowSplit lead = split_physical_windows(leading, *notes, sources);
    EXPECT_EQ(lead.windows, (std::vector<PhysicalWindow>{{{2, 3}, BassInstrumentKind::Finger}}));
    EXPECT_EQ(lead.gap_keys, (std::set<std::string>{"F"}));
}

TEST(RepairSearch, FrontierKeepsTheBest32) {
    std::vector<RepairState> stack;
    for (std::uint64_t i = 0; i < 33; ++i) {
        RepairState state;
        // Each state gets its own assignment, so no two of the 33 are equal.
        state.assignment = {SlotChoice{0, 0, i}};
        state.dropped = i == 5 ? 3 : 1;
        state.focus = i % 3;
        state.score = i;
        stack.push_back(state);
    }
    // One state over the limit has to go. Dropped notes count first, so state 5 is removed
    // although its focus is among the latest.
    order_repair_stack(stack);
    ASSERT_EQ(stack.size(), 32u);
    // The most dropped is gone; the top has the latest focus and the
    // smallest score.
    for (const RepairState& state : stack) EXPECT_NE(state.dropped, 3u);
    // The back of the vector is the top of the stack. Focus 2 belongs to states 2, 5, 8 and so on,
    // and 2 has the smallest score; at the bottom, focus 0 ends with state 30.
    EXPECT_EQ(stack.back().focus, 2u);
    EXPECT_EQ(stack.back().score, 2u);
    EXPECT_EQ(stack.front().focus, 0u);
    EXPECT_EQ(stack.front().score, 30u);

    // Ties on dropped notes: the earliest focus, then the largest score, go.
    std::vector<RepairState> ties(33);
    for (std::uint64_t i = 0; i < 33; ++i) {
        // States 7 and 8 share the earliest focus. State 8 has the larger score and is removed,
        // which leaves 7 at the bottom.
        ties[i].focus = i == 7 || i == 8 ? 0 : 1;
        ties[i].score = i;
    }
    order_repair_stack(ties);
    ASSERT_EQ(ties.size(), 32u);
    EXPECT_EQ(ties.front().score, 7u);
}

}  // namespace
}  // namespace arranger
