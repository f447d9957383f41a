/*
 * Keeps track of which keys and pedal are down, and drives the engine and the optional event block
 * from that one state. Hand actions change it step by step during playback; a resync rebuilds it
 * for any position by comparing what is held with what the score wants there. Two further paths
 * only read it, one to tell an event receiver about held notes and one to strike them on a new
 * engine. At most one note is held per key.
 */
#include "player/stream/hands.hpp"

#include <algorithm>
#include <limits>

#include "base/numeric.hpp"

namespace player {
namespace {

// The pedal of a mirrored block: only keys scores press it.
constexpr std::uint8_t kMirroredPedalChannel = 7;
// Marks a key without a note; the largest value cannot be a real event index.
constexpr std::uint64_t kNotWanted = std::numeric_limits<std::uint64_t>::max();

// Lets callers pass a null block when nobody listens, so playing and reporting share one path.
void push(InsertEventBlock* block, const BlockEvent& event) noexcept {
    if (block != nullptr) push_block_event(*block, event);
}

}  // namespace

std::uint8_t role_channel(Role role) noexcept {
    switch (role) {
        case Role::keys:
            return 7;
        case Role::bass:
        case Role::guitar:
            return 1;
        case Role::drums:
            return 9;
    }
    return 0;
}

// Guitar notes are held per string, so a new note on a string replaces the old one whatever its
// pitch. The other roles hold one note per pitch.
std::uint8_t note_key(Role role, const ScoreEvent& event) noexcept {
    return role == Role::guitar ? event.lane : event.pitch;
}

std::uint8_t note_channel(Role role, const ScoreEvent& event) noexcept {
    // Each string gets its own channel: lane 0 is channel 1 and lane 5 is channel 6.
    if (role == Role::guitar) return base::sat_add<std::uint8_t>(role_channel(role), event.lane);
    return role_channel(role);
}

void release_key(HandState& hands, std::uint8_t key, InstrumentEngine& engine, bool keep_release,
                 std::uint64_t offset, InsertEventBlock* block) noexcept {
    if (key >= hands.keys.size() || !hands.keys[key]) return;
    // Copied first, because the reset below destroys the stored note that the engine and the event
    // still need.
    HeldNote held = *hands.keys[key];
    hands.keys[key].reset();
    // A note cut by a new strike, a relocation or release-all plays no release sound.
    if (!keep_release) held.event.lift.reset();
    play_instrument_event(engine, held.event, false);
    push(block, BlockEvent{offset, held.channel, kBlockNoteOff, held.event.pitch, 0});
}

void set_pedal(HandState& hands, bool down, InstrumentEngine& engine, std::uint64_t offset,
               InsertEventBlock* block) noexcept {
    // Repeated calls with the same state do nothing, so callers may set the pedal without checking
    // and no duplicate event is sent.
    if (hands.pedal == down) return;
    hands.pedal = down;
    // Only a piano engine has a pedal to move; for other engines the state and the event still
    // change.
    if (auto* piano = std::get_if<InstrumentEngine::Piano>(&engine.variant)) {
        synth::set_sustain_pedal(*piano->runtime, down);
    }
    push(block, BlockEvent{offset, role_channel(engine.role), kBlockPedal,
                           static_cast<std::uint8_t>(down ? 1 : 0), 0});
}

void release_all_keys(HandState& hands, InstrumentEngine& engine, bool hard, std::uint64_t offset,
                      InsertEventBlock* block) noexcept {
    // The pedal comes up first, or it would sustain the notes released below.
    set_pedal(hands, false, engine, offset, block);
    for (std::size_t key = 0; key < hands.keys.size(); ++key) {
        release_key(hands, static_cast<std::uint8_t>(key), engine, false, offset, block);
    }
    // Called even when no key was down, because earlier notes may still ring. The hard flag is
    // passed on to the engine.
    silence_instrument(engine, hard);
}

void apply_hand_action(HandState& hands, InstrumentEngine& engine, const Score& score,
                       HandActionKind kind, std::uint64_t event_index, std::uint64_t offset,
                       InsertEventBlock* block) noexcept {
    switch (kind) {
        case HandActionKind::Release: {
            if (event_index >= score.events.size()) return;
            const ScoreEvent& event = score.events[event_index];
            const std::uint8_t key = note_key(score.role, event);
            // The pitch test matters for guitar: if pitch 45 has replaced 43 on a string, the late
            // release of 43 must not end 45.
            if (key < hands.keys.size() && hands.keys[key] &&
                hands.keys[key]->event.pitch == event.pitch) {
                release_key(hands, key, engine, true, offset, block);
            }
            return;
        }
        case HandActionKind::ReleaseAll:
            release_all_keys(hands, engine, true, offset, block);
            return;
        case HandActionKind::Strike: {
            if (event_index >= score.events.size()) return;
            const ScoreEvent& event = score.events[event_index];
            const std::uint8_t key = note_key(score.role, event);
            if (key >= hands.keys.size()) return;
            // Ends the note that holds this key, without a release sound, before its entry is
            // overwritten.
            release_key(hands, key, engine, false, offset, block);
            play_instrument_event(engine, event, true);
            const std::uint8_t channel = note_channel(score.role, event);
            // The event and channel are stored by value, so the note can still be released after
            // the score has been replaced.
            hands.keys[key] = HeldNote{event, channel};
            push(block, BlockEvent{offset, channel, kBlockNoteOn, event.pitch, event.velocity});
            return;
        }
        case HandActionKind::PedalDown:
            set_pedal(hands, true, engine, offset, block);
            return;
        case HandActionKind::PedalUp:
        // An unknown kind is handled like PedalUp.
        default:
            set_pedal(hands, false, engine, offset, block);
            return;
    }
}

// Gives the index where a search for sounding notes may begin. Events before it have surely ended,
// since even the longest would be over: with a bound of 480 at tick 1000, starts up to 520 are
// skipped. Later events may have ended too, so the caller still checks each end. The saturating
// sum keeps a huge start tick from wrapping to a small one.
std::size_t events_before_position(std::span<const ScoreEvent> events,
                                   std::uint64_t longest_event_ticks, double ticks) noexcept {
    // Events are in start order, so "start + bound <= ticks" holds for a prefix.
    const auto it = std::partition_point(events.begin(), events.end(), [&](const ScoreEvent& e) {
        return static_cast<double>(base::sat_add(e.start_tick, longest_event_ticks)) <= ticks;
    });
    return static_cast<std::size_t>(it - events.begin());
}

// Brings the held keys and pedal to the state the score has at this tick, changing only what
// differs. Emitted events have offset 0, the start of the block.
void resync_hands_at(HandState& hands, InstrumentEngine& engine, const Score& score,
                     InsertEventBlock* block, double ticks) noexcept {
    // Y1: the note each key should hold at `ticks` (the last one in event order).
    std::array<std::uint64_t, 128> wanted;
    wanted.fill(kNotWanted);
    for (std::size_t i = events_before_position(score.events, score.longest_event_ticks, ticks);
         i < score.events.size() && static_cast<double>(score.events[i].start_tick) < ticks; ++i) {
        const ScoreEvent& event = score.events[i];
        const std::uint8_t key = note_key(score.role, event);
        if (key < wanted.size() && static_cast<double>(event.end_tick) > ticks) wanted[key] = i;
    }
    const auto wanted_here = [&](std::size_t key) {
        // Compares pitch as well as key, because a guitar string may be held with another pitch
        // than the one wanted.
        return wanted[key] != kNotWanted && hands.keys[key] &&
               score.events[wanted[key]].pitch == hands.keys[key]->event.pitch;
    };

    // Y2, Y3: the pedal comes up first when it must end up up, or when a held
    // note is about to change (otherwise it would hold the old note on).
    const bool pedal_at = pedal_down_at(score, ticks);
    if (hands.pedal) {
        bool lift = !pedal_at;
        for (std::size_t key = 0; key < hands.keys.size() && !lift; ++key) {
            if (hands.keys[key] && !wanted_here(key)) lift = true;
        }
        if (lift) set_pedal(hands, false, engine, 0, block);
    }

    // Y4: held notes that still sound are refreshed, the others end.
    for (std::size_t key = 0; key < hands.keys.size(); ++key) {
        if (!hands.keys[key]) continue;
        if (wanted_here(key)) {
            // The note is not struck again, but its later release should use the data of the
            // current score.
            hands.keys[key]->event = score.events[wanted[key]];
        } else {
            release_key(hands, static_cast<std::uint8_t>(key), engine, false, 0, block);
        }
    }

    // Y5: sustained notes resume in the middle; drum hits are never restarted.
    if (score.role != Role::drums) {
        for (std::size_t key = 0; key < hands.keys.size(); ++key) {
            if (wanted[key] != kNotWanted && !hands.keys[key]) {
                // The key is empty at this point, so the strike cuts nothing. The note starts from
                // its attack, though the position is inside it.
                apply_hand_action(hands, engine, score, HandActionKind::Strike, wanted[key], 0,
                                  block);
            }
        }
    }

    // Y6.
    set_pedal(hands, pedal_at, engine, 0, block);
}

// Writes events only; no engine is touched and the hands stay as they are. The pedal goes first so
// the receiver has it down before the notes.
void mirror_held_keys(const HandState& hands, InsertEventBlock& block) noexcept {
    if (hands.pedal)
        push_block_event(block, BlockEvent{0, kMirroredPedalChannel, kBlockPedal, 1, 0});
    for (const std::optional<HeldNote>& held : hands.keys) {
        if (held) {
            push_block_event(block, BlockEvent{0, held->channel, kBlockNoteOn, held->event.pitch,
                                               held->event.velocity});
        }
    }
}

void retrigger_held_keys(const HandState& hands, InstrumentEngine& engine) noexcept {
    if (engine.role == Role::drums) return;
    if (auto* piano = std::get_if<InstrumentEngine::Piano>(&engine.variant)) {
        // Calls the runtime directly, because set_pedal would see an unchanged state and leave the
        // new engine's pedal untouched.
        synth::set_sustain_pedal(*piano->runtime, hands.pedal);
    }
    for (const std::optional<HeldNote>& held : hands.keys) {
        // No events are written, since for a listener these notes never stopped.
        if (held) play_instrument_event(engine, held->event, true);
    }
}

}  // namespace player
