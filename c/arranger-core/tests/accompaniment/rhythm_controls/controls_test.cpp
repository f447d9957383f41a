/*
 * Tests the small building blocks for combining captured events with playback instructions:
 * finding the instruction at a tick, splitting a timeline by part, working out cut points, and
 * wrapping events as controls. A control pairs an event with its origin, the event's index in the
 * captured list, and a required flag. Filtering and sorting carry the origin along, so a result
 * can be traced back to its captured event. The last test maps limb strokes back to the controls
 * they refer to.
 */
#include "arranger/accompaniment/rhythm_controls/controls.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "../playability/fixtures.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;
using sequencer::InstructionPart;
using sequencer::PlaybackInstruction;
using testing::drum;

PlaybackInstruction instruction(std::uint64_t start, std::uint64_t end, std::uint8_t action,
                                InstructionPart part = InstructionPart::Drums) {
    return {start, end, action, part};
}

TEST(RhythmControlPieces, InstructionAtBisectsOnePart) {
    // The lane is in start order without overlaps. It has a gap from 480 to 960 and two spans that
    // touch at 1920, which exercises both kinds of boundary.
    const std::vector<PlaybackInstruction> lane = {
        instruction(0, 480, 2), instruction(960, 1920, 4), instruction(1920, 2000, 3),
        instruction(3000, 3840, 1)};
    struct Case {
        std::uint64_t tick;
        std::optional<std::size_t> index;
    };
    // Spans include their start and exclude their end, so 479 finds the first span and 480 finds
    // none. At 1920, where two spans meet, the later one is returned.
    for (const Case& c :
         {Case{0, 0}, Case{479, 0}, Case{480, std::nullopt}, Case{959, std::nullopt}, Case{960, 1},
          Case{1919, 1}, Case{1920, 2}, Case{1999, 2}, Case{2000, std::nullopt}, Case{3839, 3},
          Case{3840, std::nullopt}, Case{1u << 30, std::nullopt}}) {
        const auto found = instruction_at(lane, c.tick);
        if (c.index) {
            ASSERT_TRUE(found.has_value()) << c.tick;
            EXPECT_EQ(*found, lane[*c.index]) << c.tick;
        } else {
            EXPECT_FALSE(found.has_value()) << c.tick;
        }
    }
    // Ticks before the first span and an empty lane give no result, so callers must handle an
    // empty optional.
    const std::vector<PlaybackInstruction> late = {instruction(100, 200, 2)};
    EXPECT_FALSE(instruction_at(late, 99).has_value());
    EXPECT_FALSE(instruction_at({}, 0).has_value());
}

TEST(RhythmControlPieces, PartInstructionsAndCutTicks) {
    const std::vector<PlaybackInstruction> timeline = {
        instruction(0, 960, 3, InstructionPart::Bass), instruction(0, 960, 3),
        instruction(960, 1920, 4), instruction(960, 1920, 2, InstructionPart::Comping),
        instruction(1920, 2880, 3)};
    // Filtering by part keeps timeline order, and the bass and comping entries that share start
    // ticks with drums do not leak in.
    const auto drums = part_instructions(timeline, InstructionPart::Drums);
    EXPECT_EQ(drums, (std::vector<PlaybackInstruction>{timeline[1], timeline[2], timeline[4]}));
    EXPECT_EQ(part_instructions(timeline, InstructionPart::Bass),
              std::vector<PlaybackInstruction>{timeline[0]});
    // Action 3 alone yields a cut, at its start tick. The action 4 span at 960 therefore adds
    // none.
    EXPECT_EQ(cut_ticks(drums), (std::vector<std::uint64_t>{0, 1920}));
    EXPECT_TRUE(cut_ticks({}).empty());

    const std::vector<std::uint64_t> cuts = {0, 1920};
    // The result is the first cut after the event's tick, limited by the event's own end. From
    // tick 0 the cut at 0 is passed over and 1920 is used; from 100 with end 1000 the cut at 1920
    // comes too late, so 1000 stands.
    EXPECT_EQ(cut_control_end(cuts, 0, 3000), 1920u);  // strictly after the tick
    EXPECT_EQ(cut_control_end(cuts, 100, 1000), 1000u);
    EXPECT_EQ(cut_control_end(cuts, 1920, 3000), 3000u);
    EXPECT_EQ(cut_control_end({}, 5, 7), 7u);
}

TEST(RhythmControlPieces, WithoutInstructionsEveryEventIsAControl) {
    const std::vector<DrumEvent> drums = {drum(DrumPiece::Snare, 0), drum(DrumPiece::Kick, 0),
                                          drum(DrumPiece::ClosedHiHat, 480)};
    const auto controls = drum_controls_from_events(drums);
    // Origins follow input order. The snare is listed before the kick at the same tick and keeps
    // origin 0, so wrapping does not sort.
    EXPECT_EQ(control_origins(controls), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(drum_events_of_controls(controls), drums);
    for (const auto& control : controls) EXPECT_EQ(control.required, 0);

    // A bass event without a pitch is wrapped like the others and survives the round trip back to
    // events.
    const std::vector<BassEvent> bass = {testing::bass(0, 40), testing::bass(480, std::nullopt)};
    const auto bass_controls = bass_controls_from_events(bass);
    EXPECT_EQ(control_origins(bass_controls), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(bass_events_of_controls(bass_controls), bass);
    EXPECT_EQ(drum_controls_outside_instructions(drums, {}), controls);
}

TEST(RhythmControlPieces, EventsUnderInstructionsAreLeftOut) {
    const DrumEvent choke = drum(DrumPiece::Crash, 1000, 0, sequencer::kArticulationChoke);
    // The ticks 959, 960, 1919 and 1920 sit on both sides of the span's edges, so origins 0 and 4
    // stay while 1 and 3 go. The choke at 1000 is the one event whose fate depends on the action.
    const std::vector<DrumEvent> drums = {drum(DrumPiece::Kick, 959), drum(DrumPiece::Kick, 960),
                                          choke, drum(DrumPiece::Snare, 1919),
                                          drum(DrumPiece::Snare, 1920)};
    const auto cut = drum_controls_outside_instructions(
        drums, std::vector<PlaybackInstruction>{instruction(960, 1920, 3)});
    EXPECT_EQ(control_origins(cut), (std::vector<std::uint64_t>{0, 4}));
    // A choke inside the span is kept for these actions, while action 3 above removes it along
    // with the hits.
    for (std::uint8_t action : {0, 1, 2, 4}) {
        const auto kept = drum_controls_outside_instructions(
            drums, std::vector<PlaybackInstruction>{instruction(960, 1920, action)});
        EXPECT_EQ(control_origins(kept), (std::vector<std::uint64_t>{0, 2, 4})) << int(action);
        EXPECT_EQ(kept[1].event, choke);
    }

    const std::vector<BassEvent> bass = {testing::bass(960, 40), testing::bass(1920, 40)};
    const std::vector<PlaybackInstruction> bass_lane = {
        instruction(960, 1920, 2, InstructionPart::Bass)};
    const auto bass_kept = bass_controls_outside_instructions(bass, bass_lane);
    ASSERT_EQ(bass_kept.size(), 1u);
    // The origin is still 1 although this is now the first element, because it refers to the
    // unfiltered list.
    EXPECT_EQ(bass_kept[0].origin, 1u);
    EXPECT_EQ(bass_kept[0].event, bass[1]);
}

TEST(RhythmControlPieces, ControlOrders) {
    // Tick sorts first. At 480 both kicks go ahead of the snare in spite of its lower origin, and
    // kick 1 stays ahead of kick 3.
    std::vector<PerformedDrumEvent> drums = {{drum(DrumPiece::Snare, 480), 0, 1},
                                             {drum(DrumPiece::Kick, 480), 1, 0},
                                             {drum(DrumPiece::Kick, 0), 2, 0},
                                             {drum(DrumPiece::Kick, 480), 3, 1}};
    drum_control_order(drums);
    EXPECT_EQ(control_origins(drums), (std::vector<std::uint64_t>{2, 1, 3, 0}));

    // At an equal tick pitch 45 stays ahead of pitch 40, so bass is not put in ascending pitch
    // order.
    std::vector<PerformedBassEvent> bass = {{testing::bass(480, 45), 0, 0},
                                            {testing::bass(480, 40), 1, 1},
                                            {testing::bass(0, 50), 2, 0}};
    bass_control_order(bass);
    EXPECT_EQ(control_origins(bass), (std::vector<std::uint64_t>{2, 0, 1}));
}

TEST(RhythmControlPieces, ControlsOfStrokes) {
    const std::vector<PerformedDrumEvent> controls = {{drum(DrumPiece::Kick, 0), 5, 0},
                                                      {drum(DrumPiece::Snare, 0), 6, 1},
                                                      {drum(DrumPiece::Ride, 0), 7, 0}};
    std::vector<LimbStroke> strokes(2);
    // event is a position in the controls list, not an origin: 2 selects the ride, whose origin is
    // 7. The output follows stroke order.
    strokes[0].event = 2;
    strokes[1].event = 0;
    const auto admitted = controls_of_strokes(strokes, controls);
    ASSERT_TRUE(admitted.has_value());
    EXPECT_EQ(*admitted, (std::vector<PerformedDrumEvent>{controls[2], controls[0]}));
    // Three controls make 3 the first index out of range. One bad stroke rejects the whole result,
    // whereas no strokes at all give an empty list.
    strokes[1].event = 3;
    EXPECT_EQ(controls_of_strokes(strokes, controls), std::nullopt);
    EXPECT_EQ(controls_of_strokes({}, controls), std::vector<PerformedDrumEvent>{});
}

}  // namespace
}  // namespace arranger
