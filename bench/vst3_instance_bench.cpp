// The host's own cost of one real-time 512-frame block of a hosted instrument:
// process_stereo_realtime on the fake instrument bundle (which writes a level
// per held note and keeps no call log here), with two notes in the block.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/runtime/render.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace {

void BM_RealtimeStereoBlock(benchmark::State& state) {
    vst3_host::ModuleCache cache;
    const auto bundle = std::filesystem::path(VANTORELLE_FAKE_BUNDLE_DIR) / "FakeInstrument.vst3";
    auto module = vst3_host::load_shared_module(cache, bundle);
    if (!module) {
        state.SkipWithError(module.error().to_string().c_str());
        return;
    }
    // The fake answers process without writing its call log.
    const auto library = bundle / "Contents" / "x86_64-linux" / "FakeInstrument.so";
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    auto* world_of = reinterpret_cast<void* (*)()>(dlsym(handle, "vantorelle_fake_world"));
    if (world_of == nullptr) {
        state.SkipWithError("the fake bundle has no world");
        return;
    }
    static_cast<vst3_host::testing::FakeWorld*>(world_of())->settings.quiet_process = true;
    dlclose(handle);
    vst3_host::ClassDescriptor descriptor;
    vst3::Uid uid{};
    const char* text = "FakeComponent001";
    std::copy(text, text + 16, uid.begin());
    descriptor.uid = vst3::uid_to_text(uid);
    auto runtime = vst3_host::instantiate_class(*module, descriptor, "bench", 512, 48000.0);
    if (!runtime) {
        state.SkipWithError(runtime.error().to_string().c_str());
        return;
    }
    const vst3_host::HostedInstance instance = vst3_host::make_hosted_instance(std::move(*runtime));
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
