/*
 * Supplies scores, transport states and expected block events as short calls, so that cursor and
 * audition tests can state a case in a line or two. A score goes through finalize_score before
 * use, and render() runs one cursor block on it and hands back the events, which are compared with
 * lists built from on(), off() and pedal().
 */
#pragma once
// Hand-made scores and transports for the play-cursor tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "player/parts/score.hpp"
#include "player/stream/cursor.hpp"

namespace cursor_test {

using namespace player;

inline ScoreEvent ev(std::uint64_t start, std::uint64_t end, std::uint8_t pitch,
                     std::uint8_t velocity = 100, std::uint8_t lane = 0, std::uint8_t take = 0,
                     std::optional<std::uint8_t> lift = std::nullopt) {
    ScoreEvent e;
    e.start_tick = start;
    e.end_tick = end;
    e.pitch = pitch;
    e.velocity = velocity;
    e.lane = lane;
    e.take = take;
    e.lift = lift;
    return e;
}

// A finished score; drum events get their note as lane.
inline Score make_score(Role role, std::uint64_t length_ticks, std::vector<ScoreEvent> events,
                        std::vector<HandAction> extra_actions = {}, float tempo = 120.0f) {
    Score score;
    score.role = role;
    score.length_ticks = length_ticks;
    score.tempo = tempo;
    score.ticks_per_quarter = 960;
    // Overwrites any lane given to ev(), so drum tests need to set the pitch alone.
    if (role == Role::drums) {
        for (ScoreEvent& e : events) e.lane = e.pitch;
    }
    score.events = std::move(events);
    score.actions = std::move(extra_actions);
    const auto finished = finalize_score(score);
    // A refused score marks the test as failed but is still returned, so the test runs on.
    if (!finished) ADD_FAILURE() << finished.error().to_string();
    return score;
}

// Neither a host position nor a known tempo: the cursor moves on by itself at the score's tempo.
inline TransportInput playing() {
    return TransportInput{0, 0.0, false, 0.0, true};
}

inline TransportInput stopped() {
    return TransportInput{0, 0.0, false, 0.0, false};
}

// Gives both position and tempo. At 120 BPM and 48000 Hz a quarter is 24000 frames, so host(2.0)
// points at frame 48000.
inline TransportInput host(double quarters, double bpm = 120.0) {
    return TransportInput{1, quarters, true, bpm, true};
}

// Gives a tempo without a position, so a tempo change can be tested while the cursor runs freely.
inline TransportInput host_tempo(double bpm) {
    return TransportInput{0, 0.0, true, bpm, true};
}

// Renders one block of `frames` and returns the block's events.
inline std::vector<BlockEvent> render(CursorState& cursor, InstrumentEngine& engine,
                                      const Score& score, std::uint64_t job,
                                      const TransportInput& transport, std::size_t frames) {
    std::vector<float> left(frames), right(frames);
    InsertEventBlock block;
    render_cursor_block(cursor, engine, score, job, transport, left, right, &block);
    // An overflowing block drops events, and the returned list would then be incomplete.
    EXPECT_FALSE(block.overflow);
    return {block.stored().begin(), block.stored().end()};
}

inline BlockEvent on(std::uint64_t offset, std::uint8_t channel, std::uint8_t pitch,
                     std::uint8_t velocity = 100) {
    return {offset, channel, kBlockNoteOn, pitch, velocity};
}

inline BlockEvent off(std::uint64_t offset, std::uint8_t channel, std::uint8_t pitch) {
    return {offset, channel, kBlockNoteOff, pitch, 0};
}

// The pedal state travels in the field that holds the pitch for notes, as 1 for down and 0 for up.
inline BlockEvent pedal(std::uint64_t offset, std::uint8_t channel, bool down) {
    return {offset, channel, kBlockPedal, static_cast<std::uint8_t>(down ? 1 : 0), 0};
}

}  // namespace cursor_test

namespace player {
// GoogleTest finds this printer by argument-dependent lookup, so it has to be in the namespace of
// BlockEvent and not in cursor_test.
inline void PrintTo(const BlockEvent& e, std::ostream* os) {
    *os << "{" << e.offset << " ch" << int(e.channel) << " kind" << int(e.kind) << " "
        << int(e.data1) << " " << int(e.data2) << "}";
}
}  // namespace player
