// The plug-in's `process` as a host calls it: blocks of 512 frames at 48 kHz
// with the opening take playing under the host's transport, three points of
// the Volume parameter per block and the notes going to the host's event
// list. The time per iteration is one block, in microseconds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "player_kit/vst/audio.hpp"
#include "player_kit/vst/instance.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3_host/com/outputevents.hpp"
#include "vst3_host/com/params.hpp"

namespace {

using namespace player_kit::vst;

constexpr double kRate = 48000.0;
// One block lasts 512 / 48000 s, about 10,667 microseconds, which is the real-time limit to
// compare the reported time with.
constexpr vst3::int32 kBlock = 512;

// Setup failures abort the program, so no figure is ever printed for a plug-in that did not start.
void BM_PluginProcess512(benchmark::State& state) {
    auto made = new_plugin_instance();
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        std::abort();
    }
    PluginInstance& plugin = **made;
    vst3::ProcessSetup setup{vst3::ProcessModes::kRealtime, vst3::SymbolicSampleSizes::kSample32,
                             kBlock, kRate};
    // VST3 fixes this order: the setup is given while the component is inactive, then it is
    // activated, then processing starts. `||` stops at the first call that fails.
    if (setup_processing(plugin, &setup) != vst3::kResultOk || set_active(plugin, 1) != 0 ||
        set_processing(plugin, 1) != 0) {
        std::abort();
    }

    // The three points lie at rising offsets inside the 512-frame block. They are set once and not
    // touched in the loop, so each block carries the same parameter changes.
    auto* changes = vst3_host::InputParameterChanges::create(4);
    const std::vector<vst3_host::QueuePoint> points = {{0, 0.8}, {170, 0.7}, {340, 0.9}};
    if (!(*changes->take_next(kVolumeParameter))->set_points(points)) std::abort();
    vst3_host::OutputCaptureConfig config;
    config.buses = {0};
    config.event_capacity = 4096;
    auto* events = vst3_host::OutputEventStore::create(config);
    const std::vector<vst3_host::EventBusEntry> buses = {{"MIDI", 16, 0, true}};
    if (!events->set_bus_channels(buses)) std::abort();

    // `data` reaches the samples through raw pointers: `outputs` to `bus`, `bus` to `channels`,
    // `channels` to the two vectors. All of them must stay in place until the loop ends.
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    vst3::AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    vst3::ProcessContext context{};
    // The flags tell the plug-in which context fields hold values; the position and the tempo are
    // filled in below.
    context.state = vst3::ProcessContextState::kPlaying |
                    vst3::ProcessContextState::kProjectTimeMusicValid |
                    vst3::ProcessContextState::kTempoValid;
    context.tempo = 106.0;
    vst3::ProcessData data{};
    data.processMode = vst3::ProcessModes::kRealtime;
    data.symbolicSampleSize = vst3::SymbolicSampleSizes::kSample32;
    data.numSamples = kBlock;
    data.numOutputs = 1;
    data.outputs = &bus;
    data.inputParameterChanges = changes;
    data.outputEvents = events;
    data.processContext = &context;

    std::uint64_t frame = 0;
    for (auto _ : state) {
        // Quarter notes since the start: the second block begins at 512 * 106 / 2,880,000, about
        // 0.0188. Working from the total frame count keeps rounding errors from adding up. The
        // event list is then reset and opened again, so each block starts with an empty one.
        context.projectTimeMusic = static_cast<double>(frame) * context.tempo / (kRate * 60.0);
        (void)events->reset();
        (void)events->open(0, kBlock);
        if (process(plugin, &data) != vst3::kResultOk) std::abort();
        benchmark::DoNotOptimize(left.data());
        frame += kBlock;
    }
    // Both objects are reference counted and were made by `create`, so the references held here
    // are given back once `process` no longer runs.
    changes->release();
    events->release();
}
BENCHMARK(BM_PluginProcess512)->Unit(benchmark::kMicrosecond);

}  // namespace
