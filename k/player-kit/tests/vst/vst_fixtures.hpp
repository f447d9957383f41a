/*
 * Builds a plug-in instance, takes it through the host's start-up calls and renders blocks through
 * it, collecting audio and events for tests to compare. A test gets a started instance from
 * running_instance and hands it to run_blocks, which gives each block fresh buffers and a
 * transport position while one event store spans the whole run. The block loop works at kRate, so
 * it suits an instance prepared at the default rate, with blocks no longer than kMaxBlock. Failed
 * checks are mostly recorded without stopping the helper.
 */
#pragma once
// A plug-in instance over the real session and built-in drum bank, driven as
// a host drives it: the host's parameter queues and event list from
// vst3-host-core, its process records from vst3-core.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "player_kit/vst/audio.hpp"
#include "player_kit/vst/instance.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3_host/com/outputevents.hpp"
#include "vst3_host/com/params.hpp"

namespace vst_test {

using namespace player_kit::vst;

inline constexpr double kRate = 48000.0;
inline constexpr vst3::int32 kMaxBlock = 4096;

inline std::unique_ptr<PluginInstance> instance() {
    auto made = new_plugin_instance();
    if (!made) {
        ADD_FAILURE() << made.error();
        // ADD_FAILURE only records the error, and without an instance there is nothing to return,
        // so the whole test process ends here.
        std::abort();
    }
    return std::move(*made);
}

inline vst3::ProcessSetup setup(double rate = kRate, vst3::int32 max_block = kMaxBlock) {
    return vst3::ProcessSetup{vst3::ProcessModes::kRealtime, vst3::SymbolicSampleSizes::kSample32,
                              max_block, rate};
}

// Set up, active and processing.
inline std::unique_ptr<PluginInstance> running_instance(double rate = kRate) {
    auto made = instance();
    vst3::ProcessSetup prepared = setup(rate);
    // The order matters: the rate and block limit are set before activation, and processing starts
    // last.
    EXPECT_EQ(setup_processing(*made, &prepared), vst3::kResultOk);
    EXPECT_EQ(set_active(*made, 1), vst3::kResultOk);
    EXPECT_EQ(set_processing(*made, 1), vst3::kResultOk);
    return made;
}

// The host's context of a playing transport at `quarters`.
inline vst3::ProcessContext playing_at(double quarters, double bpm = 120.0) {
    vst3::ProcessContext context{};
    // The flags tell the plug-in which fields hold real values. Everything not set here stays
    // zero, so a newly filled field needs its flag too.
    context.state = vst3::ProcessContextState::kPlaying |
                    vst3::ProcessContextState::kProjectTimeMusicValid |
                    vst3::ProcessContextState::kTempoValid;
    context.sampleRate = kRate;
    context.projectTimeMusic = quarters;
    context.tempo = bpm;
    return context;
}

// Takes over one reference without adding its own and releases it at scope end; null is accepted.
// Copying is barred because two owners would release the same reference twice.
template <typename T>
struct Releasing {
    T* object;
    explicit Releasing(T* made) : object(made) {}
    Releasing(const Releasing&) = delete;
    Releasing& operator=(const Releasing&) = delete;
    ~Releasing() {
        if (object != nullptr) object->release();
    }
    T* operator->() const { return object; }
    T* get() const { return object; }
};

// The caller owns the returned reference and must release it, as run_blocks does through
// Releasing.
inline vst3_host::OutputEventStore* event_store() {
    vst3_host::OutputCaptureConfig config;
    config.buses = {0};
    config.event_capacity = 65536;
    auto* store = vst3_host::OutputEventStore::create(config);
    const std::vector<vst3_host::EventBusEntry> buses = {{"MIDI", 16, 0, true}};
    EXPECT_TRUE(store->set_bus_channels(buses));
    return store;
}

// One host block: stereo buffers, a context, parameter points and the event
// list.
struct HostBlock {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float*> channels;
    vst3::AudioBusBuffers bus{};
    vst3::ProcessContext context{};
    vst3::ProcessData data{};

    // The samples start at 0.25 rather than silence, so output the plug-in never wrote stays
    // recognisable. Without output the bus is withheld and both channels keep that value.
    explicit HostBlock(vst3::int32 frames, bool with_output = true)
        : left(static_cast<std::size_t>(frames), 0.25f),
          right(static_cast<std::size_t>(frames), 0.25f) {
        channels = {left.data(), right.data()};
        bus.numChannels = 2;
        // The records point into this object's own members, so a block must stay where it was
        // built; a copy would still refer to the original.
        bus.channelBuffers32 = channels.data();
        data.processMode = vst3::ProcessModes::kRealtime;
        data.symbolicSampleSize = vst3::SymbolicSampleSizes::kSample32;
        data.numSamples = frames;
        data.numOutputs = with_output ? 1 : 0;
        data.outputs = with_output ? &bus : nullptr;
        data.processContext = &context;
    }
};

// The whole output of a run of host blocks: audio and events by frame.
struct HostRun {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<vst3_host::CapturedEvent> events;
};

// Renders `total` frames in host blocks of `block` frames from quarter 0 at
// 120 BPM, each block with the position a host gives at its start.
inline HostRun run_blocks(PluginInstance& plugin, vst3::int32 total, vst3::int32 block,
                          bool with_output = true) {
    HostRun run;
    Releasing<vst3_host::OutputEventStore> store(event_store());
    // The block size must be positive or the loop never advances. The last block may be shorter:
    // 1000 frames in blocks of 512 give 512 and 488.
    for (vst3::int32 start = 0; start < total; start += block) {
        const vst3::int32 n = std::min(block, total - start);
        HostBlock host(n, with_output);
        // At 120 BPM a quarter lasts 24000 frames, so a block starting at frame 12000 gets
        // position 0.5. Assigning the context keeps its address, which the process data already
        // holds.
        host.context = playing_at(static_cast<double>(start) * 120.0 / (kRate * 60.0));
        host.data.outputEvents = store.get();
        // The store is opened at the block's absolute start frame before processing and completed
        // after it.
        EXPECT_TRUE(store->open(static_cast<std::uint64_t>(start), static_cast<std::size_t>(n)));
        EXPECT_EQ(process(plugin, &host.data), vst3::kResultOk);
        EXPECT_TRUE(store->complete());
        run.left.insert(run.left.end(), host.left.begin(), host.left.end());
        run.right.insert(run.right.end(), host.right.begin(), host.right.end());
    }
    auto events = store->events();
    EXPECT_TRUE(events);
    if (events) run.events = std::move(*events);
    return run;
}

// Compares in order, with exact frames but a tolerance of 1e-9 quarters, since different block
// sizes can round positions differently. Fields not tested here may differ unnoticed.
inline bool same_events(const std::vector<vst3_host::CapturedEvent>& a,
                        const std::vector<vst3_host::CapturedEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const vst3::Event& x = a[i].event;
        const vst3::Event& y = b[i].event;
        if (a[i].frame != b[i].frame || x.type != y.type ||
            std::fabs(x.ppqPosition - y.ppqPosition) > 1e-9 ||
            x.noteOn.channel != y.noteOn.channel || x.noteOn.pitch != y.noteOn.pitch) {
            return false;
        }
    }
    return true;
}

}  // namespace vst_test
