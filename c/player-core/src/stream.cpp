/*
 * Turns published instruments, score frames and audition notes into blocks of audio. Mailboxes and
 * a ring join the sending side to the render stream. A player block first takes up new data, then
 * renders the take, mixes auditions over it and writes its position back through the ring; without
 * an instrument or a score it is silent. Host segments are cut into such blocks and their events
 * handed to a sink, while output gain and metering are a separate pass over samples already
 * rendered. The stream's cursor carries position and held keys from one block to the next.
 */
#include "player/stream.hpp"

#include <algorithm>
#include <cmath>

#include "base/fmath.hpp"
#include "player/stream/audition.hpp"
#include "player/stream/hands.hpp"

namespace player {
namespace {

// Converts with the cursor's own frames per beat, so position 36000 at 24000 frames per beat gives
// 1.5. The guard returns beat 0 instead of dividing by zero.
double position_beats(const CursorState& cursor) noexcept {
    return cursor.frames_per_beat > 0.0
               ? static_cast<double>(cursor.position) / cursor.frames_per_beat
               : 0.0;
}

}  // namespace

std::shared_ptr<SharedOutputState> new_shared_output_state() {
    return std::make_shared<SharedOutputState>();
}

// Splits three channels between the two results: the link keeps the producing ends and the stream
// the consuming ends, so the two can live on different threads. The stream starts without
// instrument or score and renders silence until both have arrived.
std::pair<OutputLink, RenderStream> new_render_stream(Role role, std::uint32_t sample_rate) {
    auto [instrument_producer, instrument_consumer] =
        sync_core::new_owned_mailbox<PlayingInstrument>(kStreamMailboxSlots);
    auto [score_producer, score_consumer] =
        sync_core::new_owned_mailbox<ScoreFrame>(kStreamMailboxSlots);
    auto [ring_producer, ring_consumer] = sync_core::new_spsc_ring(kAuditionRingCapacity);
    OutputLink link{std::move(instrument_producer),
                    std::make_shared<PatchSlot>(),
                    std::move(score_producer),
                    std::move(ring_producer),
                    sample_rate,
                    role,
                    false};
    RenderStream stream{CursorState{},
                        std::move(instrument_consumer),
                        std::move(score_consumer),
                        std::move(ring_consumer),
                        std::nullopt,
                        std::nullopt};
    // Structured bindings are not moved implicitly on return, so the explicit moves are needed to
    // hand over the mailbox ends.
    return {std::move(link), std::move(stream)};
}

std::expected<RenderStream, SessionError> open_offline_render(Session& session,
                                                              std::uint32_t sample_rate) {
    // The rate is checked before anything is created, so a refused call leaves the session as it
    // was.
    if (sample_rate < kMinEngineRate || sample_rate > kMaxEngineRate) {
        return std::unexpected(SessionError{"invalid_argument", "Unsupported audio clock"});
    }
    auto [link, stream] = new_render_stream(session.profile().role, sample_rate);
    // The session takes the producing ends here; the caller gets only the stream that consumes
    // what the session publishes.
    attach_output_link(session, std::move(link));
    return std::move(stream);
}

void render_player_block(RenderStream& stream, const TransportInput& transport,
                         std::span<float> left, std::span<float> right, AuditionMode audition,
                         InsertEventBlock* block, BlockMode mode) noexcept {
    // R1: an instrument is only taken together with a new frame, so a new
    // instrument and the score published with it start in the same block.
    if (auto frame = stream.scores.lease_newest()) {
        // An instrument that arrives without a new frame stays in its mailbox until a later block
        // leases a frame.
        if (auto instrument = stream.instruments.lease_newest()) {
            if (stream.cursor.playing) {
                // Must run before the swap, while the new engine is at hand: it has not heard the
                // strikes of the keys now down, so without this those notes would drop out until
                // their next strike.
                retrigger_held_keys(stream.cursor.hands, (*instrument)->engine);
            }
            stream.instrument = std::move(instrument);  // retires the old one
        }
        if (stream.instrument) {
            PlayingInstrument& playing = stream.instrument->value();
            // The kit mix travels with the frame, so it is applied for each new frame even if the
            // engine stays. The audition engine is separate and needs its own call.
            set_kit_mix(playing.engine, (*frame)->kit);
            set_kit_mix(playing.auditions.engine, (*frame)->kit);
        }
        stream.score = std::move(frame);
    }

    // R2.
    InsertEventBlock* events = mode == BlockMode::none ? nullptr : block;
    if (events != nullptr) {
        events->present = 1;
        // Read before rendering moves the cursor, so it is the position left by the previous
        // block. R6 reads it again afterwards for the ring status.
        events->position_beats = position_beats(stream.cursor);
        events->tempo_known = stream.score ? 1 : 0;
        events->tempo_bpm = stream.score ? static_cast<double>((*stream.score)->score->tempo) : 0.0;
        events->playing = transport.playing;
        // The caller reuses one block, so the events of the previous call are dropped here, even
        // when the block then turns out silent.
        events->count = 0;
        events->overflow = false;
        // Mirrored keys go in before rendering adds its own events, so a receiver learns of old
        // notes before any release of them.
        if (mode == BlockMode::held_keys && stream.cursor.playing) {
            mirror_held_keys(stream.cursor.hands, *events);
        }
    }

    // R3.
    if (!stream.instrument || !stream.score) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        return;
    }

    // R4.
    PlayingInstrument& instrument = stream.instrument->value();
    const ScoreFrame& frame = stream.score->value();
    // Clears both channels before it renders, so it has to come before the auditions, which add to
    // what is there.
    render_cursor_block(stream.cursor, instrument.engine, *frame.score, frame.job, transport, left,
                        right, events);

    // R5.
    if (audition == AuditionMode::render) {
        render_auditions(instrument.auditions, stream.auditions, left, right, events);
    } else {
        // Also empties the ring, so notes queued now do not sound when auditions are rendered
        // again.
        discard_auditions(instrument.auditions, stream.auditions);
    }

    // R6.
    sync_core::write_ring_status(stream.auditions, position_beats(stream.cursor), frame.job);
}

void render_host_segment(RenderStream& stream, const TransportInput& transport, bool realtime,
                         std::span<float> left, std::span<float> right, InsertEventBlock& scratch,
                         NoteSink sink) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const bool tempo_valid = transport.tempo_known && std::isfinite(transport.tempo_bpm) &&
                             transport.tempo_bpm >= kMinHostTempo &&
                             transport.tempo_bpm <= kMaxHostTempo;
    for (std::size_t start = 0; start < n;) {
        const std::size_t count = std::min(kMaxPlayerBlock, n - start);
        TransportInput piece = transport;
        if (start > 0) {
            // A later piece continues where the host's position would be.
            const std::uint32_t rate =
                stream.instrument ? stream.instrument->value().engine.sample_rate : 0;
            // Quarters per frame. At 120 BPM and 48000 Hz this is 120 / 2880000, so a piece
            // starting at frame 480 lies 0.02 quarters after the host's position.
            const double step = tempo_valid && rate > 0
                                    ? transport.tempo_bpm / (static_cast<double>(rate) * 60.0)
                                    : 0.0;
            if (step == 0.0) {
                // Without a usable tempo or rate the position of a later piece can't be derived.
                // Repeating the host's value would pull the cursor back to the segment start, so
                // the piece runs on from the cursor's own position.
                piece.position_known = 0;
                piece.position_quarters = 0.0;
            } else {
                piece.position_quarters =
                    transport.position_quarters + static_cast<double>(start) * step;
            }
        }
        render_player_block(stream, piece, left.subspan(start, count), right.subspan(start, count),
                            realtime ? AuditionMode::render : AuditionMode::discard, &scratch,
                            BlockMode::plain);
        if (sink.emit != nullptr) {
            for (BlockEvent event : scratch.stored()) {
                // Offsets count from the start of the piece; adding start makes them count from
                // the start of the segment. The event is a copy, so the scratch block keeps its
                // own value.
                event.offset += start;
                sink.emit(sink.context, event);
            }
        }
        start += count;
    }
}

void reset_render_stream(RenderStream& stream, NoteSink sink) noexcept {
    if (!stream.instrument) return;
    InsertEventBlock released;
    // A hard release, with events collected locally so the sink hears a note-off for each key that
    // was down.
    release_all_keys(stream.cursor.hands, stream.instrument->value().engine, true, 0, &released);
    // Makes the next playing block locate itself and rebuild the held keys. The position is kept,
    // so without a host position it resumes there.
    stream.cursor.playing = false;
    if (sink.emit != nullptr) {
        for (const BlockEvent& event : released.stored()) sink.emit(sink.context, event);
    }
}

void apply_output_gain(SharedOutputState& control, std::span<float> left, std::span<float> right,
                       float& current_gain, std::uint32_t sample_rate) noexcept {
    // G1.
    const std::uint32_t rate = std::max<std::uint32_t>(sample_rate, 1);
    // The gain moves at most 200 / rate per frame, so a change from 0 to 1 takes 5 ms: at 48000
    // Hz, 240 frames. The cap of 1 matters for rates below 200.
    const float step = std::min(200.0f / static_cast<float>(rate), 1.0f);
    const std::size_t n = std::min(left.size(), right.size());
    const float target = control.target_gain.load(std::memory_order_relaxed);

    // G2. NaN samples never win a comparison, so they never become the peak.
    float gain = current_gain;
    float block_peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        // The clamp makes the last step as short as the distance left, so the ramp does not
        // overshoot the target.
        gain = gain + std::clamp(target - gain, -step, step);
        left[i] *= gain;
        right[i] *= gain;
        const float l = std::fabs(left[i]);
        const float r = std::fabs(right[i]);
        if (l > block_peak) block_peak = l;
        if (r > block_peak) block_peak = r;
    }
    // The caller keeps the gain between calls, so a ramp longer than one block goes on without a
    // jump.
    current_gain = gain;

    // G3, G4.
    const double decay =
        base::exp_f64(static_cast<double>(left.size()) / (static_cast<double>(rate) * -0.18));
    const float held = control.meter_level.load(std::memory_order_relaxed);
    const auto decayed = static_cast<float>(static_cast<double>(held) * decay);
    // A louder block raises the level at once, while a quieter one lets it sink by the decay.
    control.meter_level.store(decayed > block_peak ? decayed : block_peak,
                              std::memory_order_relaxed);
}

}  // namespace player
