#pragma once
// The note gate of a hosted insert: turns the note and pedal events of one
// chunk into the note-ons and note-offs a plug-in hears, and remembers what
// the plug-in was told, so that a chunk the plug-in did not process is
// offered again and a bypassed or reset gate releases every key it holds.
//
// Runs on the audio thread: fixed size, no allocation, no lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "player/stream/insert.hpp"

namespace player {

inline constexpr std::size_t kMaxGateEvents = 1024;

// GateEvent kinds.
inline constexpr std::uint8_t kGateNoteOn = 0;
inline constexpr std::uint8_t kGateNoteOff = 1;

struct GateEvent {
    std::int32_t sample_offset = 0;
    float velocity = 0.0f;  // stored velocity / 127 for a note-on, 0 for a note-off
    std::int32_t pitch = 0;
    std::uint16_t reserved = 0;  // always 0
    std::uint16_t note_id = 0;   // the pitch
    std::uint8_t kind = kGateNoteOn;
    bool operator==(const GateEvent&) const = default;
};

struct GateKey {
    // Bit c while channel c holds the key down; channels 15 and above share bit 15.
    std::uint16_t channels = 0;
    std::uint8_t velocity = 0;  // the last note-on's
    bool pedal_held = false;    // released while the sustain pedal was down
    bool operator==(const GateKey&) const = default;
};

struct NoteGate {
    std::array<bool, 128> committed{};  // sounding at the plug-in after its last processed chunk
    std::array<bool, 128> working{};    // the same while this chunk's events are made
    std::array<GateKey, 128> keys{};
    std::array<GateEvent, kMaxGateEvents> events{};
    std::size_t count = 0;
    bool pedal = false;  // sustain down
    bool reset = false;  // events were lost: release everything
};

// Appends a note-on (the key's stored velocity / 127) or a note-off at
// `offset` and makes that the key's working state; with 1024 events stored
// sets reset and does nothing else.
void push_gate_event(NoteGate& gate, std::uint8_t key, bool on, std::uint32_t offset) noexcept;

// The key should sound while a channel holds it or the pedal holds it; when
// that differs from its working state, the change is pushed at `offset`.
void update_gate_key(NoteGate& gate, std::uint8_t key, std::uint32_t offset) noexcept;

// The gate events of one chunk of `frames` frames. With `emit` (an active
// instrument) the plug-in hears the block's notes and pedal; without it (a
// bypassed one) every key it holds gets a note-off at offset 0 while the
// block's events only change the gate's state. Lost events (a block overflow
// or more than 1024 gate events) reset the gate: every key is released at
// offset 0.
std::span<const GateEvent> gate_block(NoteGate& gate, const InsertEventBlock& block,
                                      std::size_t frames, bool emit) noexcept;

// The plug-in really processed the chunk: its working state becomes what it
// has been told.
void commit_gate(NoteGate& gate) noexcept;

}  // namespace player
