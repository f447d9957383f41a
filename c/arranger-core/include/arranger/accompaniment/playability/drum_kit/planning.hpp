#pragma once
// The drum-kit limb planner: which hand or foot plays every stroke of a
// played drum part. Required strokes are solved together (each has at most
// two limb candidates); optional ones are then placed loudest first, or
// omitted when no limb can take them. The verifier re-checks a finished plan
// from scratch under the same work budget.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger/accompaniment/playability/drum_kit/types.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// The indices of the events of one class, ascending.
std::vector<std::uint64_t> required_event_indices(std::span<const DrumEventClass> classes,
                                                  std::size_t event_count);
std::vector<std::uint64_t> optional_event_indices(std::span<const DrumEventClass> classes,
                                                  std::size_t event_count);

// By tick, then piece, then index.
void required_event_order(std::vector<std::uint64_t>& indices, std::span<const DrumEvent> events);
// Loudest first, then by tick, then index.
void optional_event_order(std::vector<std::uint64_t>& indices, std::span<const DrumEvent> events);
// By the tick of the stroke's event, then the event index.
void stroke_order(std::vector<LimbStroke>& strokes, std::span<const DrumEvent> events);

// A limb for every stroke on the kit at the tempo ceiling, or the reason
// there is none.
std::expected<DrumKitPlan, DrumKitPlanError> plan_drum_kit_limbs(const DrumKitLimits& limits,
                                                                 const sequencer::Song& song,
                                                                 std::span<const DrumEvent> events,
                                                                 float ceiling);

// Nothing when `plan` plays every required event, omits only optional ones,
// fits the kit stroke by stroke, and records its counts truthfully.
std::expected<void, DrumKitPlanError> verify_drum_kit_plan(const DrumKitLimits& limits,
                                                           const sequencer::Song& song,
                                                           std::span<const DrumEvent> events,
                                                           const DrumKitPlan& plan, float ceiling);

}  // namespace arranger
