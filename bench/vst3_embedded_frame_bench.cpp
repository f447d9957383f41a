// One frame of an in-app editor: the plug-in presents 1280 x 880 pixels
// through the frame-surface table and the player takes the copy, with a
// registered timer fired on each take. Time is per frame (ms).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/editor/embedded.hpp"
#include "vst3_host/runtime/render.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace {

void BM_PresentAndTake(benchmark::State& state) {
    vst3_host::ModuleCache cache;
    const auto bundle = std::filesystem::path(VANTORELLE_FAKE_BUNDLE_DIR) / "FakeInstrument.vst3";
    auto module = vst3_host::load_shared_module(cache, bundle);
    if (!module) {
        state.SkipWithError(module.error().to_string().c_str());
        return;
    }
    const auto library = bundle / "Contents" / "x86_64-linux" / "FakeInstrument.so";
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    auto* world_of = reinterpret_cast<void* (*)()>(dlsym(handle, "vantorelle_fake_world"));
    if (world_of == nullptr) {
        state.SkipWithError("the fake bundle has no world");
        return;
    }
    static_cast<vst3_host::testing::FakeWorld*>(world_of())->settings.make_view = true;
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
    auto view = vst3_host::create_editor_view(instance);
    if (!view) {
        state.SkipWithError("no editor view");
        return;
    }
    auto shared = vst3_host::new_embedded_shared([] {}, 1.0f);
    auto frame = std::make_shared<vst3_host::HostFrame>();
    auto table = std::make_unique<vst3::FrameSurfaceTable>(vst3::FrameSurfaceTable{
        vst3::FrameSurfaceTable::kVersion, vst3::FrameSurfaceTable::kSize, shared.get(),
        &vst3_host::embedded_present, &vst3_host::embedded_poll_events,
        &vst3_host::embedded_wait_events, &vst3_host::embedded_set_cursor});
    const vst3::FrameSurfaceTable surface = *table;
    auto* timer = vst3_host::testing::FakeTimerHandler::create();
    frame->register_timer(timer, 16);
    vst3_host::EmbeddedEditor editor(std::move(*view), shared, frame,
                                     std::make_shared<vst3_host::EmbeddedStopState>(),
                                     std::move(table), std::nullopt);

    constexpr std::uint32_t kWidth = 1280;
    constexpr std::uint32_t kHeight = 880;
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i * 31);
    }
    std::uint64_t last = 0;
    for (auto _ : state) {
        surface.present(surface.user, pixels.data(), kWidth, kHeight);
        auto taken = vst3_host::take_embedded_frame(editor, last);
        benchmark::DoNotOptimize(taken);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pixels.size()));
    vst3_host::close_embedded_editor(editor);
    timer->release();
}
BENCHMARK(BM_PresentAndTake)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
