#pragma once
// A cheap proof that a drum part can be played by two hands and two feet
// within the drummer's recovery times: one limb code per stroke, assigned
// first-fit in time order, then checked independently.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// One limb code per event, entry i for event i: 0 and 1 the hands, 2 and 3
// the feet (bit 1: feet; bit 0: the family's second limb).
using DrumRecoveryWitness = std::vector<std::uint8_t>;

inline constexpr std::size_t kMaxDrumRecoveryEvents = 262144;

// The order the witness visits events in: by tick, then piece, then index.
void recovery_event_order(std::vector<std::uint64_t>& indices, std::span<const DrumEvent> events);

// n zero codes.
DrumRecoveryWitness blank_witness(std::size_t n);

std::expected<DrumRecoveryWitness, BandError> build_drum_recovery_witness(
    std::uint16_t hand_ms, std::uint16_t foot_ms, const sequencer::Song& song,
    std::span<const DrumEvent> events, float ceiling);

std::expected<void, BandError> verify_drum_recovery_witness(
    std::uint16_t hand_ms, std::uint16_t foot_ms, const sequencer::Song& song,
    std::span<const DrumEvent> events, float ceiling, std::span<const std::uint8_t> witness);

// Builds and verifies a witness for the plan's drums in (tick, piece) order
// with 55 ms hands and 70 ms feet.
std::expected<void, BandError> check_plan_drum_recovery(const sequencer::Song& song,
                                                        const AccompanimentPlan& plan,
                                                        float ceiling);

// For a sectioned plan, builds and verifies a witness for its drums as they
// stand, with 55 ms, 70 ms and the song's tempo; any other plan passes.
std::expected<void, BandError> check_locked_drum_recovery(const sequencer::Song& song,
                                                          const AccompanimentPlan& plan);

// The options error carrying `message`.
BandError drum_recovery_error(std::string_view message);

}  // namespace arranger
