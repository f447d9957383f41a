#pragma once
// The held-key table: which note each of the 128 keys holds and whether the
// sustain pedal is down, kept in step with what the instrument engine sounds
// so that notes end correctly when the play cursor jumps, stops or wraps, and
// so that a new engine or a new hosted insert can be brought up to date.
//
// Everything here runs on the thread that renders the stream, locks nothing
// and allocates nothing. A block, when given, receives every note start, note
// end and pedal change at its frame offset.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "player/parts/score.hpp"
#include "player/stream/insert.hpp"
#include "player/stream/voice.hpp"

namespace player {

struct HeldNote {
    ScoreEvent event;  // a copy of the note sounding on the key
    std::uint8_t channel = 0;
    bool operator==(const HeldNote&) const = default;
};

struct HandState {
    std::array<std::optional<HeldNote>, 128> keys{};
    bool pedal = false;  // sustain pedal down
    bool operator==(const HandState&) const = default;
};

// MIDI channel of a role's notes and pedal: keys 7, bass 1, drums 9, guitar 1
// (guitar notes add their string).
std::uint8_t role_channel(Role role) noexcept;
// The key a note holds: its string for guitar, its pitch otherwise.
std::uint8_t note_key(Role role, const ScoreEvent& event) noexcept;
// The channel a note is sent on.
std::uint8_t note_channel(Role role, const ScoreEvent& event) noexcept;

// Performs one hand action of the score: release (of the note still held on
// the event's key, with its release sound), release all (hard), strike (the
// key's old note ends without release sound first) or a pedal change. An
// action naming an event outside the score, or a key above 127, is skipped.
void apply_hand_action(HandState& hands, InstrumentEngine& engine, const Score& score,
                       HandActionKind kind, std::uint64_t event_index, std::uint64_t offset,
                       InsertEventBlock* block) noexcept;

// Ends the note held on `key`; without `keep_release` its release sound is
// dropped first. A free key does nothing.
void release_key(HandState& hands, std::uint8_t key, InstrumentEngine& engine, bool keep_release,
                 std::uint64_t offset, InsertEventBlock* block) noexcept;

// Pedal up, every key released without its release sound, then the engine
// silenced (`hard`: voices cut, else they take their release).
void release_all_keys(HandState& hands, InstrumentEngine& engine, bool hard, std::uint64_t offset,
                      InsertEventBlock* block) noexcept;

// Moves the pedal to `down` when it is not there yet: the piano's pedal
// follows and the block gets a pedal event on the role's channel.
void set_pedal(HandState& hands, bool down, InstrumentEngine& engine, std::uint64_t offset,
               InsertEventBlock* block) noexcept;

// Makes the held keys and the pedal match the score at `ticks`: held notes
// that still sound there keep sounding, the others end, and notes sounding
// there that are not held start (never drum hits).
void resync_hands_at(HandState& hands, InstrumentEngine& engine, const Score& score,
                     InsertEventBlock* block, double ticks) noexcept;

// Writes the pedal (when down, on channel 7) and every held note into the
// block at offset 0, for an insert that has just been attached.
void mirror_held_keys(const HandState& hands, InsertEventBlock& block) noexcept;

// Brings a new engine up to date: the piano gets the pedal, then every held
// note starts again; a drum engine gets nothing.
void retrigger_held_keys(const HandState& hands, InstrumentEngine& engine) noexcept;

// How many events (in start order) can no longer sound at `ticks`: those with
// start + `longest_event_ticks` at or before it. A binary search.
std::size_t events_before_position(std::span<const ScoreEvent> events,
                                   std::uint64_t longest_event_ticks, double ticks) noexcept;

}  // namespace player
