#pragma once
// The render stream: the real-time side of the player. It owns what the
// audio thread touches while it fills a buffer: the consumer ends of the
// instrument and score mailboxes and of the audition ring, the leases on the
// instrument and score frame that are sounding, and the play cursor with its
// held keys. The session publishes through the matching `OutputLink`.
//
// Contract: everything is allocated before the stream renders.
// `new_render_stream` runs off the audio thread; `render_player_block` and
// `apply_output_gain` run on the one thread that renders the stream (or on
// the export's thread for the gain) and never lock, block, allocate or free:
// every value the stream lets go returns to its mailbox slot and is freed by
// the producer. Dropping the stream closes its mailboxes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "player/session/worker.hpp"
#include "player/stream/cursor.hpp"
#include "player/stream/insert.hpp"
#include "sync/channel/owned/mailbox.hpp"
#include "sync/channel/spsc/ring.hpp"

namespace player {

inline constexpr std::size_t kStreamMailboxSlots = 4;
// The largest block a caller hands to `render_player_block`.
inline constexpr std::size_t kMaxPlayerBlock = 512;

// Shared by the interface thread and the render path; every field is read
// and written with relaxed atomic operations.
struct SharedOutputState {
    std::atomic<float> target_gain{0.85f};  // linear
    std::atomic<float> meter_level{0.0f};   // held peak, linear; written by the render path
    std::atomic<float> host_tempo{0.0f};    // BPM; 0 unless a plug-in host supplies one
    std::atomic<std::uint8_t> playing{0};   // the take plays while set
};

std::shared_ptr<SharedOutputState> new_shared_output_state();

struct RenderStream {
    CursorState cursor;
    sync_core::MailboxConsumer<PlayingInstrument> instruments;
    sync_core::MailboxConsumer<ScoreFrame> scores;
    sync_core::RingConsumer auditions;
    // Declared after the mailboxes, so they retire before the mailboxes close.
    std::optional<sync_core::Lease<PlayingInstrument>> instrument;
    std::optional<sync_core::Lease<ScoreFrame>> score;
};

// Off the audio thread: the stream (keys free, pedal up, position 0, no
// leases, not playing) and its link (4-slot mailboxes, the patch slot with
// nothing loaded, a 32-entry audition ring, take sound not ignored).
std::pair<OutputLink, RenderStream> new_render_stream(Role role, std::uint32_t sample_rate);

// Off the audio thread, on the session's thread: a render stream for the
// session's role at `sample_rate` (16000..=192000 Hz, else "invalid_argument"
// / "Unsupported audio clock" and nothing changes), whose link is attached to
// the session so that the current take is prepared again and published to
// it. The caller renders the stream on its own thread.
std::expected<RenderStream, SessionError> open_offline_render(Session& session,
                                                              std::uint32_t sample_rate);

enum class AuditionMode : std::uint8_t {
    render,   // queued notes start and sound
    discard,  // queued notes are dropped, sounding ones silenced
};

enum class BlockMode : std::uint8_t {
    none,       // no insert event block
    plain,      // the block is reset and filled
    held_keys,  // the same, opened with the held keys for a newly attached insert
};

// One block of the player over n = min(left, right) frames (at most 512 by
// the caller's cut). A new score frame is taken when one is waiting, and a
// new instrument only together with it; until both are held the block is
// silent and the ring's status is left alone. With a block mode other than
// `none`, `block` is reset and receives the block's events.
void render_player_block(RenderStream& stream, const TransportInput& transport,
                         std::span<float> left, std::span<float> right, AuditionMode audition,
                         InsertEventBlock* block, BlockMode mode) noexcept;

// Where a host segment's notes go: `emit` is called on the rendering thread
// with each event, its offset counted from the segment's first frame. It
// must neither block nor allocate.
struct NoteSink {
    void (*emit)(void* context, const BlockEvent& event) noexcept = nullptr;
    void* context = nullptr;
};

// One segment of a plug-in host's block over n = min(left, right) frames, in
// pieces of at most `kMaxPlayerBlock` frames (`BlockMode::plain` into
// `scratch`). The first piece gets `transport` as it is; a later piece at
// frame k gets the position advanced by k frames at the host's tempo when
// that tempo is valid, and no position otherwise. Auditions sound in real
// time and are discarded offline. Every stored event goes to `sink` (a
// piece's events beyond the block's capacity are lost, as the block records
// them). Never locks, blocks or allocates.
void render_host_segment(RenderStream& stream, const TransportInput& transport, bool realtime,
                         std::span<float> left, std::span<float> right, InsertEventBlock& scratch,
                         NoteSink sink) noexcept;

// Releases every held note hard and silences the instrument, the note-offs
// (and a pedal release) going to `sink` at offset 0; the cursor stops, so
// the next playing block locates again. Nothing without a leased
// instrument. Never locks, blocks or allocates.
void reset_render_stream(RenderStream& stream, NoteSink sink) noexcept;

// Multiplies both buffers by a gain that moves from `current_gain` toward the
// target by at most min(200 / rate, 1) per frame over min(left, right)
// frames, and updates the held peak: it decays to 1/e in 0.18 s over the left
// length and never falls below the block's peak (NaN samples are ignored).
void apply_output_gain(SharedOutputState& control, std::span<float> left, std::span<float> right,
                       float& current_gain, std::uint32_t sample_rate) noexcept;

}  // namespace player
