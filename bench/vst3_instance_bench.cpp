// The host's own cost of one real-time 512-frame block of a hosted instrument:
// process_stereo_realtime on the fake instrument bundle (which writes a level
// per held note and keeps no call log here), with two notes in the block.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/fake_instrument.hpp"
#include "vst3_host/runtime/render.hpp"

namespace {

void BM_RealtimeStereoBlock(benchmark::State& state) {
    vst3_host::ModuleCache cache;
    // The fake answers process without writing its call log.
    auto made = bench_support::fake_instrument(
        state, cache,
        [](vst3_host::testing::FakeSettings& settings) { settings.quiet_process = true; });
    if (!made) return;
    const vst3_host::HostedInstance& instance = *made;
    std::vector<float> left(512), right(512);
    vst3_host::NoteInput notes[2]{};
    notes[0].sample_offset = 17;
    notes[0].pitch = 36;
    notes[0].velocity = 0.8f;
    notes[1].sample_offset = 300;
    notes[1].pitch = 36;
    notes[1].note_off = 1;
    vst3_host::StereoProcessContext context;
    context.notes = notes;
    context.transport.state = vst3_host::transport_states::kPlaying;
    for (auto _ : state) {
        auto status = vst3_host::process_stereo_realtime(instance, left, right, {}, {}, context);
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
        context.transport.position_samples += 512;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one 512-frame block per item");
}
BENCHMARK(BM_RealtimeStereoBlock);

}  // namespace
