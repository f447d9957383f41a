// One 512-frame chunk of a stereo instrument through the host's bus buffers:
// binding the player's left/right pair to the plug-in's buses and copying the
// main output back, as the render does around every process call.
#include <benchmark/benchmark.h>

#include <vector>

#include "vst3_host/runtime/buses.hpp"

namespace {

void BM_BindAndCopyBackStereoInstrumentChunk(benchmark::State& state) {
    vst3_host::StereoLayout layout;
    layout.outputs = {{2, true}};
    vst3_host::BusBuffers buffers(layout, 512);
    std::vector<float> left(512, 0.25f);
    std::vector<float> right(512, -0.25f);
    for (auto _ : state) {
        vst3_host::ProcessBuses buses = buffers.bind_chunk(left, right, 512);
        benchmark::DoNotOptimize(buses);
        buffers.copy_main_output(left, right, 512);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one chunk per item");
}
BENCHMARK(BM_BindAndCopyBackStereoInstrumentChunk);

}  // namespace
