/*
 * Pins the drum kit's default limits, its piece-to-position and piece-to-limb tables, the wording
 * of its errors, and the validation that sorts events into required and optional. The validation
 * tests mostly start from the default limits, change one value and pass through validation_text,
 * which reduces a result to "ok" or its error text so that tables of cases can compare plain
 * strings. Where the classes themselves matter, the tests call the validator or the collector
 * directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arranger/accompaniment/playability/drum_kit/types.hpp"
#include "fixtures.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;
using testing::bare_song;
using testing::drum;

TEST(DrumKitModel, DefaultTravelMatrix) {
    // The indices line up with the hand positions 0 to 6 in PositionsAndCandidates, so hi-hat to
    // crash is [0][6], 48 ms. An edit has to change both mirrored cells, because validation
    // demands symmetry and a zero diagonal.
    const TravelMatrix expected = {{
        {0, 24, 12, 24, 48, 48, 48},
        {24, 0, 12, 24, 24, 48, 48},
        {12, 12, 0, 12, 36, 36, 36},
        {24, 24, 12, 0, 24, 24, 24},
        {48, 24, 36, 24, 0, 24, 48},
        {48, 48, 36, 24, 24, 0, 24},
        {48, 48, 36, 24, 48, 24, 0},
    }};
    const DrumKitLimits limits = default_drum_kit_limits();
    EXPECT_EQ(limits.hand_travel_ms, expected);
    EXPECT_EQ(limits.work_budget, 4'000'000u);
    // Both recovery times, and the velocity ceiling below, sit on the edge of the accepted range:
    // ScalarBounds shows 54, 69 and 65 being refused.
    EXPECT_EQ(limits.hand_recovery_ms, 55);
    EXPECT_EQ(limits.foot_recovery_ms, 70);
    EXPECT_EQ(limits.pedal_change_ms, 35);
    EXPECT_EQ(limits.hi_hat_lead_ms, 20);
    EXPECT_EQ(limits.hi_hat_tail_ms, 20);
    EXPECT_EQ(limits.choke_ms, 50);
    EXPECT_EQ(limits.optional_velocity_ceiling, 64);
    EXPECT_FALSE(limits.double_pedal);
    EXPECT_FALSE(limits.fixed_hi_hat);
    // A default-made record is the same kit, not one with zero travel times.
    EXPECT_EQ(DrumKitLimits{}, limits);
}

// Limb lists are compared in order, so swapping two candidates fails even when the set is the
// same. The snare lists the left hand first, while the other hand-played pieces list the right.
TEST(DrumKitModel, PositionsAndCandidates) {
    struct Case {
        DrumPiece piece;
        std::uint8_t hand_position;
        std::vector<Limb> single;
        std::vector<Limb> double_pedal;
    };
    // The kick is played by foot yet still reports a hand position, the snare's. A double pedal
    // changes only the kick's row, adding the left foot after the right.
    const std::vector<Case> cases = {
        {DrumPiece::Kick, kHandPositionSnare, {Limb::RightFoot}, {Limb::RightFoot, Limb::LeftFoot}},
        {DrumPiece::Snare, 1, {Limb::LeftHand, Limb::RightHand}, {Limb::LeftHand, Limb::RightHand}},
        {DrumPiece::ClosedHiHat,
         0,
         {Limb::RightHand, Limb::LeftHand},
         {Limb::RightHand, Limb::LeftHand}},
        {DrumPiece::OpenHiHat,
         0,
         {Limb::RightHand, Limb::LeftHand},
         {Limb::RightHand, Limb::LeftHand}},
        {DrumPiece::PedalHiHat, 0, {Limb::LeftFoot}, {Limb::LeftFoot}},
        {DrumPiece::Ride, 5, {Limb::RightHand, Limb::LeftHand}, {Limb::RightHand, Limb::LeftHand}},
        {DrumPiece::Crash, 6, {Limb::RightHand, Limb::LeftHand}, {Limb::RightHand, Limb::LeftHand}},
        {DrumPiece::LowTom,
         4,
         {Limb::RightHand, Limb::LeftHand},
         {Limb::RightHand, Limb::LeftHand}},
        {DrumPiece::LowMidTom,
         3,
         {Limb::RightHand, Limb::LeftHand},
         {Limb::RightHand, Limb::LeftHand}},
        {DrumPiece::HighTom,
         2,
         {Limb::RightHand, Limb::LeftHand},
         {Limb::RightHand, Limb::LeftHand}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hand_position_of(c.piece), c.hand_position);
        const LimbChoices single = limb_candidates(c.piece, false);
        const LimbChoices pair = limb_candidates(c.piece, true);
        EXPECT_EQ(std::vector<Limb>(single.begin(), single.end()), c.single);
        EXPECT_EQ(std::vector<Limb>(pair.begin(), pair.end()), c.double_pedal);
        // The left foot's position depends only on whether the piece is the kick. Even pieces that
        // never offer the left foot, such as the snare, must give the hi-hat pedal here.
        EXPECT_EQ(stroke_position(c.piece, Limb::LeftFoot),
                  c.piece == DrumPiece::Kick ? kPedalKick : kPedalHiHat);
    }
}

TEST(DrumKitPlanError, Texts) {
    using E = DrumKitPlanError;
    const std::vector<std::pair<E, std::string>> cases = {
        {E::invalid_setup("guard, travel, gesture or work bounds"),
         "invalid drummer setup: guard, travel, gesture or work bounds"},
        {E::invalid_timeline("hi-hat interval overflow"),
         "invalid drum timeline: hi-hat interval overflow"},
        {E::too_many_events(), "drum kit event count exceeds 4096"},
        {E::undeclared_hi_hat(7), "event 7 needs hi-hat hardware/state not declared by this setup"},
        {E::unsupported_choke(3), "event 3 uses an unsupported physical choke gesture"},
        {E::no_witness(12),
         "required score has no witness under the declared kit constraints (event 12)"},
        {E::work_budget_exceeded(), "drum search/verification exceeded its explicit work budget"},
        {E::witness_rejected("score coverage"), "invalid drum witness: score coverage"},
        {E::nothing_playable(),
         "no playable strokes remain; an empty result is not successful simplification"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.to_string(), text);
        // The sink starts out non-empty to prove that the formatter appends to the caller's string
        // instead of replacing it.
        std::string sink = "> ";
        format_drum_kit_plan_error(error, sink);
        EXPECT_EQ(sink, "> " + text);
    }
}

// Validates against the default bare song: four 4/4 bars of 960-tick quarters, 15360 ticks long at
// 120 BPM. The default ceiling equals that tempo, the lowest value the song allows.
std::string validation_text(const DrumKitLimits& limits, const std::vector<DrumEvent>& events,
                            float ceiling = 120.0f) {
    const auto classes = validate_drum_kit_limits(limits, bare_song(), events, ceiling);
    return classes ? "ok" : classes.error().to_string();
}

TEST(DrumKitLimits, ScalarBounds) {
    const std::string bounds = "invalid drummer setup: guard, travel, gesture or work bounds";
    using Edit = void (*)(DrumKitLimits&);
    // Several rows probe both sides of an edge: 1000 ms of hand recovery passes and 1001 fails,
    // and a budget of 64,000,000 passes while one more fails. The lambdas capture nothing, so they
    // convert to plain function pointers.
    const std::vector<std::pair<Edit, std::string>> cases = {
        {[](DrumKitLimits&) {}, "ok"},
        {[](DrumKitLimits& l) { l.hand_recovery_ms = 54; }, bounds},
        {[](DrumKitLimits& l) { l.hand_recovery_ms = 1000; }, "ok"},
        {[](DrumKitLimits& l) { l.hand_recovery_ms = 1001; }, bounds},
        {[](DrumKitLimits& l) { l.foot_recovery_ms = 69; }, bounds},
        {[](DrumKitLimits& l) { l.work_budget = 0; }, bounds},
        {[](DrumKitLimits& l) { l.work_budget = 64'000'000; }, "ok"},
        {[](DrumKitLimits& l) { l.work_budget = 64'000'001; }, bounds},
        {[](DrumKitLimits& l) { l.optional_velocity_ceiling = 0; }, bounds},
        {[](DrumKitLimits& l) { l.optional_velocity_ceiling = 65; }, bounds},
        {[](DrumKitLimits& l) { l.hi_hat_tail_ms = 1001; }, bounds},
        {[](DrumKitLimits& l) { l.hi_hat_lead_ms = 501; }, bounds},
        {[](DrumKitLimits& l) { l.pedal_change_ms = 0; }, bounds},
        {[](DrumKitLimits& l) { l.choke_ms = 0; }, bounds},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Fresh defaults for each case keep one edit from leaking into the next. The refusals
        // share one message, so the printed index is what identifies a failing row.
        DrumKitLimits limits = default_drum_kit_limits();
        cases[i].first(limits);
        EXPECT_EQ(validation_text(limits, {}), cases[i].second) << i;
    }
}

TEST(DrumKitLimits, TravelMatrix) {
    const std::string matrix =
        "invalid drummer setup: symmetric travel matrix with zero diagonal required";
    using Edit = void (*)(TravelMatrix&);
    // The first row stays symmetric and fails only because two different positions are zero apart.
    // The fourth changes one cell to 25 while its mirror stays 24. The last shows that 500 is
    // allowed even where a detour is shorter: 2 to 3 to 5 takes 12 + 24 = 36 ms.
    const std::vector<std::pair<Edit, std::string>> cases = {
        {[](TravelMatrix& m) { m[0][1] = m[1][0] = 0; }, matrix},
        {[](TravelMatrix& m) { m[3][3] = 1; }, matrix},
        {[](TravelMatrix& m) { m[2][5] = m[5][2] = 501; }, matrix},
        {[](TravelMatrix& m) { m[1][0] = 25; }, matrix},
        {[](TravelMatrix& m) { m[2][5] = m[5][2] = 500; }, "ok"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        DrumKitLimits limits = default_drum_kit_limits();
        cases[i].first(limits.hand_travel_ms);
        EXPECT_EQ(validation_text(limits, {}), cases[i].second) << i;
    }
    // Scalar bounds are reported before the matrix.
    DrumKitLimits both = default_drum_kit_limits();
    both.hand_travel_ms[3][3] = 1;
    both.choke_ms = 0;
    EXPECT_EQ(validation_text(both, {}),
              "invalid drummer setup: guard, travel, gesture or work bounds");
}

TEST(DrumKitLimits, EventCountSongAndCeiling) {
    const DrumKitLimits limits = default_drum_kit_limits();
    // The limit of 4096 is inclusive. All these events are identical and share one tick, so the
    // pass also shows that validation accepts duplicates.
    std::vector<DrumEvent> events(4096, drum(DrumPiece::Snare, 100));
    EXPECT_EQ(validation_text(limits, events), "ok");
    events.push_back(drum(DrumPiece::Snare, 100));
    EXPECT_EQ(validation_text(limits, events), "drum kit event count exceeds 4096");

    // One BPM below the song's tempo is enough to be refused. The inner error's text is kept whole
    // behind the drum timeline prefix.
    EXPECT_EQ(validation_text(limits, {}, 119.0f),
              "invalid drum timeline: invalid generation options: playability tempo ceiling must "
              "cover the song tempo and be at most 320 BPM");
    sequencer::Song broken = bare_song();
    broken.schema = 9;
    const auto classes = validate_drum_kit_limits(limits, broken, {}, 120.0f);
    ASSERT_FALSE(classes);
    EXPECT_EQ(classes.error().to_string(),
              "invalid drum timeline: invalid song model: unsupported song schema version 9");
}

TEST(DrumKitLimits, EventsMustBeNonemptyAndInBounds) {
    const DrumKitLimits limits = default_drum_kit_limits();
    const auto text = [](std::size_t index) {
        return "invalid drum timeline: event " + std::to_string(index) +
               " must be nonempty and in bounds; zero velocity is only valid for a choke control";
    };
    // Velocities 0 and 128 lie just outside the range 1 to 127 that an ordinary stroke may use.
    DrumEvent silent = drum(DrumPiece::Snare, 100, 0);
    DrumEvent loud = drum(DrumPiece::Snare, 100, 128);
    DrumEvent empty = drum(DrumPiece::Snare, 100);
    empty.duration_ticks = 0;
    // The song ends at tick 15360. Starting at 15000, a duration of 361 reaches 15361 and is
    // refused, while 360 ends exactly on the boundary and passes further down.
    DrumEvent overhang = drum(DrumPiece::Snare, 15000);
    overhang.duration_ticks = 361;
    DrumEvent unknown = drum(DrumPiece::Snare, 100);
    unknown.piece = static_cast<DrumPiece>(10);
    // A valid kick comes first so that the reported index has to be 1; an error that always named
    // event 0 would fail.
    for (const DrumEvent& bad : {silent, loud, empty, overhang, unknown}) {
        EXPECT_EQ(validation_text(limits, {drum(DrumPiece::Kick, 0), bad}), text(1));
    }
    overhang.duration_ticks = 360;
    EXPECT_EQ(validation_text(limits, {overhang}), "ok");
    // The choke articulation is what makes velocity 0 legal; the same velocity on the plain snare
    // above is refused.
    const DrumEvent choke = drum(DrumPiece::Crash, 100, 0, sequencer::kArticulationChoke);
    EXPECT_EQ(validation_text(limits, {choke}), "ok");
}

TEST(DrumKitLimits, StrokeClasses) {
    const DrumKitLimits limits = default_drum_kit_limits();
    const std::uint8_t ghost = sequencer::kArticulationGhost;
    struct Case {
        DrumEvent event;
        DrumEventClass cls;
    };
    // Later rows vary the first to find what makes a stroke required: velocity 65, an accent, a
    // bar's first tick (3840 = 4 * 960), or no ghost articulation even at velocity 40. The second
    // row shows that position counts within the bar. The fill flag makes a quiet plain tom
    // optional, but a choke stays required despite it.
    const std::vector<Case> cases = {
        // A ghost snare at 64 on the second eighth of a bar may be left out.
        {drum(DrumPiece::Snare, 480, 64, ghost), DrumEventClass::Optional},
        {drum(DrumPiece::Snare, 3840 + 480, 64, ghost), DrumEventClass::Optional},
        {drum(DrumPiece::Snare, 480, 65, ghost), DrumEventClass::Required},
        {drum(DrumPiece::Snare, 480, 64, ghost, 1), DrumEventClass::Required},
        {drum(DrumPiece::Snare, 3840, 64, ghost), DrumEventClass::Required},
        {drum(DrumPiece::Snare, 480, 40), DrumEventClass::Required},
        {drum(DrumPiece::LowTom, 480, 40, 0, 0, 1), DrumEventClass::Optional},
        {drum(DrumPiece::Crash, 480, 0, sequencer::kArticulationChoke, 0, 1),
         DrumEventClass::Required},
    };
    std::vector<DrumEvent> events;
    for (const Case& c : cases) events.push_back(c.event);
    const auto classes = validate_drum_kit_limits(limits, bare_song(), events, 120.0f);
    ASSERT_TRUE(classes);
    // A fatal check, because the loop below indexes the classes by case number and would read past
    // the end of a shorter result.
    ASSERT_EQ(classes->size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ((*classes)[i], cases[i].cls) << i;
}

TEST(DrumKitLimits, ClassifierStopsAtTheFirstFailure) {
    std::vector<DrumEvent> events(8, drum(DrumPiece::Snare, 0));
    std::vector<std::uint64_t> seen;
    const auto classes = collect_drum_event_classes(
        events,
        [&seen](const DrumEvent&,
                std::uint64_t index) -> std::expected<DrumEventClass, DrumKitPlanError> {
            // The index is recorded before the failure is returned, so 5 must appear in the list.
            // Events 6 and 7 exist only to show that they are not visited.
            seen.push_back(index);
            if (index == 5) return std::unexpected(DrumKitPlanError::invalid_timeline("five"));
            return DrumEventClass::Required;
        });
    ASSERT_FALSE(classes);
    EXPECT_EQ(classes.error(), DrumKitPlanError::invalid_timeline("five"));
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace arranger
