// One frame of an in-app editor: the plug-in presents 1280 x 880 pixels
// through the frame-surface table and the player takes the copy, with a
// registered timer fired on each take. Time is per frame (ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "support/fake_instrument.hpp"
#include "vst3_host/editor/embedded.hpp"
#include "vst3_host/runtime/render.hpp"

namespace {

// Plays both sides of an embedded editor on one thread: each iteration hands a full pixel buffer
// to the present function of the surface table, then takes the frame out through the editor. The
// two sides meet in `shared`, which the table points to and the editor also receives. The setup
// order matters, since the table is copied and the timer registered before the editor is built.
void BM_PresentAndTake(benchmark::State& state) {
    vst3_host::ModuleCache cache;
    auto made = bench_support::fake_instrument(
        state, cache,
        [](vst3_host::testing::FakeSettings& settings) { settings.make_view = true; });
    if (!made) return;
    const vst3_host::HostedInstance& instance = *made;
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
    // Copied by value because the table itself is moved into the editor below. The copy still
    // points to `shared`, which this function keeps alive.
    const vst3::FrameSurfaceTable surface = *table;
    auto* timer = vst3_host::testing::FakeTimerHandler::create();
    frame->register_timer(timer, 16);
    vst3_host::EmbeddedEditor editor(std::move(*view), shared, frame,
                                     std::make_shared<vst3_host::EmbeddedStopState>(),
                                     std::move(table), std::nullopt);

    constexpr std::uint32_t kWidth = 1280;
    constexpr std::uint32_t kHeight = 880;
    // 1280 * 880 * 4 is 4,505,600 bytes; the std::size_t operand keeps the product in that type.
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Keeps the low byte of i * 31: 0, 31, 62 and so on, with index 9 giving 279 - 256 = 23.
        pixels[i] = static_cast<std::uint8_t>(i * 31);
    }
    std::uint64_t last = 0;
    for (auto _ : state) {
        surface.present(surface.user, pixels.data(), kWidth, kHeight);
        auto taken = vst3_host::take_embedded_frame(editor, last);
        benchmark::DoNotOptimize(taken);
        benchmark::ClobberMemory();
    }
    // Counts each frame's bytes once, although a frame is both presented and taken.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pixels.size()));
    vst3_host::close_embedded_editor(editor);
    // The function's own reference to the timer is dropped only after the editor is closed.
    timer->release();
}
BENCHMARK(BM_PresentAndTake)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
