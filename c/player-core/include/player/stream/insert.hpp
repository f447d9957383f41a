#pragma once
// The note and pedal events of one rendered chunk, as a hosted insert hears
// them: written by the play cursor, the held-key table and the audition
// voices, read by the insert's note gate. Fixed size: filling it on the audio
// thread never allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace player {

inline constexpr std::size_t kMaxBlockEvents = 384;

// BlockEvent kinds.
inline constexpr std::uint8_t kBlockNoteOn = 0;
inline constexpr std::uint8_t kBlockNoteOff = 1;
inline constexpr std::uint8_t kBlockPedal = 2;

struct BlockEvent {
    std::uint64_t offset = 0;  // frames into the chunk
    std::uint8_t channel = 0;  // MIDI channel, 0-based
    std::uint8_t kind = kBlockNoteOn;
    std::uint8_t data1 = 0;  // pitch, or the pedal: 1 down, 0 up
    std::uint8_t data2 = 0;  // note-on velocity
    bool operator==(const BlockEvent&) const = default;
};

struct InsertEventBlock {
    std::uint64_t present = 0;  // 1 once filled
    double position_beats = 0.0;
    std::uint64_t tempo_known = 0;
    double tempo_bpm = 0.0;
    bool playing = false;
    std::array<BlockEvent, kMaxBlockEvents> events{};  // by offset, in arrival order at one offset
    std::uint64_t count = 0;
    bool overflow = false;  // an event arrived while the block was full and was dropped

    std::span<const BlockEvent> stored() const noexcept {
        return std::span(events).first(static_cast<std::size_t>(count));
    }
};

// Inserts after every stored event whose offset is not larger; on a full
// block sets the overflow flag and drops the event.
void push_block_event(InsertEventBlock& block, const BlockEvent& event) noexcept;

}  // namespace player
