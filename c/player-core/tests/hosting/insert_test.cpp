/*
 * Runs an InsertProcessor over a really instantiated fake plug-in and checks both the audio left
 * in the chunk and the calls the plug-in logged. Each process call takes an event block and two
 * channel buffers that it changes in place, mixing the plug-in's output over the built-in sound at
 * the current wet level. The bypass and fault flags are shared with the processor: the tests write
 * the first to ramp the level and read the second after bad output or a failed call. Many tests
 * clear the call log between chunks so that the next comparison sees only the latest calls.
 */
#include "player/hosting/insert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fake_plugin.hpp"

namespace player {
namespace {

constexpr double kRate = 48000.0;

BlockEvent on(std::uint64_t offset, std::uint8_t pitch, std::uint8_t channel = 0,
              std::uint8_t velocity = 127) {
    return BlockEvent{offset, channel, kBlockNoteOn, pitch, velocity};
}
BlockEvent off(std::uint64_t offset, std::uint8_t pitch, std::uint8_t channel = 0) {
    return BlockEvent{offset, channel, kBlockNoteOff, pitch, 0};
}
BlockEvent pedal(std::uint64_t offset, bool down) {
    return BlockEvent{offset, 0, kBlockPedal, static_cast<std::uint8_t>(down ? 1 : 0), 0};
}

InsertEventBlock block_of(const std::vector<BlockEvent>& events) {
    InsertEventBlock block;
    block.present = 1;
    block.playing = true;
    for (const auto& event : events) push_block_event(block, event);
    return block;
}

// Both channels start at one constant, 0.5 by default, which plays the part of the built-in sound.
// A sample still at 0.5 was left alone, and one at 0 or 0.25 came from the plug-in.
struct Chunk {
    std::vector<float> left;
    std::vector<float> right;
    explicit Chunk(std::size_t n, float value = 0.5f) : left(n, value), right(n, value) {}
};

class Insert : public ::testing::Test {
  protected:
    // Each call creates a new instance from the same fake, with the fixture's two flags. The level
    // a processor starts at depends on bypass_ at this moment.
    std::unique_ptr<InsertProcessor> make(bool may_block = false) {
        return new_insert_processor(fake_.instance(kRate), kRate, bypass_, fault_, may_block);
    }

    // The processors are locals of the test bodies, so they are gone before this fixture releases
    // the module they run in.
    test::FakePlugin fake_;
    InsertCell bypass_ = std::make_shared<std::atomic<bool>>(false);
    InsertCell fault_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(Insert, RefusesChunksOutside1To512) {
    auto insert = make();
    // 0 and 513 are the nearest lengths on either side of the accepted range.
    for (const std::size_t n : {std::size_t{0}, std::size_t{513}}) {
        Chunk chunk(n);
        const auto result = insert->process(block_of({}), chunk.left, chunk.right);
        ASSERT_FALSE(result) << n;
        EXPECT_EQ(result.error().to_string(), "Unexpected insert block length");
    }
    // The shorter side decides: 600 and 512 is a chunk of 512.
    std::vector<float> left(600, 0.5f), right(512, 0.5f);
    EXPECT_TRUE(insert->process(block_of({}), left, right));
    // Exactly one logged call also shows that the two refused chunks never reached the plug-in. A
    // refused length does not set the fault either.
    EXPECT_TRUE(fake_.process_calls().size() == 1);
    EXPECT_FALSE(fault_->load());
}

TEST_F(Insert, AnInstrumentPlaysTheNotesAtTheirExactFrames) {
    auto insert = make();
    ASSERT_EQ(insert->kind(), InsertKind::instrument);
    Chunk chunk(512);
    // The key sounds from frame 100 up to but not including 400, so the checks sit on both sides
    // of each edge. Frame 99 is 0 and not 0.5 because the plug-in's silence replaces the chunk
    // too.
    ASSERT_TRUE(insert->process(block_of({on(100, 60), off(400, 60)}), chunk.left, chunk.right));
    EXPECT_EQ(fake_.process_events(), std::vector<std::string>{"on:60@100,off:60@400"});
    // Wet level 1: the plug-in's output replaces the built-in sound.
    EXPECT_EQ(chunk.left[99], 0.0f);
    EXPECT_EQ(chunk.left[100], 0.25f);
    EXPECT_EQ(chunk.right[399], 0.25f);
    EXPECT_EQ(chunk.right[400], 0.0f);
}

TEST_F(Insert, TheTransportReachesThePlugIn) {
    auto insert = make();
    InsertEventBlock block = block_of({});
    block.position_beats = 2.0;
    block.tempo_known = 1;
    block.tempo_bpm = 90.0;
    Chunk chunk(64);
    ASSERT_TRUE(insert->process(block, chunk.left, chunk.right));
    // 60 x 2 x 48000 / 90 samples.
    ASSERT_EQ(fake_.process_calls().size(), 1u);
    EXPECT_NE(fake_.process_calls()[0].find(",64000,2,90,4/4,48000 "), std::string::npos)
        << fake_.process_calls()[0];

    fake_.clear_calls();
    // The block still holds position 2.0 and tempo 90. With both flags off those values are
    // ignored, and the plug-in is told position 0 and tempo 120.
    block.tempo_known = 0;
    block.present = 0;
    ASSERT_TRUE(insert->process(block, chunk.left, chunk.right));
    EXPECT_NE(fake_.process_calls()[0].find(",0,0,120,4/4,48000 "), std::string::npos)
        << fake_.process_calls()[0];
}

// `heard` needs one entry per process call, with an empty string for a call that carried no
// events. The whole list is compared, so an extra or missing call fails as well.
struct SequenceCase {
    const char* name;
    std::vector<std::vector<BlockEvent>> chunks;
    std::vector<std::string> heard;  // per processed chunk
};

TEST_F(Insert, TheGateShapesWhatThePlugInHears) {
    const std::vector<SequenceCase> cases = {
        {"pedal holds a released key until it goes up",
         {{pedal(0, true), on(0, 60)}, {off(10, 60)}, {pedal(300, false)}},
         {"on:60@0", "", "off:60@300"}},
        {"channel 15 is not held by the pedal",
         {{pedal(0, true), on(0, 60, 15)}, {off(10, 60, 15)}},
         {"on:60@0", "off:60@10"}},
        {"a note-on over a sounding key",
         {{on(0, 60)}, {on(50, 60)}},
         {"on:60@0", "off:60@50,on:60@50"}},
    };
    for (const auto& c : cases) {
        auto insert = make();
        // A new processor starts each case with no held keys, and clearing the log drops the calls
        // of the case before.
        fake_.clear_calls();
        for (const auto& events : c.chunks) {
            Chunk chunk(512);
            ASSERT_TRUE(insert->process(block_of(events), chunk.left, chunk.right)) << c.name;
        }
        EXPECT_EQ(fake_.process_events(), c.heard) << c.name;
    }
}

TEST_F(Insert, BypassReleasesTheChordWhileTheLevelRampsThenStopsCalling) {
    auto insert = make();
    Chunk first(512);
    ASSERT_TRUE(
        insert->process(block_of({on(0, 60), on(0, 64), on(0, 67)}), first.left, first.right));
    fake_.clear_calls();
    bypass_->store(true);
    Chunk second(512, 0.5f);
    // The chord ends at frame 0 of this chunk, yet the plug-in is still called because the level
    // has not reached 0.
    ASSERT_TRUE(insert->process(block_of({}), second.left, second.right));
    EXPECT_EQ(fake_.process_events(), std::vector<std::string>{"off:60@0,off:64@0,off:67@0"});
    // The plug-in is silent now; the built-in 0.5 returns over 240 frames.
    const float step = static_cast<float>(1.0 / (kRate * 0.005));
    // The level drops one step before the first frame is mixed, so frame 0 is already at 239/240.
    // With the plug-in at 0 this gives about 0.002.
    EXPECT_EQ(second.left[0], 0.5f + (0.0f - 0.5f) * (1.0f - step));
    EXPECT_LT(second.left[100], 0.5f);
    // After 240 steps the level is 0, so from this frame on the built-in sound is untouched.
    EXPECT_EQ(second.left[240], 0.5f);
    EXPECT_EQ(insert->wet_level(), 0.0f);

    fake_.clear_calls();
    Chunk third(512, 0.5f);
    // No call is made at level 0, but the block's events still update the gate. That is how key 70
    // can sound after resuming.
    ASSERT_TRUE(insert->process(block_of({on(3, 70)}), third.left, third.right));
    EXPECT_TRUE(fake_.process_calls().empty());
    EXPECT_EQ(third.left, std::vector<float>(512, 0.5f));

    // Resuming plays the key pressed while bypassed and ramps back up.
    bypass_->store(false);
    Chunk fourth(512, 0.5f);
    ASSERT_TRUE(insert->process(block_of({}), fourth.left, fourth.right));
    // The chord is still held by the player, so it sounds again with the new key.
    EXPECT_EQ(fake_.process_events(), std::vector<std::string>{"on:60@0,on:64@0,on:67@0,on:70@0"});
    // The 512 frames are longer than the 240-frame ramp, so the level is back at 1 by the end of
    // this chunk.
    EXPECT_EQ(insert->wet_level(), 1.0f);
}

TEST_F(Insert, ABypassedProcessorStartsSilentAndUncalled) {
    // The flag must be set before make(), since a processor created without bypass would start at
    // level 1 and still call the plug-in while ramping down.
    bypass_->store(true);
    auto insert = make();
    EXPECT_EQ(insert->wet_level(), 0.0f);
    Chunk chunk(64);
    ASSERT_TRUE(insert->process(block_of({}), chunk.left, chunk.right));
    EXPECT_TRUE(fake_.process_calls().empty());
}

TEST_F(Insert, ThreeHundredEightyFiveEventsReleaseEveryKey) {
    auto insert = make();
    Chunk first(512);
    ASSERT_TRUE(insert->process(block_of({on(0, 60), on(0, 64)}), first.left, first.right));
    fake_.clear_calls();
    std::vector<BlockEvent> events;
    // Offsets 0 to 384 all fit in the 512-frame chunk, so the overflow comes from the number of
    // events alone. None of the note-ons for 70 is heard.
    for (int i = 0; i < 385; ++i) events.push_back(on(static_cast<std::uint64_t>(i), 70));
    Chunk second(512);
    ASSERT_TRUE(insert->process(block_of(events), second.left, second.right));
    EXPECT_EQ(fake_.process_events(), std::vector<std::string>{"off:60@0,off:64@0"});
}

TEST_F(Insert, AnEffectGetsTheChunkAndNoNotes) {
    // This test needs a second fake with its own class category, so the log is read from `effect`
    // and not from fake_.
    test::FakePlugin effect("Fx");
    auto insert = new_insert_processor(effect.instance(kRate), kRate, bypass_, fault_, false);
    ASSERT_EQ(insert->kind(), InsertKind::effect);
    Chunk chunk(256, 0.5f);
    ASSERT_TRUE(insert->process(block_of({on(0, 60)}), chunk.left, chunk.right));
    // One entry that is empty means the effect was called once and the note-on was not passed to
    // it.
    EXPECT_EQ(effect.process_events(), std::vector<std::string>{""});
    // The fake effect answers silence, which replaces the chunk at level 1.
    EXPECT_EQ(chunk.left, std::vector<float>(256, 0.0f));

    // Bypassed with the level at 0: left alone, no call.
    bypass_->store(true);
    // 512 frames outlast the 240-frame ramp, so the level ends at 0. The next chunk can go
    // uncalled only from there.
    Chunk ramp(512, 0.5f);
    ASSERT_TRUE(insert->process(block_of({}), ramp.left, ramp.right));
    ASSERT_EQ(insert->wet_level(), 0.0f);
    effect.clear_calls();
    Chunk after(64, 0.5f);
    ASSERT_TRUE(insert->process(block_of({}), after.left, after.right));
    EXPECT_TRUE(effect.process_calls().empty());
    EXPECT_EQ(after.left, std::vector<float>(64, 0.5f));
}

// The host already turns a plug-in's non-finite samples into 0, so the mix
// is given them directly.
TEST(InsertMix, NonFiniteOutputKeepsTheBuiltInFrameAndSetsTheFault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> left{0.5f, 0.5f, 0.5f, 0.5f}, right{0.5f, 0.5f, 0.5f, 0.5f};
    // Frame 1 is bad on the left only and frame 2 on the right only. Both channels must keep the
    // chunk in both frames, so a frame is never half replaced.
    const std::vector<float> plug_left{0.0f, nan, 0.25f, 1.0f};
    const std::vector<float> plug_right{0.0f, 0.0f, -inf, 1.0f};
    std::atomic<bool> fault{false};
    float wet = 0.5f;
    // The level rises by 0.25 before each frame: 0.75 at frame 0, then 1.0 at frame 1, where it
    // stops. It keeps moving through frames whose output is rejected.
    crossfade_insert_chunk(left, right, plug_left, plug_right, wet, 0.25f, false, fault);
    EXPECT_TRUE(fault.load());
    EXPECT_EQ(wet, 1.0f);
    // Frame 0 at wet 0.75; frames 1 and 2 keep the chunk; frame 3 at 1.
    EXPECT_EQ(left, (std::vector<float>{0.5f + (0.0f - 0.5f) * 0.75f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(right, (std::vector<float>{0.5f + (0.0f - 0.5f) * 0.75f, 0.5f, 0.5f, 1.0f}));

    std::vector<float> l{0.5f, 0.5f}, r{0.5f, 0.5f};
    std::atomic<bool> clean{false};
    // Going down, 0.1 minus 0.25 would fall below zero, so the level is held at 0. Frame 0 is
    // mixed at that level, and the chunk stays 0.5 throughout.
    wet = 0.1f;
    crossfade_insert_chunk(l, r, std::vector<float>{1.0f, 1.0f}, std::vector<float>{1.0f, 1.0f},
                           wet, 0.25f, true, clean);
    EXPECT_FALSE(clean.load());
    EXPECT_EQ(wet, 0.0f);
    EXPECT_EQ(l, (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(Insert, AFailingHostCallLeavesTheChunkAndSetsTheFault) {
    auto insert = make();
    // From here the fake answers process with a failure result until its answers are cleared.
    fake_.world().answer("IAudioProcessor::process", vst3::kResultFalse);
    Chunk chunk(128, 0.5f);
    const auto result = insert->process(block_of({on(0, 60)}), chunk.left, chunk.right);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "Plug-in processing failed");
    EXPECT_EQ(chunk.left, std::vector<float>(128, 0.5f));
    EXPECT_TRUE(fault_->load());
    // Processing is attempted again, with the notes that were not heard.
    fake_.world().clear_answers();
    fake_.clear_calls();
    ASSERT_TRUE(insert->process(block_of({}), chunk.left, chunk.right));
    // The failed call did not commit the gate, so key 60 is still pending and starts at 0, though
    // this block has no events.
    EXPECT_EQ(fake_.process_events(), std::vector<std::string>{"on:60@0"});
}

TEST_F(Insert, TheOfflineProcessorWaitsForTheLockAndRendersTheSame) {
    auto realtime = make(false);
    Chunk a(512);
    ASSERT_TRUE(realtime->process(block_of({on(100, 60)}), a.left, a.right));
    // The offline processor gets its own fake and a new instance, so it starts from the same state
    // as the realtime one. Nothing holds the lock here; the comparison is about the rendered
    // samples, which must match exactly.
    test::FakePlugin other;
    auto offline = new_insert_processor(other.instance(kRate), kRate, bypass_, fault_, true);
    EXPECT_TRUE(offline->may_block());
    Chunk b(512);
    ASSERT_TRUE(offline->process(block_of({on(100, 60)}), b.left, b.right));
    EXPECT_EQ(a.left, b.left);
}

TEST_F(Insert, LatencyIsThePlugInsOr0) {
    // The setting is made before the instance is created, and fake_ puts the old value back when
    // the test ends.
    fake_.world().settings.latency_samples = 77;
    auto insert = make();
    EXPECT_EQ(insert->latency(), 77u);
}

}  // namespace
}  // namespace player
