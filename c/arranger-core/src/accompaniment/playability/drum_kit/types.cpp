/*
 * Supplies the ground rules for planning drum strokes: which limbs may play a piece, where each
 * stroke lands, how long a hand needs to travel, and how failures are worded.
 * validate_drum_kit_limits is the gate for input. It checks the settings first, then the song and
 * its tempo, and last the events, which it sorts into required and optional. The lookup functions
 * are pure, and the errors carry a kind plus at most one detail, either a text or an event number.
 */
#include "arranger/accompaniment/playability/drum_kit/types.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

// Leaves text and event at their defaults; the two helpers below build on this and fill one of
// them.
DrumKitPlanError with_kind(DrumKitPlanError::Kind kind) {
    DrumKitPlanError error;
    error.kind = kind;
    return error;
}

DrumKitPlanError with_text(DrumKitPlanError::Kind kind, std::string text) {
    DrumKitPlanError error = with_kind(kind);
    error.text = std::move(text);
    return error;
}

DrumKitPlanError with_event(DrumKitPlanError::Kind kind, std::uint64_t event) {
    DrumKitPlanError error = with_kind(kind);
    error.event = event;
    return error;
}

using base::within;

// One field out of range rejects the whole setup, and the caller's message does not say which
// field it was.
bool scalars_in_bounds(const DrumKitLimits& limits) {
    return within(limits.hand_recovery_ms, 55, 1000) && within(limits.foot_recovery_ms, 70, 1000) &&
           within(limits.pedal_change_ms, 1, 500) && within(limits.hi_hat_lead_ms, 1, 500) &&
           within(limits.hi_hat_tail_ms, 1, 1000) && within(limits.choke_ms, 1, 1000) &&
           within(limits.optional_velocity_ceiling, 1, 64) &&
           within(limits.work_budget, 1, kMaxDrumKitWorkBudget);
}

// Accepts a table only if it reads the same in both directions, has zeros exactly on the diagonal
// and holds nothing above 500 ms.
bool travel_matrix_valid(const TravelMatrix& travel) {
    for (std::size_t from = 0; from < kHandPositionCount; ++from) {
        for (std::size_t to = 0; to < kHandPositionCount; ++to) {
            const std::uint16_t ms = travel[from][to];
            // The middle test refuses both a nonzero time for staying put and a zero time between
            // two different positions. For 36 ms from position 2 to 5, the entry from 5 to 2 must
            // be 36 as well.
            if (ms > 500 || (ms == 0) != (from == to) || ms != travel[to][from]) return false;
        }
    }
    return true;
}

// An enum variable can hold a number that no enumerator names, so the raw value is compared with
// the piece count.
bool is_known_piece(DrumPiece piece) {
    return static_cast<std::uint8_t>(piece) < sequencer::kDrumPieceCount;
}

// Optional: not a choke, not accented, off the bar's first tick, no louder
// than the ceiling, and a fill or ghost stroke.
DrumEventClass class_of(const DrumEvent& event, std::uint64_t offset_in_bar,
                        const DrumKitLimits& limits) {
    // With a ceiling of 40, an unaccented ghost stroke of velocity 30 at offset 240 is Optional.
    // The same stroke at offset 0, or at velocity 41, is Required.
    const bool optional = event.articulation != sequencer::kArticulationChoke &&
                          event.accent == 0 && offset_in_bar != 0 &&
                          event.velocity <= limits.optional_velocity_ceiling &&
                          (event.fill != 0 || event.articulation == sequencer::kArticulationGhost);
    return optional ? DrumEventClass::Optional : DrumEventClass::Required;
}

}  // namespace

// Charges 12 ms per grid step, counting horizontal and vertical steps separately. From (0, 0) to
// (2, 1) is 3 steps, so 36 ms. Two positions sharing a grid point would get 0 ms, which
// travel_matrix_valid refuses. A bad index aborts the process instead of returning an error.
TravelRow travel_matrix_row(const HandPositionGrid& positions, std::size_t from) {
    if (from >= kHandPositionCount) {
        std::fprintf(stderr, "travel_matrix_row: hand position %zu is not 0..=6\n", from);
        std::abort();
    }
    TravelRow row{};
    for (std::size_t to = 0; to < kHandPositionCount; ++to) {
        const int dx = positions[from].x - positions[to].x;
        const int dy = positions[from].y - positions[to].y;
        const int distance = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        row[to] = static_cast<std::uint16_t>(12 * distance);
    }
    return row;
}

// The result is a usable hand position for any input: Kick, which is not struck by hand, and
// values outside the enum end up at the snare along with Snare itself.
std::uint8_t hand_position_of(DrumPiece piece) noexcept {
    switch (piece) {
        case DrumPiece::ClosedHiHat:
        case DrumPiece::OpenHiHat:
        case DrumPiece::PedalHiHat:
            return kHandPositionHiHat;
        case DrumPiece::Ride:
            return kHandPositionRide;
        case DrumPiece::Crash:
            return kHandPositionCrash;
        case DrumPiece::LowTom:
            return kHandPositionLowTom;
        case DrumPiece::LowMidTom:
            return kHandPositionLowMidTom;
        case DrumPiece::HighTom:
            return kHandPositionHighTom;
        case DrumPiece::Kick:
        case DrumPiece::Snare:
            break;
    }
    return kHandPositionSnare;
}

// Meaningful only for pieces played by foot, since everything except Kick maps to the hi-hat
// pedal.
std::uint8_t pedal_of(DrumPiece piece) noexcept {
    return piece == DrumPiece::Kick ? kPedalKick : kPedalHiHat;
}

// The number belongs to one of two separate index sets, so compare results only between limbs of
// the same family. PedalHiHat gives kPedalHiHat for a foot but kHandPositionHiHat for a hand.
std::uint8_t stroke_position(DrumPiece piece, Limb limb) noexcept {
    return is_foot(limb) ? pedal_of(piece) : hand_position_of(piece);
}

// Slots at or beyond count are ignored, since limb_candidates fills a spare slot with a repeat of
// the first limb.
bool LimbChoices::contains(Limb limb) const noexcept {
    for (std::uint8_t i = 0; i < count; ++i) {
        if (limbs[i] == limb) return true;
    }
    return false;
}

// The order within the result differs by piece: Snare lists the left hand first, other hand-played
// pieces the right. The left foot is a candidate for Kick only with a double pedal. Values outside
// the enum get the default pair of hands.
LimbChoices limb_candidates(DrumPiece piece, bool double_pedal) noexcept {
    switch (piece) {
        case DrumPiece::Kick:
            return double_pedal ? LimbChoices{{Limb::RightFoot, Limb::LeftFoot}, 2}
                                : LimbChoices{{Limb::RightFoot, Limb::RightFoot}, 1};
        case DrumPiece::PedalHiHat:
            return {{Limb::LeftFoot, Limb::LeftFoot}, 1};
        case DrumPiece::Snare:
            return {{Limb::LeftHand, Limb::RightHand}, 2};
        default:
            return {{Limb::RightHand, Limb::LeftHand}, 2};
    }
}

// Grid distance is the same both ways, so the table comes out symmetric with a zero diagonal, as
// travel_matrix_valid demands.
TravelMatrix default_hand_travel_matrix() {
    TravelMatrix matrix{};
    for (std::size_t from = 0; from < kHandPositionCount; ++from) {
        matrix[from] = travel_matrix_row(kHandPositionGrid, from);
    }
    return matrix;
}

DrumKitLimits default_drum_kit_limits() {
    return DrumKitLimits{};
}

DrumKitPlanError DrumKitPlanError::invalid_setup(std::string text) {
    return with_text(Kind::InvalidSetup, std::move(text));
}
DrumKitPlanError DrumKitPlanError::invalid_timeline(std::string text) {
    return with_text(Kind::InvalidTimeline, std::move(text));
}
DrumKitPlanError DrumKitPlanError::too_many_events() {
    return with_kind(Kind::TooManyEvents);
}
DrumKitPlanError DrumKitPlanError::undeclared_hi_hat(std::uint64_t event) {
    return with_event(Kind::UndeclaredHiHat, event);
}
DrumKitPlanError DrumKitPlanError::unsupported_choke(std::uint64_t event) {
    return with_event(Kind::UnsupportedChoke, event);
}
DrumKitPlanError DrumKitPlanError::no_witness(std::uint64_t event) {
    return with_event(Kind::NoWitness, event);
}
DrumKitPlanError DrumKitPlanError::work_budget_exceeded() {
    return with_kind(Kind::WorkBudgetExceeded);
}
DrumKitPlanError DrumKitPlanError::witness_rejected(std::string text) {
    return with_text(Kind::WitnessRejected, std::move(text));
}
DrumKitPlanError DrumKitPlanError::nothing_playable() {
    return with_kind(Kind::NothingPlayable);
}

// Each case reads only the detail that the matching factory above fills in. A kind outside the
// enum falls through to an empty string.
std::string DrumKitPlanError::to_string() const {
    switch (kind) {
        case Kind::InvalidSetup:
            return fmt::format("invalid drummer setup: {}", text);
        case Kind::InvalidTimeline:
            return fmt::format("invalid drum timeline: {}", text);
        case Kind::TooManyEvents:
            return fmt::format("drum kit event count exceeds {}", kMaxDrumKitEvents);
        case Kind::UndeclaredHiHat:
            return fmt::format("event {} needs hi-hat hardware/state not declared by this setup",
                               event);
        case Kind::UnsupportedChoke:
            return fmt::format("event {} uses an unsupported physical choke gesture", event);
        case Kind::NoWitness:
            return fmt::format(
                "required score has no witness under the declared kit constraints (event {})",
                event);
        case Kind::WorkBudgetExceeded:
            return "drum search/verification exceeded its explicit work budget";
        case Kind::WitnessRejected:
            return fmt::format("invalid drum witness: {}", text);
        case Kind::NothingPlayable:
            return "no playable strokes remain; an empty result is not successful simplification";
    }
    return {};
}

// Appends to out, so text already there is kept.
void format_drum_kit_plan_error(const DrumKitPlanError& error, std::string& out) {
    out += error.to_string();
}

// The first failing check decides the error, so a bad setup hides a bad song. The song is
// validated before the tempo check and the clock use it, and the event count is capped before any
// event is examined.
std::expected<std::vector<DrumEventClass>, DrumKitPlanError> validate_drum_kit_limits(
    const DrumKitLimits& limits, const sequencer::Song& song, std::span<const DrumEvent> events,
    float ceiling) {
    if (!scalars_in_bounds(limits)) {
        return std::unexpected(
            DrumKitPlanError::invalid_setup("guard, travel, gesture or work bounds"));
    }
    if (!travel_matrix_valid(limits.hand_travel_ms)) {
        return std::unexpected(
            DrumKitPlanError::invalid_setup("symmetric travel matrix with zero diagonal required"));
    }
    if (events.size() > kMaxDrumKitEvents) {
        return std::unexpected(DrumKitPlanError::too_many_events());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(DrumKitPlanError::invalid_timeline(valid.error().to_string()));
    }
    if (auto covered = check_tempo_ceiling(song, ceiling); !covered) {
        return std::unexpected(DrumKitPlanError::invalid_timeline(covered.error().to_string()));
    }
    auto clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(DrumKitPlanError::invalid_timeline(clock.error()));

    return collect_drum_event_classes(
        events,
        [&](const DrumEvent& event,
            std::uint64_t index) -> std::expected<DrumEventClass, DrumKitPlanError> {
            // A choke may have zero velocity because it silences a sound instead of making one.
            const bool audible =
                event.velocity != 0 || event.articulation == sequencer::kArticulationChoke;
            // The duration is compared with the song length first, so the subtraction cannot wrap
            // below zero. In a song of 1920 ticks, a 480-tick event may start at 1440 but not at
            // 1441.
            const bool in_bounds = event.duration_ticks != 0 &&
                                   event.duration_ticks <= song.length_ticks &&
                                   event.tick <= song.length_ticks - event.duration_ticks;
            // The piece indexes the kit's tables: a value outside the ten
            // pieces is refused with the other malformed events.
            if (event.velocity >= 128 || !audible || !in_bounds || !is_known_piece(event.piece)) {
                return std::unexpected(DrumKitPlanError::invalid_timeline(fmt::format(
                    "event {} must be nonempty and in bounds; zero velocity is only valid for a "
                    "choke control",
                    index)));
            }
            // The place within the bar is needed because a stroke on a bar's first tick is
            // Required however soft it is.
            auto position = sequencer::clock_position_at(*clock, event.tick);
            if (!position) {
                return std::unexpected(
                    DrumKitPlanError::invalid_timeline(position.error().to_string()));
            }
            return class_of(event, position->offset_in_bar, limits);
        });
}

}  // namespace arranger
