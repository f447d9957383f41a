/*
 * Drives a render stream from both of its ends on one thread: the link publishes instruments,
 * score frames and auditioned notes, and render_player_block picks them up at the next block. A
 * waiting instrument is taken only together with a new frame, and replaced objects go back through
 * the link, where collect_retired gathers them. The tests read the result from the samples, the
 * event block and the status the stream reports on the link. The later ones compare whole takes
 * for repeatability, compare an auditioned stream with a quiet twin, and count heap traffic inside
 * the render calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "base/digest.hpp"
#include "base/display.hpp"
#include "cursor_fixtures.hpp"
#include "golden/golden.hpp"
#include "player/stream.hpp"
#include "stream_fixtures.hpp"

namespace player {
namespace {

using namespace cursor_test;
using namespace stream_test;

constexpr std::uint32_t kRate = 48000;
// At 120 BPM a beat is 24000 frames, so one block moves the take by 512 / 24000 beats, the step
// behind the positions expected below.
constexpr std::size_t kBlock = 512;

// One bar at 120 BPM: kick and crash on one, snare on two and four, hats.
std::shared_ptr<const Score> drum_bar() {
    std::vector<ScoreEvent> events = {ev(0, 480, 36, 120), ev(0, 3840, 49, 110),
                                      ev(960, 1200, 38, 115, 0, 1), ev(2880, 3120, 38, 122, 0, 2)};
    for (std::uint64_t i = 0; i < 8; ++i) {
        // Eight closed hats fill the bar's eighth notes, with velocities from 60 to 116 and the
        // takes 0 to 3 used twice over.
        events.push_back(ev(i * 480, i * 480 + 240, 42, static_cast<std::uint8_t>(60 + 8 * i), 0,
                            static_cast<std::uint8_t>(i % 4)));
    }
    return std::make_shared<const Score>(make_score(Role::drums, 3840, std::move(events)));
}

struct Block {
    // The samples start at 0.5 rather than 0, so silent() can hold only if the stream really wrote
    // zeros into the buffers.
    std::vector<float> left = std::vector<float>(kBlock, 0.5f);
    std::vector<float> right = std::vector<float>(kBlock, 0.5f);
    InsertEventBlock events;

    bool silent() const {
        return std::all_of(left.begin(), left.end(), [](float s) { return s == 0.0f; }) &&
               std::all_of(right.begin(), right.end(), [](float s) { return s == 0.0f; });
    }
};

std::vector<BlockEvent> stored_events(const Block& block) {
    return {block.events.stored().begin(), block.events.stored().end()};
}

// Hands the stream a fresh block for one call and returns it by value, so no samples or events of
// an earlier call can leak into an expectation. The defaults are an ordinary playing block with
// auditions audible.
Block render(RenderStream& stream, const TransportInput& transport = playing(),
             BlockMode mode = BlockMode::plain, AuditionMode audition = AuditionMode::render) {
    Block block;
    render_player_block(stream, transport, block.left, block.right, audition, &block.events, mode);
    return block;
}

TEST(RenderStream, ANewStreamAndItsLink) {
    // The two halves are used from different sides: the link publishes and collects, the stream
    // renders.
    auto [link, stream] = new_render_stream(Role::keys, 44100);
    EXPECT_EQ(link.sample_rate, 44100u);
    EXPECT_EQ(link.role, Role::keys);
    EXPECT_FALSE(link.ignore_take_sound);
    EXPECT_EQ(link.patch->tag(), kNothingLoadedTag);
    EXPECT_EQ(link.instruments.slot_count(), 4u);
    EXPECT_EQ(link.scores.slot_count(), 4u);
    EXPECT_EQ(link.auditions.capacity(), 32u);
    EXPECT_FALSE(stream.instrument);
    EXPECT_FALSE(stream.score);
    EXPECT_EQ(stream.cursor.position, 0u);
    EXPECT_FALSE(stream.cursor.playing);
    EXPECT_EQ(stream.cursor.hands, HandState{});
}

TEST(RenderStream, SilentWithoutStatusUntilAnInstrumentAndAFrameAreHeld) {
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    Block first = render(stream);
    EXPECT_TRUE(first.silent());
    // Even an empty stream marks the block as present, but it reports no tempo until there is
    // something to play.
    EXPECT_EQ(first.events.present, 1u);
    EXPECT_EQ(first.events.tempo_known, 0u);

    // A frame alone is taken but plays nothing and reports nothing.
    publish(link, nullptr, frame(drum_bar(), 5));
    EXPECT_TRUE(render(stream).silent());
    EXPECT_TRUE(stream.score);
    EXPECT_EQ(link.auditions.status_job(), 0u);
    EXPECT_EQ(link.auditions.status_position_beats(), 0.0);

    // An instrument alone waits for the next frame.
    publish(link, instrument(Role::drums, kRate), nullptr);
    // Frame 5 was already taken by the block before, so no new frame is waiting and the instrument
    // stays in the link.
    EXPECT_TRUE(render(stream).silent());
    EXPECT_FALSE(stream.instrument);
    EXPECT_EQ(link.auditions.status_job(), 0u);

    publish(link, nullptr, frame(drum_bar(), 6));
    const Block sounding = render(stream);
    EXPECT_FALSE(sounding.silent());
    EXPECT_EQ(link.auditions.status_job(), 6u);
    // The position is that of the block's end. It is exactly one block, so the silent blocks
    // before it did not move the cursor.
    EXPECT_EQ(link.auditions.status_position_beats(), 512.0 / 24000.0);
}

TEST(RenderStream, AnInstrumentAndItsFrameSoundFromTheSameBlock) {
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    publish(link, instrument(Role::drums, kRate), frame(drum_bar(), 3));
    const Block block = render(stream);
    EXPECT_FALSE(block.silent());
    EXPECT_EQ(block.events.tempo_known, 1u);
    EXPECT_EQ(block.events.tempo_bpm, 120.0);
    EXPECT_EQ(link.auditions.status_job(), 3u);
}

TEST(RenderStream, ANewInstrumentIsTakenOnlyWithANewFrame) {
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    // The addresses tell the instruments apart because a is still alive when b is built.
    const PlayingInstrument* a =
        publish(link, instrument(Role::drums, kRate), frame(drum_bar(), 1));
    render(stream);
    ASSERT_EQ(held_instrument(stream), a);

    const PlayingInstrument* b = publish(link, instrument(Role::drums, kRate), nullptr);
    for (int i = 0; i < 4; ++i) render(stream);
    EXPECT_EQ(held_instrument(stream), a);
    // Four blocks without a new frame give nothing back, since the stream still holds a.
    EXPECT_EQ(link.instruments.collect_retired(), 0u);
    EXPECT_EQ(link.instruments.busy_slots(), 1u);

    publish(link, nullptr, frame(drum_bar(), 2));
    // Frame 2 releases the swap: b moves in, and a and frame 1 are handed back for the link's side
    // to collect.
    render(stream);
    EXPECT_EQ(held_instrument(stream), b);
    EXPECT_EQ(link.instruments.collect_retired(), 1u) << "the old instrument went back";
    EXPECT_EQ(link.scores.collect_retired(), 1u) << "so did the old frame";
    EXPECT_EQ(link.auditions.status_job(), 2u);

    // A frame without a new instrument keeps the one held.
    publish(link, nullptr, frame(drum_bar(), 3));
    render(stream);
    EXPECT_EQ(held_instrument(stream), b);
}

TEST(RenderStream, TheFramesKitReachesBothEngines) {
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    KitMix first;
    first.channels[1].db = -12;
    first.channels[4].solo = true;
    KitMix second;
    second.channels[0].mute = true;
    second.channels[2].pan = -40;
    // Reads the kit of the take's engine and of the audition engine afresh at each call. The pair
    // holds copies, so it can be compared after the stream has moved on.
    const auto mixes = [&] {
        const PlayingInstrument& held = stream.instrument->value();
        return std::pair(std::get<KitEngine>(held.engine.variant).mix,
                         std::get<KitEngine>(held.auditions.engine.variant).mix);
    };
    // The instrument is built with a default Sound, so the first mix can have come only from the
    // frame.
    publish(link, instrument(Role::drums, kRate), frame(drum_bar(), 1, first));
    render(stream);
    ASSERT_TRUE(stream.instrument);
    EXPECT_EQ(mixes(), std::pair(first, first));
    // No instrument travels with this frame, so the new kit must be applied to the engines already
    // held.
    publish(link, nullptr, frame(drum_bar(), 2, second));
    render(stream);
    EXPECT_EQ(mixes(), std::pair(second, second));
}

TEST(RenderStream, TheHeldKeysModeMirrorsHeldKeysIntoTheBlock) {
    auto [link, stream] = new_render_stream(Role::keys, kRate);
    const auto score = std::make_shared<const Score>(
        make_score(Role::keys, 7680, {ev(0, 7680, 60, 90)}, {{HandActionKind::PedalDown, 0, 0}}));
    publish(link, instrument(Role::keys, kRate), frame(score, 1));

    // Stopped: nothing is held, nothing mirrored.
    EXPECT_TRUE(stored_events(render(stream, stopped(), BlockMode::held_keys)).empty());
    const Block struck = render(stream, playing(), BlockMode::plain);
    EXPECT_EQ(stored_events(struck),
              (std::vector<BlockEvent>{on(0, 7, 60, 90), pedal(0, 7, true)}));
    // Nothing starts or ends in the second playing block, and plain mode does not repeat what is
    // held.
    EXPECT_TRUE(stored_events(render(stream, playing(), BlockMode::plain)).empty());

    // The struck block lists the note before the pedal; a mirrored one puts the pedal first and
    // then the keys still down.
    const Block mirrored = render(stream, playing(), BlockMode::held_keys);
    EXPECT_EQ(stored_events(mirrored),
              (std::vector<BlockEvent>{pedal(0, 7, true), on(0, 7, 60, 90)}));
    // The event block carries the position of its start, after the two playing blocks before it: 2
    // * 512 = 1024 frames. The stopped block did not count.
    EXPECT_EQ(mirrored.events.position_beats, 1024.0 / 24000.0);
    EXPECT_TRUE(mirrored.events.playing);

    // No block mode: the caller's block is left alone.
    Block untouched;
    // A count of 3 serves as a marker: any write to the block's header would reset or change it.
    untouched.events.count = 3;
    render_player_block(stream, playing(), untouched.left, untouched.right, AuditionMode::render,
                        &untouched.events, BlockMode::none);
    EXPECT_EQ(untouched.events.count, 3u);
    EXPECT_EQ(untouched.events.present, 0u);
}

// The held keys sound on a new instrument while the take plays on; a stopped
// stream holds none, so the new engine starts quiet.
TEST(RenderStream, ANewInstrumentWhilePlayingTakesOverTheHeldKeys) {
    const auto score =
        std::make_shared<const Score>(make_score(Role::keys, 7680, {ev(0, 7680, 60, 100)}));
    for (const bool was_playing : {true, false}) {
        auto [link, stream] = new_render_stream(Role::keys, kRate);
        publish(link, instrument(Role::keys, kRate), frame(score, 1));
        render(stream, was_playing ? playing() : stopped());
        render(stream, was_playing ? playing() : stopped());
        // The new engine never saw the note-on at tick 0, so the stream has to strike the key
        // again for it to sound.
        publish(link, instrument(Role::keys, kRate), frame(score, 2));
        // With the transport stopped the score itself starts nothing, so any sound in this block
        // must come from the key carried over.
        const Block after = render(stream, stopped());
        EXPECT_EQ(after.silent(), !was_playing) << was_playing;
    }
}

std::string digest(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<std::uint8_t> bytes((left.size() + right.size()) * sizeof(float));
    std::memcpy(bytes.data(), left.data(), left.size() * sizeof(float));
    std::memcpy(bytes.data() + left.size() * sizeof(float), right.data(),
                right.size() * sizeof(float));
    return base::sha256_hex(bytes);
}

// Two seconds of a drum bar with two auditioned notes, block by block.
std::pair<std::vector<float>, std::vector<float>> render_take() {
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    KitMix kit;
    kit.channels[2].db = -6;
    kit.channels[0].pan = 30;
    publish(link, instrument(Role::drums, kRate), frame(drum_bar(), 1, kit));
    std::vector<float> left, right;
    // 188 blocks are 96256 frames, so the take passes the loop point at 96000 and ends 256 frames
    // into the second pass.
    for (int i = 0; i < 188; ++i) {
        // The notes are queued just before blocks 20 and 21, which start at frames 10240 and
        // 10752, so the auditions mix into a take already under way.
        if (i == 20) audition_note(link, AuditionEvent{300, 45, 0, 110, 0});
        if (i == 21) audition_note(link, AuditionEvent{25, 56, 0, 90, 0});
        Block block = render(stream);
        left.insert(left.end(), block.left.begin(), block.left.end());
        right.insert(right.end(), block.right.begin(), block.right.end());
    }
    return {left, right};
}

TEST(RenderStream, AHandMadeDrumTakeOnTheKitRendersTheSameEveryTime) {
    const auto [left, right] = render_take();
    double energy = 0.0;
    float peak = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        energy += static_cast<double>(left[i]) * left[i];
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    // Two silent takes would also be equal, so the energy of the left channel rules that out
    // first.
    EXPECT_GT(energy, 100.0);
    const auto again = render_take();
    // This compares two renders within one run, while the golden file below ties the result to
    // earlier runs. Its sample 10300 lies 60 frames into the block that picks up the first
    // audition.
    EXPECT_TRUE(again.first == left && again.second == right);
    EXPECT_GOLDEN("c/player-core/tests/golden/stream_drum_take.txt",
                  "sha256 " + digest(left, right) + "\npeak " + base::display_float(peak) +
                      "\nleft[10300] " + base::display_float(left[10300]) + "\n");
}

TEST(RenderStream, DiscardModeDropsAuditionsAndLeavesTheTake) {
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    auto [quiet_link, quiet] = new_render_stream(Role::drums, kRate);
    publish(link, instrument(Role::drums, kRate), frame(drum_bar(), 1));
    // Both streams get equal instruments and frames and are rendered in step, block for block, so
    // a difference between them can come only from the auditions.
    publish(quiet_link, instrument(Role::drums, kRate), frame(drum_bar(), 1));
    EXPECT_TRUE(audition_note(link, AuditionEvent{500, 36, 0, 127, 0}));
    const Block heard = render(stream);
    const Block plain = render(quiet);
    EXPECT_NE(heard.left, plain.left) << "the audition sounds in render mode";

    // These three wait in the queue while the first note still sounds, so discard mode has both
    // kinds to deal with.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(audition_note(link, AuditionEvent{500, 38, 0, 127, 0}));
    // The sounding note is cut at once; the synthesizer may finish its current
    // 64-frame piece, so the blocks agree from the second one on.
    render(stream, playing(), BlockMode::plain, AuditionMode::discard);
    render(quiet);
    for (int i = 0; i < 3; ++i) {
        const Block a = render(stream, playing(), BlockMode::plain, AuditionMode::discard);
        const Block b = render(quiet);
        EXPECT_EQ(a.left, b.left) << i;
        EXPECT_EQ(a.right, b.right) << i;
    }
    // The count stays at the one note heard in render mode: the three queued later were removed
    // without being started.
    EXPECT_EQ(stream.instrument->value().auditions.started, 1u) << "queued notes were dropped";
    EXPECT_EQ(stream.instrument->value().auditions.horizon, 0u);
}

using alloc_testing::AllocationTrap;

// Heap traffic of the audio thread's blocks, with every publication and
// collection made outside the counted scopes, as the worker makes them.
TEST(RenderStreamAllocation, PreparedBlocksNeitherAllocateNorFree) {
    if (!AllocationTrap::available()) GTEST_SKIP() << "the sanitizers own the allocator";
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    KitMix soloed;
    soloed.channels[3].solo = true;
    soloed.channels[1].db = -30;
    std::size_t allocations = 0, frees = 0;
    std::vector<float> left(kBlock), right(kBlock);
    InsertEventBlock block;
    // The trap lives only as long as one run of blocks and its counts are added to the totals
    // before it ends. Publishing and collecting happen between the calls and so stay outside the
    // count.
    const auto blocks = [&](int count, const TransportInput& transport, AuditionMode audition,
                            BlockMode mode) {
        AllocationTrap trap;
        for (int i = 0; i < count; ++i) {
            render_player_block(stream, transport, left, right, audition, &block, mode);
        }
        allocations += trap.allocations();
        frees += trap.frees();
    };

    publish(link, instrument(Role::drums, kRate), frame(drum_bar(), 1));
    blocks(1, playing(), AuditionMode::render, BlockMode::held_keys);
    blocks(20, playing(), AuditionMode::render, BlockMode::plain);

    // A new instrument with a new frame and kit: the old pair retires.
    publish(link, instrument(Role::drums, kRate), frame(drum_bar(), 2, soloed));
    blocks(1, playing(), AuditionMode::render, BlockMode::held_keys);
    blocks(10, playing(), AuditionMode::render, BlockMode::none);
    EXPECT_EQ(link.instruments.collect_retired(), 1u);
    EXPECT_EQ(link.scores.collect_retired(), 1u);

    // Kit ramps on a frame of its own, then relocations by a host.
    publish(link, nullptr, frame(drum_bar(), 3));
    // Frame 3 brings back the default kit, so channels leave the soloed mix. Five blocks are 2560
    // frames, enough for the 240-frame ramp to finish at this rate.
    blocks(5, playing(), AuditionMode::render, BlockMode::plain);
    // The host names the same beat for three blocks running, so its position never follows on from
    // the block before.
    blocks(3, host(2.5), AuditionMode::render, BlockMode::plain);
    blocks(3, host(0.25, 90.0), AuditionMode::render, BlockMode::plain);
    blocks(2, stopped(), AuditionMode::render, BlockMode::plain);

    // Sixteen auditions start, end and ring out.
    for (std::uint8_t i = 0; i < 16; ++i) {
        ASSERT_TRUE(
            audition_note(link, AuditionEvent{static_cast<std::uint16_t>(25 + 20 * i),
                                              static_cast<std::uint8_t>(35 + i), 0, 100, 0}));
    }
    // One block takes up all sixteen notes, which fit the link's queue of 32.
    blocks(1, playing(), AuditionMode::render, BlockMode::plain);
    EXPECT_EQ(stream.instrument->value().auditions.started, 16u);
    // 230 blocks are 117760 frames, about 2.45 s, time for the notes to end and their tails to
    // fade until the horizon is back at 0.
    blocks(230, playing(), AuditionMode::render, BlockMode::plain);
    EXPECT_EQ(stream.instrument->value().auditions.horizon, 0u);

    // Discarding queued and sounding notes.
    ASSERT_TRUE(audition_note(link, AuditionEvent{2000, 40, 0, 100, 0}));
    blocks(2, playing(), AuditionMode::render, BlockMode::plain);
    ASSERT_TRUE(audition_note(link, AuditionEvent{2000, 41, 0, 100, 0}));
    // Note 40 is sounding and note 41 still queued when the discarding starts, so both paths run
    // under the trap.
    blocks(4, playing(), AuditionMode::discard, BlockMode::plain);
    EXPECT_EQ(stream.instrument->value().auditions.horizon, 0u);

    EXPECT_EQ(allocations, 0u);
    // No frees here means that the old instrument and frame were released by the collecting calls,
    // not by a render call.
    EXPECT_EQ(frees, 0u);
}

}  // namespace
}  // namespace player
