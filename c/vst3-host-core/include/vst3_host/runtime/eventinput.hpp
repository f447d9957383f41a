#pragma once
// Notes and other events into the input event list of each processed chunk:
// the caller's notes, with quarter-note positions from a clock callback when
// the transport is one, the checks of an event-input routing and the
// delivery of routed events.
//
// Runs on the thread that holds the processor lock; allocates nothing.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>

#include "vst3/abi/events.hpp"
#include "vst3_host/com/events.hpp"
#include "vst3_host/error.hpp"
#include "vst3_host/runtime/topology.hpp"

namespace vst3_host {

// One note given by the caller of a render.
struct NoteInput {
    std::int32_t sample_offset = 0;  // from the start of the call
    float velocity = 0.0f;           // 0..1
    std::int32_t note_id = -1;
    std::int16_t channel = 0;
    std::int16_t pitch = 0;
    std::uint8_t note_off = 0;  // non-zero for a note-off
};
static_assert(sizeof(NoteInput) == 20);

// The transport of one chunk as a clock callback supplies it.
struct ClockChunk {
    std::size_t frames = 0;  // frames the values cover, from the chunk start
    double sample_rate = 0.0;
    double tempo = 0.0;
    std::int64_t project_time_samples = 0;
    double project_time_music = 0.0;
    std::int32_t time_sig_numerator = 0;
    std::int32_t time_sig_denominator = 0;
    bool playing = false;
    std::optional<double> bar_position_music;
    std::optional<double> cycle_start_music;  // a cycle has both ends
    std::optional<double> cycle_end_music;
    std::optional<std::int64_t> continuous_time_samples;
};

// A transport that is asked rather than given (transport state 3). Called
// on the rendering thread; never throws.
class ProcessClock {
  public:
    // The transport of the chunk at `offset` frames from the start of the
    // call, `length` frames long.
    virtual ClockChunk chunk(std::size_t offset, std::size_t length) noexcept = 0;
    // The quarter-note position of frame `frame` of the call.
    virtual double quarter_notes_at(std::size_t frame) noexcept = 0;

  protected:
    ProcessClock() = default;
    ProcessClock(const ProcessClock&) = default;
    ProcessClock& operator=(const ProcessClock&) = default;
    ~ProcessClock() = default;
};

// The frame of a note in a call of `frames` frames (at least 1): its offset
// clamped to the call.
std::size_t note_frame(const NoteInput& note, std::size_t frames) noexcept;

// Clears `list` and adds the notes of chunk [start, end) of a call of
// `frames` frames, in the caller's order, on bus 0 with offsets from the
// chunk start and velocities clamped to 0..1 (NaN as 0). Without a clock a
// note is live at quarter-note position 0; with one, its position is the
// clock's. Notes beyond the list's room are dropped.
std::expected<void, HostError> fill_note_events(InputEventList& list,
                                                std::span<const NoteInput> notes,
                                                std::size_t frames, std::size_t start,
                                                std::size_t end, ProcessClock* clock = nullptr);

// A MIDI 2 controller as a controller event names it.
struct Midi2ControllerAddress {
    std::uint8_t bank = 0;   // 0..127
    std::uint8_t index = 0;  // 0..127
    bool registered = false;

    bool operator==(const Midi2ControllerAddress&) const = default;
};

// A MIDI 1 controller number (0..127, 128 channel aftertouch, 129 pitch
// bend) or a MIDI 2 controller.
using ControllerAddress = std::variant<std::uint16_t, Midi2ControllerAddress>;

// One controller event given to a render, to be turned into parameter
// changes by the plug-in's MIDI mapping.
struct ControllerEvent {
    std::uint64_t frame = 0;  // from the start of the call
    double value = 0.0;       // normalized
    ControllerAddress address = std::uint16_t{0};
    std::int32_t bus = 0;  // event input bus
    std::uint8_t channel = 0;
};

// An event from another source, at a frame of this call.
struct RoutedEvent {
    vst3::Event event{};
    std::uint64_t frame = 0;
};

// The processor the routed events come from.
struct RoutingSource {
    double sample_rate = 0.0;
    std::size_t frames = 0;  // of its block
};

// What the runtime knows when a routed render starts.
struct RoutingFacts {
    bool processing = false;
    std::uint32_t io_layout_counter = 0;  // the handler's, now
    // The counter under which the selected event input buses were listed;
    // empty when they were not listed.
    std::optional<std::uint32_t> buses_listed_under;
    std::span<const EventBusEntry> selected_buses;
    double prepared_rate = 0.0;
};

struct RoutedCall {
    std::size_t frames = 0;
    std::span<const NoteInput> notes;
    std::span<const RoutedEvent> routed;
    std::optional<RoutingSource> source;
    std::span<const ControllerEvent> controllers;
};

// Checks a call with an event-input selection or routed events before its
// first chunk: the buses are prepared, the source matches, the list holds
// every note and routed event, and every note, routed event inside the call
// and controller event addresses a selected bus and one of its channels.
std::expected<void, HostError> check_event_routing(const RoutingFacts& facts,
                                                   const RoutedCall& call,
                                                   std::size_t list_capacity);

// Appends the routed events of chunk [start, end) with offsets from the
// chunk start and orders the list by offset, ties in the order added.
std::expected<void, HostError> deliver_routed_events(InputEventList& list,
                                                     std::span<const RoutedEvent> routed,
                                                     std::size_t start, std::size_t end);

}  // namespace vst3_host
