#pragma once
// Rhythm-control records and the pieces the performer and the admission are
// built from: a part's instructions and cut ticks, events turned into
// controls and back, the two control orders, and planned strokes mapped back
// to drum controls.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/drum_kit/types.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

// One performed bass note: the event, the index of the captured bass event
// it plays or copies, and whether an instruction made it (1: admission may
// not leave it out) or it was taken over from the captured part (0).
struct PerformedBassEvent {
    BassEvent event;
    std::uint64_t origin = 0;
    std::uint8_t required = 0;

    bool operator==(const PerformedBassEvent&) const = default;
};

// The same around a drum stroke.
struct PerformedDrumEvent {
    DrumEvent event;
    std::uint64_t origin = 0;
    std::uint8_t required = 0;

    bool operator==(const PerformedDrumEvent&) const = default;
};

// The instructions of `part`, in their order.
std::vector<sequencer::PlaybackInstruction> part_instructions(
    std::span<const sequencer::PlaybackInstruction> instructions, sequencer::InstructionPart part);

// The start of every instruction of action 3 (a cut), in order.
std::vector<std::uint64_t> cut_ticks(std::span<const sequencer::PlaybackInstruction> instructions);

// The instruction of one part's sorted, non-overlapping instructions that
// covers `tick` (start <= tick < end), found by bisection; none when no
// instruction covers it.
std::optional<sequencer::PlaybackInstruction> instruction_at(
    std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t tick);

// The smaller of `end` and the first cut tick strictly after `tick`.
std::uint64_t cut_control_end(std::span<const std::uint64_t> cuts, std::uint64_t tick,
                              std::uint64_t end);

// Every event as a control taken over from the captured part: origin = its
// position, not required.
std::vector<PerformedDrumEvent> drum_controls_from_events(std::span<const DrumEvent> events);
std::vector<PerformedBassEvent> bass_controls_from_events(std::span<const BassEvent> events);

// The events no instruction covers, as controls (origin = position). A drum
// choke stays under an instruction of any action but 3; a covered bass event
// never stays.
std::vector<PerformedDrumEvent> drum_controls_outside_instructions(
    std::span<const DrumEvent> events, std::span<const sequencer::PlaybackInstruction> drums);
std::vector<PerformedBassEvent> bass_controls_outside_instructions(
    std::span<const BassEvent> events, std::span<const sequencer::PlaybackInstruction> bass);

// Stable sorts: drums by tick, then piece; bass by tick only.
void drum_control_order(std::vector<PerformedDrumEvent>& controls);
void bass_control_order(std::vector<PerformedBassEvent>& controls);

// Each control's event, in order.
std::vector<DrumEvent> drum_events_of_controls(std::span<const PerformedDrumEvent> controls);
std::vector<BassEvent> bass_events_of_controls(std::span<const PerformedBassEvent> controls);

// Each control's origin, in order.
std::vector<std::uint64_t> control_origins(std::span<const PerformedDrumEvent> controls);
std::vector<std::uint64_t> control_origins(std::span<const PerformedBassEvent> controls);

// The control each planned stroke names, in stroke order; none when a stroke
// names an event outside `controls`.
std::optional<std::vector<PerformedDrumEvent>> controls_of_strokes(
    std::span<const LimbStroke> strokes, std::span<const PerformedDrumEvent> controls);

}  // namespace arranger
