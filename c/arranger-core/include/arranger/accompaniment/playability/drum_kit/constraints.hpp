#pragma once
// What playing a stroke claims on the kit (a limb over an interval, the hi-hat
// pedal held, the hi-hat open or closed) and when two strokes' claims
// collide. Every comparison is charged to a work counter with a fixed budget,
// so one input spends the same work, and meets the same verdict, everywhere.
#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "arranger/accompaniment/playability/drum_kit/types.hpp"

namespace arranger {

// Units of work spent against a budget. A charge that would take the count
// past the budget fails and leaves the count as it was.
class WorkCounter {
  public:
    explicit WorkCounter(std::uint64_t budget) noexcept : budget_(budget) {}

    [[nodiscard]] bool charge(std::uint64_t units = 1) noexcept {
        if (units > budget_ - used_) return false;
        used_ += units;
        return true;
    }
    std::uint64_t used() const noexcept { return used_; }
    std::uint64_t budget() const noexcept { return budget_; }

  private:
    std::uint64_t used_ = 0;
    std::uint64_t budget_;
};

// The kit limits as ticks at one tempo ceiling and resolution: ticks(x) =
// ceil(x ms x ceiling x ticks per quarter / 60000), saturating.
struct KitRules {
    bool double_pedal = false;
    bool fixed_hi_hat = false;
    std::uint64_t hi_hat_lead = 0;
    std::uint64_t hi_hat_tail = 0;
    std::uint64_t choke = 0;
    // ticks(travel) and ticks(hand recovery + travel), by positions.
    std::array<std::array<std::uint64_t, kHandPositionCount>, kHandPositionCount> travel{};
    std::array<std::array<std::uint64_t, kHandPositionCount>, kHandPositionCount> hand_gap{};
    std::uint64_t pedal_change = 0;     // ticks(pedal change)
    std::uint64_t foot_change_gap = 0;  // ticks(foot recovery + pedal change)
    std::uint64_t foot_repeat_gap = 0;  // ticks(foot recovery)
};

// The limits must have passed validate_drum_kit_limits.
KitRules kit_rules(const DrumKitLimits& limits, float ceiling, std::uint16_t ticks_per_quarter);

enum class ClaimResource : std::uint8_t {
    LeftHand = 0,
    RightHand = 1,
    LeftFoot = 2,
    RightFoot = 3,
    HiHatState = 4,
};

struct Claim {
    ClaimResource resource = ClaimResource::RightHand;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t position = 0;  // hand position or pedal; limb claims only
    bool hold = false;          // a foot holding a pedal down, not striking
    bool open = false;          // the hi-hat state claimed

    bool operator==(const Claim&) const = default;
};

// The one to three claims of a stroke played by one limb.
struct StrokeClaims {
    std::array<Claim, 3> items{};
    std::uint8_t count = 0;

    const Claim* begin() const noexcept { return items.data(); }
    const Claim* end() const noexcept { return items.data() + count; }
};

// The hi-hat duty of the stroke at list index `index`: UnsupportedChoke for
// a choke on anything but ride or crash, UndeclaredHiHat for open or pedal
// hi-hat on a kit without a pedal.
std::expected<HiHatDuty, DrumKitPlanError> hi_hat_duty(const DrumEvent& stroke, std::uint64_t index,
                                                       const KitRules& rules);

// The claims of the stroke played by `limb` with its duty.
std::expected<StrokeClaims, DrumKitPlanError> stroke_claims(const DrumEvent& stroke,
                                                            const HiHatDuty& duty, Limb limb,
                                                            const KitRules& rules);

// True when no claim of `a` conflicts with a claim of `b`. Every pair of
// claims is charged one unit and compared; fails only when out of work.
std::expected<bool, DrumKitPlanError> claims_compatible(const StrokeClaims& a,
                                                        const StrokeClaims& b,
                                                        const KitRules& rules, WorkCounter& work);

// True when `candidate` is compatible with every placed stroke's claims,
// compared in placing order up to the first conflict.
std::expected<bool, DrumKitPlanError> stroke_fits_placed(const StrokeClaims& candidate,
                                                         std::span<const StrokeClaims> placed,
                                                         const KitRules& rules, WorkCounter& work);

}  // namespace arranger
