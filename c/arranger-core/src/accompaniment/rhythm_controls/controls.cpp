/*
 * Supplies the shared steps for bass and drum controls: wrapping captured events, finding the
 * instruction that covers a tick, cutting at stops, sorting and unwrapping. A control carries its
 * event together with the index of the captured event behind it and a required mark. Those two
 * travel with the event through filtering and sorting, so later steps can still trace it. The tick
 * lookups use binary search and rely on lists in ascending start order.
 */
#include "arranger/accompaniment/rhythm_controls/controls.hpp"

#include <algorithm>

#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/orderings.hpp"

namespace arranger {
namespace {

// Must stay equal to the stop action in bass.cpp and drums.cpp.
constexpr std::uint8_t kCutAction = 3;

template <typename Control, typename Event>
std::vector<Control> controls_from(std::span<const Event> events) {
    std::vector<Control> controls;
    controls.reserve(events.size());
    // The origin is the event's own index, and 0 marks it as not required, so admission may omit
    // it.
    for (std::size_t i = 0; i < events.size(); ++i) controls.push_back({events[i], i, 0});
    return controls;
}

template <typename Event, typename Control>
std::vector<Event> events_of(std::span<const Control> controls) {
    std::vector<Event> events;
    events.reserve(controls.size());
    for (const Control& control : controls) events.push_back(control.event);
    return events;
}

template <typename Control>
std::vector<std::uint64_t> origins_of(std::span<const Control> controls) {
    std::vector<std::uint64_t> origins;
    origins.reserve(controls.size());
    for (const Control& control : controls) origins.push_back(control.origin);
    return origins;
}

}  // namespace

// Keeps the relative order, so a list sorted by start tick can still be searched by
// instruction_at.
std::vector<sequencer::PlaybackInstruction> part_instructions(
    std::span<const sequencer::PlaybackInstruction> instructions, sequencer::InstructionPart part) {
    std::vector<sequencer::PlaybackInstruction> selected;
    for (const auto& instruction : instructions) {
        if (instruction.part == part) selected.push_back(instruction);
    }
    return selected;
}

// The result follows the order of the instructions; cut_control_end needs it ascending.
std::vector<std::uint64_t> cut_ticks(std::span<const sequencer::PlaybackInstruction> instructions) {
    std::vector<std::uint64_t> ticks;
    for (const auto& instruction : instructions) {
        if (instruction.action == kCutAction) ticks.push_back(instruction.start_tick);
    }
    return ticks;
}

// Expects instructions sorted by start and not overlapping. With spans 0 to 480 and 960 to 1440,
// tick 600 finds the first span as candidate, which has ended, so nothing covers it.
std::optional<sequencer::PlaybackInstruction> instruction_at(
    std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t tick) {
    // The first instruction starting after the tick; the one before it is
    // the only one that can cover the tick.
    const auto after = std::upper_bound(
        instructions.begin(), instructions.end(), tick,
        [](std::uint64_t t, const sequencer::PlaybackInstruction& i) { return t < i.start_tick; });
    if (after == instructions.begin()) return std::nullopt;
    const sequencer::PlaybackInstruction& candidate = *(after - 1);
    // The end is exclusive: a tick equal to end_tick is already outside.
    if (candidate.end_tick <= tick) return std::nullopt;
    return candidate;
}

std::uint64_t cut_control_end(std::span<const std::uint64_t> cuts, std::uint64_t tick,
                              std::uint64_t end) {
    // The search is strict, so a cut at the note's own tick does not shorten it to nothing. With
    // cuts at 480 and 960, a note from 480 to 1200 ends at 960.
    const auto cut = std::upper_bound(cuts.begin(), cuts.end(), tick);
    return cut == cuts.end() ? end : std::min(end, *cut);
}

std::vector<PerformedDrumEvent> drum_controls_from_events(std::span<const DrumEvent> events) {
    return controls_from<PerformedDrumEvent>(events);
}

std::vector<PerformedBassEvent> bass_controls_from_events(std::span<const BassEvent> events) {
    return controls_from<PerformedBassEvent>(events);
}

std::vector<PerformedDrumEvent> drum_controls_outside_instructions(
    std::span<const DrumEvent> events, std::span<const sequencer::PlaybackInstruction> drums) {
    std::vector<PerformedDrumEvent> controls;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto covering = instruction_at(drums, events[i].tick);
        // A choke survives under an instruction unless that is a stop, while other hits under an
        // instruction are dropped.
        const bool stays = !covering || (covering->action != kCutAction &&
                                         events[i].articulation == sequencer::kArticulationChoke);
        if (stays) controls.push_back({events[i], i, 0});
    }
    return controls;
}

std::vector<PerformedBassEvent> bass_controls_outside_instructions(
    std::span<const BassEvent> events, std::span<const sequencer::PlaybackInstruction> bass) {
    std::vector<PerformedBassEvent> controls;
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Unlike drums, bass has no exception: a note that starts under an instruction goes,
        // whatever its articulation.
        if (!instruction_at(bass, events[i].tick)) controls.push_back({events[i], i, 0});
    }
    return controls;
}

// Compares the inner events alone; origin and required move along with them.
void drum_control_order(std::vector<PerformedDrumEvent>& controls) {
    stable_sort_by(controls, [](const PerformedDrumEvent& a, const PerformedDrumEvent& b) {
        return drum_event_order(a.event, b.event);
    });
}

void bass_control_order(std::vector<PerformedBassEvent>& controls) {
    stable_sort_by(controls, [](const PerformedBassEvent& a, const PerformedBassEvent& b) {
        return bass_tick_order(a.event, b.event);
    });
}

std::vector<DrumEvent> drum_events_of_controls(std::span<const PerformedDrumEvent> controls) {
    return events_of<DrumEvent>(controls);
}

std::vector<BassEvent> bass_events_of_controls(std::span<const PerformedBassEvent> controls) {
    return events_of<BassEvent>(controls);
}

std::vector<std::uint64_t> control_origins(std::span<const PerformedDrumEvent> controls) {
    return origins_of(controls);
}

std::vector<std::uint64_t> control_origins(std::span<const PerformedBassEvent> controls) {
    return origins_of(controls);
}

// A stroke's event field is an index into controls, so that list must be the one the plan was made
// from, in the same order. The result follows the order of the strokes.
std::optional<std::vector<PerformedDrumEvent>> controls_of_strokes(
    std::span<const LimbStroke> strokes, std::span<const PerformedDrumEvent> controls) {
    std::vector<PerformedDrumEvent> admitted;
    admitted.reserve(strokes.size());
    for (const LimbStroke& stroke : strokes) {
        // One bad index rejects the whole list, which apply_drum_admission reports as a source
        // error.
        if (stroke.event >= controls.size()) return std::nullopt;
        admitted.push_back(controls[stroke.event]);
    }
    return admitted;
}

}  // namespace arranger
