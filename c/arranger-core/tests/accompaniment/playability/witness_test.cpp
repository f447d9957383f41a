/*
 * Tests the proof that a drum part can be played: a witness, which assigns a limb code to each
 * event, with 0 and 1 for hands and 2 and 3 for feet. The builder visits events in a fixed order
 * and gives each the first rested limb of its family, or reports the stroke that would need a
 * third. The verifier checks a given assignment without insisting on the builder's own choice.
 * Later tests cover the input limits, agreement with the thinning step and the checks that work on
 * a whole plan.
 */
#include "arranger/accompaniment/playability/drum_recovery/witness.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "fixtures.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;
using testing::bare_song;
using testing::drum;

// Errors from these functions are options errors, so their rendered text carries this prefix in
// front of the specific message.
std::string options_text(const std::string& message) {
    return "invalid generation options: " + message;
}

TEST(DrumRecoveryWitness, VisitingOrderIsTickPieceIndex) {
    const std::vector<DrumEvent> events = {drum(DrumPiece::Snare, 0), drum(DrumPiece::Kick, 0),
                                           drum(DrumPiece::Snare, 0), drum(DrumPiece::Kick, 10)};
    // The order starts reversed, so index 2 precedes index 0 although both are snares on tick 0. A
    // sort by tick and piece alone could leave them that way; the index as last key makes the
    // result unique. Only the index list is rearranged, the events stay in place.
    std::vector<std::uint64_t> order = {3, 2, 1, 0};
    recovery_event_order(order, events);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 0, 2, 3}));
    EXPECT_EQ(blank_witness(3), (DrumRecoveryWitness{0, 0, 0}));
    EXPECT_TRUE(blank_witness(0).empty());
}

// Codes are stored at the event's position in the input, not in visiting order. With the pedal
// hi-hat listed before the kick, the kick is visited first and takes 2, the pedal takes 3, and the
// witness reads 3, 2. Error texts name the input position too.
TEST(DrumRecoveryWitness, FirstFitCodesAndTheThreeLimbMessage) {
    const sequencer::Song song = bare_song();
    struct Case {
        std::vector<DrumEvent> events;
        // An empty optional marks a row that must fail, which keeps it apart from the valid empty
        // witness of an empty part.
        std::optional<DrumRecoveryWitness> witness;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{}, DrumRecoveryWitness{}, ""},
        // Hand recovery 106 ticks: 0, 0, 106, 106 pass; 0, 0, 105 fail.
        {{drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 106),
          drum(DrumPiece::ClosedHiHat, 106)},
         DrumRecoveryWitness{0, 1, 0, 1},
         ""},
        {{drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 105)},
         std::nullopt,
         "drum recovery needs more than two hands at tick 105 (event 2)"},
        // The third stroke in (tick, piece, index) order is named: the hi-hat
        // (piece 2) at index 0 comes after both snares.
        {{drum(DrumPiece::ClosedHiHat, 0), drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 0)},
         std::nullopt,
         "drum recovery needs more than two hands at tick 0 (event 0)"},
        // Kick and pedal hi-hat use both feet; with a second kick the pedal
        // hi-hat (piece 4, after both kicks) is the third foot.
        {{drum(DrumPiece::PedalHiHat, 0), drum(DrumPiece::Kick, 0)}, DrumRecoveryWitness{3, 2}, ""},
        {{drum(DrumPiece::PedalHiHat, 0), drum(DrumPiece::Kick, 0), drum(DrumPiece::Kick, 0)},
         std::nullopt,
         "drum recovery needs more than two feet at tick 0 (event 0)"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto witness = build_drum_recovery_witness(55, 70, song, c.events, 120.0f);
        if (c.witness) {
            // The streamed error is evaluated only when the assertion fails, so a successful
            // result is never asked for its error.
            ASSERT_TRUE(witness) << i << ": " << witness.error().to_string();
            EXPECT_EQ(*witness, *c.witness) << i;
            EXPECT_TRUE(verify_drum_recovery_witness(55, 70, song, c.events, 120.0f, *witness));
        } else {
            ASSERT_FALSE(witness) << i;
            EXPECT_EQ(witness.error().to_string(), options_text(c.error)) << i;
        }
    }
}

TEST(DrumRecoveryWitness, VerifierRejectsBadWitnesses) {
    const sequencer::Song song = bare_song();
    // The snares are 200 ticks apart, above the 106 needed, so the second may use either hand.
    // Both assignments are accepted in the first two rows.
    const std::vector<DrumEvent> events = {drum(DrumPiece::Snare, 0), drum(DrumPiece::Kick, 0),
                                           drum(DrumPiece::Snare, 200)};
    struct Case {
        DrumRecoveryWitness witness;
        std::string error;
    };
    // The refused rows are one code too few, a snare on a foot, a kick on a hand, and code 6,
    // which names no limb and is reported as a wrong family.
    const std::vector<Case> cases = {
        {{0, 2, 0}, ""},
        {{0, 2, 1}, ""},
        {{0, 2}, "drum recovery witness coverage differs"},
        {{2, 2, 0}, "drum recovery witness uses the wrong limb family"},
        {{0, 0, 0}, "drum recovery witness uses the wrong limb family"},
        {{0, 6, 0}, "drum recovery witness uses the wrong limb family"},
    };
    for (const Case& c : cases) {
        const auto verified = verify_drum_recovery_witness(55, 70, song, events, 120.0f, c.witness);
        if (c.error.empty()) {
            EXPECT_TRUE(verified);
        } else {
            ASSERT_FALSE(verified);
            EXPECT_EQ(verified.error().to_string(), options_text(c.error));
        }
    }
    // 105 ticks on one hand is below the 106-tick minimum.
    const std::vector<DrumEvent> close = {drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 105)};
    const auto verified =
        verify_drum_recovery_witness(55, 70, song, close, 120.0f, DrumRecoveryWitness{0, 0});
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().to_string(),
              options_text("drum recovery witness violates the declared minimum"));
    // The same two strokes pass when split between hands, since recovery is measured per limb.
    EXPECT_TRUE(
        verify_drum_recovery_witness(55, 70, song, close, 120.0f, DrumRecoveryWitness{0, 1}));
}

TEST(DrumRecoveryWitness, BoundsAndClock) {
    const sequencer::Song song = bare_song();  // 15360 ticks
    const std::string bounded = options_text("invalid bounded drum recovery input");
    const std::string outside = options_text("drum recovery event is outside the actual clock");

    // A long part of strokes 106 ticks apart alternating hands: 262,144 pass.
    sequencer::Song long_song = bare_song(7300);
    std::vector<DrumEvent> many;
    many.reserve(kMaxDrumRecoveryEvents + 1);
    for (std::uint64_t i = 0; i < kMaxDrumRecoveryEvents; ++i) {
        many.push_back(drum(DrumPiece::Snare, i * 106));
    }
    EXPECT_TRUE(build_drum_recovery_witness(55, 70, long_song, many, 120.0f));
    // An extra stroke on tick 0 would still fit on the second hand, so the refusal comes from the
    // event count alone.
    many.push_back(drum(DrumPiece::Snare, 0));
    auto refused = build_drum_recovery_witness(55, 70, long_song, many, 120.0f);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), bounded);

    const std::vector<DrumEvent> one = {drum(DrumPiece::Snare, 0)};
    // The single event is a snare, yet a foot recovery of 0 is refused: both limits are checked
    // whatever pieces occur.
    for (const auto& [hand, foot] :
         std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 70}, {1001, 70}, {55, 0}}) {
        refused = build_drum_recovery_witness(hand, foot, song, one, 120.0f);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(), bounded);
    }

    // An event must start before the song's end, have a nonzero length and finish no later than
    // the end. Tick 15360 is already outside, and 15000 + 361 ends one tick too late.
    DrumEvent at_end = drum(DrumPiece::Snare, 15360);
    DrumEvent empty = drum(DrumPiece::Snare, 0);
    empty.duration_ticks = 0;
    DrumEvent overhang = drum(DrumPiece::Snare, 15000);
    overhang.duration_ticks = 361;
    for (const DrumEvent& bad : {at_end, empty, overhang}) {
        const std::vector<DrumEvent> events = {bad};
        refused = build_drum_recovery_witness(55, 70, song, events, 120.0f);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(), outside);
    }
    overhang.duration_ticks = 360;  // ends exactly at the song's end
    const std::vector<DrumEvent> last = {overhang};
    EXPECT_TRUE(build_drum_recovery_witness(55, 70, song, last, 120.0f));

    // The song and the ceiling are checked first.
    refused = build_drum_recovery_witness(0, 70, song, one, 100.0f);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              options_text("playability tempo ceiling must cover the song tempo and be at most "
                           "320 BPM"));
}

TEST(DrumRecoveryWitness, ThinnedPartAlwaysHasAWitness) {
    const sequencer::Song song = bare_song(8);
    std::vector<DrumEvent> events;
    // Tick 0 alone has three hand strokes, hi-hat, snare and ride, so the raw part cannot pass. At
    // 200 BPM hands need 176 ticks and feet 224, which the hi-hats 60 ticks apart break as well.
    for (std::uint64_t tick = 0; tick < song.length_ticks; tick += 60) {
        events.push_back(drum(DrumPiece::ClosedHiHat, tick));
        if (tick % 240 == 0) events.push_back(drum(DrumPiece::Snare, tick));
        if (tick % 120 == 0) events.push_back(drum(DrumPiece::Kick, tick));
        if (tick % 180 == 0) events.push_back(drum(DrumPiece::PedalHiHat, tick));
        if (tick % 300 == 0) events.push_back(drum(DrumPiece::Ride, tick));
    }
    EXPECT_FALSE(build_drum_recovery_witness(55, 70, song, events, 200.0f));
    ASSERT_TRUE(enforce_drummer_recovery(55, 70, song, events, 200.0f));
    // Thinning picks the less used limb and the builder the first free one, so their assignments
    // may differ. The builder still succeeds: being stuck would take three strokes of a family
    // within one recovery, and two limbs could not have kept those.
    const auto witness = build_drum_recovery_witness(55, 70, song, events, 200.0f);
    ASSERT_TRUE(witness);
    EXPECT_TRUE(verify_drum_recovery_witness(55, 70, song, events, 200.0f, *witness));
}

TEST(DrumRecoveryWitness, PlanChecks) {
    const sequencer::Song song = bare_song();
    AccompanimentPlan plan;
    // Unsorted on purpose: the plan check sorts a copy by (tick, piece).
    plan.drum_events = {drum(DrumPiece::Snare, 106), drum(DrumPiece::Snare, 0),
                        drum(DrumPiece::Snare, 0)};
    EXPECT_TRUE(check_plan_drum_recovery(song, plan, 120.0f));
    // The new stroke is last in the plan but third in the sorted copy, so the plan check calls it
    // event 2.
    plan.drum_events.push_back(drum(DrumPiece::Snare, 50));
    const auto failed = check_plan_drum_recovery(song, plan, 120.0f);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(),
              options_text("drum recovery needs more than two hands at tick 50 (event 2)"));

    // A plan that is not sectioned passes the locked check whatever its drums.
    EXPECT_TRUE(check_locked_drum_recovery(song, plan));
    // Setting slow practice is enough to make the locked check look at the drums. It reports event
    // 3, the stroke's position in the plan's own list, where the plan check gave its sorted
    // position.
    plan.options.slow_practice = 1;
    const auto locked = check_locked_drum_recovery(song, plan);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().to_string(),
              options_text("drum recovery needs more than two hands at tick 50 (event 3)"));

    EXPECT_EQ(drum_recovery_error("custom text"), BandError::options("custom text"));
}

}  // namespace
}  // namespace arranger
