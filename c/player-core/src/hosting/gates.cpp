/*
 * Turns the note and pedal events of a rendered chunk into note-ons and note-offs for a hosted
 * insert. `keys` and `pedal` record what should sound, `committed` what the insert was last told,
 * and `working` what it will know after this block. `gate_block` starts from `committed` and emits
 * the differences; `commit_gate` then accepts them. Without that commit, the next block works out
 * the same differences again, so a lost block heals itself.
 */
#include "player/hosting/gates.hpp"

#include <algorithm>

namespace player {
namespace {

// Channels above 15 share the top bit, which keeps the shift inside the 16-bit mask.
constexpr std::uint16_t channel_bit(std::uint8_t channel) noexcept {
    return static_cast<std::uint16_t>(1u << std::min<std::uint8_t>(channel, 15));
}

// Auditioned notes use this channel; the pedal never holds them.
constexpr std::uint8_t kAuditionChannel = 15;

void update_every_key(NoteGate& gate, std::uint32_t offset) noexcept {
    for (std::size_t key = 0; key < 128; ++key) {
        update_gate_key(gate, static_cast<std::uint8_t>(key), offset);
    }
}

}  // namespace

// On a full list the event is dropped and `working` stays as it was; the reset flag makes
// `gate_block` rebuild the whole list.
void push_gate_event(NoteGate& gate, std::uint8_t key, bool on, std::uint32_t offset) noexcept {
    if (key >= 128) return;
    if (gate.count >= kMaxGateEvents) {
        gate.reset = true;
        return;
    }
    GateEvent& event = gate.events[gate.count];
    event.sample_offset = static_cast<std::int32_t>(offset);
    event.velocity = on ? static_cast<float>(gate.keys[key].velocity) / 127.0f : 0.0f;
    event.pitch = key;
    event.reserved = 0;
    // The key doubles as the note id, so a note-off matches the note-on of the same key.
    event.note_id = key;
    event.kind = on ? kGateNoteOn : kGateNoteOff;
    gate.count += 1;
    gate.working[key] = on;
}

// Sends something only when the wanted state differs from `working`. A key held on two channels
// therefore sounds until both have let go and the pedal no longer holds it.
void update_gate_key(NoteGate& gate, std::uint8_t key, std::uint32_t offset) noexcept {
    if (key >= 128) return;
    const GateKey& record = gate.keys[key];
    const bool sound = record.channels != 0 || record.pedal_held;
    if (sound != gate.working[key]) push_gate_event(gate, key, sound, offset);
}

std::span<const GateEvent> gate_block(NoteGate& gate, const InsertEventBlock& block,
                                      std::size_t frames, bool emit) noexcept {
    // G1.
    gate.count = 0;
    gate.reset = block.overflow;
    gate.working = gate.committed;

    // G2.
    for (std::size_t i = 0; i < 128; ++i) {
        const auto key = static_cast<std::uint8_t>(i);
        // Catches up on changes the insert has not been told about, at the start of the block.
        // When not emitting, whatever still sounds is ended instead.
        if (emit) {
            update_gate_key(gate, key, 0);
        } else if (gate.working[i]) {
            push_gate_event(gate, key, false, 0);
        }
    }

    // G3.
    const auto stored =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.count, kMaxBlockEvents));
    for (std::size_t i = 0; i < stored; ++i) {
        const BlockEvent& event = block.events[i];
        // Events past the block's end, or in a block that does not emit, still update the records;
        // a later emitting block sends the result at offset 0.
        const bool inside = emit && event.offset < frames;
        const auto offset = static_cast<std::uint32_t>(inside ? event.offset : 0);
        if (event.kind == kBlockNoteOn) {
            if (event.data1 >= 128) continue;
            GateKey& key = gate.keys[event.data1];
            key.channels = static_cast<std::uint16_t>(key.channels | channel_bit(event.channel));
            key.pedal_held = false;
            key.velocity = event.data2;
            if (!inside) continue;
            // A key struck again while sounding is ended first, at the same offset; otherwise
            // `update_gate_key` would see no change and send no new note-on.
            if (gate.working[event.data1]) push_gate_event(gate, event.data1, false, offset);
            update_gate_key(gate, event.data1, offset);
        } else if (event.kind == kBlockNoteOff) {
            if (event.data1 >= 128) continue;
            GateKey& key = gate.keys[event.data1];
            key.channels = static_cast<std::uint16_t>(key.channels & ~channel_bit(event.channel));
            if (gate.pedal && event.channel != kAuditionChannel) key.pedal_held = true;
            if (inside) update_gate_key(gate, event.data1, offset);
        } else {
            gate.pedal = (event.data1 & 1) != 0;
            // Pedal down changes no sound by itself; it only affects later note-offs.
            if (gate.pedal) continue;
            for (GateKey& key : gate.keys) key.pedal_held = false;
            if (inside) update_every_key(gate, offset);
        }
    }

    // G4.
    if (gate.reset) {
        gate.count = 0;
        gate.keys.fill(GateKey{});
        gate.pedal = false;
        gate.working = gate.committed;
        update_every_key(gate, 0);
    }

    // G5.
    return std::span<const GateEvent>(gate.events).first(gate.count);
}

// Call this only once the insert has taken the events of the last `gate_block`; committing
// undelivered events would leave notes hanging or missing.
void commit_gate(NoteGate& gate) noexcept {
    gate.committed = gate.working;
}

}  // namespace player
