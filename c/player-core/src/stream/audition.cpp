/*
 * Plays short single notes on an engine of their own, over the take. The sending side checks a
 * note, packs it into a six-byte ring entry and pushes it; the render side pops entries at the
 * start of a block, gives each a slot and counts its frames down. A shared horizon outlasts the
 * notes so their release can ring, and when it reaches zero the engine is silenced and costs
 * nothing until the next note.
 */
#include "player/stream/audition.hpp"

#include <algorithm>
#include <limits>

#include "player/session/worker.hpp"

namespace player {
namespace {

// Both ends are included, so a low above the high describes an empty range.
struct PitchRange {
    std::uint8_t low;
    std::uint8_t high;
};

PitchRange pitch_range(Role role) noexcept {
    switch (role) {
        case Role::keys:
            return {21, 108};
        case Role::bass:
            return {28, 67};
        case Role::drums:
            return {35, 59};
        case Role::guitar:
            return {40, 88};
    }
    return {1, 0};  // no pitch fits an unknown role
}

// Ends the note but leaves the horizon alone, so the engine is still rendered while the release
// rings.
void end_slot(AuditionVoices& voices, AuditionSlot& slot, std::uint64_t offset,
              InsertEventBlock* block) noexcept {
    play_instrument_event(voices.engine, slot.note, false);
    if (block != nullptr) {
        push_block_event(*block,
                         BlockEvent{offset, kAuditionChannel, kBlockNoteOff, slot.note.pitch, 0});
    }
    slot.sounding = false;
    slot.remaining = 0;
}

// Picks the slot that a new note takes over. Bass has a single slot, so notes cut each other;
// guitar has one per string. Keys and drums reuse the slot already sounding the same pitch, which
// keeps one pitch from being held twice, and otherwise go round the slots in turn.
std::size_t choose_slot(const AuditionVoices& voices, const AuditionEvent& event) noexcept {
    switch (voices.engine.role) {
        case Role::bass:
            return 0;
        case Role::guitar:
            // The ring only carries strings 0..=5; the mask keeps any index in range.
            return event.string % kAuditionSlots;
        case Role::keys:
        case Role::drums:
            break;
    }
    for (std::size_t i = 0; i < kAuditionSlots; ++i) {
        if (voices.slots[i].sounding && voices.slots[i].note.pitch == event.pitch) return i;
    }
    // The turn follows the number of notes started, so it can land on a slot that still sounds;
    // the caller ends that note first.
    return static_cast<std::size_t>(voices.started % kAuditionSlots);
}

}  // namespace

// The duration is split low byte first: 300 ms is 0x012C and becomes 44, 1. The decoder must
// mirror this byte order.
sync_core::RingEntry encode_audition_event(const AuditionEvent& event) noexcept {
    return {static_cast<std::uint8_t>(event.duration_ms & 0xFF),
            static_cast<std::uint8_t>(event.duration_ms >> 8),
            event.pitch,
            event.string,
            event.velocity,
            event.reserved};
}

AuditionEvent decode_audition_event(const sync_core::RingEntry& entry) noexcept {
    return AuditionEvent{
        static_cast<std::uint16_t>(entry[0] | (static_cast<std::uint16_t>(entry[1]) << 8)),
        entry[2], entry[3], entry[4], entry[5]};
}

// The sending side's gate: the render side plays what it pops without checking again. Velocity 0
// is refused, and the string index counts only for bass (0 to 3) and guitar (0 to 5).
bool audition_event_fits(const AuditionEvent& event, Role role) noexcept {
    if (static_cast<std::uint8_t>(role) > static_cast<std::uint8_t>(Role::guitar)) return false;
    if (event.duration_ms < kMinAuditionMs || event.duration_ms > kMaxAuditionMs) return false;
    if (event.velocity < 1 || event.velocity > 127) return false;
    const PitchRange range = pitch_range(role);
    if (event.pitch < range.low || event.pitch > range.high) return false;
    if (role == Role::bass && event.string > 3) return false;
    if (role == Role::guitar && event.string > 5) return false;
    return true;
}

// Returns false if the note does not fit the link's role, the score mailbox is closed or the ring
// did not take the entry. Nothing is retried, so a note refused by the ring is lost unless the
// caller sends it again.
bool audition_note(OutputLink& link, const AuditionEvent& event) noexcept {
    if (!audition_event_fits(event, link.role) || link.scores.closed()) return false;
    const sync_core::RingEntry entry = encode_audition_event(event);
    return sync_core::ring_push(link.auditions, std::span(&entry, 1)) == 1;
}

std::expected<AuditionVoices, Error> build_audition_voices(Role role, std::uint32_t sample_rate,
                                                           const Sound& sound) {
    auto engine = create_instrument_engine(role, sample_rate, sound);
    if (!engine) return std::unexpected(std::move(engine.error()));
    AuditionVoices voices;
    voices.engine = std::move(*engine);
    return voices;
}

void start_audition_note(AuditionVoices& voices, const AuditionEvent& event,
                         InsertEventBlock* block) noexcept {
    // N1, N2.
    const std::size_t index = choose_slot(voices, event);
    AuditionSlot& slot = voices.slots[index];
    // The old note ends before the slot is overwritten, since its pitch is needed for the
    // note-off, which also has to precede the new note-on in the block.
    if (slot.sounding) end_slot(voices, slot, 0, block);

    // N3.
    const Role role = voices.engine.role;
    ScoreEvent note;
    note.pitch = event.pitch;
    note.velocity = event.velocity;
    note.lane = event.string;
    // Steps through the takes so that repeated notes differ. With 5 notes started, drums use take
    // 1 and the others take 2; a guitar note gets lift 5 % 4 + 3 = 4.
    note.take =
        static_cast<std::uint8_t>(role == Role::drums ? voices.started % 4 : voices.started % 3);
    if (role == Role::guitar) note.lift = static_cast<std::uint8_t>(voices.started % 4 + 3);

    // N4.
    play_instrument_event(voices.engine, note, true);
    if (block != nullptr) {
        push_block_event(*block,
                         BlockEvent{0, kAuditionChannel, kBlockNoteOn, note.pitch, note.velocity});
    }

    // N5: the engine keeps sounding two seconds past the longest note.
    const std::uint64_t rate = voices.engine.sample_rate;
    // Milliseconds to frames in 64 bits: 250 ms at 48000 Hz is 12000 frames, which asks for a
    // horizon of 12000 + 96000. A short note never shortens a horizon already set.
    const std::uint64_t length = rate * event.duration_ms / 1000;
    voices.horizon = std::max(voices.horizon, length + 2 * rate);

    // N6.
    slot.note = note;
    slot.sounding = true;
    slot.remaining = length;
    // Counted last, because the slot, take and lift above all derive from the value before this
    // note.
    voices.started += 1;
}

void render_auditions(AuditionVoices& voices, sync_core::RingConsumer& ring, std::span<float> left,
                      std::span<float> right, InsertEventBlock* block) noexcept {
    // V1.
    std::array<sync_core::RingEntry, kAuditionSlots> queued;
    // At most one entry per slot is popped; what remains in the ring waits for the next block.
    const std::size_t count = sync_core::ring_pop(ring, queued);
    for (std::size_t i = 0; i < count; ++i) {
        start_audition_note(voices, decode_audition_event(queued[i]), block);
    }

    // V2, V3.
    const std::size_t n = std::min(left.size(), right.size());
    std::size_t done = 0;
    while (done < n && voices.horizon > 0) {
        std::uint64_t next_end = kAuditionSubBlock;
        bool any = false;
        for (const AuditionSlot& slot : voices.slots) {
            if (!slot.sounding) continue;
            // The nearest note end limits the piece, so note-offs fall on their exact frame. With
            // 30 and 100 frames left the limit is 30, and after such a piece the slots hold 0 and
            // 70.
            next_end = any ? std::min(next_end, slot.remaining) : slot.remaining;
            any = true;
        }
        const auto m = static_cast<std::size_t>(
            std::min<std::uint64_t>({n - done, next_end, voices.horizon, kAuditionSubBlock}));

        // V4, V5.
        std::array<float, kAuditionSubBlock> scratch_left{};
        std::array<float, kAuditionSubBlock> scratch_right{};
        if (m > 0) {
            render_instrument(voices.engine, std::span(scratch_left).first(m),
                              std::span(scratch_right).first(m));
        }
        for (std::size_t i = 0; i < m; ++i) {
            float& l = left[done + i];
            float& r = right[done + i];
            // Adds to the samples already in the buffer, then limits the sum to full scale.
            l = std::clamp(l + scratch_left[i] * kAuditionMix, -1.0f, 1.0f);
            r = std::clamp(r + scratch_right[i] * kAuditionMix, -1.0f, 1.0f);
        }
        done += m;

        // V6. A note that lasts no frame at all (m = 0) ends here too.
        for (AuditionSlot& slot : voices.slots) {
            if (!slot.sounding) continue;
            // Cannot wrap below zero, because m is no larger than the smallest remaining count
            // among the sounding slots.
            slot.remaining -= m;
            if (slot.remaining == 0) end_slot(voices, slot, done, block);
        }

        // V7.
        voices.horizon -= m;
        // The release time is used up, so whatever still rings is cut and later blocks skip the
        // loop.
        if (voices.horizon == 0) silence_instrument(voices.engine, true);
    }
}

void discard_auditions(AuditionVoices& voices, sync_core::RingConsumer& ring) noexcept {
    std::array<sync_core::RingEntry, kAuditionRingCapacity> dropped;
    // The array holds a full ring, so one pop can empty it. This comes before the early return so
    // that queued notes are dropped even when nothing sounds.
    sync_core::ring_pop(ring, dropped);
    // A zero horizon means the engine is already silenced.
    if (voices.horizon == 0) return;
    for (AuditionSlot& slot : voices.slots) {
        slot.sounding = false;
        slot.remaining = 0;
    }
    voices.horizon = 0;
    silence_instrument(voices.engine, true);
}

}  // namespace player
