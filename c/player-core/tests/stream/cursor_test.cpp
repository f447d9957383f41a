#include "player/stream/cursor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "cursor_fixtures.hpp"

namespace player {
namespace {

using namespace cursor_test;
using Events = std::vector<BlockEvent>;

constexpr std::uint32_t kRate = 48000;  // 24000 frames per beat and 25 per tick at 120 BPM

TEST(InsertEventBlock, KeepsEventsByOffsetInArrivalOrderAndDropsOverflow) {
    InsertEventBlock block;
    push_block_event(block, {5, 1, kBlockNoteOn, 60, 1});
    push_block_event(block, {1, 1, kBlockNoteOn, 61, 2});
    push_block_event(block, {5, 1, kBlockNoteOff, 62, 3});
    push_block_event(block, {0, 1, kBlockPedal, 1, 4});
    push_block_event(block, {1, 1, kBlockNoteOff, 63, 5});
    std::vector<std::uint8_t> order;
    for (const BlockEvent& e : block.stored()) order.push_back(e.data2);
    EXPECT_EQ(order, (std::vector<std::uint8_t>{4, 2, 5, 1, 3}));
    EXPECT_FALSE(block.overflow);

    while (block.count < kMaxBlockEvents) push_block_event(block, {2, 0, kBlockNoteOn, 1, 9});
    EXPECT_FALSE(block.overflow);
    push_block_event(block, {0, 0, kBlockNoteOn, 2, 10});
    EXPECT_TRUE(block.overflow);
    EXPECT_EQ(block.count, kMaxBlockEvents);
    EXPECT_EQ(block.events[0].data2, 4);  // the dropped event moved nothing
}

TEST(CursorSearch, ActionsBeforeAFrameRoundHalfAwayFromZero) {
    const std::vector<HandAction> actions = {
        {HandActionKind::Strike, 0, 0},    {HandActionKind::Strike, 1, 5},
        {HandActionKind::Release, 0, 480}, {HandActionKind::Strike, 2, 480},
        {HandActionKind::Release, 1, 960},
    };
    // At 0.5 frames per tick: frames 0, 3 (2.5 rounded up), 240, 240, 480.
    const std::vector<std::pair<std::uint64_t, std::size_t>> table = {
        {0, 0},   {1, 1},   {3, 1},
        {4, 2},   {240, 2}, {241, 4},
        {480, 4}, {481, 5}, {std::numeric_limits<std::uint64_t>::max(), 5}};
    for (const auto& [frame, count] : table) {
        EXPECT_EQ(actions_before_frame(actions, 0.5, frame), count) << frame;
    }
    EXPECT_EQ(actions_before_frame({}, 0.5, 10), 0u);
}

TEST(CursorSearch, EventsBeforePositionAreThoseThatCanNoLongerSound) {
    const std::vector<ScoreEvent> events = {ev(0, 10, 60), ev(100, 250, 61), ev(200, 210, 62),
                                            ev(300, 301, 63)};
    const std::vector<std::pair<double, std::size_t>> table = {{0.0, 0},   {149.9, 0}, {150.0, 1},
                                                               {349.0, 2}, {350.0, 3}, {449.9, 3},
                                                               {450.0, 4}, {1e30, 4}};
    for (const auto& [ticks, count] : table) {
        EXPECT_EQ(events_before_position(events, 150, ticks), count) << ticks;
    }
    const std::vector<ScoreEvent> late = {ev(std::numeric_limits<std::uint64_t>::max() - 1, 0, 1)};
    EXPECT_EQ(events_before_position(late, 150, 1e30), 1u);  // the sum saturates
}

TEST(CursorTempo, HostTempiOutsideTenToFiveHundredAreIgnored) {
    const Score score = make_score(Role::drums, 3840, {ev(0, 100, 36)}, {}, 100.0f);
    const std::vector<std::pair<TransportInput, double>> table = {
        {host_tempo(9.99), 28800.0},
        {host_tempo(500.01), 28800.0},
        {host_tempo(std::nan("")), 28800.0},
        {host_tempo(INFINITY), 28800.0},
        {host_tempo(10.0), 288000.0},
        {host_tempo(500.0), 5760.0},
        {host_tempo(160.0), 18000.0},
        {TransportInput{0, 0.0, false, 160.0, true}, 28800.0},  // tempo not known
    };
    for (const auto& [transport, frames_per_beat] : table) {
        InstrumentEngine engine = hosted_instrument_engine(Role::drums, kRate);
        CursorState cursor;
        render(cursor, engine, score, 1, transport, 64);
        EXPECT_EQ(cursor.frames_per_beat, frames_per_beat) << transport.tempo_bpm;
        EXPECT_TRUE(cursor.playing);
        EXPECT_EQ(cursor.position, 64u);
    }
}

// Keys: one note held through the whole take of eight beats (192000 frames).
Score held_keys_score() {
    return make_score(Role::keys, 7680, {ev(0, 7680, 60)});
}

TEST(CursorHost, OneFrameOfDriftContinuesTwoRelocateWithAHardRelease) {
    const Score score = held_keys_score();
    InstrumentEngine engine = hosted_instrument_engine(Role::keys, kRate);
    CursorState cursor;
    EXPECT_EQ(render(cursor, engine, score, 1, host(1.0), 480), (Events{on(0, 7, 60)}));
    EXPECT_EQ(cursor.position, 24480u);

    // The host is one frame ahead of the cursor: in step.
    EXPECT_EQ(render(cursor, engine, score, 1, host(24481.0 / 24000.0), 480), Events{});
    EXPECT_EQ(cursor.position, 24960u);
    // And one frame behind.
    EXPECT_EQ(render(cursor, engine, score, 1, host(24959.0 / 24000.0), 480), Events{});
    EXPECT_EQ(cursor.position, 25440u);

    // Two frames: the held note is cut and struck again at the host's frame.
    EXPECT_EQ(render(cursor, engine, score, 1, host(25442.0 / 24000.0), 480),
              (Events{off(0, 7, 60), on(0, 7, 60)}));
    EXPECT_EQ(cursor.position, 25922u);
    EXPECT_EQ(render(cursor, engine, score, 1, host(25920.0 / 24000.0), 480),
              (Events{off(0, 7, 60), on(0, 7, 60)}));
    EXPECT_EQ(cursor.position, 26400u);
}

TEST(CursorHost, TheLoopWrapIsInStep) {
    const Score score = held_keys_score();
    InstrumentEngine engine = hosted_instrument_engine(Role::keys, kRate);
    const auto at_zero = [] {
        CursorState cursor;
        cursor.located = true;
        cursor.located_job = 1;
        cursor.frames_per_beat = 24000.0;
        cursor.playing = true;
        return cursor;
    };
    // The host one frame before the loop end, the cursor at 0: in step.
    CursorState cursor = at_zero();
    render(cursor, engine, score, 1, host(191999.0 / 24000.0), 480);
    EXPECT_EQ(cursor.position, 480u);

    // Two frames before the end is a jump: located there, the note is struck,
    // its release is played at the loop end and the take starts again.
    cursor = at_zero();
    EXPECT_EQ(render(cursor, engine, score, 1, host(191998.0 / 24000.0), 480),
              (Events{on(0, 7, 60), off(2, 7, 60), on(2, 7, 60)}));
    EXPECT_EQ(cursor.position, 478u);
    // A host position a whole take later is the same frame.
    render(cursor, engine, score, 1, host(8.0 + 478.0 / 24000.0), 480);
    EXPECT_EQ(cursor.position, 958u);
    render(cursor, engine, score, 1, host(-8.0 + 958.0 / 24000.0), 480);
    EXPECT_EQ(cursor.position, 1438u);
}

TEST(CursorTransport, StopReleasesAndRewinds) {
    const Score score = held_keys_score();
    InstrumentEngine engine = hosted_instrument_engine(Role::keys, kRate);
    CursorState cursor;
    EXPECT_EQ(render(cursor, engine, score, 1, playing(), 480), (Events{on(0, 7, 60)}));
    render(cursor, engine, score, 1, playing(), 480);
    EXPECT_EQ(cursor.position, 960u);

    EXPECT_EQ(render(cursor, engine, score, 1, stopped(), 480), (Events{off(0, 7, 60)}));
    EXPECT_FALSE(cursor.playing);
    EXPECT_EQ(cursor.position, 0u);
    EXPECT_EQ(cursor.next_action, 0u);
    EXPECT_EQ(cursor.hands, HandState{});
    EXPECT_EQ(render(cursor, engine, score, 1, stopped(), 480), Events{});  // nothing more

    // Playing again starts from the take's start ...
    EXPECT_EQ(render(cursor, engine, score, 1, playing(), 480), (Events{on(0, 7, 60)}));
    EXPECT_EQ(cursor.position, 480u);
    // ... or from the host's position.
    render(cursor, engine, score, 1, stopped(), 480);
    EXPECT_EQ(render(cursor, engine, score, 1, host(2.0), 480), (Events{on(0, 7, 60)}));
    EXPECT_EQ(cursor.position, 48480u);
}

TEST(CursorTransport, StopOnTheKitLetsNotesRingOut) {
    const Score score = make_score(Role::drums, 3840, {ev(0, 960, 38, 127), ev(0, 960, 49, 127)});
    auto engine = create_instrument_engine(Role::drums, kRate, Sound{});
    ASSERT_TRUE(engine) << engine.error().to_string();
    CursorState cursor;
    render(cursor, *engine, score, 1, playing(), 2048);
    std::vector<float> left(2048), right(2048);
    render_cursor_block(cursor, *engine, score, 1, stopped(), left, right, nullptr);
    // A hard cut would fade out within about 10 ms (480 frames); the crash's
    // release still sounds after 1024.
    double tail = 0.0;
    for (std::size_t i = 1024; i < left.size(); ++i) tail += static_cast<double>(left[i]) * left[i];
    EXPECT_GT(tail, 1e-4);
    EXPECT_EQ(cursor.position, 0u);
}

TEST(CursorJob, ANewTakeRelocatesAtTheSameBeat) {
    // Keys: 60 sounds in both takes, 64 only in the old one, 67 only in the new one.
    const Score first = make_score(Role::keys, 7680, {ev(0, 3840, 60), ev(0, 3840, 64)});
    const Score second =
        make_score(Role::keys, 7680, {ev(0, 3840, 60, 90), ev(0, 3840, 67), ev(960, 2000, 72)});
    InstrumentEngine engine = hosted_instrument_engine(Role::keys, kRate);
    CursorState cursor;
    EXPECT_EQ(render(cursor, engine, first, 1, playing(), 480),
              (Events{on(0, 7, 60), on(0, 7, 64)}));
    render(cursor, engine, first, 1, playing(), 480);
    EXPECT_EQ(render(cursor, engine, second, 2, playing(), 480),
              (Events{off(0, 7, 64), on(0, 7, 67)}));
    EXPECT_EQ(cursor.position, 1440u);
    ASSERT_TRUE(cursor.hands.keys[60]);
    EXPECT_EQ(cursor.hands.keys[60]->event.velocity, 90);  // refreshed from the new take
    EXPECT_EQ(cursor.located_job, 2u);

    // Drums: a hit still sounding in both takes goes on, one the new take
    // lacks ends, and the new take's sounding hits are not restarted.
    const Score beat = make_score(Role::drums, 7680, {ev(0, 960, 36), ev(0, 1920, 38)});
    const Score fill = make_score(Role::drums, 7680, {ev(0, 1920, 38), ev(0, 1920, 42)});
    InstrumentEngine kit = hosted_instrument_engine(Role::drums, kRate);
    CursorState drums;
    EXPECT_EQ(render(drums, kit, beat, 7, playing(), 480), (Events{on(0, 9, 36), on(0, 9, 38)}));
    EXPECT_EQ(render(drums, kit, fill, 8, playing(), 480), (Events{off(0, 9, 36)}));
    EXPECT_TRUE(drums.hands.keys[38]);
    EXPECT_FALSE(drums.hands.keys[42]);
}

TEST(CursorTempo, ATempoChangeKeepsThePositionInBeats) {
    const Score score = held_keys_score();
    InstrumentEngine engine = hosted_instrument_engine(Role::keys, kRate);
    CursorState cursor;
    for (int block = 0; block < 200; ++block)
        render(cursor, engine, score, 1, host_tempo(120), 480);
    ASSERT_EQ(cursor.position, 96000u);  // beat 4
    // Relocated without a release: the held note sounds on.
    EXPECT_EQ(render(cursor, engine, score, 1, host_tempo(160), 480), Events{});
    EXPECT_EQ(cursor.position, 72000u + 480u);
    EXPECT_EQ(cursor.frames_per_beat, 18000.0);
    // Without a host tempo the score's 120 BPM return: 72480 / 18000 beats.
    render(cursor, engine, score, 1, playing(), 480);
    EXPECT_EQ(cursor.position, 96640u + 480u);
}

TEST(CursorLoop, ATakeOfZeroTicksLoopsOverOneFrame) {
    const Score empty = make_score(Role::drums, 0, {});
    for (const TransportInput& transport : {host(3.7), playing(), host(-1.25)}) {
        InstrumentEngine engine = hosted_instrument_engine(Role::drums, kRate);
        CursorState cursor;
        std::vector<float> left(64, 1.0f), right(64, 1.0f);
        render_cursor_block(cursor, engine, empty, 1, transport, left, right, nullptr);
        EXPECT_EQ(cursor.position, 1u);
        EXPECT_TRUE(cursor.playing);
        EXPECT_EQ(cursor.frames_per_beat, 24000.0);
        render_cursor_block(cursor, engine, empty, 1, transport, left, right, nullptr);
        EXPECT_EQ(cursor.position, 1u);
        for (float s : left) ASSERT_EQ(s, 0.0f);
    }
}

TEST(CursorLoop, TheTakeRepeatsAndWrappingReleasesNothing) {
    // One beat (24000 frames); the note crosses nothing, the last hit ends at the loop end.
    const Score score = make_score(Role::keys, 960, {ev(0, 480, 60), ev(480, 960, 62)});
    InstrumentEngine engine = hosted_instrument_engine(Role::keys, kRate);
    CursorState cursor;
    Events all;
    for (int block = 0; block < 100; ++block) {
        const Events events = render(cursor, engine, score, 1, playing(), 600);
        for (BlockEvent e : events) {
            e.offset += 600u * static_cast<std::uint64_t>(block);
            all.push_back(e);
        }
    }
    EXPECT_EQ(all, (Events{on(0, 7, 60), off(12000, 7, 60), on(12000, 7, 62), off(24000, 7, 62),
                           on(24000, 7, 60), off(36000, 7, 60), on(36000, 7, 62), off(48000, 7, 62),
                           on(48000, 7, 60)}));
}

TEST(CursorRole, AScoreOfAnotherRoleIsSilent) {
    const Score score = held_keys_score();
    InstrumentEngine engine = hosted_instrument_engine(Role::drums, kRate);
    CursorState cursor;
    EXPECT_EQ(render(cursor, engine, score, 1, playing(), 480), Events{});
    EXPECT_FALSE(cursor.playing);
    EXPECT_EQ(cursor.position, 0u);
}

}  // namespace
}  // namespace player
