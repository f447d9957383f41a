/*
 * Exercises the rules that thin or alter bass and drum parts until a player could perform them at
 * a given tempo ceiling. Milliseconds of recovery are turned into ticks at that ceiling, and a
 * stroke is dropped when an already kept one lies too close. Bass notes compete for a single line
 * and are then moved or shortened, while drum strokes compete for two hands and two feet. Both
 * entry points validate first, edit the caller's list in place and return counts, so a refused
 * call must leave the list as it was.
 */
#include "arranger/accompaniment/playability/entry/limits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "fixtures.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;
using testing::bare_song;
using testing::bass;
using testing::drum;

// Bass and drum tests both compare against this text, because the two entry points report a bad
// ceiling identically.
constexpr const char* kCeilingMessage =
    "invalid generation options: playability tempo ceiling must cover the song tempo and be at "
    "most 320 BPM";

std::vector<std::uint64_t> ticks_of(const std::vector<BassEvent>& events) {
    std::vector<std::uint64_t> ticks;
    for (const BassEvent& event : events) ticks.push_back(event.tick);
    return ticks;
}

std::vector<std::uint8_t> pitches_of(const std::vector<BassEvent>& events) {
    std::vector<std::uint8_t> pitches;
    // A silent event shows up as 0, which lies below the playable range of 28 to 55 and so cannot
    // be mistaken for a kept note.
    for (const BassEvent& event : events) pitches.push_back(event.pitch.value_or(0));
    return pitches;
}

TEST(TempoCeiling, CoversTheSongTempoUpTo320) {
    const sequencer::Song song = bare_song(4, 120.0f);
    EXPECT_TRUE(check_tempo_ceiling(song, 120.0f));
    EXPECT_TRUE(check_tempo_ceiling(song, 320.0f));
    // The values fall just under the song tempo, just over the limit, and on the two float
    // specials. NaN makes ordered comparisons false, so a check written only as "too low or too
    // high" would let it through.
    for (const float bad :
         {119.99f, 320.5f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        const auto checked = check_tempo_ceiling(song, bad);
        ASSERT_FALSE(checked) << bad;
        EXPECT_EQ(checked.error().to_string(), kCeilingMessage);
    }
}

TEST(RecoveryTicks, RoundsUpAndIsAtLeastOne) {
    // Ticks are ms * BPM * ticks per quarter / 60000, rounded up: 30 * 120 * 960 / 60000 is 57.6,
    // giving 58. Rounding down would allow strokes slightly closer than the requested time.
    EXPECT_EQ(recovery_ticks(30, 120.0f, 960), 58u);
    EXPECT_EQ(recovery_ticks(55, 120.0f, 960), 106u);
    EXPECT_EQ(recovery_ticks(70, 120.0f, 960), 135u);
    // The exact value is 0.008 ticks. A result of 0 would let two strokes share a tick, so the
    // floor is 1.
    EXPECT_EQ(recovery_ticks(1, 20.0f, 24), 1u);
}

TEST(RecoveryTicks, WindowIsClippedAtBothEnds) {
    // The window reaches recovery minus one tick to each side, so a gap equal to the recovery is
    // allowed. Around 3 with recovery 10 it ends at 12, around 2 it ends at 11 and misses the
    // stored tick. The lower end stops at 0 instead of wrapping below it.
    const std::set<std::uint64_t> ticks{12};
    EXPECT_TRUE(holds_tick_within(ticks, 3, 10));  // window 0..=12
    EXPECT_FALSE(holds_tick_within(ticks, 2, 10));
    // Adding 4 to top - 1 would wrap around in 64 bits, so the upper end has to stop at the
    // maximum for the stored tick to be found.
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(holds_tick_within({top}, top - 1, 5));
    EXPECT_FALSE(holds_tick_within({}, 0, 1));
}

// Accented events are visited before plain ones, and earlier before later among equals. That is
// why a plain note at 0 gives way to an accented one at 57, yet wins when both have the same
// accent.
TEST(BassPlayability, RecoveryKeepsAccentedThenEarlier) {
    const sequencer::Song song = bare_song();
    struct Case {
        std::vector<BassEvent> events;
        std::vector<std::uint64_t> kept;
    };
    const std::vector<Case> cases = {
        // 57 ticks apart (recovery 58): only the one visited first stays.
        {{bass(0, 40), bass(57, 40)}, {0}},
        {{bass(0, 40), bass(57, 40, 1)}, {57}},
        {{bass(0, 40, 1), bass(57, 40, 1)}, {0}},
        // 58 apart: both stay.
        {{bass(0, 40), bass(58, 40)}, {0, 58}},
        // A silent event takes part like a pitched one.
        {{bass(0, std::nullopt), bass(30, 40)}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<BassEvent> events = c.events;
        const auto counts = enforce_bass_playability(30, 12, song, events, 120.0f);
        ASSERT_TRUE(counts);
        EXPECT_EQ(ticks_of(events), c.kept);
        // The expected drop count is derived from the row, so adding a case needs only the input
        // and the surviving ticks.
        EXPECT_EQ(counts->dropped, c.events.size() - c.kept.size());
    }
}

// A note further than the leap from its predecessor keeps its pitch class and moves by octaves.
// From 30 with leap 12, pitch 50 becomes 38. Pitch 55 has to fall to 31, since 43 is 13 semitones
// away. A leap of exactly 12 stays as it is.
TEST(BassPlayability, LeapsMoveToTheNearestReachableNote) {
    const sequencer::Song song = bare_song();
    struct Case {
        std::vector<std::uint8_t> line;
        std::vector<std::uint8_t> played;
        std::uint64_t repitched;
    };
    const std::vector<Case> cases = {
        {{30, 50}, {30, 38}, 1},
        {{30, 55}, {30, 31}, 1},
        {{52, 32}, {52, 44}, 1},
        {{30, 42}, {30, 42}, 0},
        // The moved note is the reference for the next one: 30, 38, then 55
        // (class 7) within 12 of 38 is 43 (distance 12) rather than 31.
        {{30, 50, 55}, {30, 38, 43}, 2},
    };
    for (const Case& c : cases) {
        std::vector<BassEvent> events;
        // Notes 960 ticks apart are far beyond the 58-tick recovery, so nothing is dropped and the
        // result shows the leap rule alone.
        for (std::size_t i = 0; i < c.line.size(); ++i) events.push_back(bass(i * 960, c.line[i]));
        const auto counts = enforce_bass_playability(30, 12, song, events, 120.0f);
        ASSERT_TRUE(counts);
        EXPECT_EQ(pitches_of(events), c.played);
        EXPECT_EQ(counts->repitched, c.repitched);
    }
}

// The result pairs the distance from the old pitch with the chosen pitch, and the last argument is
// the best pair found so far. Candidates share the old pitch's class, lie within the leap of the
// previous note and stay inside the low and high bounds. When the old pitch itself qualifies, as
// 42 does from 42, the distance is 0.
TEST(BassPlayability, NearestPitchPrefersTheLowerOnATie) {
    // Old 52 from 30: 40 (distance 12) beats 28 (distance 24).
    EXPECT_EQ(nearest_reachable_pitch(52, 30, 12, 29, 55, {24, 28}),
              (std::pair<std::uint8_t, std::uint8_t>{12, 40}));
    // Old 42 (class 6) from 42 with leap 24: 30 and 54 lie 12 away; 30 wins.
    EXPECT_EQ(nearest_reachable_pitch(42, 42, 24, 28, 55, {255, 255}),
              (std::pair<std::uint8_t, std::uint8_t>{0, 42}));
    // The upper bound of 42 shuts out 43 itself, so the octave below is taken: 31, at distance 12.
    EXPECT_EQ(nearest_reachable_pitch(43, 42, 24, 28, 42, {255, 255}),
              (std::pair<std::uint8_t, std::uint8_t>{12, 31}));
    // An empty range returns the seed.
    EXPECT_EQ(nearest_reachable_pitch(40, 40, 12, 50, 49, {7, 7}),
              (std::pair<std::uint8_t, std::uint8_t>{7, 7}));
}

TEST(BassPlayability, OverlapsAreTrimmedAndTheLastNoteKeepsItsLength) {
    const sequencer::Song song = bare_song();
    // The input is out of tick order on purpose. Lengths can only be cut against the following
    // onset once the list is sorted, so the first note shrinks from 1000 to 480 and the second
    // from 2000 to 480. Nothing follows the third, so it keeps 5000.
    std::vector<BassEvent> events = {bass(480, 40, 0, 2000), bass(0, 40, 0, 1000),
                                     bass(960, 40, 0, 5000)};
    ASSERT_TRUE(enforce_bass_playability(30, 12, song, events, 120.0f));
    ASSERT_EQ(ticks_of(events), (std::vector<std::uint64_t>{0, 480, 960}));
    EXPECT_EQ(events[0].duration_ticks, 480u);
    EXPECT_EQ(events[1].duration_ticks, 480u);
    EXPECT_EQ(events[2].duration_ticks, 5000u);
}

TEST(BassPlayability, FailuresLeaveTheListUnchanged) {
    const sequencer::Song song = bare_song();
    // Pitch 27 is one below the lowest allowed note, and its tick is close enough to 0 for
    // recovery to remove it. Dropping first would hide the bad pitch and accept the call.
    const std::vector<BassEvent> original = {bass(0, 40), bass(10, 27)};
    struct Case {
        std::uint16_t recovery;
        std::uint8_t leap;
        float ceiling;
        std::vector<BassEvent> events;
        const char* text;
    };
    const char* args =
        "invalid generation options: bass recovery must be 1..=1000 ms and "
        "maximum leap 12..=24 semitones";
    const char* reg =
        "invalid generation options: bass playability requires pitched notes in "
        "MIDI range 28..=55";
    // The rows with empty lists show that the arguments and the ceiling are checked even when
    // there is no note to process.
    const std::vector<Case> cases = {
        {0, 12, 120.0f, {}, args},
        {1001, 12, 120.0f, {}, args},
        {30, 11, 120.0f, {}, args},
        {30, 25, 120.0f, {}, args},
        {30, 12, 100.0f, {}, kCeilingMessage},
        // Register checked before recovery would drop the note at tick 10.
        {30, 12, 120.0f, original, reg},
        {30, 12, 120.0f, {bass(0, 56)}, reg},
    };
    for (const Case& c : cases) {
        std::vector<BassEvent> events = c.events;
        const auto counts = enforce_bass_playability(c.recovery, c.leap, song, events, c.ceiling);
        ASSERT_FALSE(counts) << c.text;
        EXPECT_EQ(counts.error().to_string(), c.text);
        // Comparing whole events catches a partial edit, such as a sort or a trimmed length, that
        // a comparison of sizes would miss.
        EXPECT_EQ(events, c.events);
    }
    // A missing pitch is exempt from the register check, although the refusal text speaks of
    // pitched notes.
    std::vector<BassEvent> unpitched = {bass(0, std::nullopt)};
    EXPECT_TRUE(enforce_bass_playability(30, 12, song, unpitched, 120.0f));

    // The song model is validated as well, even for an empty list, and the failure carries its own
    // kind instead of the options text.
    sequencer::Song broken = song;
    broken.ticks_per_quarter = 7;
    std::vector<BassEvent> events;
    const auto counts = enforce_bass_playability(30, 12, broken, events, 120.0f);
    ASSERT_FALSE(counts);
    EXPECT_EQ(counts.error().kind, BandError::Kind::InvalidSongModel);
}

TEST(BassPlayability, EmptyListPasses) {
    std::vector<BassEvent> events;
    const auto counts = enforce_bass_playability(30, 12, bare_song(), events, 120.0f);
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, (BassPlayabilityCounts{0, 0}));
}

TEST(BassPlayability, OneTickRecoveryOnlyCollidesOnOneTick) {
    const sequencer::Song song = bare_song(1, 20.0f, 24);
    // With a recovery of one tick the window shrinks to the stroke's own tick. Neighbours at 0 and
    // 1 both survive, while the two notes on tick 1 collide and the one listed first, 41, is kept.
    std::vector<BassEvent> events = {bass(0, 40, 0, 1), bass(1, 41, 0, 1), bass(1, 42, 0, 1)};
    const auto counts = enforce_bass_playability(1, 12, song, events, 20.0f);
    ASSERT_TRUE(counts);
    EXPECT_EQ(pitches_of(events), (std::vector<std::uint8_t>{40, 41}));
    EXPECT_EQ(counts->dropped, 1u);
}

// Visiting order decides who survives, because a later visit can only take a limb that is still
// free. Tick ranks below fill, ghost and accent, so the accented stroke at 1920 comes before those
// at 960. Strokes may thus be placed after later ones, which is why the recovery window must look
// both ways.
TEST(DrummerRecovery, PriorityOrder) {
    // Non-fill, non-ghost, accented, tick, piece; ties keep list order.
    std::vector<DrumEvent> events = {
        drum(DrumPiece::Snare, 0, 100, sequencer::kArticulationPlain, 0, 1),  // fill
        drum(DrumPiece::Snare, 0, 40, sequencer::kArticulationGhost),         // ghost
        drum(DrumPiece::Snare, 960, 100),
        drum(DrumPiece::Kick, 960, 100),
        drum(DrumPiece::Snare, 1920, 100, sequencer::kArticulationPlain, 1),  // accented
        drum(DrumPiece::Kick, 960, 90),
    };
    drummer_recovery_order(events);
    const std::vector<std::pair<std::uint64_t, std::uint8_t>> expected = {
        {1920, 100}, {960, 100}, {960, 90}, {960, 100}, {0, 40}, {0, 100}};
    // A size mismatch must stop the test here, since the lines below index into the list.
    ASSERT_EQ(events.size(), expected.size());
    EXPECT_EQ(events[0].accent, 1);
    EXPECT_EQ(events[1].piece, DrumPiece::Kick);
    EXPECT_EQ(events[2].piece, DrumPiece::Kick);
    EXPECT_EQ(events[3].piece, DrumPiece::Snare);
    EXPECT_EQ(events[4].articulation, sequencer::kArticulationGhost);
    EXPECT_EQ(events[5].fill, 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].tick, expected[i].first) << i;
        EXPECT_EQ(events[i].velocity, expected[i].second) << i;
    }
}

// Each family has two limbs, so a stroke is lost only when both are within recovery of it. Counts
// are given as hand drops, then foot drops. At this ceiling, 55 ms for hands is 106 ticks and 70
// ms for feet is 135.
TEST(DrummerRecovery, ThirdLimbOfAFamilyIsDropped) {
    const sequencer::Song song = bare_song();
    struct Case {
        std::vector<DrumEvent> events;
        DrummerRecoveryCounts drops;
        std::vector<std::uint8_t> kept_velocities;  // in (tick, piece) order
    };
    const std::vector<Case> cases = {
        // Three hand strokes on one tick: the third visited goes.
        {{drum(DrumPiece::Snare, 0, 10), drum(DrumPiece::Snare, 0, 20),
          drum(DrumPiece::ClosedHiHat, 0, 30)},
         {1, 0},
         {10, 20}},
        // A ghost loses against plain strokes, a fill against non-fills.
        {{drum(DrumPiece::Snare, 0, 10, sequencer::kArticulationGhost),
          drum(DrumPiece::Snare, 0, 20), drum(DrumPiece::ClosedHiHat, 0, 30)},
         {1, 0},
         {20, 30}},
        {{drum(DrumPiece::Snare, 0, 10, 0, 0, 1), drum(DrumPiece::Snare, 0, 20),
          drum(DrumPiece::ClosedHiHat, 0, 30)},
         {1, 0},
         {20, 30}},
        // Kicks: the third foot stroke on a tick is a foot drop; hands free.
        {{drum(DrumPiece::Kick, 0, 10, 0, 0, 1), drum(DrumPiece::Kick, 0, 20),
          drum(DrumPiece::Kick, 0, 30), drum(DrumPiece::Snare, 0, 40)},
         {0, 1},
         {20, 30, 40}},
        // The pedal hi-hat is a foot: blocked by two kicks 100 ticks before
        // (foot recovery 135) even with both hands free.
        {{drum(DrumPiece::Kick, 0, 10), drum(DrumPiece::Kick, 0, 20),
          drum(DrumPiece::PedalHiHat, 100, 30)},
         {0, 1},
         {10, 20}},
        // 106 ticks (hand recovery) apart both limbs free up again.
        {{drum(DrumPiece::Snare, 0, 10), drum(DrumPiece::Snare, 0, 20),
          drum(DrumPiece::Snare, 106, 30), drum(DrumPiece::Snare, 105, 40)},
         {1, 0},
         {10, 20, 30}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<DrumEvent> events = cases[i].events;
        const auto drops = enforce_drummer_recovery(55, 70, song, events, 120.0f);
        ASSERT_TRUE(drops) << i;
        EXPECT_EQ(*drops, cases[i].drops) << i;
        // Velocity serves as an identity tag: each stroke in a row has a distinct one, so the list
        // shows exactly which strokes survived.
        std::vector<std::uint8_t> velocities;
        for (const DrumEvent& event : events) velocities.push_back(event.velocity);
        EXPECT_EQ(velocities, cases[i].kept_velocities) << i;
    }
}

TEST(DrummerRecovery, StrokeGoesToTheLessUsedFreeLimb) {
    // The state is filled by hand, with recovery already in ticks, to reach the limb choice
    // without the conversion or the argument checks.
    DrummerRecoveryState state;
    state.hands.recovery_ticks = 10;
    state.feet.recovery_ticks = 10;
    std::vector<DrumEvent> events = {drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 100),
                                     drum(DrumPiece::Snare, 105), drum(DrumPiece::Snare, 200),
                                     drum(DrumPiece::Snare, 300)};
    keep_drummer_recovery(events, state);
    // 0 -> first hand (tie); 100 -> second (fewer strokes); 105 -> first
    // (second busy); 200 -> second (fewer); 300 -> first on a tie of two.
    EXPECT_EQ(state.hands.limbs[0], (std::set<std::uint64_t>{0, 105, 300}));
    EXPECT_EQ(state.hands.limbs[1], (std::set<std::uint64_t>{100, 200}));
    // Five strokes in and five out: being busy on one hand moves a stroke to the other and drops
    // it only if that one is busy too.
    EXPECT_EQ(events.size(), 5u);
}

TEST(DrummerRecovery, ResultIsInTickPieceOrder) {
    const sequencer::Song song = bare_song();
    // The accent makes the snare at 960 the first visited, so the list must be sorted again
    // afterwards to bring back tick order, with the kick ahead of the snare on a shared tick.
    std::vector<DrumEvent> events = {drum(DrumPiece::Snare, 960, 100, 0, 1),
                                     drum(DrumPiece::Kick, 960), drum(DrumPiece::Snare, 480)};
    ASSERT_TRUE(enforce_drummer_recovery(55, 70, song, events, 120.0f));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].tick, 480u);
    EXPECT_EQ(events[1].piece, DrumPiece::Kick);
    EXPECT_EQ(events[2].piece, DrumPiece::Snare);
}

TEST(DrummerRecovery, FailuresLeaveTheListUnchanged) {
    const sequencer::Song song = bare_song();
    // Three snares on one tick would lose one if thinning began, so an unchanged list shows that
    // the refusal came first.
    const std::vector<DrumEvent> original = {drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 0),
                                             drum(DrumPiece::Snare, 0)};
    const char* args =
        "invalid generation options: drummer recovery must be between 1 and 1000 milliseconds";
    struct Case {
        std::uint16_t hand;
        std::uint16_t foot;
        float ceiling;
        const char* text;
    };
    // Hand and foot limits are each checked although the list holds only hand strokes, so a zero
    // foot recovery is refused even with no foot stroke present.
    for (const Case& c : std::vector<Case>{{0, 70, 120.0f, args},
                                           {55, 0, 120.0f, args},
                                           {1001, 70, 120.0f, args},
                                           {55, 70, 321.0f, kCeilingMessage}}) {
        std::vector<DrumEvent> events = original;
        const auto drops = enforce_drummer_recovery(c.hand, c.foot, song, events, c.ceiling);
        ASSERT_FALSE(drops);
        EXPECT_EQ(drops.error().to_string(), c.text);
        EXPECT_EQ(events, original);
    }
    // An empty list is a success with zero drops, not an error.
    std::vector<DrumEvent> empty;
    const auto drops = enforce_drummer_recovery(55, 70, song, empty, 120.0f);
    ASSERT_TRUE(drops);
    EXPECT_EQ(*drops, (DrummerRecoveryCounts{0, 0}));
}

TEST(LimbFamily, FeetAreKickAndPedalHiHat) {
    // Walking the full piece range makes a newly added piece count as a hand here unless this test
    // is changed as well.
    for (std::uint8_t byte = 0; byte < sequencer::kDrumPieceCount; ++byte) {
        const auto piece = static_cast<DrumPiece>(byte);
        const bool feet = piece == DrumPiece::Kick || piece == DrumPiece::PedalHiHat;
        // The cast prints the piece as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(limb_family(piece) == LimbFamily::Feet, feet) << int(byte);
    }
}

}  // namespace
}  // namespace arranger
