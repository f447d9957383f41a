/*
 * Turns drum strokes into timed claims on limbs and on the hi-hat's open or closed state, then
 * decides whether claims can coexist. Limits in milliseconds first become ticks in a rules table.
 * With those rules each stroke gets a hi-hat duty, and the duty together with a chosen limb gives
 * the stroke's claims. Comparisons are charged to a work counter that the caller shares across
 * calls, so a test can fail for lack of budget as well as report a conflict.
 */
#include "arranger/accompaniment/playability/drum_kit/constraints.hpp"

#include <algorithm>
#include <limits>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

constexpr std::uint64_t kMaxTick = std::numeric_limits<std::uint64_t>::max();

bool is_hi_hat(DrumPiece piece) {
    return piece == DrumPiece::ClosedHiHat || piece == DrumPiece::OpenHiHat ||
           piece == DrumPiece::PedalHiHat;
}

// Comparing against the remaining headroom avoids the very addition that might wrap.
bool adds_overflow(std::uint64_t a, std::uint64_t b) {
    return b > kMaxTick - a;
}

bool is_foot_resource(ClaimResource resource) {
    return resource == ClaimResource::LeftFoot || resource == ClaimResource::RightFoot;
}

// Whether two claims on one limb leave it time to recover and move.
bool limb_claims_conflict(const Claim& a, const Claim& b, const KitRules& rules) {
    // Travel depends on direction, so the claims are put in time order first. On equal starts, a
    // counts as the earlier.
    const Claim& earlier = a.start <= b.start ? a : b;
    const Claim& later = a.start <= b.start ? b : a;
    // The move is measured from the end of the earlier claim, the gap from its start. Both must be
    // met, because a plain stroke has zero length and its recovery shows up only in the gap.
    std::uint64_t move = 0;  // ticks(u)
    std::uint64_t gap = 0;   // ticks(t + u)
    if (is_foot_resource(a.resource)) {
        if (earlier.position != later.position) {
            move = rules.pedal_change;
            // A foot that was only holding a pedal has no stroke to recover from, so just the
            // pedal change counts.
            gap = earlier.hold ? rules.pedal_change : rules.foot_change_gap;
        } else {
            // Striking the pedal a foot already holds needs no move.
            if (earlier.hold || later.hold) return false;
            move = 0;
            gap = rules.foot_repeat_gap;
        }
    } else {
        move = rules.travel[earlier.position][later.position];
        gap = rules.hand_gap[earlier.position][later.position];
    }
    // The first test must come first, since the unsigned subtraction after it would wrap on
    // overlapping claims. With an earlier claim at 0 to 0, a later one at 100, a move of 40 and a
    // gap of 120, the move fits but the gap fails, so they conflict.
    const bool clear = later.start >= earlier.end && later.start - earlier.end >= move &&
                       later.start - earlier.start >= gap;
    return !clear;
}

// Claims on different resources never clash. Two hi-hat state claims clash only when they want
// opposite states at once; the intervals are half-open, so one ending at 480 and one starting
// there can coexist.
bool claims_conflict(const Claim& a, const Claim& b, const KitRules& rules) {
    const bool state_a = a.resource == ClaimResource::HiHatState;
    const bool state_b = b.resource == ClaimResource::HiHatState;
    if (state_a != state_b) return false;
    if (state_a) return a.open != b.open && a.start < b.end && b.start < a.end;
    if (a.resource != b.resource) return false;
    return limb_claims_conflict(a, b, rules);
}

}  // namespace

KitRules kit_rules(const DrumKitLimits& limits, float ceiling, std::uint16_t ticks_per_quarter) {
    const auto ticks = [&](std::uint32_t ms) {
        return ms_to_ticks_ceil(static_cast<double>(ms), ceiling, ticks_per_quarter);
    };
    KitRules rules;
    rules.double_pedal = limits.double_pedal;
    rules.fixed_hi_hat = limits.fixed_hi_hat;
    rules.hi_hat_lead = ticks(limits.hi_hat_lead_ms);
    rules.hi_hat_tail = ticks(limits.hi_hat_tail_ms);
    rules.choke = ticks(limits.choke_ms);
    for (std::size_t from = 0; from < kHandPositionCount; ++from) {
        for (std::size_t to = 0; to < kHandPositionCount; ++to) {
            const std::uint32_t travel = limits.hand_travel_ms[from][to];
            rules.travel[from][to] = ticks(travel);
            // Recovery and travel are summed before conversion, so rounding up happens once. Parts
            // worth 1.2 ticks each give 3 ticks, where separate rounding would give 4.
            rules.hand_gap[from][to] = ticks(limits.hand_recovery_ms + travel);
        }
    }
    rules.pedal_change = ticks(limits.pedal_change_ms);
    rules.foot_change_gap =
        ticks(static_cast<std::uint32_t>(limits.foot_recovery_ms) + limits.pedal_change_ms);
    rules.foot_repeat_gap = ticks(limits.foot_recovery_ms);
    return rules;
}

std::expected<HiHatDuty, DrumKitPlanError> hi_hat_duty(const DrumEvent& stroke, std::uint64_t index,
                                                       const KitRules& rules) {
    // This comes before the hi-hat test, so a choked hi-hat is refused as well.
    if (stroke.articulation == sequencer::kArticulationChoke && stroke.piece != DrumPiece::Ride &&
        stroke.piece != DrumPiece::Crash) {
        return std::unexpected(DrumKitPlanError::unsupported_choke(index));
    }
    if (!is_hi_hat(stroke.piece)) return HiHatDuty{};
    // The tail is added without saturation further down, so overflow has to be ruled out here.
    if (adds_overflow(stroke.tick, rules.hi_hat_tail)) {
        return std::unexpected(DrumKitPlanError::invalid_timeline("hi-hat interval overflow"));
    }
    // Near the song's start the lead is cut short: a stroke at tick 20 with a lead of 30 starts
    // its duty at 0.
    const std::uint64_t start =
        stroke.tick >= rules.hi_hat_lead ? stroke.tick - rules.hi_hat_lead : 0;
    // The duty lasts for the tail or the note's own length, whichever ends later: a stroke at 480
    // with a tail of 20 and a duration of 60 ends at 540.
    const std::uint64_t end = std::max(stroke.tick + rules.hi_hat_tail,
                                       base::sat_add(stroke.tick, stroke.duration_ticks));
    switch (stroke.piece) {
        case DrumPiece::ClosedHiHat:
            // A fixed hi-hat is already closed, so the stroke needs no foot. Open and pedal
            // strokes would have to move it and are refused.
            if (rules.fixed_hi_hat) return HiHatDuty{HiHatDutyKind::FixedClosed, 0, 0, 0};
            return HiHatDuty{HiHatDutyKind::Closed, start, stroke.tick, end};
        case DrumPiece::OpenHiHat:
            if (rules.fixed_hi_hat)
                return std::unexpected(DrumKitPlanError::undeclared_hi_hat(index));
            // The tick stays 0 because an open duty is claimed from start to end without a change
            // of state at the stroke.
            return HiHatDuty{HiHatDutyKind::Open, start, 0, end};
        default:  // pedal hi-hat
            if (rules.fixed_hi_hat)
                return std::unexpected(DrumKitPlanError::undeclared_hi_hat(index));
            return HiHatDuty{HiHatDutyKind::Pedal, start, stroke.tick, end};
    }
}

// Builds the limb's own claim first, then up to two more for the hi-hat duty, so a stroke yields
// at most three. The duty must come from the same stroke and rules.
std::expected<StrokeClaims, DrumKitPlanError> stroke_claims(const DrumEvent& stroke,
                                                            const HiHatDuty& duty, Limb limb,
                                                            const KitRules& rules) {
    // By default the limb is busy for no time at all; the gap rules supply its recovery. Chokes
    // and pedal strokes extend this.
    std::uint64_t busy_until = stroke.tick;
    if (stroke.articulation == sequencer::kArticulationChoke) {
        if (adds_overflow(stroke.tick, rules.choke)) {
            return std::unexpected(DrumKitPlanError::invalid_timeline("choke interval overflow"));
        }
        busy_until =
            std::max(stroke.tick + rules.choke, base::sat_add(stroke.tick, stroke.duration_ticks));
    } else if (duty.kind == HiHatDutyKind::Pedal) {
        busy_until = duty.end;
    }

    StrokeClaims claims;
    const auto add = [&claims](Claim claim) { claims.items[claims.count++] = claim; };
    // The cast relies on each limb having the same numeric value as its claim resource.
    add(Claim{.resource = static_cast<ClaimResource>(limb),
              .start = stroke.tick,
              .end = busy_until,
              .position = stroke_position(stroke.piece, limb)});
    switch (duty.kind) {
        case HiHatDutyKind::Closed:
            // The left foot must be down before the stroke sounds. Marking the claim as a hold
            // lets overlapping closed strokes share that foot on the same pedal.
            add(Claim{.resource = ClaimResource::LeftFoot,
                      .start = duty.start,
                      .end = duty.end,
                      .position = kPedalHiHat,
                      .hold = true});
            // The closed state starts at the stroke, not at the lead, so an open sound may ring
            // right up to it.
            add(Claim{.resource = ClaimResource::HiHatState, .start = duty.tick, .end = duty.end});
            break;
        case HiHatDutyKind::Open:
            add(Claim{.resource = ClaimResource::HiHatState,
                      .start = duty.start,
                      .end = duty.end,
                      .open = true});
            break;
        case HiHatDutyKind::Pedal:
            // A pedal stroke needs the hi-hat open beforehand and closed from the stroke on. With
            // a stroke at 480 and a lead of 30, a closed claim lasting until 460 conflicts,
            // because the open state begins at 450.
            add(Claim{.resource = ClaimResource::HiHatState,
                      .start = duty.start,
                      .end = duty.tick,
                      .open = true});
            add(Claim{.resource = ClaimResource::HiHatState, .start = duty.tick, .end = duty.end});
            break;
        case HiHatDutyKind::NoDuty:
        case HiHatDutyKind::FixedClosed:
            break;
    }
    return claims;
}

std::expected<bool, DrumKitPlanError> claims_compatible(const StrokeClaims& a,
                                                        const StrokeClaims& b,
                                                        const KitRules& rules, WorkCounter& work) {
    // Every pair is compared, so the charge is known before comparing.
    if (!work.charge(static_cast<std::uint64_t>(a.count) * b.count)) {
        return std::unexpected(DrumKitPlanError::work_budget_exceeded());
    }
    bool compatible = true;
    for (const Claim& x : a) {
        for (const Claim& y : b) {
            if (claims_conflict(x, y, rules)) compatible = false;
        }
    }
    return compatible;
}

// Stops at the first stroke that conflicts, so the order of the placed strokes affects how much
// work is charged. With nothing placed yet, the candidate fits at no cost.
std::expected<bool, DrumKitPlanError> stroke_fits_placed(const StrokeClaims& candidate,
                                                         std::span<const StrokeClaims> placed,
                                                         const KitRules& rules, WorkCounter& work) {
    for (const StrokeClaims& other : placed) {
        auto compatible = claims_compatible(candidate, other, rules, work);
        if (!compatible) return std::unexpected(std::move(compatible.error()));
        if (!*compatible) return false;
    }
    return true;
}

}  // namespace arranger
