#pragma once
// Auditioned notes: 6-byte requests from the interface thread, queued on the
// render stream's ring and played by the audition voices of the sounding
// instrument on an engine of their own, mixed over the played take.
//
// `audition_event_fits` and `audition_note` run on the interface thread;
// `build_audition_voices` on the preparation worker. `render_auditions`,
// `discard_auditions` and `start_audition_note` run only on the thread that
// renders the stream: they never lock, block or allocate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "player/error.hpp"
#include "player/parts/score.hpp"
#include "player/session/document.hpp"
#include "player/stream/insert.hpp"
#include "player/stream/voice.hpp"
#include "sync/channel/spsc/ring.hpp"

namespace player {

inline constexpr std::size_t kAuditionSlots = 16;
inline constexpr std::size_t kAuditionRingCapacity = 32;
// MIDI channel of auditioned notes in an insert's event block.
inline constexpr std::uint8_t kAuditionChannel = 15;
// Largest piece the audition engine renders at a time.
inline constexpr std::size_t kAuditionSubBlock = 128;
inline constexpr float kAuditionMix = 0.82f;
inline constexpr std::uint16_t kMinAuditionMs = 25;
inline constexpr std::uint16_t kMaxAuditionMs = 2500;

// One note to sound without recording it. On the ring: duration
// little-endian, pitch, string, velocity, reserved.
struct AuditionEvent {
    std::uint16_t duration_ms = 0;  // 25..=2500
    std::uint8_t pitch = 0;         // by role: keys 21..=108, bass 28..=67, drums 35..=59,
                                    // guitar 40..=88
    std::uint8_t string = 0;        // bass 0..=3, guitar 0..=5; ignored otherwise
    std::uint8_t velocity = 0;      // 1..=127
    std::uint8_t reserved = 0;      // carried, never read
    bool operator==(const AuditionEvent&) const = default;
};

sync_core::RingEntry encode_audition_event(const AuditionEvent& event) noexcept;
AuditionEvent decode_audition_event(const sync_core::RingEntry& entry) noexcept;

// Duration, velocity, pitch and (bass, guitar) string within the role's ranges.
bool audition_event_fits(const AuditionEvent& event, Role role) noexcept;

struct OutputLink;

// Interface thread. Queues the event on the link's ring; false when it does
// not fit the link's role, when the render stream is gone (its score mailbox
// is closed), or when the ring is full or busy. A refused event changes
// nothing.
bool audition_note(OutputLink& link, const AuditionEvent& event) noexcept;

struct AuditionSlot {
    ScoreEvent note;  // in the form the engine plays
    bool sounding = false;
    std::uint64_t remaining = 0;  // frames until the note ends
};

struct AuditionVoices {
    std::array<AuditionSlot, kAuditionSlots> slots{};
    InstrumentEngine engine;    // created like the main engine
    std::uint64_t started = 0;  // notes started so far
    std::uint64_t horizon = 0;  // frames the engine still has to render
};

// Worker thread: the audition engine for the role, rate and sound (its
// creation error is returned), with every slot free.
std::expected<AuditionVoices, Error> build_audition_voices(Role role, std::uint32_t sample_rate,
                                                           const Sound& sound);

// Starts up to 16 queued notes, then adds the audition engine's sound over
// min(left, right) frames at 0.82 of its level, limited to -1..1, in pieces
// that end exactly where notes end. Two seconds after the last note's end the
// engine is silenced at once.
void render_auditions(AuditionVoices& voices, sync_core::RingConsumer& ring, std::span<float> left,
                      std::span<float> right, InsertEventBlock* block) noexcept;

// Drops up to 32 queued notes and silences sounding ones at once.
void discard_auditions(AuditionVoices& voices, sync_core::RingConsumer& ring) noexcept;

// Bass plays one note at a time (slot 0), guitar one per string (the string's
// slot); keys and drums retrigger a sounding note of the same pitch, else
// take the slots in turn. A note sounding in the chosen slot ends first.
void start_audition_note(AuditionVoices& voices, const AuditionEvent& event,
                         InsertEventBlock* block) noexcept;

}  // namespace player
