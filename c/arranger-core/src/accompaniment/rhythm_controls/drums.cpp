/*
 * Turns captured drum hits and playback instructions into the hits to perform. Hits outside the
 * instructions are kept, and a strike replays the group of hits that opens the bar and section it
 * falls in, moved to the strike's tick. A table of those groups is built once from the captured
 * hits and looked up for each strike. Durations are then cut at stops and the list is sorted.
 */
#include "arranger/accompaniment/rhythm_controls/drums.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/entry/clock.hpp"

namespace arranger {
namespace {

using sequencer::InstructionPart;

constexpr std::uint8_t kSilence = 2;
constexpr std::uint8_t kStop = 3;
constexpr std::uint8_t kStrike = 4;

// A bar of one section: its bar ordinal and section label (absent is a key of
// its own).
using EntryKey = std::pair<std::uint64_t, std::optional<std::string>>;

// The hits that sound together at the earliest moment of a bar.
struct Entry {
    std::uint64_t tick = 0;
    std::vector<std::size_t> indices;
};

// Finds the earliest group in a single pass, so events need not be sorted. Hits in one bar at
// ticks 240, 0 and 0 leave an entry at tick 0 with the last two indices.
std::expected<std::map<EntryKey, Entry>, RhythmControlError> entry_table(
    const sequencer::Clock& clock, std::span<const DrumEvent> events) {
    std::map<EntryKey, Entry> table;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const DrumEvent& event = events[i];
        // Fills and chokes do not count as the opening of a bar, even if they come first in it.
        if (event.fill != 0 || event.articulation == sequencer::kArticulationChoke) continue;
        const auto position = sequencer::clock_position_at(clock, event.tick);
        if (!position) {
            return std::unexpected(RhythmControlError::source(position.error().to_string()));
        }
        const auto [slot, inserted] =
            table.try_emplace(EntryKey{position->bar_ordinal, event.section_id},
                              Entry{event.tick, std::vector<std::size_t>{i}});
        if (inserted) continue;
        // An earlier hit discards the group gathered so far, an equal tick joins it, and a later
        // one is ignored.
        if (event.tick < slot->second.tick) {
            slot->second = Entry{event.tick, std::vector<std::size_t>{i}};
        } else if (event.tick == slot->second.tick) {
            slot->second.indices.push_back(i);
        }
    }
    return table;
}

// An absent result still works as a key: it matches hits captured without a section id.
std::optional<std::string> section_holding(const sequencer::Song& song, std::uint64_t tick) {
    for (const sequencer::SongSection& section : song.sections) {
        if (section.start_tick <= tick && tick < section.end_tick) return section.id;
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::vector<PerformedDrumEvent>, RhythmControlError> perform_drum_controls(
    const RhythmControlSource& source, std::span<const sequencer::PlaybackInstruction> drums) {
    const std::span<const DrumEvent> captured = source.drum_events;
    // With no instructions the captured hits pass through in their own order, without the clock,
    // the size limit or the sort.
    if (drums.empty()) return drum_controls_from_events(captured);

    std::vector<PerformedDrumEvent> performed = drum_controls_outside_instructions(captured, drums);
    const auto clock = sequencer::song_clock(source.song);
    if (!clock) return std::unexpected(RhythmControlError::source(clock.error()));
    auto entries = entry_table(*clock, captured);
    if (!entries) return std::unexpected(std::move(entries.error()));

    for (const sequencer::PlaybackInstruction& instruction : drums) {
        const std::uint64_t s = instruction.start_tick;
        const std::uint64_t e = instruction.end_tick;
        // Nothing to add: the covered hits were left out above, and stops take effect through
        // cut_ticks below.
        if (instruction.action == kSilence || instruction.action == kStop) continue;
        if (instruction.action != kStrike) {
            return std::unexpected(RhythmControlError::control(
                InstructionPart::Drums, s,
                "a drum hold needs an explicit sustained/roll articulation; it cannot invent "
                "repeated strokes"));
        }
        const auto position = sequencer::clock_position_at(*clock, s);
        if (!position) {
            return std::unexpected(RhythmControlError::source(position.error().to_string()));
        }
        // Both bar and section must match, so a bar shared by two sections has a separate entry
        // for each.
        const auto entry =
            entries->find(EntryKey{position->bar_ordinal, section_holding(source.song, s)});
        if (entry == entries->end()) {
            return std::unexpected(RhythmControlError::control(
                InstructionPart::Drums, s,
                "the active source bar has no captured coherent drum entry"));
        }
        for (const std::size_t index : entry->second.indices) {
            DrumEvent hit = captured[index];
            hit.tick = s;
            // The captured length is kept unless the strike's span is shorter: a span of 240 turns
            // a hit of 480 into 240.
            hit.duration_ticks = std::min(e - s, captured[index].duration_ticks);
            hit.accent = 1;
            hit.fill = 0;
            // Each hit of the group becomes its own required control with its own origin, so
            // admission cannot drop part of a strike.
            performed.push_back({std::move(hit), index, 1});
        }
    }
    if (performed.size() > kMaxRhythmControlEvents) {
        return std::unexpected(RhythmControlError::admission());
    }

    const std::vector<std::uint64_t> stops = cut_ticks(drums);
    // Only stops shorten hits here; unlike bass notes, drum hits may overlap the next one.
    for (PerformedDrumEvent& control : performed) {
        DrumEvent& event = control.event;
        const std::uint64_t end =
            cut_control_end(stops, event.tick, base::sat_add(event.tick, event.duration_ticks));
        event.duration_ticks = end - event.tick;
    }
    // Strikes were appended behind the kept hits, so the order is restored last.
    drum_control_order(performed);
    return performed;
}

}  // namespace arranger
