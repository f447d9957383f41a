/*
 * Checks how captured strums are fitted around the strikes that playback instructions demand. Most
 * tests compose a two-bar verse from one captured source and compare the gesture onsets and the
 * omissions recorded in the witness, or the error when a required attack has no room. An optional
 * strum gives way with a reason, whereas a required one fails the whole composition. The last test
 * calls the helpers directly: template check, repositioning and pick recovery. At 120 BPM a
 * millisecond is 1.92 ticks, and the strings of a strum follow each other by 12 ticks.
 */
#include "arranger/strum/planner/compose/controls/gestures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arranger/strum/planner/admission/validation.hpp"
#include "arranger/strum/planner/compose/controlled.hpp"
#include "controlled_fixture.hpp"

namespace arranger {
namespace {

using namespace controlled_fixture;

using Controls = std::vector<PlaybackInstruction>;

// C G of the strummed source, played once; the source may be reshaped
// before it is admitted.
struct OneVerse {
    // Kept as a builder and admitted anew in each compose(), so a case can still change its
    // configuration or strums.
    Builder source = strummed_builder();
    Controls instructions;
    bool looping = false;

    // Leaves the fixture unchanged, so a test can swap the instructions and compose again.
    std::expected<GuitarScore, GuitarCaptureError> compose() const {
        Song song;
        song.name = "Controlled";
        song.length_ticks = 7680;
        song.chords = {chord("p1", "C", 0, 3840), chord("p2", "G", 3840, 3840)};
        song.playback_instructions = instructions;
        const CapturedSourceScores sources{{"strummed", {source.admitted(), 0, 7680}}};
        const PerformedPart occurrences[] = {occurrence("strummed", 0, 7680, 0)};
        return compose_controlled_guitar(song, sources, occurrences, looping, false);
    }
};

// One tick per gesture, that of its first string, in score order.
std::vector<std::uint64_t> onsets(const GuitarScore& s) {
    std::vector<std::uint64_t> out;
    for (const GuitarGesture& g : s.gestures) out.push_back(g.onset_tick);
    return out;
}

// These reasons must equal the witness texts exactly. Each belongs to a different check: a sweep
// that runs over the strike, too little pick recovery before it, too little after it, too little
// across the loop seam, and strings that cannot ring long enough.
const std::string kBoundary = "captured role yields to the explicit attack boundary";
const std::string kYields =
    "captured optional role yields to the exact instruction strike and pick recovery";
const std::string kAfter = "captured role cannot fit after the instruction strike";
const std::string kLoop = "captured final role yields to the actual controlled loop boundary";
const std::string kGates =
    "captured role yields to instruction gates, same-string recovery and actual hand preparation";

// The source with a longer pick recovery (100 ms: 192 ticks, 6 more per
// string) and one more, optional G strum close to its end.
Builder late_strum(bool only_late) {
    // With only_late the G has no other strum, so the late one is required there although it is
    // marked optional. Otherwise the strum before it releases at 7480, which leaves its strings 20
    // ticks before the attack at 7500.
    Builder b(kCatalogGuitarPolicy);
    b.score.roles[0].configuration.pick_recovery_ms = 100;
    b.entry("chord-1", "C", c_grip(), 0, 3840).entry("chord-2", "G", g_grip(), 3840, 7680);
    b.strum(0, 0, kCDown, 1800).strum(0, 1920, kCUp, 3600);
    if (!only_late) b.strum(1, 3840, kGDown, 5700).strum(1, 5760, kGUp, 7480);
    b.strum(1, 7500, kGDown, 7680);
    b.score.gestures.back().optional = 1;
    return b;
}

TEST(ControlGestures, PlacementCases) {
    struct Case {
        const char* name;
        std::function<void(OneVerse&)> setup;
        std::vector<std::uint64_t> onsets;
        std::vector<OptionalOmission> omissions;
    };
    // In the first three cases the C's up strum sweeps from 1920 to 1968. A shot at 1944 lies
    // inside that sweep. A shot at 2000 leaves the pick 32 ticks, less than the 87 of a 45 ms
    // recovery. A shot at 1800 reaches string 5 at 1848, only 72 ticks before the strum starts on
    // that string.
    const std::vector<Case> cases = {
        {"a strum running into a shot gives way",
         [](OneVerse& v) { v.instructions = {comping(1944, 2400, kShot)}; },
         {0, 1944, 3840, 5760},
         {{"p1", kBoundary, 1920}}},
        {"a strum too close before a shot gives way",
         [](OneVerse& v) { v.instructions = {comping(2000, 2400, kShot)}; },
         {0, 2000, 3840, 5760},
         {{"p1", kYields, 1920}}},
        {"a strum too close after a hold's attack gives way",
         [](OneVerse& v) { v.instructions = {comping(1800, 1900, kShot)}; },
         {0, 1800, 3840, 5760},
         {{"p1", kAfter, 1920}}},
        {"a late strum gives way at the loop seam",
         [](OneVerse& v) {
             // The late strum reaches string 5 at 7560, and the loop strikes string 1 again at
             // 7680. That leaves 120 ticks, but recovery over four strings needs 192 + 4 x 6 =
             // 216.
             v.source = late_strum(false);
             v.instructions = {comping(0, 960, kShot)};
             v.looping = true;
         },
         {0, 1920, 3840, 5760},
         {{"p2", kLoop, 7500}}},
        {"without the loop it stays",
         [](OneVerse& v) {
             // The same source and shot as before: only the loop decides whether the strum at 7500
             // survives.
             v.source = late_strum(false);
             v.instructions = {comping(0, 960, kShot)};
         },
         {0, 1920, 3840, 5760, 7500},
         {}},
        {"a strum whose string cannot keep the shot's gate gives way",
         [](OneVerse& v) {
             // 200 ms are 384 ticks. The shot strikes string 5 at 1648 and the up strum wants it
             // at 1920, only 272 ticks later, so the pick would have time but the string could not
             // ring long enough.
             v.source.score.roles[0].configuration.min_gate_ms = 200;
             v.instructions = {comping(1600, 1700, kShot)};
         },
         {0, 1600, 3840, 5760},
         {{"p1", kGates, 1920}}},
        {"after a rest without strums the chord's template strikes at its start",
         [](OneVerse& v) {
             // The rest covers both strums of the C, at 0 and 1920, so the chord is struck anew
             // when the rest ends at 2000. Silenced strums are not listed as omissions.
             v.instructions = {comping(0, 2000, kSilence), comping(3840, 4800, kShot)};
         },
         {2000, 3840, 5760},
         {}},
        {"a strum whose gate a later shot cuts gives way",
         [](OneVerse& v) {
             // Here the strum comes first: it strikes string 1 at 1968 and the shot takes that
             // string at 2100, 132 ticks later, short of the gate of 384.
             v.source.score.roles[0].configuration.min_gate_ms = 200;
             v.instructions = {comping(2100, 2400, kShot)};
         },
         {0, 2100, 3840, 5760},
         {{"p1", kGates, 1920}}},
        {"a strum whose gate a shot on the same grip cuts gives way to the shot",
         [](OneVerse& v) {
             v.source = Builder(kCatalogGuitarPolicy);
             v.source.score.roles[0].configuration.min_gate_ms = 200;
             v.source.entry("chord-1", "C", c_grip(), 0, 3840)
                 .entry("chord-2", "G", g_grip(), 3840, 7680);
             // Two down strokes strike each string at the same delay, so from 1200 to the shot at
             // 1600 each string has 400 ticks. Leaving 20 ticks early cuts this to 380, just short
             // of the gate of 384. The strum at 1920 fails as in the earlier case, 272 ticks after
             // the shot's string 5.
             v.source.strum(0, 0, kCDown, 1180).strum(0, 1200, kCDown, 1900);
             v.source.strum(0, 1920, kCUp, 3600).strum(1, 3840, kGDown, 7680);
             v.instructions = {comping(1600, 1700, kShot)};
         },
         {0, 1600, 3840},
         {{"p1", kGates, 1200}, {"p1", kGates, 1920}}},
        {"after a rest an incomplete strum is replaced by the chord's template",
         [](OneVerse& v) {
             v.source = Builder(kCatalogGuitarPolicy);
             v.source.entry("chord-1", "C", c_grip(), 0, 3840)
                 .entry("chord-2", "G", g_grip(), 3840, 7680);
             // The strum on strings 5 and 4 is the first one left after the rest. It keeps its
             // place at 1920, but the full chord is played there, and the replacement is not an
             // omission.
             v.source.strum(0, 0, kCDown, 1800).strum(0, 1920, {5, 4}, 3600);
             v.source.strum(1, 3840, kGDown, 7680);
             v.instructions = {comping(0, 960, kSilence), comping(3840, 4800, kShot)};
         },
         {1920, 3840},
         {}},
    };
    for (const Case& c : cases) {
        OneVerse verse;
        c.setup(verse);
        const auto score = verse.compose();
        ASSERT_TRUE(score.has_value()) << c.name << ": " << score.error().to_string();
        EXPECT_EQ(onsets(*score), c.onsets) << c.name;
        // Compared as a whole list, so an extra omission fails the case just as a missing one
        // does.
        EXPECT_EQ(score->witness.omissions, c.omissions) << c.name;
    }
}

TEST(ControlGestures, RequiredAttacksFail) {
    struct Case {
        const char* name;
        std::function<void(OneVerse&)> setup;
        std::string expected;
    };
    // The C sweeps from 0 to 48, so a shot at 24 cuts it and a shot at 60 leaves the pick only 12
    // ticks. The strum at 0 is the chord's first and cannot be dropped, so both cases are errors.
    // In the hold from 1800 to 1900, string 5 starts at 1848 and has 52 ticks left; a shot over
    // the same span is accepted above, since its ring does not end with the instruction.
    const std::vector<Case> cases = {
        {"a chord's first strum cut by a shot",
         [](OneVerse& v) { v.instructions = {comping(24, 960, kShot)}; },
         "guitar physical witness at tick 0: complete captured guitar sweep does not fit the "
         "instruction boundary"},
        {"a required last strum across the loop seam",
         [](OneVerse& v) {
             // The gap across the seam is again 120 ticks instead of 216, but now the G has no
             // other strum to keep. The error names tick 0, the attack after the seam.
             v.source = late_strum(true);
             v.instructions = {comping(0, 960, kShot)};
             v.looping = true;
         },
         "guitar physical witness at tick 0: controlled cyclic harmonic entries cannot satisfy "
         "one-pick recovery"},
        {"a hold too short for its gate",
         [](OneVerse& v) { v.instructions = {comping(1800, 1900, kHold)}; },
         "guitar physical witness at tick 1800: captured complete instruction entry cannot keep "
         "its minimum gate and real hand-change preparation"},
        {"a shot too close after a required attack",
         [](OneVerse& v) { v.instructions = {comping(60, 960, kShot)}; },
         "guitar physical witness at tick 60: captured harmonic entries cannot satisfy one-pick "
         "recovery at the instruction"},
    };
    for (const Case& c : cases) {
        OneVerse verse;
        c.setup(verse);
        const auto score = verse.compose();
        EXPECT_EQ(score ? std::string() : score.error().to_string(), c.expected) << c.name;
    }
}

TEST(ControlGestures, HeldStringsLeaveBeforeTheirNextAttack) {
    // A hold to 1920, where the up strum strikes strings 5, 4, 3, 2, 1 at
    // 1920, 1932, ...: strings struck again before 1940 leave 20 ticks
    // (10 ms) before their attack, the others at the hold's end.
    OneVerse verse;
    // The hold takes the place of the captured strum at 0, while the strum at 1920 stays.
    verse.instructions = {comping(0, 1920, kHold)};
    const auto score = verse.compose();
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    ASSERT_GE(score->notes.size(), 5u);
    std::vector<std::uint64_t> ends;
    // The first five notes are strings 1 to 5 in the order of the down stroke. Each ends at 1920
    // or 20 ticks before its next attack, whichever is earlier: string 3 could last until 1924 and
    // is held to 1920, string 4 ends at 1932 - 20 = 1912.
    for (std::size_t i = 0; i < 5; ++i) ends.push_back(score->notes[i].end_tick);
    EXPECT_EQ(ends, (std::vector<std::uint64_t>{1920, 1920, 1920, 1912, 1900}));
    EXPECT_EQ(onsets(*score), (std::vector<std::uint64_t>{0, 1920, 3840, 5760}));
    // A shot rings 85 % of a quarter from each string's strike.
    verse.instructions = {comping(0, 1920, kShot)};
    const auto shot = verse.compose();
    ASSERT_TRUE(shot.has_value()) << shot.error().to_string();
    EXPECT_EQ(shot->notes[0].end_tick, 816u);
    EXPECT_EQ(shot->notes[4].end_tick, 48u + 816u);
}

TEST(ControlGestures, Helpers) {
    const GuitarScore source = strummed_builder().admitted();
    const GuitarNoteMap notes(source.notes);
    // Refers to the map above, which must outlive it.
    const NoteLookup lookup = [&](std::uint64_t key) { return notes.find(key); };
    // The C's down strum is complete, a pick of one string is not.
    EXPECT_TRUE(is_complete_template(source.gestures[0], lookup, source.entries[0]));
    // The same strum is no template for the G, which sounds six strings where the strum has five.
    EXPECT_FALSE(is_complete_template(source.gestures[0], lookup, source.entries[1]));
    GuitarGesture partial = source.gestures[0];
    // One missing string is enough to make a strum incomplete.
    partial.note_keys.pop_back();
    EXPECT_FALSE(is_complete_template(partial, lookup, source.entries[0]));

    // Re-placed onto an entry 1000 ticks later, owned by it.
    GuitarScore target = source;
    // Renamed so that the identity on the moved notes can only come from the target entry.
    target.entries[1].identity = "p9";
    const auto moved = reposition_gesture(source.gestures[0], lookup, 1, 1000, target);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->gesture.onset_tick, 1000u);
    EXPECT_EQ(moved->gesture.last_onset_tick, 1048u);
    EXPECT_EQ(moved->gesture.entry_index, 1u);
    EXPECT_FALSE(moved->required);
    ASSERT_EQ(moved->notes.size(), 5u);
    EXPECT_EQ(moved->notes[4].start_tick, 1048u);
    // Starts and ends move by the same 1000 ticks, so the captured release at 1800 becomes 2800
    // and the string rings as long as before. The source key stays that of the captured note.
    EXPECT_EQ(moved->notes[4].end_tick, 2800u);
    EXPECT_EQ(moved->notes[4].entry_identity, "p9");
    EXPECT_EQ(moved->notes[4].source_key, 4u);

    // Pick recovery from string 5 at 1048 to string 1: 45 + 4 x 3 ms, 110
    // ticks.
    ControlCandidate later = *reposition_gesture(source.gestures[0], lookup, 1, 1158, target);
    EXPECT_TRUE(pick_recovery_allows(*moved, later, target, false));
    // One tick less, 109 instead of 110, is already too short.
    later = *reposition_gesture(source.gestures[0], lookup, 1, 1157, target);
    EXPECT_FALSE(pick_recovery_allows(*moved, later, target, false));
    // Across the loop seam the later one counts a score length later.
    later = *reposition_gesture(source.gestures[0], lookup, 1, 0, target);
    EXPECT_FALSE(pick_recovery_allows(*moved, later, target, false));
    // With the last argument set, the strum at 0 counts as 7680, which is 6632 ticks after 1048.
    // Without it, the strum would come before the one it should follow.
    EXPECT_TRUE(pick_recovery_allows(*moved, later, target, true));
}

}  // namespace
}  // namespace arranger
