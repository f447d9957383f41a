/*
 * Checks how perform_drum_controls applies a lane of instructions to captured drum hits. A strike,
 * action 4, replays the entry of its source bar: the earliest ordinary hits there that belong to
 * the strike's section. Captured hits under a span are removed but can still serve as that entry,
 * while action 3 also shortens hits ringing into it. The other tests cover the cases where a
 * strike has no entry to replay and where a hold is refused. Expected hits list both kept and
 * replayed events, with the origin pointing into the captured list.
 */
#include "arranger/accompaniment/rhythm_controls/drums.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures.hpp"

namespace arranger {
namespace {

using namespace rhythm_testing;
using sequencer::DrumPiece;
using sequencer::kArticulationChoke;

// A replayed hit carries the origin of the hit it copies and required 1; a kept hit has required
// 0. One origin can therefore appear twice in a result.
struct Expected {
    DrumPiece piece;
    std::uint64_t tick;
    std::uint64_t duration;
    std::uint64_t origin;
    std::uint8_t required;
};

void expect_hits(const std::vector<PerformedDrumEvent>& hits, const std::vector<Expected>& want) {
    ASSERT_EQ(hits.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(hits[i].event.piece, want[i].piece) << i;
        EXPECT_EQ(hits[i].event.tick, want[i].tick) << i;
        EXPECT_EQ(hits[i].event.duration_ticks, want[i].duration) << i;
        EXPECT_EQ(hits[i].origin, want[i].origin) << i;
        EXPECT_EQ(hits[i].required, want[i].required) << i;
    }
}

TEST(RhythmDrumControls, WorkedExampleReplaysTheBarEntry) {
    DrumEvent hat = hit(DrumPiece::ClosedHiHat, 0);
    hat.velocity = 90;
    hat.section_role = 3;
    const std::vector<DrumEvent> captured = {hat, hit(DrumPiece::Kick, 0),
                                             hit(DrumPiece::Snare, 1920)};
    const auto source = source_of(control_song(1), {}, captured);
    // The strike at 1920 replays the hat and kick from tick 0, and the captured snare at 1920
    // falls under the span and disappears. The kick comes before the hat within a tick, although
    // the hat was captured first.
    const std::vector<PlaybackInstruction> lane = {drum_lane(1920, 2400, 4)};
    const auto hits = perform_drum_controls(source, lane);
    ASSERT_TRUE(hits.has_value()) << hits.error().to_string();
    expect_hits(*hits, {{DrumPiece::Kick, 0, 120, 1, 0},
                        {DrumPiece::ClosedHiHat, 0, 120, 0, 0},
                        {DrumPiece::Kick, 1920, 120, 1, 1},
                        {DrumPiece::ClosedHiHat, 1920, 120, 0, 1}});
    // The copy differs from its source in tick and accent. Velocity 90 and section role 3 must
    // come through unchanged.
    DrumEvent replayed = hat;
    replayed.tick = 1920;
    replayed.accent = 1;
    EXPECT_EQ((*hits)[3].event, replayed);
}

TEST(RhythmDrumControls, StrikeLastsToItsSpanAtMostAndDropsFillFlag) {
    // A fill hit never enters an entry; the crash does, and its copy ends
    // with the strike's span.
    const std::vector<DrumEvent> captured = {hit(DrumPiece::Crash, 0, 3000),
                                             hit(DrumPiece::LowTom, 0, 120, 0, 1)};
    const auto source = source_of(control_song(2), {}, captured);
    // The first span removes both captured hits from the output, leaving the replayed crash. It
    // lasts min(3000, 1200 - 960) = 240 ticks.
    const std::vector<PlaybackInstruction> lane = {drum_lane(0, 960, 2), drum_lane(960, 1200, 4)};
    const auto hits = perform_drum_controls(source, lane);
    ASSERT_TRUE(hits.has_value());
    expect_hits(*hits, {{DrumPiece::Crash, 960, 240, 0, 1}});
    EXPECT_EQ((*hits)[0].event.fill, 0);
}

TEST(RhythmDrumControls, SpansRemoveHitsButKeepChokesOutsideStops) {
    const std::vector<DrumEvent> captured = {
        hit(DrumPiece::Kick, 0),     hit(DrumPiece::Crash, 960, 1, kArticulationChoke),
        hit(DrumPiece::Snare, 1000), hit(DrumPiece::Crash, 1920, 1, kArticulationChoke),
        hit(DrumPiece::Snare, 2000), hit(DrumPiece::Kick, 2880),
    };
    const auto source = source_of(control_song(1), {}, captured);
    // The two spans meet at 1920, so the choke there belongs to the stop and is dropped, while the
    // choke at 960 under action 2 is kept. The kick at 2880 lies on the exclusive end and
    // survives.
    const std::vector<PlaybackInstruction> lane = {drum_lane(960, 1920, 2),
                                                   drum_lane(1920, 2880, 3)};
    const auto hits = perform_drum_controls(source, lane);
    ASSERT_TRUE(hits.has_value());
    expect_hits(*hits, {{DrumPiece::Kick, 0, 120, 0, 0},
                        {DrumPiece::Crash, 960, 1, 1, 0},
                        {DrumPiece::Kick, 2880, 120, 5, 0}});
}

TEST(RhythmDrumControls, StopCutsWhatRings) {
    const auto source = source_of(
        control_song(1), {}, {hit(DrumPiece::Crash, 0, 3000), hit(DrumPiece::Ride, 2500, 300)});
    // The crash rings from 0 to 3000 and is shortened to 1920, the stop's start. The ride at 2500
    // begins after the stop has ended at 2400, so it keeps its 300 ticks.
    const std::vector<PlaybackInstruction> lane = {drum_lane(1920, 2400, 3)};
    const auto hits = perform_drum_controls(source, lane);
    ASSERT_TRUE(hits.has_value());
    expect_hits(*hits, {{DrumPiece::Crash, 0, 1920, 0, 0}, {DrumPiece::Ride, 2500, 300, 1, 0}});
}

TEST(RhythmDrumControls, TwoSectionBarReplaysTheStrikeSection) {
    auto song = control_song(1);
    // The section changes inside the bar, so the strike at 2880 must take its entry from section b
    // instead of the kick at the bar's start.
    song.sections = {{"a", "A", 0, 1920, 1.0f, 10}, {"b", "B", 1920, 3840, 1.0f, 10}};
    DrumEvent snare = hit(DrumPiece::Snare, 1920);
    snare.section_id = "b";
    DrumEvent late_hat = hit(DrumPiece::ClosedHiHat, 2400);
    late_hat.section_id = "b";
    // The later hat is listed before the snare on purpose. The entry is picked by tick, so the
    // snare at 1920 is replayed, and the hat at 2400 is not part of it.
    const std::vector<DrumEvent> captured = {hit(DrumPiece::Kick, 0), late_hat, snare};
    const std::vector<PlaybackInstruction> lane = {drum_lane(2880, 3000, 4)};
    const auto hits = perform_drum_controls(source_of(song, {}, captured), lane);
    ASSERT_TRUE(hits.has_value());
    expect_hits(*hits, {{DrumPiece::Kick, 0, 120, 0, 0},
                        {DrumPiece::Snare, 1920, 120, 2, 0},
                        {DrumPiece::ClosedHiHat, 2400, 120, 1, 0},
                        {DrumPiece::Snare, 2880, 120, 2, 1}});
}

TEST(RhythmDrumControls, StrikeWithoutEntryFails) {
    const char* const kNoEntry = "the active source bar has no captured coherent drum entry";
    auto no_section = control_song(2);
    // The section ends at 3840, so the strike at 4800 lies in no section.
    no_section.sections = {{"a", "A", 0, 3840, 1.0f, 10}};
    struct Case {
        const char* name;
        sequencer::Song song;
        std::vector<DrumEvent> captured;
    };
    // A fill and a choke do not form an entry even when they start the bar. Labelled hits do not
    // match a strike outside a section, and an empty bar does not fall back to the kick in the bar
    // before it.
    const std::vector<Case> cases = {
        {"bar of fills and chokes only",
         control_song(2),
         {hit(DrumPiece::Kick, 0), hit(DrumPiece::Snare, 3840, 120, 0, 1),
          hit(DrumPiece::Crash, 3840, 1, kArticulationChoke)}},
        {"strike in no section, hits labelled",
         no_section,
         {hit(DrumPiece::Kick, 0), hit(DrumPiece::Kick, 3840)}},
        {"empty bar", control_song(2), {hit(DrumPiece::Kick, 0)}},
    };
    for (const Case& c : cases) {
        const std::vector<PlaybackInstruction> lane = {drum_lane(4800, 5000, 4)};
        const auto hits = perform_drum_controls(source_of(c.song, {}, c.captured), lane);
        ASSERT_FALSE(hits.has_value()) << c.name;
        EXPECT_EQ(hits.error(), RhythmControlError::control(InstructionPart::Drums, 4800, kNoEntry))
            << c.name;
    }
    // An unlabelled hit is the entry of a strike that no section holds.
    DrumEvent bare = hit(DrumPiece::Kick, 3840);
    bare.section_id.reset();
    const std::vector<PlaybackInstruction> lane = {drum_lane(4800, 5000, 4)};
    const auto hits = perform_drum_controls(source_of(no_section, {}, {bare}), lane);
    ASSERT_TRUE(hits.has_value());
    // The original stays at 3840 because it is outside the span, and its copy at 4800 keeps 120
    // ticks, as the span of 200 is longer.
    expect_hits(*hits, {{DrumPiece::Kick, 3840, 120, 0, 0}, {DrumPiece::Kick, 4800, 120, 0, 1}});
}

// Actions 0, 1, 5 and 6 sustain or continue a note on bass, but drums reject them. The error
// carries tick 1920, the hold's own start, although two accepted instructions come before it.
TEST(RhythmDrumControls, HoldsAreRefusedAtTheirStart) {
    for (const std::uint8_t hold : {0, 1, 5, 6}) {
        const std::vector<PlaybackInstruction> lane = {
            drum_lane(0, 960, 4), drum_lane(960, 1920, 2), drum_lane(1920, 2880, hold)};
        const auto hits =
            perform_drum_controls(source_of(control_song(1), {}, {hit(DrumPiece::Kick, 0)}), lane);
        // The cast makes the message print a number, since a std::uint8_t would be streamed as a
        // character.
        ASSERT_FALSE(hits.has_value()) << int{hold};
        EXPECT_EQ(hits.error().to_string(),
                  "Drums control at tick 1920: a drum hold needs an explicit sustained/roll "
                  "articulation; it cannot invent repeated strokes");
    }
}

TEST(RhythmDrumControls, WithoutInstructionsEveryHitIsKept) {
    const std::vector<DrumEvent> captured = {hit(DrumPiece::Snare, 960), hit(DrumPiece::Kick, 0)};
    const auto hits = perform_drum_controls(source_of(control_song(1), {}, captured), {});
    ASSERT_TRUE(hits.has_value());
    // With an empty lane the hits keep their captured order, so the snare at 960 stays ahead of
    // the kick at 0.
    expect_hits(*hits, {{DrumPiece::Snare, 960, 120, 0, 0}, {DrumPiece::Kick, 0, 120, 1, 0}});
}

}  // namespace
}  // namespace arranger
