/*
 * Checks the planner that gives each drum stroke a hand or foot, together with the verifier that
 * tests a finished plan. A stroke is turned into claims on limbs and on the hi-hat's state over
 * spans of ticks, and two strokes fit together if none of their claims conflict. Required strokes
 * are settled first by a 2-SAT solver that picks between two candidate limbs, then optional ghosts
 * are fitted around them or omitted. Both planner and verifier count their work against a budget,
 * and running out is an error. Tests change the limits before planning; the later ones call the
 * ordering helpers and the solver directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arranger/accompaniment/playability/drum_kit/constraints.hpp"
#include "arranger/accompaniment/playability/drum_kit/planning.hpp"
#include "arranger/accompaniment/playability/drum_kit/required_solver.hpp"
#include "fixtures.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;
using testing::bare_song;
using testing::drum;

// Strokes with this articulation are optional: the planner may leave them out, where an unplayable
// required stroke makes the whole plan fail.
constexpr std::uint8_t kGhost = sequencer::kArticulationGhost;
constexpr std::uint8_t kChoke = sequencer::kArticulationChoke;

// At 120 BPM and 960 ticks per quarter: ticks(20 ms) = 39, ticks(35 ms) =
// 68, ticks(50 ms) = 96, ticks(55 ms) = 106, ticks(70 ms + 35 ms) = 202.
class DrumKitPlanner : public ::testing::Test {
  protected:
    sequencer::Song song = bare_song();
    // Tests edit this copy to set the budget or the kind of kit. GoogleTest builds a new fixture
    // for each test, so the changes do not carry over.
    DrumKitLimits limits = default_drum_kit_limits();

    // The tempo is fixed because the expected ticks depend on it. At 120 BPM a millisecond is 1.92
    // ticks and times are rounded up: 20 ms is 38.4 ticks, so 39.
    std::expected<DrumKitPlan, DrumKitPlanError> plan(const std::vector<DrumEvent>& events) {
        return plan_drum_kit_limbs(limits, song, events, 120.0f);
    }
    std::expected<void, DrumKitPlanError> verify(const std::vector<DrumEvent>& events,
                                                 const DrumKitPlan& plan) {
        return verify_drum_kit_plan(limits, song, events, plan, 120.0f);
    }
    // Derived again on each call, so a test that has changed the limits gets matching rules.
    KitRules rules() const { return kit_rules(limits, 120.0f, 960); }

    // The claims of one stroke played by `limb`.
    StrokeClaims claims(const DrumEvent& event, Limb limb) {
        // The hi-hat duty has to come first, since stroke_claims needs it to add the pedal and
        // state claims. A failure is recorded and empty claims are returned, so the test goes on
        // without reading a missing value.
        const KitRules r = rules();
        const auto duty = hi_hat_duty(event, 0, r);
        EXPECT_TRUE(duty);
        if (!duty) return {};
        const auto made = stroke_claims(event, *duty, limb, r);
        EXPECT_TRUE(made);
        return made.value_or(StrokeClaims{});
    }
    bool compatible(const StrokeClaims& a, const StrokeClaims& b) {
        WorkCounter work(1000);
        const auto result = claims_compatible(a, b, rules(), work);
        EXPECT_TRUE(result);
        // The charge is the full product of the claim counts, even when an early pair already
        // conflicts. Three claims against two cost 6 units, whatever the answer.
        EXPECT_EQ(work.used(), std::uint64_t{a.count} * b.count);
        return result.value_or(false);
    }
};

// Limbs come out in the plan's stroke order, by tick and then event, which need not be the order
// of the input.
std::vector<Limb> limbs_of(const DrumKitPlan& plan) {
    std::vector<Limb> limbs;
    for (const LimbStroke& stroke : plan.strokes) limbs.push_back(stroke.limb);
    return limbs;
}

// Two claims on one limb (or on the hi-hat state), each way round, landing
// exactly on the travel, recovery and overlap limits and one tick short.
// Hands: ticks(12 ms snare to high tom) = 24, ticks(55 + 12 ms) = 129 (not
// ticks(55) + ticks(12) = 130), ticks(55 ms) = 106. Feet: ticks(35 ms pedal
// change) = 68, ticks(70 + 35 ms) = 202, ticks(70 ms) = 135.
TEST_F(DrumKitPlanner, TravelAndRecoveryLimitsAreInclusive) {
    using R = ClaimResource;
    // Builds a stroke with a single claim, so that one rule at a time decides the result.
    const auto one = [](R resource, std::uint64_t start, std::uint64_t end, std::uint8_t position,
                        bool hold = false, bool open = false) {
        StrokeClaims claims;
        claims.items[0] = Claim{resource, start, end, position, hold, open};
        claims.count = 1;
        return claims;
    };
    constexpr std::uint8_t kSnare = kHandPositionSnare, kTom = kHandPositionHighTom;
    // Recovery is measured from start to start and travel from end to start, and both must be met.
    // A snare claim ending at 110 leaves room for the tom at 110 + 24 = 134; at 133 the 129 ticks
    // of recovery are met but the travel is one tick short. A held pedal needs just the change
    // after its end, 100 + 68 = 168, while a struck one needs 202 from its start.
    const struct {
        const char* what;
        StrokeClaims first, second;
        bool compatible;
    } cases[] = {
        {"hand gap met", one(R::RightHand, 0, 10, kSnare), one(R::RightHand, 129, 139, kTom), true},
        {"hand gap short", one(R::RightHand, 0, 10, kSnare), one(R::RightHand, 128, 138, kTom),
         false},
        {"travel met", one(R::RightHand, 0, 110, kSnare), one(R::RightHand, 134, 144, kTom), true},
        {"travel short", one(R::RightHand, 0, 110, kSnare), one(R::RightHand, 133, 143, kTom),
         false},
        {"same place, recovery met", one(R::LeftHand, 0, 10, kSnare),
         one(R::LeftHand, 106, 116, kSnare), true},
        {"same place, recovery short", one(R::LeftHand, 0, 10, kSnare),
         one(R::LeftHand, 105, 115, kSnare), false},
        {"starts before the first ends", one(R::LeftHand, 0, 151, kSnare),
         one(R::LeftHand, 150, 160, kSnare), false},
        {"other hand", one(R::LeftHand, 0, 10, kSnare), one(R::RightHand, 0, 10, kTom), true},
        {"held pedal, change met", one(R::LeftFoot, 0, 100, kPedalHiHat, true),
         one(R::LeftFoot, 168, 178, kPedalKick), true},
        {"held pedal, change short", one(R::LeftFoot, 0, 100, kPedalHiHat, true),
         one(R::LeftFoot, 167, 177, kPedalKick), false},
        {"struck pedal, change met", one(R::LeftFoot, 0, 10, kPedalHiHat),
         one(R::LeftFoot, 202, 212, kPedalKick), true},
        {"struck pedal, change short", one(R::LeftFoot, 0, 10, kPedalHiHat),
         one(R::LeftFoot, 201, 211, kPedalKick), false},
        {"same pedal, repeat met", one(R::RightFoot, 0, 10, kPedalKick),
         one(R::RightFoot, 135, 145, kPedalKick), true},
        {"same pedal, repeat short", one(R::RightFoot, 0, 10, kPedalKick),
         one(R::RightFoot, 134, 144, kPedalKick), false},
        {"same pedal held", one(R::LeftFoot, 0, 100, kPedalHiHat, true),
         one(R::LeftFoot, 1, 11, kPedalHiHat), true},
        {"same pedal held next", one(R::LeftFoot, 0, 10, kPedalHiHat),
         one(R::LeftFoot, 1, 100, kPedalHiHat, true), true},
        {"hi-hat states touch", one(R::HiHatState, 100, 200, 0, false, true),
         one(R::HiHatState, 200, 300, 0, false, false), true},
        {"hi-hat states overlap", one(R::HiHatState, 100, 200, 0, false, true),
         one(R::HiHatState, 199, 300, 0, false, false), false},
        {"same hi-hat state", one(R::HiHatState, 100, 200, 0, false, true),
         one(R::HiHatState, 150, 300, 0, false, true), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compatible(c.first, c.second), c.compatible) << c.what;
        EXPECT_EQ(compatible(c.second, c.first), c.compatible) << c.what << ", swapped";
    }
}

TEST_F(DrumKitPlanner, EmptyPartGivesAnEmptyPlan) {
    const auto planned = plan({});
    ASSERT_TRUE(planned);
    // No events is a valid part and gives a default plan. An empty plan for a part that has events
    // is refused, as VerifierRejections shows.
    EXPECT_EQ(*planned, DrumKitPlan{});
    EXPECT_TRUE(verify({}, *planned));
}

TEST_F(DrumKitPlanner, TwoSnaresAQuarterApartCost36) {
    const std::vector<DrumEvent> events = {drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 960)};
    const auto planned = plan(events);
    ASSERT_TRUE(planned);
    EXPECT_EQ(limbs_of(*planned), (std::vector<Limb>{Limb::LeftHand, Limb::LeftHand}));
    // Pins the exact cost. Counting work differently in the planner or solver changes this number,
    // and with it which parts fit a given budget.
    EXPECT_EQ(planned->work_used, 36u);
    EXPECT_EQ(planned->required_count, 2u);
    EXPECT_FALSE(planned->simplified);
    EXPECT_TRUE(verify(events, *planned));

    // The budget is exact: 36 units plan, 35 run out.
    limits.work_budget = 36;
    EXPECT_TRUE(plan(events));
    limits.work_budget = 35;
    const auto short_of_work = plan(events);
    ASSERT_FALSE(short_of_work);
    EXPECT_EQ(short_of_work.error(), DrumKitPlanError::work_budget_exceeded());
}

TEST_F(DrumKitPlanner, VerifierChargesOneUnitPerClaimPair) {
    // Three strokes: 0 + 1 + 2 pairs compared.
    const std::vector<DrumEvent> events = {drum(DrumPiece::Snare, 0), drum(DrumPiece::Snare, 960),
                                           drum(DrumPiece::Snare, 1920)};
    DrumKitPlan plan;
    // Written by hand, so the planner spends nothing and the budget is met by the verifier alone.
    // Snares have no hi-hat duty and one claim each, so a pair of strokes costs one unit.
    for (std::uint64_t i = 0; i < 3; ++i) plan.strokes.push_back({{}, i, Limb::LeftHand});
    plan.required_count = 3;
    limits.work_budget = 3;
    EXPECT_TRUE(verify(events, plan));
    limits.work_budget = 2;
    const auto verified = verify(events, plan);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), DrumKitPlanError::work_budget_exceeded());
}

TEST_F(DrumKitPlanner, BudgetOfOne) {
    limits.work_budget = 1;
    // One unit is too little for a single required stroke, but a lone ghost below is placed for
    // exactly one.
    const auto required = plan({drum(DrumPiece::Snare, 0)});
    ASSERT_FALSE(required);
    EXPECT_EQ(required.error(), DrumKitPlanError::work_budget_exceeded());
    const std::vector<DrumEvent> optional = {drum(DrumPiece::Snare, 480, 40, kGhost)};
    const auto planned = plan(optional);
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->work_used, 1u);
    EXPECT_EQ(planned->required_count, 0u);
    EXPECT_EQ(limbs_of(*planned), std::vector<Limb>{Limb::LeftHand});
    EXPECT_TRUE(verify(optional, *planned));
}

TEST_F(DrumKitPlanner, HandsOnOneTick) {
    const auto pair = plan({drum(DrumPiece::Snare, 960), drum(DrumPiece::ClosedHiHat, 960)});
    ASSERT_TRUE(pair);
    // Strokes are listed by (tick, event): snare, then hi-hat.
    EXPECT_EQ(limbs_of(*pair), (std::vector<Limb>{Limb::LeftHand, Limb::RightHand}));
    // The foot hold reaches 20 ms, or 39 ticks, to each side of the stroke: 960 - 39 = 921 and 960
    // + 39 = 999.
    EXPECT_EQ(pair->strokes[1].hi_hat, (HiHatDuty{HiHatDutyKind::Closed, 921, 960, 999}));

    // Two strokes on the same drum and tick are allowed if both hands are free. The first event
    // gets the snare's first choice, the left hand, and the second moves to the right.
    const auto snares = plan({drum(DrumPiece::Snare, 960), drum(DrumPiece::Snare, 960)});
    ASSERT_TRUE(snares);
    EXPECT_EQ(limbs_of(*snares), (std::vector<Limb>{Limb::LeftHand, Limb::RightHand}));

    // Three hand strokes on one tick cannot be shared between two hands, and since all are
    // required none may be dropped.
    const auto three = plan(
        {drum(DrumPiece::Snare, 960), drum(DrumPiece::Snare, 960), drum(DrumPiece::HighTom, 960)});
    ASSERT_FALSE(three);
    EXPECT_EQ(three.error(), DrumKitPlanError::no_witness(0));
}

TEST_F(DrumKitPlanner, SecondCandidateOnlyWhenTheFirstIsTaken) {
    // Hi-hat eighths on the right hand, a tom fill on the same ticks goes
    // left; the snare on beat two keeps the left hand.
    std::vector<DrumEvent> events;
    for (std::uint64_t tick = 0; tick < 3840; tick += 480) {
        events.push_back(drum(DrumPiece::ClosedHiHat, tick));
    }
    events.push_back(drum(DrumPiece::HighTom, 480));
    events.push_back(drum(DrumPiece::Snare, 960));
    const auto planned = plan(events);
    ASSERT_TRUE(planned);
    for (const LimbStroke& stroke : planned->strokes) {
        // The stroke's event number indexes the part as it was passed in. The tom and snare were
        // appended after the hi-hats, so it differs from the stroke's place in the plan.
        const DrumPiece piece = events[stroke.event].piece;
        EXPECT_EQ(stroke.limb, piece == DrumPiece::ClosedHiHat ? Limb::RightHand : Limb::LeftHand);
    }
    EXPECT_TRUE(verify(events, *planned));
}

TEST_F(DrumKitPlanner, ClosedHiHatHoldsTheLeftFootOnItsPedal) {
    // Hold [921, 999] for a closed hi-hat at 960.
    const StrokeClaims hat = claims(drum(DrumPiece::ClosedHiHat, 960), Limb::RightHand);
    // One closed stroke makes three claims: the hand that strikes, the left foot on the pedal and
    // the state of the hi-hat.
    ASSERT_EQ(hat.count, 3);
    EXPECT_EQ(hat.items[1], (Claim{ClaimResource::LeftFoot, 921, 999, kPedalHiHat, true, false}));
    EXPECT_FALSE(compatible(claims(drum(DrumPiece::Kick, 970), Limb::LeftFoot), hat));
    EXPECT_TRUE(compatible(claims(drum(DrumPiece::Kick, 970), Limb::RightFoot), hat));
    // After the hold the foot needs the pedal change: 999 + 68.
    EXPECT_FALSE(compatible(claims(drum(DrumPiece::Kick, 1066), Limb::LeftFoot), hat));
    EXPECT_TRUE(compatible(claims(drum(DrumPiece::Kick, 1067), Limb::LeftFoot), hat));
    // Before it, recovery and change: 921 - 202.
    EXPECT_TRUE(compatible(claims(drum(DrumPiece::Kick, 719), Limb::LeftFoot), hat));
    EXPECT_FALSE(compatible(claims(drum(DrumPiece::Kick, 720), Limb::LeftFoot), hat));
    // A pedal stroke on the held pedal is no foot conflict; the states agree
    // that the hi-hat is closed after 960 only from the pedal stroke on.
    EXPECT_TRUE(compatible(claims(drum(DrumPiece::PedalHiHat, 2000), Limb::LeftFoot), hat));

    // In a plan: two kicks 40 ticks apart need the double pedal's left foot,
    // which the hi-hat between them holds.
    limits.double_pedal = true;
    // One foot needs 135 ticks to repeat on a pedal, so kicks 40 ticks apart need two feet. The
    // hi-hat added at 980 holds the left foot from 941 to 1019, which covers the kick at 1000.
    const std::vector<DrumEvent> kicks = {drum(DrumPiece::Kick, 960), drum(DrumPiece::Kick, 1000)};
    const auto planned = plan(kicks);
    ASSERT_TRUE(planned);
    EXPECT_EQ(limbs_of(*planned), (std::vector<Limb>{Limb::RightFoot, Limb::LeftFoot}));
    std::vector<DrumEvent> with_hat = kicks;
    with_hat.push_back(drum(DrumPiece::ClosedHiHat, 980));
    EXPECT_FALSE(plan(with_hat));
    limits.double_pedal = false;
    const auto single = plan(kicks);
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().kind, DrumKitPlanError::Kind::NoWitness);
}

TEST_F(DrumKitPlanner, OpenAndClosedHiHatStatesCollide) {
    // Closed after 960 until 999; open from 941 to 1019.
    const DrumEvent closed = drum(DrumPiece::ClosedHiHat, 960);
    const DrumEvent open = drum(DrumPiece::OpenHiHat, 980);
    // Tries the four pairs of hands to show that changing hands does not help: the conflict is in
    // the hi-hat state, which both strokes claim between 960 and 999.
    for (const Limb a : {Limb::RightHand, Limb::LeftHand}) {
        for (const Limb b : {Limb::RightHand, Limb::LeftHand}) {
            EXPECT_FALSE(compatible(claims(closed, a), claims(open, b)));
        }
    }
    // The open state ends at 1019; a closed stroke at 1020 claims the
    // closed state from 1020 on, so the two touch without overlapping.
    EXPECT_TRUE(compatible(claims(open, Limb::RightHand),
                           claims(drum(DrumPiece::ClosedHiHat, 1020), Limb::LeftHand)));
    const auto planned = plan({closed, open});
    ASSERT_FALSE(planned);
    // Both strokes' candidates fall in one component: the contradiction is
    // found at the first variable.
    EXPECT_EQ(planned.error(), DrumKitPlanError::no_witness(0));
}

TEST_F(DrumKitPlanner, FixedHiHat) {
    limits.fixed_hi_hat = true;
    const DrumEvent open = drum(DrumPiece::OpenHiHat, 960);
    const auto required = plan({drum(DrumPiece::Kick, 0), open});
    ASSERT_FALSE(required);
    // The error carries the event's index in the part, 1 here because the kick comes first.
    EXPECT_EQ(required.error(), DrumKitPlanError::undeclared_hi_hat(1));

    // The same open stroke as a ghost is left out and the plan succeeds, marked as simplified.
    const DrumEvent ghost_open = drum(DrumPiece::OpenHiHat, 480, 40, kGhost);
    const std::vector<DrumEvent> mixed = {drum(DrumPiece::Kick, 0), ghost_open};
    const auto planned = plan(mixed);
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->omitted, std::vector<std::uint64_t>{1});
    EXPECT_TRUE(planned->simplified);
    EXPECT_TRUE(verify(mixed, *planned));

    // When no stroke at all can be placed the result is an error, not an empty plan, even though
    // both strokes are optional.
    const auto nothing = plan({ghost_open, drum(DrumPiece::PedalHiHat, 720, 30, kGhost)});
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), DrumKitPlanError::nothing_playable());

    // A closed hi-hat carries no state on this kit.
    const auto closed = plan({drum(DrumPiece::ClosedHiHat, 0)});
    ASSERT_TRUE(closed);
    // The zero ticks show that no pedal hold is asked for, so the left foot stays free.
    EXPECT_EQ(closed->strokes[0].hi_hat, (HiHatDuty{HiHatDutyKind::FixedClosed, 0, 0, 0}));
}

TEST_F(DrumKitPlanner, Chokes) {
    // A snare cannot be choked, and a required stroke that asks for it fails the whole plan,
    // naming the event by its index.
    const auto snare = plan({drum(DrumPiece::Kick, 0), drum(DrumPiece::Snare, 960, 0, kChoke)});
    ASSERT_FALSE(snare);
    EXPECT_EQ(snare.error(), DrumKitPlanError::unsupported_choke(1));

    // A ride choke holds the hand for 96 ticks, or its duration when longer;
    // the crash after it also needs the 24 ms (47 tick) travel.
    DrumEvent choke = drum(DrumPiece::Ride, 0, 0, kChoke);
    EXPECT_EQ(claims(choke, Limb::RightHand).items[0].end, 96u);
    choke.duration_ticks = 200;
    const StrokeClaims held = claims(choke, Limb::RightHand);
    EXPECT_EQ(held.items[0].end, 200u);
    // The hold ends at 200 and travel adds 47, so 247 is the first tick at which the same hand can
    // reach the crash.
    EXPECT_FALSE(compatible(held, claims(drum(DrumPiece::Crash, 246), Limb::RightHand)));
    EXPECT_TRUE(compatible(held, claims(drum(DrumPiece::Crash, 247), Limb::RightHand)));
    EXPECT_TRUE(plan({choke}));
}

TEST_F(DrumKitPlanner, OptionalStrokesLoudestFirst) {
    // Optional ghosts are placed loudest first around the required strokes.
    std::vector<DrumEvent> events = {
        drum(DrumPiece::ClosedHiHat, 960),         // required, right hand
        drum(DrumPiece::Snare, 960),               // required, left hand
        drum(DrumPiece::Snare, 1000, 30, kGhost),  // optional, too close to both
        drum(DrumPiece::Snare, 1200, 50, kGhost),  // optional, fits the left hand
        drum(DrumPiece::Snare, 1230, 60, kGhost),  // optional, louder: placed first
    };
    const auto planned = plan(events);
    ASSERT_TRUE(planned);
    // At 1000 the ghost is 40 ticks after strokes by both hands at 960, less than the 106 a hand
    // needs to recover, so it has no limb left.
    EXPECT_EQ(planned->omitted, (std::vector<std::uint64_t>{2}));
    std::vector<std::uint64_t> order;
    for (const LimbStroke& stroke : planned->strokes) order.push_back(stroke.event);
    // Strokes are sorted by tick after placing: event 3 at 1200 is listed before event 4 at 1230,
    // although 4 was placed first.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 3, 4}));
    // 1230 took the left hand first; 1200 is 30 ticks from it, so it went right.
    EXPECT_EQ(planned->strokes[3].limb, Limb::LeftHand);
    // The right hand last played at 960, and 240 ticks are enough to recover and to move from the
    // hi-hat to the snare.
    EXPECT_EQ(planned->strokes[2].limb, Limb::RightHand);
    EXPECT_TRUE(verify(events, *planned));
}

TEST_F(DrumKitPlanner, VerifierRejections) {
    const std::vector<DrumEvent> events = {drum(DrumPiece::Kick, 0), drum(DrumPiece::Snare, 960),
                                           drum(DrumPiece::Snare, 1000, 30, kGhost)};
    // The starting plan must pass, or the refusals below would prove nothing. It holds two
    // required strokes and a ghost on the right hand, 40 ticks after the left hand's snare.
    const auto planned = plan(events);
    ASSERT_TRUE(planned);
    ASSERT_TRUE(verify(events, *planned));
    ASSERT_EQ(planned->strokes.size(), 3u);

    using Edit = void (*)(DrumKitPlan&);
    // Each edit breaks a valid plan in one way and names the reason expected. Event 3 is one past
    // the last index, and a required count of 3 is one too many.
    const std::vector<std::pair<Edit, std::string>> cases = {
        {[](DrumKitPlan& p) { p.simplified = true; }, "score coverage"},
        {[](DrumKitPlan& p) { p.work_used = 4'000'001; }, "score coverage"},
        {[](DrumKitPlan& p) { p.required_count = 3; }, "score coverage"},
        {[](DrumKitPlan& p) { p.strokes.push_back(p.strokes[1]); },
         "duplicate, limb, or hi-hat duty"},
        {[](DrumKitPlan& p) { p.strokes[0].limb = Limb::LeftHand; },
         "duplicate, limb, or hi-hat duty"},
        {[](DrumKitPlan& p) { p.strokes[1].hi_hat.kind = HiHatDutyKind::Closed; },
         "duplicate, limb, or hi-hat duty"},
        {[](DrumKitPlan& p) { p.strokes[0].event = 3; }, "event index"},
        {[](DrumKitPlan& p) {
             // Moves the kick to the omitted list and sets the flag to match, so the plan agrees
             // with itself and is refused because a required event may not be omitted.
             p.strokes.erase(p.strokes.begin());
             p.omitted = {0};
             p.simplified = true;
         },
         "omitted required or duplicate event"},
        {[](DrumKitPlan& p) {
             // Leaving out the ghost would be allowed; listing it twice is not.
             p.strokes.pop_back();
             p.omitted = {2, 2};
             p.simplified = true;
         },
         "omitted required or duplicate event"},
        {[](DrumKitPlan& p) { p.strokes.pop_back(); }, "score coverage"},
        // Both snares on the left hand, 40 ticks apart.
        {[](DrumKitPlan& p) { p.strokes[2].limb = Limb::LeftHand; },
         "recovery, travel, or hi-hat conflict"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Works on a fresh copy, so one case's damage does not reach the next.
        DrumKitPlan edited = *planned;
        cases[i].first(edited);
        const auto verified = verify(events, edited);
        ASSERT_FALSE(verified) << i;
        EXPECT_EQ(verified.error(), DrumKitPlanError::witness_rejected(cases[i].second)) << i;
    }
    // An empty plan for a nonempty part.
    DrumKitPlan none;
    // The count matches the two required events, so the refusal comes from the strokes that are
    // neither played nor listed as omitted.
    none.required_count = 2;
    none.omitted = {};
    EXPECT_EQ(verify(events, none).error(), DrumKitPlanError::witness_rejected("score coverage"));
}

TEST_F(DrumKitPlanner, DensePartIsPlannedAndVerifiedTheSameEveryRun) {
    std::vector<DrumEvent> events;
    // Sixteenth-note hi-hats with a louder stroke on each quarter, snares on beats two and four,
    // kicks on one and three and at 2640, and a ghost on the last sixteenth of each quarter.
    for (std::uint64_t tick = 0; tick < song.length_ticks; tick += 240) {
        events.push_back(drum(DrumPiece::ClosedHiHat, tick, tick % 960 == 0 ? 100 : 70));
        if (tick % 1920 == 960) events.push_back(drum(DrumPiece::Snare, tick, 110));
        if (tick % 1920 == 0 || tick % 3840 == 2640) events.push_back(drum(DrumPiece::Kick, tick));
        if (tick % 960 == 720) events.push_back(drum(DrumPiece::Snare, tick, 40, kGhost));
    }
    // Added last although it is at tick 0, so the planner gets a part that is not sorted by tick.
    // It shares that tick with a hi-hat, which uses both hands.
    events.push_back(drum(DrumPiece::Crash, 0, 120, 0, 1));
    const auto first = plan(events);
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_TRUE(verify(events, *first));
    const auto second = plan(events);
    ASSERT_TRUE(second);
    // The plans must be equal as a whole, so no choice may depend on something that varies between
    // runs, such as the order of a hash table.
    EXPECT_EQ(*first, *second);
    // Just enough work, and one unit less.
    limits.work_budget = first->work_used;
    EXPECT_TRUE(plan(events));
    // Running out is an error even in a part with ghosts: the planner does not drop optional
    // strokes to save work.
    limits.work_budget = first->work_used - 1;
    EXPECT_EQ(plan(events).error(), DrumKitPlanError::work_budget_exceeded());
}

TEST(DrumKitPlannerPieces, Orders) {
    std::vector<DrumEvent> events(8, drum(DrumPiece::Snare, 0));
    events[0] = drum(DrumPiece::Snare, 960, 60, kGhost);
    events[1] = drum(DrumPiece::Snare, 0, 60, kGhost);
    events[2] = drum(DrumPiece::LowTom, 960, 90, 0, 0, 1);
    events[3] = drum(DrumPiece::Kick, 480);
    events[4] = drum(DrumPiece::Kick, 0);
    events[5] = drum(DrumPiece::Snare, 0);
    events[6] = drum(DrumPiece::Snare, 0);
    events[7] = drum(DrumPiece::Snare, 480);

    std::vector<std::uint64_t> required = {7, 6, 5, 4, 3};
    // Sorts by tick, then by event index. The input is in reverse, so a sort that merely kept
    // equal ticks in their old order would give 6 before 5.
    required_event_order(required, events);
    EXPECT_EQ(required, (std::vector<std::uint64_t>{4, 5, 6, 3, 7}));

    // A velocity-90 fill at 960 before velocity-60 ghosts; equal velocities by tick.
    std::vector<std::uint64_t> optional = {0, 1, 2};
    // Events 0 and 1 are equally loud, and 1 goes first because its tick is 0; the lower index
    // does not decide.
    optional_event_order(optional, events);
    EXPECT_EQ(optional, (std::vector<std::uint64_t>{2, 1, 0}));

    std::vector<LimbStroke> strokes = {{{}, 7, Limb::LeftHand}, {{}, 3, Limb::RightFoot}};
    // Both strokes are at tick 480, so the event index settles it and 3 moves ahead of 7.
    stroke_order(strokes, events);
    EXPECT_EQ(strokes[0].event, 3u);
    EXPECT_EQ(strokes[1].event, 7u);

    const std::vector<DrumEventClass> classes = {DrumEventClass::Optional, DrumEventClass::Required,
                                                 DrumEventClass::Optional};
    EXPECT_EQ(required_event_indices(classes, 3), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(optional_event_indices(classes, 3), (std::vector<std::uint64_t>{0, 2}));
    // One list for each literal. With two literals a variable, six lists serve three variables.
    const AdjacencyTable table = empty_adjacency_table(6);
    ASSERT_EQ(table.size(), 6u);
    for (const auto& list : table) EXPECT_TRUE(list.empty());
}

TEST(LimbSolver, KeepsFirstCandidatesUnlessForbidden) {
    WorkCounter work(1000);
    ImplicationGraph graph{empty_adjacency_table(6), empty_adjacency_table(6)};
    // Variable 0 candidate 0 forbids variable 2 candidate 0.
    ASSERT_TRUE(add_implication(graph, 0, 5, work));
    ASSERT_TRUE(add_implication(graph, 4, 1, work));
    const std::vector<std::uint8_t> counts = {2, 2, 2};
    const auto chosen = solve_limb_2sat(graph, counts, work);
    ASSERT_TRUE(chosen);
    // Variable 0 keeps its first candidate and variable 2 gives way. Variable 1 has no
    // implications and keeps its first candidate too.
    EXPECT_EQ(*chosen, (std::vector<std::uint8_t>{0, 0, 1}));

    // x0 -> x1 and x1 -> not x0 (and their contrapositives) force not x0;
    // with x0 forced as well there is no solution at variable 0.
    WorkCounter more(1000);
    ImplicationGraph unsat{empty_adjacency_table(4), empty_adjacency_table(4)};
    // The chain 0 -> 2 -> 1 shows that candidate 0 of variable 0 leads to candidate 1, and 1 -> 0
    // closes the cycle. Each choice then implies the other, which is the 2-SAT contradiction, and
    // the failure names variable 0.
    for (const auto& [from, to] :
         std::vector<std::pair<Literal, Literal>>{{0, 2}, {3, 1}, {2, 1}, {0, 3}, {1, 0}}) {
        ASSERT_TRUE(add_implication(unsat, from, to, more));
    }
    const auto failed = solve_limb_2sat(unsat, std::vector<std::uint8_t>{2, 2}, more);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (SolverFailure{SolverFailure::Kind::NoSolution, 0}));
}

}  // namespace
}  // namespace arranger
