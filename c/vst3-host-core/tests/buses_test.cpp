/*
 * Checks how a stereo chunk from the host is spread over a plug-in's audio buses and how its main
 * output comes back as stereo. A layout, negotiated with a fake plug-in or built by hand, fixes
 * the shape of a BusBuffers. bind_chunk then fills the buffers and returns pointers to them, the
 * test writes through these pointers in place of a plug-in, and copy_main_output reads the result,
 * so a bind has to come before the copy. The later tests cover the sidechain, the limits on
 * frames, the comparison of layouts and the absence of allocations.
 */
#include "vst3_host/runtime/buses.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "vst3/vst3.hpp"
#include "vst3_host/runtime/topology.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using testing::FakeBus;
using testing::FakeClass;
using testing::FakeWorld;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Auxiliary buses made here carry kDefaultActive as well, so the flag alone doesn't decide whether
// a bus gets signal: the second auxiliary input in the sidechain test is still expected to be
// silent.
FakeBus audio(BusDirection direction, int32 channels, BusType type = BusTypes::kMain) {
    return FakeBus{MediaTypes::kAudio, direction, "Audio",
                   channels,           type,      BusFlags::kDefaultActive};
}

// Runs the real negotiation against a fake component with the given buses. A failed negotiation is
// recorded with EXPECT, because ASSERT can't be used in a function that returns a value, and the
// caller then goes on with an empty layout.
StereoLayout negotiated(std::vector<FakeBus> buses, bool refuse_stereo,
                        std::optional<std::uint32_t> sidechain = {}) {
    auto world = std::make_shared<FakeWorld>();
    world->settings.buses = std::move(buses);
    if (refuse_stereo) {
        // With this answer the fake turns down any stereo request, so the layout has to keep the
        // bus's own channel count: the 6-channel case still expects 6 channels after negotiation.
        world->answer("IAudioProcessor::setBusArrangements", kResultFalse);
    }
    auto* component = static_cast<IComponent*>(testing::make_fake_object(world, FakeClass{}));
    void* out = nullptr;
    // A successful query adds a reference of its own, which is why processor and component are
    // both released below.
    EXPECT_EQ(component->queryInterface(IAudioProcessor::iid.data(), &out), kResultOk);
    auto* processor = static_cast<IAudioProcessor*>(out);
    auto layout = negotiate_stereo_layout(*component, *processor, {sidechain});
    processor->release();
    component->release();
    EXPECT_TRUE(layout.has_value());
    return layout ? *layout : StereoLayout{};
}

// Copies the samples out so that whole channels can be compared as vectors. The caller must not
// ask for more frames than were bound.
std::vector<float> channel(const AudioBusBuffers& bus, int c, std::size_t frames) {
    return std::vector<float>(bus.channelBuffers32[c], bus.channelBuffers32[c] + frames);
}

// One chunk through a negotiated fake plug-in: bind, let the plug-in write
// its output buses, copy the main output back.
struct ChunkCase {
    const char* name;
    std::vector<FakeBus> buses;
    bool refuse_stereo;
    std::int32_t input_count;
    std::int32_t output_count;
    // Compared only when output_count is above 0, since without an output bus there is no
    // outputs[0] to look at.
    std::int32_t main_output_channels;
    std::function<void(ProcessBuses&)> plugin;  // none: leaves the buses as bound
    // The destination holds 9 before the copy, so an expected 9 means that the sample must stay
    // untouched.
    std::vector<float> left;
    std::vector<float> right;
};

// Plays the plug-in's part on output bus 0. Nothing is checked against the bus, so the caller must
// pass no more channels or samples than it holds.
void write_channels(ProcessBuses& buses, std::vector<std::vector<float>> channels) {
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::copy(channels[c].begin(), channels[c].end(), buses.outputs[0].channelBuffers32[c]);
    }
}

TEST(BusBuffers, OneChunkThroughFakePlugins) {
    // The mono in-place case averages these two: (0.5 + 0.25) / 2 = 0.375, (-1 + 1) / 2 = 0, (0.25
    // - 0.75) / 2 = -0.25 and (2 + 4) / 2 = 3. The values are exact in binary, so the results can
    // be compared with ==.
    const std::vector<float> in_left = {0.5f, -1.0f, 0.25f, 2.0f};
    const std::vector<float> in_right = {0.25f, 1.0f, -0.75f, 4.0f};
    const std::vector<ChunkCase> cases = {
        {"instrument without input",
         {audio(BusDirections::kOutput, 2)},
         false,
         0,
         1,
         2,
         [](ProcessBuses& b) {
             write_channels(b, {{1, 2, 3, 4}, {5, 6, 7, 8}});
         },
         {1, 2, 3, 4},
         {5, 6, 7, 8}},
        {"in place: the output starts as the input",
         {audio(BusDirections::kOutput, 2)},
         false,
         0,
         1,
         2,
         {},
         in_left,
         in_right},
        {"6-channel output refusing stereo gives channels 0 and 1",
         {audio(BusDirections::kOutput, 6)},
         true,
         0,
         1,
         6,
         [](ProcessBuses& b) {
             // A different value per channel shows which ones come back: only 1 and 2 may appear,
             // with no downmix of the other four.
             write_channels(b, {{1, 1, 1, 1},
                                {2, 2, 2, 2},
                                {3, 3, 3, 3},
                                {4, 4, 4, 4},
                                {5, 5, 5, 5},
                                {6, 6, 6, 6}});
         },
         {1, 1, 1, 1},
         {2, 2, 2, 2}},
        {"mono output to both sides",
         {audio(BusDirections::kOutput, 1)},
         true,
         0,
         1,
         1,
         [](ProcessBuses& b) {
             write_channels(b, {{0.5f, -0.5f, 0.125f, 9}});
         },
         {0.5f, -0.5f, 0.125f, 9},
         {0.5f, -0.5f, 0.125f, 9}},
        {"mono output in place is the average",
         {audio(BusDirections::kOutput, 1)},
         true,
         0,
         1,
         1,
         {},
         {0.375f, 0.0f, -0.25f, 3.0f},
         {0.375f, 0.0f, -0.25f, 3.0f}},
        {"NaN and infinity become 0",
         {audio(BusDirections::kOutput, 2)},
         false,
         0,
         1,
         2,
         [](ProcessBuses& b) {
             // Samples are replaced one by one: in the second frame the left infinity becomes 0
             // while the right 1 is kept.
             write_channels(b, {{kNaN, kInf, -kInf, 0.5f}, {-kNaN, 1, 2, -kInf}});
         },
         {0, 0, 0, 0.5f},
         {0, 1, 2, 0}},
        {"no output bus: nothing comes back",
         {audio(BusDirections::kInput, 2)},
         false,
         1,
         0,
         0,
         {},
         {9, 9, 9, 9},
         {9, 9, 9, 9}},
        {"output bus without channels",
         {audio(BusDirections::kOutput, 0)},
         true,
         0,
         1,
         0,
         {},
         {9, 9, 9, 9},
         {9, 9, 9, 9}},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StereoLayout layout = negotiated(c.buses, c.refuse_stereo);
        // Room for 8 frames with a chunk of 4, so the frame count checked below must come from the
        // request and not from the capacity.
        BusBuffers buffers(layout, 8);
        ProcessBuses buses = buffers.bind_chunk(in_left, in_right, 4);
        EXPECT_EQ(buses.frames, 4u);
        EXPECT_EQ(buses.input_count, c.input_count);
        EXPECT_EQ(buses.output_count, c.output_count);
        // A count of 0 must go with a null pointer, and any other count with a real one.
        EXPECT_EQ(buses.inputs == nullptr, c.input_count == 0);
        EXPECT_EQ(buses.outputs == nullptr, c.output_count == 0);
        if (c.output_count > 0) {
            EXPECT_EQ(buses.outputs[0].numChannels, c.main_output_channels);
            EXPECT_EQ(buses.outputs[0].silenceFlags, 0u);
        }
        // An empty function means that nothing writes to the outputs, so the copy returns what
        // bind_chunk put there.
        if (c.plugin) {
            c.plugin(buses);
        }
        std::vector<float> left(4, 9.0f);
        std::vector<float> right(4, 9.0f);
        buffers.copy_main_output(left, right, 4);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

// A mono bus gets (1 + 0) / 2 = 0.5 and (0.5 - 0.25) / 2 = 0.125. Wider buses get left and right
// in the first two channels and zeros in the rest.
TEST(BusBuffers, MainInputTakesTheMonoAverageOrLeftAndRight) {
    const std::vector<float> left = {1.0f, 0.5f};
    const std::vector<float> right = {0.0f, -0.25f};
    struct Case {
        int32 channels;
        std::vector<std::vector<float>> expected;
    };
    const std::vector<Case> cases = {
        {1, {{0.5f, 0.125f}}},
        {2, {left, right}},
        {4, {left, right, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        StereoLayout layout;
        layout.inputs = {{static_cast<std::uint32_t>(c.channels), true}};
        BusBuffers buffers(layout, 2);
        // Leftovers of the plug-in's last chunk must not reach the next one.
        ProcessBuses buses = buffers.bind_chunk(left, right, 2);
        for (int i = 0; i < c.channels; ++i) {
            std::fill_n(buses.inputs[0].channelBuffers32[i], 2, 7.0f);
        }
        // This bind has to overwrite the 7s in every channel, including channels 2 and 3 of the
        // 4-channel bus, which take no host signal and must be zeroed again.
        buses = buffers.bind_chunk(left, right, 2);
        ASSERT_EQ(buses.input_count, 1);
        ASSERT_EQ(buses.inputs[0].numChannels, c.channels);
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_EQ(channel(buses.inputs[0], i, 2), c.expected[static_cast<std::size_t>(i)])
                << "channel " << i;
        }
    }
}

TEST(BusBuffers, SilenceFlagsAndTheSidechain) {
    // The sidechain index 1 counts input buses only: 0 is the main input, 1 the stereo auxiliary
    // and 2 the mono auxiliary.
    const StereoLayout layout = negotiated(
        {audio(BusDirections::kInput, 2), audio(BusDirections::kInput, 2, BusTypes::kAux),
         audio(BusDirections::kInput, 1, BusTypes::kAux), audio(BusDirections::kOutput, 2),
         audio(BusDirections::kOutput, 2, BusTypes::kAux)},
        false, 1u);
    ASSERT_EQ(layout.inputs.size(), 3u);
    BusBuffers buffers(layout, 4);
    const std::vector<float> left = {1, 2, 3};
    const std::vector<float> right = {4, 5, 6};
    const std::vector<float> side_left = {0.5f, 0.5f};  // shorter than the chunk
    const std::vector<float> side_right = {-0.5f, -0.5f};

    const SidechainBuffers side{side_left, side_right};
    ProcessBuses buses = buffers.bind_chunk(left, right, 3, &side);
    ASSERT_EQ(buses.input_count, 3);
    EXPECT_EQ(buses.inputs[0].silenceFlags, 0u);
    EXPECT_EQ(buses.inputs[1].silenceFlags, 0u);
    EXPECT_EQ(buses.inputs[2].silenceFlags, 0b1u);  // inactive mono
    // The missing third frame is filled with 0. The silence flags stay clear all the same, because
    // a flag speaks for the whole chunk of a channel.
    EXPECT_EQ(channel(buses.inputs[1], 0, 3), (std::vector<float>{0.5f, 0.5f, 0}));
    EXPECT_EQ(channel(buses.inputs[1], 1, 3), (std::vector<float>{-0.5f, -0.5f, 0}));
    EXPECT_EQ(channel(buses.inputs[2], 0, 3), (std::vector<float>{0, 0, 0}));
    ASSERT_EQ(buses.output_count, 2);
    // One bit per channel, so two silent channels give 0b11. Unlike the main output, the auxiliary
    // output starts as zeros and not as the input.
    EXPECT_EQ(buses.outputs[1].silenceFlags, 0b11u);
    EXPECT_EQ(channel(buses.outputs[1], 0, 3), (std::vector<float>{0, 0, 0}));

    // Without the caller's buffers the sidechain is silent on all channels.
    buses = buffers.bind_chunk(left, right, 3);
    EXPECT_EQ(buses.inputs[1].silenceFlags, 0b11u);
    EXPECT_EQ(channel(buses.inputs[1], 0, 3), (std::vector<float>{0, 0, 0}));
    // Binding the sidechain again must clear the flags that the silent chunk set.
    buses = buffers.bind_chunk(left, right, 3, &side);
    EXPECT_EQ(buses.inputs[1].silenceFlags, 0u);
}

TEST(BusBuffers, FramesAreCutToWhatTheBuffersHold) {
    StereoLayout layout;
    layout.inputs = {{2, true}};
    layout.outputs = {{2, true}};
    BusBuffers buffers(layout, 4);
    const std::vector<float> left = {1, 2, 3, 4, 5, 6};
    const std::vector<float> right = {1, 2, 3};
    // The smallest of request, left, right and capacity wins: min(6, 6, 3, 4) = 3 here and min(6,
    // 6, 6, 4) = 4 on the next line.
    EXPECT_EQ(buffers.bind_chunk(left, right, 6).frames, 3u);
    EXPECT_EQ(buffers.bind_chunk(left, left, 6).frames, 4u);
    std::vector<float> out_left(6, 9.0f);
    std::vector<float> out_right(2, 9.0f);
    // The shorter destination limits both sides: the right one holds 2 samples, so the left one
    // also gets only 2 and keeps its 9s.
    buffers.copy_main_output(out_left, out_right, 6);
    EXPECT_EQ(out_left, (std::vector<float>{1, 2, 9, 9, 9, 9}));
    EXPECT_EQ(out_right, (std::vector<float>{1, 2}));

    buffers.resize(6);
    EXPECT_EQ(buffers.frames(), 6u);
    const ProcessBuses buses = buffers.bind_chunk(left, left, 6);
    EXPECT_EQ(buses.frames, 6u);
    // Left was passed for both sides, so output channel 1 starts as left, now with all 6 frames
    // instead of the former 4.
    EXPECT_EQ(channel(buses.outputs[0], 1, 6), left);
}

TEST(BusBuffers, ServesALayoutWithTheSameBuses) {
    StereoLayout layout;
    layout.inputs = {{2, true}, {1, false}};
    layout.outputs = {{2, true}};
    const BusBuffers buffers(layout, 16);
    EXPECT_TRUE(buffers.serves(layout));
    for (int change = 0; change < 4; ++change) {
        // A fresh copy each time keeps the layouts apart by a single difference, so a wrong match
        // points to the property that was not compared.
        StereoLayout other = layout;
        switch (change) {
            case 0:
                other.inputs[1].channels = 2;
                break;
            case 1:
                other.inputs[1].active = true;
                break;
            case 2:
                other.outputs.push_back({2, false});
                break;
            case 3:
                other.sidechain_bus = 1;
                break;
        }
        EXPECT_FALSE(buffers.serves(other)) << change;
    }
    EXPECT_TRUE(BusBuffers().serves(StereoLayout{}));
}

TEST(BusBuffers, BindingAndCopyingBackNeverAllocate) {
    if (!alloc_testing::AllocationTrap::available()) {
        GTEST_SKIP() << "allocation counting is not built under the sanitizers";
    }
    StereoLayout layout;
    layout.inputs = {{2, true}, {2, true}};
    layout.outputs = {{2, true}};
    layout.sidechain_bus = 1;
    BusBuffers buffers(layout, 512);
    std::vector<float> left(512, 0.25f);
    std::vector<float> right(512, -0.25f);
    const SidechainBuffers side{left, right};
    // Starts counting only after the buffers and vectors exist, so their own allocations stay out
    // of the result.
    alloc_testing::AllocationTrap trap;
    for (int i = 0; i < 4; ++i) {
        buffers.bind_chunk(left, right, 512, &side);
        // Writes back into the arrays that were just bound, so the next round takes this round's
        // output as its input.
        buffers.copy_main_output(left, right, 512);
    }
    EXPECT_EQ(trap.allocations(), 0u);
}

}  // namespace
}  // namespace vst3_host
