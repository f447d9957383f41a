/*
 * Turns notes and routed events into the VST3 input event list of one chunk. check_event_routing
 * validates a whole call up front, against the prepared state, the selected buses and the list's
 * capacity. Then, chunk by chunk, fill_note_events empties the list and adds the notes, and
 * deliver_routed_events appends the routed events and sorts the result. That order matters,
 * because filling clears whatever was delivered before it. Frames count from the start of the
 * block, while the offsets written into events count from the start of the chunk.
 */
#include "vst3_host/runtime/eventinput.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vst3_host {

using namespace vst3;

namespace {

HostError unavailable() {
    return HostError::plain(HostError::Kind::SharedProcessorUnavailable);
}

float unit_velocity(float velocity) noexcept {
    // A NaN velocity would pass a plain clamp.
    return std::isnan(velocity) ? 0.0f : std::clamp(velocity, 0.0f, 1.0f);
}

Event note_event(const NoteInput& note, std::int32_t offset) noexcept {
    Event event{};
    event.busIndex = 0;
    event.sampleOffset = offset;
    event.ppqPosition = 0.0;
    event.flags = Event::kIsLive;
    const float velocity = unit_velocity(note.velocity);
    // The two structs order their fields differently: velocity comes before the note ID in both,
    // but a note-on has tuning ahead of velocity and length behind it, while a note-off ends with
    // tuning.
    if (note.note_off != 0) {
        event.type = Event::kNoteOffEvent;
        event.noteOff = NoteOffEvent{note.channel, note.pitch, velocity, note.note_id, 0.0f};
    } else {
        event.type = Event::kNoteOnEvent;
        event.noteOn = NoteOnEvent{note.channel, note.pitch, 0.0f, velocity, 0, note.note_id};
    }
    return event;
}

const EventBusEntry* selected_bus(std::span<const EventBusEntry> buses, std::int64_t bus) noexcept {
    for (const EventBusEntry& entry : buses) {
        // Comparing in 64 bits keeps a negative bus number from wrapping round to a valid index.
        if (static_cast<std::int64_t>(entry.index) == bus) {
            return &entry;
        }
    }
    return nullptr;
}

// The channel an event addresses, when its type has one.
std::optional<std::int32_t> event_channel(const Event& event) noexcept {
    switch (event.type) {
        case Event::kNoteOnEvent:
            return event.noteOn.channel;
        case Event::kNoteOffEvent:
            return event.noteOff.channel;
        case Event::kPolyPressureEvent:
            return event.polyPressure.channel;
        case Event::kLegacyMIDICCOutEvent:
            return event.midiCCOut.channel;
        // An event without a channel here is checked by its bus alone.
        default:
            return std::nullopt;
    }
}

// True if the bus is among the selected ones and the channel, when there is one, lies in its
// range: a bus with 16 channels accepts 0 to 15.
bool addresses(std::span<const EventBusEntry> buses, std::int64_t bus,
               std::optional<std::int32_t> channel) noexcept {
    const EventBusEntry* entry = selected_bus(buses, bus);
    return entry != nullptr && (!channel || (*channel >= 0 && *channel < entry->channels));
}

HostError invalid_event(std::int64_t bus, std::uint64_t frame) {
    return HostError::invalid_event(static_cast<std::uint32_t>(bus),
                                    static_cast<std::size_t>(frame));
}

}  // namespace

// Clamps a note into the block instead of losing it: in a block of 512 frames, offset -5 becomes 0
// and offset 900 becomes 511. Each note therefore falls into exactly one chunk when the chunks
// cover the block without overlap.
std::size_t note_frame(const NoteInput& note, std::size_t frames) noexcept {
    if (note.sample_offset <= 0 || frames == 0) {
        return 0;
    }
    return std::min<std::size_t>(static_cast<std::size_t>(note.sample_offset), frames - 1);
}

std::expected<void, HostError> fill_note_events(InputEventList& list,
                                                std::span<const NoteInput> notes,
                                                std::size_t frames, std::size_t start,
                                                std::size_t end, ProcessClock* clock) {
    // Cleared before the check for an empty block, so that a call without frames does not leave
    // the previous chunk's events behind.
    if (!list.clear()) {
        return std::unexpected(unavailable());
    }
    if (frames == 0) {
        return {};
    }
    // Events go over in batches, each under one lock of the list.
    std::array<Event, 64> batch;
    std::size_t batched = 0;
    bool room = true;
    // Hands the collected batch to the list and starts a new one. It returns false only if the
    // append itself fails; a full list is not an error here but turns room off.
    auto flush = [&]() -> bool {
        if (batched > 0 && room) {
            const auto added = list.append(std::span<const Event>(batch).first(batched));
            if (!added) {
                return false;
            }
            room = *added == batched;  // the rest was dropped: the list is full
        }
        batched = 0;
        return true;
    };
    for (const NoteInput& note : notes) {
        const std::size_t frame = note_frame(note, frames);
        // The range is half open, so a note at frame 256 belongs to the chunk starting there, not
        // to the one ending there.
        if (frame < start || frame >= end) {
            continue;
        }
        Event event =
            note_event(note, static_cast<std::int32_t>(std::min<std::size_t>(
                                 frame - start, std::numeric_limits<std::int32_t>::max())));
        // With a clock, the event carries its musical position and loses the live flag that
        // note_event set. The position is taken at the block frame, not at the chunk offset.
        if (clock != nullptr) {
            const double position = clock->quarter_notes_at(frame);
            if (!std::isfinite(position)) {
                return std::unexpected(HostError::invalid_clock_position(frame));
            }
            event.ppqPosition = position;
            event.flags = 0;
        }
        // The loop goes on when the list is full, so that the clock positions of the remaining
        // notes are still checked.
        if (!room) {
            continue;
        }
        batch[batched++] = event;
        if (batched == batch.size() && !flush()) {
            return std::unexpected(unavailable());
        }
    }
    // The last batch is rarely full, so it needs its own flush; with no events collected this does
    // nothing.
    if (!flush()) {
        return std::unexpected(unavailable());
    }
    return {};
}

std::expected<void, HostError> check_event_routing(const RoutingFacts& facts,
                                                   const RoutedCall& call,
                                                   std::size_t list_capacity) {
    // Bus facts listed under another layout counter are stale, so the call is refused before they
    // are used.
    if (!facts.processing || facts.buses_listed_under != facts.io_layout_counter) {
        return std::unexpected(HostError::plain(HostError::Kind::EventInputsNeedPreparation));
    }
    if (call.source) {
        if (call.source->sample_rate != facts.prepared_rate) {
            return std::unexpected(
                HostError::event_rate_mismatch(call.source->sample_rate, facts.prepared_rate));
        }
        if (call.source->frames != call.frames) {
            return std::unexpected(
                HostError::event_frame_mismatch(call.frames, call.source->frames));
        }
    }
    // The first test guards the subtraction in the second, which would wrap round if there were
    // more notes than capacity. With a capacity of 100 and 60 notes, up to 40 routed events pass.
    if (call.notes.size() > list_capacity ||
        call.routed.size() > list_capacity - call.notes.size()) {
        return std::unexpected(HostError::plain(HostError::Kind::EventInputStorageExceeded));
    }
    for (const NoteInput& note : call.notes) {
        // Bus 0 is fixed because note_event puts each note there.
        if (!addresses(facts.selected_buses, 0, note.channel)) {
            return std::unexpected(invalid_event(0, note_frame(note, call.frames)));
        }
    }
    for (const RoutedEvent& routed : call.routed) {
        // An event beyond the block is not checked for its bus, as no chunk inside the block will
        // pick it up. It still counts towards the capacity above.
        if (routed.frame < call.frames &&
            !addresses(facts.selected_buses, routed.event.busIndex, event_channel(routed.event))) {
            return std::unexpected(invalid_event(routed.event.busIndex, routed.frame));
        }
    }
    for (const ControllerEvent& controller : call.controllers) {
        if (!addresses(facts.selected_buses, controller.bus, controller.channel)) {
            return std::unexpected(invalid_event(controller.bus, controller.frame));
        }
    }
    return {};
}

std::expected<void, HostError> deliver_routed_events(InputEventList& list,
                                                     std::span<const RoutedEvent> routed,
                                                     std::size_t start, std::size_t end) {
    for (const RoutedEvent& event : routed) {
        if (event.frame < start || event.frame >= end) {
            continue;
        }
        // The caller's event keeps its own offset, since only the copy is moved to chunk time.
        Event copy = event.event;
        copy.sampleOffset = static_cast<std::int32_t>(
            std::min<std::uint64_t>(event.frame - start, std::numeric_limits<std::int32_t>::max()));
        const auto added = list.append(copy);
        if (!added) {
            return std::unexpected(unavailable());
        }
        if (!*added) {
            // Routing was checked against the list's room before the first chunk.
            return std::unexpected(HostError::plain(HostError::Kind::EventInputStorageExceeded));
        }
    }
    // Notes and routed events were appended one group after the other, so the list needs one sort
    // to bring both into time order.
    if (!list.sort_by_offset()) {
        return std::unexpected(unavailable());
    }
    return {};
}

}  // namespace vst3_host
