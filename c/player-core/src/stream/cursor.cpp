/*
 * Moves a playhead through a looping take and renders it. Each playing block works out the tempo
 * and loop length, decides whether the cursor may run on or must be placed anew, then alternates
 * between hand actions that are due and stretches of audio up to the next one. Placing the cursor
 * sets position, next action and held keys together, since the three must describe the same
 * moment. The position is in frames, so it has meaning only with the frames per beat stored beside
 * it.
 */
#include "player/stream/cursor.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"

namespace player {
namespace {

// Searching and playing both go through this rounding, so they agree on the frame of an action. At
// 50 frames per tick, tick 7 falls on frame 350.
std::uint64_t action_frame(const HandAction& action, double frames_per_tick) noexcept {
    return base::round_sat<std::uint64_t>(static_cast<double>(action.tick) * frames_per_tick);
}

// `beats` looped over the take, as a frame inside the loop. A take of 0 ticks
// leaves a NaN remainder, which the saturating conversion makes frame 0.
std::uint64_t loop_frame(double beats, double take_beats, double frames_per_beat,
                         std::uint64_t loop_frames) noexcept {
    double r = std::fmod(beats, take_beats);
    // fmod keeps the sign of beats, so positions before the start are shifted into the loop: beat
    // -1 of a 4-beat take becomes beat 3.
    if (r < 0.0) r += std::fabs(take_beats);
    // Rounding can reach the loop length itself, for instance just before beat 4 of 4; the modulo
    // turns that into frame 0.
    return base::round_sat<std::uint64_t>(r * frames_per_beat) % loop_frames;
}

void locate(CursorState& cursor, InstrumentEngine& engine, const Score& score,
            double frames_per_tick, std::uint64_t frame, InsertEventBlock* block) noexcept {
    cursor.position = frame;
    // Actions exactly on the frame are not counted as done, so the render loop still plays them
    // after the hands are resynced.
    cursor.next_action = actions_before_frame(score.actions, frames_per_tick, frame);
    resync_hands_at(cursor.hands, engine, score, block,
                    static_cast<double>(frame) / frames_per_tick);
}

}  // namespace

std::size_t actions_before_frame(std::span<const HandAction> actions, double frames_per_tick,
                                 std::uint64_t frame) noexcept {
    // The binary search needs the actions in tick order.
    const auto it = std::partition_point(actions.begin(), actions.end(), [&](const HandAction& a) {
        return action_frame(a, frames_per_tick) < frame;
    });
    return static_cast<std::size_t>(it - actions.begin());
}

void render_cursor_block(CursorState& cursor, InstrumentEngine& engine, const Score& score,
                         std::uint64_t job, const TransportInput& transport, std::span<float> left,
                         std::span<float> right, InsertEventBlock* block) noexcept {
    // C1, C2.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const std::size_t n = std::min(left.size(), right.size());
    // Both buffers are already cleared, so a score meant for another role gives silence and leaves
    // the cursor untouched.
    if (n == 0 || score.role != engine.role) return;

    // C3: stopped. Notes take their release and ring out.
    if (!transport.playing) {
        // Only the first stopped block releases the keys; later ones just render what still rings.
        if (cursor.playing) release_all_keys(cursor.hands, engine, false, 0, block);
        cursor.playing = false;
        // Without a host position, the next start is therefore at the beginning of the take.
        cursor.position = 0;
        cursor.next_action = 0;
        render_instrument(engine, left.first(n), right.first(n));
        return;
    }

    // C4.
    const bool host_tempo = transport.tempo_known && std::isfinite(transport.tempo_bpm) &&
                            transport.tempo_bpm >= kMinHostTempo &&
                            transport.tempo_bpm <= kMaxHostTempo;
    const double tempo = host_tempo ? transport.tempo_bpm : static_cast<double>(score.tempo);
    // At 48000 Hz and 120 BPM a beat is 24000 frames; with 480 ticks per quarter a tick is 50, and
    // a take of 1920 ticks loops after 96000.
    const double frames_per_beat = static_cast<double>(engine.sample_rate) * 60.0 / tempo;
    const double frames_per_tick = frames_per_beat / static_cast<double>(score.ticks_per_quarter);
    // At least 1, because a loop of 0 frames would break the modulo and keep the render loop
    // wrapping without progress.
    const std::uint64_t loop_frames = std::max<std::uint64_t>(
        base::round_sat<std::uint64_t>(frames_per_tick * static_cast<double>(score.length_ticks)),
        1);
    const double take_beats =
        static_cast<double>(score.length_ticks) / static_cast<double>(score.ticks_per_quarter);

    // C5, C6.
    const bool has_host_frame =
        transport.position_known == 1 && std::isfinite(transport.position_quarters);
    const std::uint64_t host_frame =
        has_host_frame
            ? loop_frame(transport.position_quarters, take_beats, frames_per_beat, loop_frames)
            : 0;
    // Goes through beats with the old frames per beat, so a tempo change keeps the musical place:
    // frame 24000 at 120 BPM is beat 1, which is frame 48000 at 60 BPM.
    const double carried_beats = cursor.frames_per_beat > 0.0
                                     ? static_cast<double>(cursor.position) / cursor.frames_per_beat
                                     : 0.0;
    const std::uint64_t carried_frame =
        loop_frame(carried_beats, take_beats, frames_per_beat, loop_frames);

    // C7.
    bool continuing = false;
    if (has_host_frame) {
        const std::uint64_t difference =
            host_frame > carried_frame ? host_frame - carried_frame : carried_frame - host_frame;
        // A difference that only reflects the loop wrap is in step.
        const bool out_of_step = difference >= 2 && difference + 1 < loop_frames;
        if (out_of_step) {
            // A real jump cuts everything first, so the notes at the new place are struck afresh
            // instead of being carried over.
            release_all_keys(cursor.hands, engine, true, 0, block);
            locate(cursor, engine, score, frames_per_tick, host_frame, block);
        } else if (cursor.playing) {
            // The cursor keeps its own frame here, so a one-frame difference from the host causes
            // no jump.
            continuing = true;
        } else {
            locate(cursor, engine, score, frames_per_tick, host_frame, block);
        }
    } else if (!cursor.playing) {
        locate(cursor, engine, score, frames_per_tick, carried_frame, block);
    } else {
        continuing = true;
    }
    // A new job or tempo makes the old position and action index invalid. No key is released
    // beforehand, so notes that both scores share keep sounding.
    if (continuing && (!cursor.located || cursor.located_job != job ||
                       cursor.frames_per_beat != frames_per_beat)) {
        locate(cursor, engine, score, frames_per_tick, has_host_frame ? host_frame : carried_frame,
               block);
    }

    // C8.
    cursor.frames_per_beat = frames_per_beat;
    cursor.located = true;
    cursor.located_job = job;
    cursor.playing = true;

    // C9.
    const std::span<const HandAction> actions = score.actions;
    std::size_t done = 0;
    while (done < n) {
        // Plays all actions that are due before any audio, including those on the loop's last
        // boundary, which must run before the wrap resets the index.
        while (cursor.next_action < actions.size() &&
               action_frame(actions[cursor.next_action], frames_per_tick) <= cursor.position) {
            const HandAction& action = actions[cursor.next_action];
            apply_hand_action(cursor.hands, engine, score, action.kind, action.event, done, block);
            cursor.next_action += 1;
        }
        if (cursor.position >= loop_frames) {
            // Wrapping releases nothing: the actions at the take's start do.
            cursor.position = 0;
            cursor.next_action = 0;
            continue;
        }
        std::uint64_t target = loop_frames;
        if (cursor.next_action < actions.size()) {
            target =
                std::min(action_frame(actions[cursor.next_action], frames_per_tick), loop_frames);
        }
        // Never 0: due actions are used up and the wrap is done, so the target lies ahead. From
        // position 100 with an action at 350, 250 frames are rendered and the action then plays at
        // an offset 250 later.
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(target - cursor.position, n - done));
        render_instrument(engine, left.subspan(done, count), right.subspan(done, count));
        cursor.position += count;
        done += count;
    }
}

}  // namespace player
