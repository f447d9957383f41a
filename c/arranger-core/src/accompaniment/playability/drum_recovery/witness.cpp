/*
 * Decides whether two hands and two feet can play a list of drum events when each limb needs a
 * minimum rest between strokes. The builder sweeps the events by tick and piece and assigns limbs
 * greedily, giving one code per event in the caller's order. The verifier prepares the same input
 * again, then checks those codes by a separate rule based on the last stroke of each limb. The two
 * plan checks run one after the other, so a plan passes only if both agree.
 */
#include "arranger/accompaniment/playability/drum_recovery/witness.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <optional>
#include <string>

#include "arranger/accompaniment/band/plan_helpers.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// Codes 0 and 1 are the two hands, 2 and 3 the two feet; the low bit tells the limbs of a family
// apart.
constexpr std::uint8_t kFeetBit = 0b10;

struct Prepared {
    std::uint64_t hand_ticks = 1;
    std::uint64_t foot_ticks = 1;
    std::vector<std::uint64_t> order;

    std::uint64_t recovery(LimbFamily family) const {
        return family == LimbFamily::Feet ? foot_ticks : hand_ticks;
    }
};

// Shared by the builder and the verifier, so both use the same event order and the same rests.
// Rests are converted to ticks at the ceiling tempo passed in, not at the song's own tempo.
std::expected<Prepared, BandError> prepare_drum_recovery(std::uint16_t hand_ms,
                                                         std::uint16_t foot_ms,
                                                         const sequencer::Song& song,
                                                         std::span<const DrumEvent> events,
                                                         float ceiling) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(BandError::from_song_error(valid.error()));
    }
    if (auto covered = check_tempo_ceiling(song, ceiling); !covered) {
        return std::unexpected(std::move(covered.error()));
    }
    if (hand_ms < 1 || hand_ms > 1000 || foot_ms < 1 || foot_ms > 1000 ||
        events.size() > kMaxDrumRecoveryEvents) {
        return std::unexpected(drum_recovery_error("invalid bounded drum recovery input"));
    }
    for (const DrumEvent& event : events) {
        // The tick is checked before it is subtracted, which keeps the unsigned difference from
        // wrapping. With 960 ticks, an event at 900 may last 60 ticks but not 61.
        if (event.duration_ticks == 0 || event.tick >= song.length_ticks ||
            event.duration_ticks > song.length_ticks - event.tick) {
            return std::unexpected(
                drum_recovery_error("drum recovery event is outside the actual clock"));
        }
    }
    Prepared prepared;
    prepared.hand_ticks = recovery_ticks(hand_ms, ceiling, song.ticks_per_quarter);
    prepared.foot_ticks = recovery_ticks(foot_ms, ceiling, song.ticks_per_quarter);
    // Sorting indices instead of events lets the sweep run in time order while each code is still
    // stored at its event's original position.
    prepared.order = collect_index_range(0, events.size());
    recovery_event_order(prepared.order, events);
    return prepared;
}

std::uint8_t family_bit(LimbFamily family) {
    return family == LimbFamily::Feet ? kFeetBit : 0;
}

}  // namespace

void recovery_event_order(std::vector<std::uint64_t>& indices, std::span<const DrumEvent> events) {
    sort_drum_event_indices_by_tick_piece(indices, events);
}

DrumRecoveryWitness blank_witness(std::size_t n) {
    return DrumRecoveryWitness(n, 0);
}

std::expected<DrumRecoveryWitness, BandError> build_drum_recovery_witness(
    std::uint16_t hand_ms, std::uint16_t foot_ms, const sequencer::Song& song,
    std::span<const DrumEvent> events, float ceiling) {
    auto prepared = prepare_drum_recovery(hand_ms, foot_ms, song, events, ceiling);
    if (!prepared) return std::unexpected(std::move(prepared.error()));

    DrumRecoveryWitness witness = blank_witness(events.size());
    // Per family, the tick from which each of its two limbs is free again.
    std::array<std::array<std::uint64_t, 2>, 2> free_from{};
    for (const std::uint64_t index : prepared->order) {
        const DrumEvent& event = events[index];
        const LimbFamily family = limb_family(event.piece);
        // The family value is used directly as an array index, so it has to be 0 or 1.
        auto& limbs = free_from[static_cast<std::size_t>(family)];
        std::uint8_t limb = 0;
        // Taking the first free limb is enough, because both limbs of a family need the same rest
        // and events arrive in time order. With a rest of 100, ticks 0, 50 and 100 use limbs 0, 1
        // and 0. A third event at 90 instead fails, as the limbs are free only from 100 and 150.
        if (limbs[0] > event.tick) {
            if (limbs[1] > event.tick) {
                return std::unexpected(drum_recovery_error(
                    fmt::format("drum recovery needs more than two {} at tick {} (event {})",
                                family == LimbFamily::Feet ? "feet" : "hands", event.tick, index)));
            }
            limb = 1;
        }
        const std::uint64_t recovery = prepared->recovery(family);
        // A wrapped sum would make a busy limb look free, so overflow is refused before the
        // addition.
        if (recovery > std::numeric_limits<std::uint64_t>::max() - event.tick) {
            return std::unexpected(drum_recovery_error("drum recovery clock overflow"));
        }
        limbs[limb] = event.tick + recovery;
        witness[index] = static_cast<std::uint8_t>(family_bit(family) | limb);
    }
    return witness;
}

std::expected<void, BandError> verify_drum_recovery_witness(
    std::uint16_t hand_ms, std::uint16_t foot_ms, const sequencer::Song& song,
    std::span<const DrumEvent> events, float ceiling, std::span<const std::uint8_t> witness) {
    auto prepared = prepare_drum_recovery(hand_ms, foot_ms, song, events, ceiling);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    if (witness.size() != events.size()) {
        return std::unexpected(drum_recovery_error("drum recovery witness coverage differs"));
    }
    // An empty entry means the limb has not played yet, which a plain zero could not tell from a
    // stroke at tick 0.
    std::array<std::optional<std::uint64_t>, 4> last{};
    for (const std::uint64_t index : prepared->order) {
        const DrumEvent& event = events[index];
        const LimbFamily family = limb_family(event.piece);
        const std::uint8_t code = witness[index];
        // The range test also protects the array access below. A foot event with code 1 fails the
        // second test, because its feet bit is 0 where 2 is expected.
        if (code > 3 || (code & kFeetBit) != family_bit(family)) {
            return std::unexpected(
                drum_recovery_error("drum recovery witness uses the wrong limb family"));
        }
        if (last[code]) {
            // A tick earlier than the last one counts as no gap, since unsigned subtraction would
            // give a huge value and pass. A gap equal to the rest is accepted, in line with the
            // builder.
            const std::uint64_t gap = event.tick >= *last[code] ? event.tick - *last[code] : 0;
            if (gap < prepared->recovery(family)) {
                return std::unexpected(
                    drum_recovery_error("drum recovery witness violates the declared minimum"));
            }
        }
        last[code] = event.tick;
    }
    return {};
}

// Works on a sorted copy, so the plan stays as it is, but an event number in the builder's error
// refers to the sorted list.
std::expected<void, BandError> check_plan_drum_recovery(const sequencer::Song& song,
                                                        const AccompanimentPlan& plan,
                                                        float ceiling) {
    std::vector<DrumEvent> drums = clone_drum_events(plan.drum_events);
    sort_drum_events_by_tick_piece(drums);
    auto witness = build_drum_recovery_witness(kDrummerHandRecoveryMs, kDrummerFootRecoveryMs, song,
                                               drums, ceiling);
    if (!witness) return std::unexpected(std::move(witness.error()));
    return verify_drum_recovery_witness(kDrummerHandRecoveryMs, kDrummerFootRecoveryMs, song, drums,
                                        ceiling, *witness);
}

// Plans that are not sectioned pass unchecked. Others are tested at the song's own tempo and in
// the plan's own event order, so event numbers in errors match the plan.
std::expected<void, BandError> check_locked_drum_recovery(const sequencer::Song& song,
                                                          const AccompanimentPlan& plan) {
    if (!accompaniment_is_sectioned(plan)) return {};
    auto witness = build_drum_recovery_witness(kDrummerHandRecoveryMs, kDrummerFootRecoveryMs, song,
                                               plan.drum_events, song.tempo_bpm);
    if (!witness) return std::unexpected(std::move(witness.error()));
    return verify_drum_recovery_witness(kDrummerHandRecoveryMs, kDrummerFootRecoveryMs, song,
                                        plan.drum_events, song.tempo_bpm, *witness);
}

BandError drum_recovery_error(std::string_view message) {
    return BandError::options(std::string(message));
}

}  // namespace arranger
