#pragma once
// The physical drum kit the limb planner plans for: the four limbs, the seven
// hand positions with the travel between them, the two pedals, the kit limits
// with their bounds, the split of strokes into required and optional ones,
// and the planner's records and error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

enum class Limb : std::uint8_t {
    LeftHand = 0,
    RightHand = 1,
    LeftFoot = 2,
    RightFoot = 3,
};

constexpr bool is_foot(Limb limb) noexcept {
    return limb == Limb::LeftFoot || limb == Limb::RightFoot;
}

// Hand positions over the kit, in index order.
inline constexpr std::size_t kHandPositionCount = 7;
inline constexpr std::uint8_t kHandPositionHiHat = 0;
inline constexpr std::uint8_t kHandPositionSnare = 1;
inline constexpr std::uint8_t kHandPositionHighTom = 2;
inline constexpr std::uint8_t kHandPositionLowMidTom = 3;
inline constexpr std::uint8_t kHandPositionLowTom = 4;
inline constexpr std::uint8_t kHandPositionRide = 5;
inline constexpr std::uint8_t kHandPositionCrash = 6;

// The two pedals a foot can be on.
inline constexpr std::uint8_t kPedalHiHat = 0;
inline constexpr std::uint8_t kPedalKick = 1;

struct GridPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

using HandPositionGrid = std::array<GridPoint, kHandPositionCount>;
using TravelRow = std::array<std::uint16_t, kHandPositionCount>;
using TravelMatrix = std::array<TravelRow, kHandPositionCount>;

// Where each hand position lies on the kit's grid.
inline constexpr HandPositionGrid kHandPositionGrid = {
    GridPoint{0, 1}, GridPoint{1, 0}, GridPoint{1, 1}, GridPoint{2, 1},
    GridPoint{3, 0}, GridPoint{3, 2}, GridPoint{2, 3}};

// 12 ms per step of grid distance (|dx| + |dy|) from `from` to every
// position. `from` must be a position index 0..=6.
TravelRow travel_matrix_row(const HandPositionGrid& positions, std::size_t from);

// The hand position of a piece (kick has none and gets the snare's, which no
// caller reads: the kick is never a hand's candidate) and the pedal a foot
// plays it on.
std::uint8_t hand_position_of(sequencer::DrumPiece piece) noexcept;
std::uint8_t pedal_of(sequencer::DrumPiece piece) noexcept;
// The position a stroke of `piece` takes when `limb` plays it.
std::uint8_t stroke_position(sequencer::DrumPiece piece, Limb limb) noexcept;

// The limbs that may play a piece, best first: one or two.
struct LimbChoices {
    std::array<Limb, 2> limbs{};
    std::uint8_t count = 0;

    // Iterable directly, so a range-for over a returned value keeps it alive.
    const Limb* begin() const noexcept { return limbs.data(); }
    const Limb* end() const noexcept { return limbs.data() + count; }
    bool contains(Limb limb) const noexcept;
};
LimbChoices limb_candidates(sequencer::DrumPiece piece, bool double_pedal) noexcept;

// The default kit's hand travel times, from its position grid.
TravelMatrix default_hand_travel_matrix();

// A default-made record is the default kit.
struct DrumKitLimits {
    std::uint64_t work_budget = 4'000'000;  // 1..=64,000,000 per planning or verification run
    std::uint16_t hand_recovery_ms = 55;    // 55..=1000
    std::uint16_t foot_recovery_ms = 70;    // 70..=1000
    TravelMatrix hand_travel_ms = default_hand_travel_matrix();  // each <= 500, zero diagonal,
                                                                 // symmetric
    std::uint16_t pedal_change_ms = 35;                          // 1..=500
    std::uint16_t hi_hat_lead_ms = 20;                           // 1..=500
    std::uint16_t hi_hat_tail_ms = 20;                           // 1..=1000
    std::uint16_t choke_ms = 50;                                 // 1..=1000
    std::uint8_t optional_velocity_ceiling = 64;                 // 1..=64
    bool double_pedal = false;  // the left foot may also play the kick
    bool fixed_hi_hat = false;  // no hi-hat pedal: open and pedal hi-hat are unplayable

    bool operator==(const DrumKitLimits&) const = default;
};

inline constexpr std::uint64_t kMaxDrumKitWorkBudget = 64'000'000;
inline constexpr std::size_t kMaxDrumKitEvents = 4096;

// The default kit (the same as a default-made DrumKitLimits).
DrumKitLimits default_drum_kit_limits();

struct DrumKitPlanError {
    enum class Kind : std::uint8_t {
        InvalidSetup,        // text (fixed)
        InvalidTimeline,     // text
        TooManyEvents,       // none
        UndeclaredHiHat,     // event
        UnsupportedChoke,    // event
        NoWitness,           // event
        WorkBudgetExceeded,  // none
        WitnessRejected,     // text (fixed)
        NothingPlayable,     // none
    };

    Kind kind = Kind::InvalidSetup;
    std::string text;
    std::uint64_t event = 0;

    static DrumKitPlanError invalid_setup(std::string text);
    static DrumKitPlanError invalid_timeline(std::string text);
    static DrumKitPlanError too_many_events();
    static DrumKitPlanError undeclared_hi_hat(std::uint64_t event);
    static DrumKitPlanError unsupported_choke(std::uint64_t event);
    static DrumKitPlanError no_witness(std::uint64_t event);
    static DrumKitPlanError work_budget_exceeded();
    static DrumKitPlanError witness_rejected(std::string text);
    static DrumKitPlanError nothing_playable();

    bool operator==(const DrumKitPlanError&) const = default;

    std::string to_string() const;
};

// Appends the error's text to `out`.
void format_drum_kit_plan_error(const DrumKitPlanError& error, std::string& out);

enum class DrumEventClass : std::uint8_t {
    Required = 0,  // must be played
    Optional = 1,  // may be left out when no limb can take it
};

// Classes every event in list order with `classify(event, index)`, which
// gives a class or an error; the first error ends the walk.
template <typename Classify>
std::expected<std::vector<DrumEventClass>, DrumKitPlanError> collect_drum_event_classes(
    std::span<const DrumEvent> events, Classify classify) {
    std::vector<DrumEventClass> classes;
    classes.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto cls = classify(events[i], static_cast<std::uint64_t>(i));
        if (!cls) return std::unexpected(std::move(cls.error()));
        classes.push_back(*cls);
    }
    return classes;
}

// Checks the limits, the song, the tempo ceiling and every event, and gives
// each event its class, in list order.
std::expected<std::vector<DrumEventClass>, DrumKitPlanError> validate_drum_kit_limits(
    const DrumKitLimits& limits, const sequencer::Song& song, std::span<const DrumEvent> events,
    float ceiling);

enum class HiHatDutyKind : std::uint8_t { NoDuty, Closed, Open, Pedal, FixedClosed };

// The hi-hat state a stroke needs around it. Ticks a kind does not use are 0:
// Closed and Pedal use start, tick and end; Open uses start and end.
struct HiHatDuty {
    HiHatDutyKind kind = HiHatDutyKind::NoDuty;
    std::uint64_t start = 0;
    std::uint64_t tick = 0;
    std::uint64_t end = 0;

    bool operator==(const HiHatDuty&) const = default;
};

// One planned stroke: the event (an index into the planner's event list) and
// the limb that plays it.
struct LimbStroke {
    HiHatDuty hi_hat;
    std::uint64_t event = 0;
    Limb limb = Limb::RightHand;

    bool operator==(const LimbStroke&) const = default;
};

struct DrumKitPlan {
    std::vector<LimbStroke> strokes;     // by event tick, then event index
    std::vector<std::uint64_t> omitted;  // optional events left out, ascending
    std::uint64_t required_count = 0;
    std::uint64_t work_used = 0;
    bool simplified = false;  // omitted is not empty

    bool operator==(const DrumKitPlan&) const = default;
};

}  // namespace arranger
