/*
 * Checks how a window of mapped bass notes is tested for playability and how the result is written
 * back to its sources. The helper maps the sources through `map_source_bass` and lists the mapped
 * notes as window members; `consult_group_oracle` then returns a verdict with failure indexes, a
 * message and, on success, a witness with the realized events. `witness_updates` needs that
 * verdict together with the same window, notes and sources, and splits the outcome into updates,
 * released ornaments and locked sources. The remaining tests cover the octave-free run, shift time
 * between hand positions and the text excerpt used in failure messages.
 */
#include "arranger/accompaniment/section_arrangement/group_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "section_fixtures.hpp"

namespace arranger {
namespace {

using namespace section_testing;

// Shared tail of the expected messages. Event 1 at tick 40 is the passing tone of `crowded_line`,
// so changing that line's order or ticks also changes this text.
const std::string kUnreachable =
    "catalog Finger bass (Fingerstyle) is not reachable: required bass event 1 at tick 40 has no "
    "reachable fingering under this policy";

struct Window {
    SourceBassMap sources;
    std::vector<MappedBassNote> notes;
    PhysicalWindow window;
};

// Every note of the sources' single occurrences (all starting at 0) in one
// window.
Window window_of(SourceBassMap sources, BassInstrumentKind mode = BassInstrumentKind::Finger) {
    // The sources move into the window first, and both the part list and the mapping then read
    // `w.sources`; the parameter is moved from by that time.
    Window w;
    w.sources = std::move(sources);
    std::vector<sequencer::PerformedPart> parts;
    for (const auto& [key, source] : w.sources) parts.push_back(part("s-" + key, key, 0, 15360));
    // `value()` throws if the mapping fails, so a broken fixture stops the test here instead of
    // giving an empty window.
    w.notes = map_source_bass(w.sources, parts, true).value();
    w.window.mode = mode;
    // Members are indexes into `notes`, not copies, so the two must stay in step. A test may edit
    // a note in place, as the shift-time test does, but not reorder them.
    for (std::uint64_t i = 0; i < w.notes.size(); ++i) w.window.members.push_back(i);
    return w;
}

std::vector<std::uint64_t> durations(const std::vector<BassEvent>& events) {
    std::vector<std::uint64_t> out;
    for (const BassEvent& e : events) out.push_back(e.duration_ticks);
    return out;
}

// An event without a pitch becomes -1, which keeps it apart from pitch 0.
std::vector<int> pitches(const std::vector<BassEvent>& events) {
    std::vector<int> out;
    for (const BassEvent& e : events) out.push_back(e.pitch ? *e.pitch : -1);
    return out;
}

// An accented note, an unaccented passing tone 40 ticks later (too close to
// be played), then a note of 480 ticks and one of 1 tick.
std::vector<BassEvent> crowded_line() {
    // The arguments run tick, pitch, role, duration, accent. The passing tone has accent 0, which
    // lets the relaxed run leave it out, while its three neighbours have accent 1 and must sound.
    return {note(0, 28, 0, 30, 1), note(40, 40, role(BassNoteRole::PassingTone), 30, 0),
            note(960, 28, 0, 480, 1), note(1920, 28, 0, 1, 1)};
}

TEST(GroupOracle, StrictPassIsSatisfied) {
    const Window w =
        window_of({{"A", source({note(0, 40), note(960, 43), note(1920, 45), note(2880, 47)})}});
    // The empty set means no ornament is selected. The final `true` also permits the octave-free
    // run, though this line passes before it is needed.
    const OracleVerdict verdict =
        consult_group_oracle(song(), w.window, w.notes, w.sources, {}, true);
    EXPECT_TRUE(verdict.satisfied);
    EXPECT_FALSE(verdict.strict_failure || verdict.relaxed_failure || verdict.message);
    ASSERT_TRUE(verdict.witness.has_value());
    EXPECT_EQ(pitches(verdict.events), (std::vector<int>{40, 43, 45, 47}));
    // The strict run accents every note.
    EXPECT_TRUE(std::all_of(verdict.events.begin(), verdict.events.end(),
                            [](const BassEvent& e) { return e.accent == 1; }));

    const WitnessUpdates updates = witness_updates(song(), w.window, verdict, w.sources, w.notes);
    ASSERT_EQ(updates.updates.size(), 4u);
    ASSERT_EQ(updates.frets.size(), 4u);
    // The last two fields are duration and pitch: the fourth note keeps its 480 ticks and pitch
    // 47.
    EXPECT_EQ(updates.updates[3], (WitnessUpdate{"A", 3, 3, 480, 47}));
    EXPECT_TRUE(updates.released.empty());
    EXPECT_TRUE(updates.locked.empty());
}

TEST(GroupOracle, RelaxedRunShortensPhysicalNotesAndReleasesOrnaments) {
    const Window w = window_of({{"A", source(crowded_line())}});
    const OracleVerdict verdict =
        consult_group_oracle(song(), w.window, w.notes, w.sources, {}, true);
    EXPECT_FALSE(verdict.satisfied);
    // Failures are note indexes, so 1 names the passing tone at tick 40. The relaxed run then
    // succeeds without it, but the window still does not count as satisfied.
    EXPECT_EQ(verdict.strict_failure, 1u);
    EXPECT_FALSE(verdict.relaxed_failure.has_value());
    // At 120 BPM with 960 ticks to the beat there are 1.92 ticks per ms, so 32 ms is 61.44, cut to
    // 61. 480 - 61 = 419 stays above half of 480; 30 - 61 would be negative, so half, 15, is used;
    // half of 1 would round down to 0, so the length stays 1.
    EXPECT_EQ(verdict.message, "Finger source A note 1 at tick 40 pitch Some(40): " + kUnreachable);
    // 30 -> 15 (half), 480 -> 419 (61 ticks are 32 ms at 120 BPM), 1 -> 1.
    EXPECT_EQ(durations(verdict.events), (std::vector<std::uint64_t>{15, 419, 1}));
    ASSERT_TRUE(verdict.witness.has_value());
    // The omitted note is named by its input index and has no entry in `events`, which therefore
    // holds three events for four members.
    EXPECT_EQ(verdict.witness->omitted, (std::vector<std::uint64_t>{1}));

    const WitnessUpdates updates = witness_updates(song(), w.window, verdict, w.sources, w.notes);
    EXPECT_EQ(updates.released, (std::vector<SourceNoteKey>{{"A", 1}}));
    ASSERT_EQ(updates.updates.size(), 3u);
    // Open strings hold no hand position: the written durations stay.
    EXPECT_EQ(updates.updates[1], (WitnessUpdate{"A", 2, 2, 480, 28}));

    // On the beat the ornament is selected and must sound: nothing passes.
    const SourceNoteSet selected{{"A", 1}};
    // With the ornament in the selected set it may no longer be left out, so the relaxed run fails
    // at the same index and the verdict has neither witness nor events.
    const OracleVerdict required =
        consult_group_oracle(song(), w.window, w.notes, w.sources, selected, true);
    EXPECT_EQ(required.relaxed_failure, 1u);
    EXPECT_FALSE(required.witness.has_value());
    EXPECT_TRUE(required.events.empty());
}

TEST(GroupOracle, NativePassAccentsEveryNote) {
    const Window w = window_of({{"A", source(crowded_line())}});
    // The final `false` asks for the native pass. Here the passing tone counts as accented in the
    // relaxed run too, so both runs fail at note 1.
    const OracleVerdict verdict =
        consult_group_oracle(song(), w.window, w.notes, w.sources, {}, false);
    EXPECT_FALSE(verdict.satisfied);
    EXPECT_EQ(verdict.strict_failure, 1u);
    EXPECT_EQ(verdict.relaxed_failure, 1u);
    EXPECT_FALSE(verdict.witness.has_value());
    // The star marks the failing note. The excerpt prints the mapped notes, not the values tried
    // in the run: the passing tone still reads accentfalse and the third note still has gate 480.
    EXPECT_EQ(verdict.message, "Finger at mapped note 1: " + kUnreachable +
                                   "; A:0@0 Some(28)->Some(28)/gate30(30)/Root/accenttrue; *A:1@40 "
                                   "Some(40)->Some(40)/gate30(30)/PassingTone/accentfalse; A:2@960 "
                                   "Some(28)->Some(28)/gate480(480)/Root/accenttrue; A:3@1920 "
                                   "Some(28)->Some(28)/gate1(1)/Root/accenttrue");
}

TEST(GroupOracle, FixedNotesKeepTheirLength) {
    // The `false` on source B makes it fixed. Its note is written with accent 0, like the ornament
    // in A, but it may be neither shortened nor omitted.
    const Window w = window_of(
        {{"A", source({note(0, 28, 0, 30, 1), note(40, 40, role(BassNoteRole::PassingTone), 30)})},
         {"B", source({note(960, 28, 0, 480, 0)}, false)}});
    const OracleVerdict verdict =
        consult_group_oracle(song(), w.window, w.notes, w.sources, {}, true);
    // A's first note is halved from 30 to 15 and its passing tone is dropped. B's note keeps 480,
    // where a free one would be cut to 419.
    EXPECT_EQ(durations(verdict.events), (std::vector<std::uint64_t>{15, 480}));
    ASSERT_TRUE(verdict.witness.has_value());
    EXPECT_EQ(verdict.events[1].accent, 1);  // a fixed note is required
}

TEST(GroupOracle, OctaveFreeRunAtMaximumTempo) {
    // 55 between two low E's 120 ticks apart is out of reach; an octave or
    // two down it is not.
    const std::vector<BassEvent> leap{note(0, 28, 0, 100, 1), note(120, 55, 0, 100, 1),
                                      note(240, 28, 0, 100, 1)};
    const Window w = window_of({{"A", source(leap)}});
    const OracleVerdict verdict =
        consult_group_oracle(song(), w.window, w.notes, w.sources, {}, true);
    // Both ordinary runs fail at the middle note, so the witness below can only come from the run
    // with octave freedom.
    EXPECT_EQ(verdict.strict_failure, 1u);
    EXPECT_EQ(verdict.relaxed_failure, 1u);
    ASSERT_TRUE(verdict.witness.has_value());
    // The middle note goes from 55 down two octaves to 31, while the outer notes stay at 28.
    EXPECT_EQ(pitches(verdict.events), (std::vector<int>{28, 31, 28}));
    ASSERT_TRUE(verdict.message.has_value());
    EXPECT_EQ(verdict.message->find("catalog Finger bass"), 0u);
    EXPECT_NE(
        verdict.message->find("; A:0@0 Some(28)->Some(28)/gate100(100)/Root/accenttrue; *A:1@120"),
        std::string::npos);

    // The native pass has no octave freedom.
    EXPECT_FALSE(
        consult_group_oracle(song(), w.window, w.notes, w.sources, {}, false).witness.has_value());

    // A fixed source the witness would change is reported as locked.
    const Window fixed = window_of({{"A", source(leap, false)}});
    const OracleVerdict changed =
        consult_group_oracle(song(), fixed.window, fixed.notes, fixed.sources, {}, true);
    ASSERT_TRUE(changed.witness.has_value());
    const WitnessUpdates updates =
        witness_updates(song(), fixed.window, changed, fixed.sources, fixed.notes);
    // Locked sources are reported by key. The witness needs 31 where A has a written 55, and a
    // fixed source cannot take that change.
    EXPECT_EQ(updates.locked, (std::vector<std::string>{"A"}));
}

TEST(GroupOracle, ShiftTimeShortensHeldNotes) {
    for (const auto& [mode, expected] : std::vector<std::pair<BassInstrumentKind, std::uint64_t>>{
             {BassInstrumentKind::Finger, 307}, {BassInstrumentKind::Acoustic, 211}}) {
        // The verdict is built by hand, so the expected lengths depend on the two hand positions
        // alone and not on what the search would pick.
        Window w = window_of({{"A", source({note(0, 40), note(480, 45)}, true, mode)}}, mode);
        // The mapped length is set to 400 while the written one stays 480, so the result shows
        // which of the two was the starting point.
        w.notes[0].duration = 400;
        OracleVerdict verdict;
        verdict.events = {note(0, 40), note(480, 45)};
        verdict.witness = BassReachability{};
        BassPosition first;
        first.input_index = 0;
        first.start_tick = 0;
        first.state.fretted = 1;
        first.state.anchor = 1;
        // Copying the first position keeps `fretted` at 1; the anchor then moves from 1 to 6,
        // which is a shift of five frets.
        BassPosition second = first;
        second.input_index = 1;
        second.start_tick = 480;
        second.state.anchor = 6;
        verdict.witness->positions = {first, second};
        // Five frets: ceil(1.92 x 5 x 18) = 173 or ceil(1.92 x 5 x 28) = 269
        // ticks taken from the written 480.
        WitnessUpdates updates = witness_updates(song(), w.window, verdict, w.sources, w.notes);
        ASSERT_EQ(updates.updates.size(), 2u);
        EXPECT_EQ(updates.updates[0].duration, expected);
        // No position follows the last note, so no shift time is taken from it.
        EXPECT_EQ(updates.updates[1].duration, 480u);
        // A satisfied window keeps the mapped duration.
        verdict.satisfied = true;
        updates = witness_updates(song(), w.window, verdict, w.sources, w.notes);
        EXPECT_EQ(updates.updates[0].duration, 400u);
    }
}

TEST(GroupOracle, ContextWindow) {
    std::vector<BassEvent> line;
    for (std::uint64_t i = 0; i < 20; ++i) line.push_back(note(i * 480, 40));
    const Window w = window_of({{"A", source(line)}});
    const auto count = [](const std::string& text) {
        // Entries are separated by semicolons, so n entries contain n - 1 of them.
        return std::count(text.begin(), text.end(), ';') + 1;
    };
    const std::string first = oracle_context(w.notes, w.sources, 0);
    EXPECT_EQ(first.rfind("*A:0@0 ", 0), 0u);
    // The excerpt starts five notes before the marked one, but not below 0, and takes up to 11
    // notes. Index 0 gives notes 0 to 10, index 10 gives 5 to 15, and index 18 gives 13 to 19,
    // which is 7.
    EXPECT_EQ(count(first), 11);
    const std::string middle = oracle_context(w.notes, w.sources, 10);
    EXPECT_EQ(middle.rfind("A:5@2400 ", 0), 0u);
    EXPECT_NE(middle.find("; *A:10@4800 "), std::string::npos);
    EXPECT_EQ(count(middle), 11);
    const std::string last = oracle_context(w.notes, w.sources, 18);
    EXPECT_EQ(last.rfind("A:13@", 0), 0u);
    EXPECT_EQ(count(last), 7);
}

}  // namespace
}  // namespace arranger
