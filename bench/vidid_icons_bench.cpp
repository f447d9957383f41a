// paint_icon for all 230 kinds at 20 px inside one pass; the counter gives
// the time per icon. The iterations are fixed because the shapes of the pass
// pile up until it ends.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "gui/testing.hpp"
#include "vidid/icons.hpp"

namespace {

void BM_PaintIconAllKinds(benchmark::State& state) {
    gui::testing::Harness h(gui::ViewportInfo{{1200, 800}, 1.0f});
    h.run([&](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter({gui::Order::Middle, gui::Id::from_text("bench")});
        for (auto _ : state) {
            for (int k = 0; k < vidid::kIconCount; ++k) {
                const float x = static_cast<float>(k % 40) * 24.0f;
                const float y = static_cast<float>(k / 40) * 24.0f;
                benchmark::DoNotOptimize(vidid::paint_icon(static_cast<std::uint8_t>(k), p,
                                                           {{x, y}, {x + 20, y + 20}},
                                                           gui::Color32::opaque(30, 30, 30)));
            }
        }
    });
    // Seconds per icon, printed with an SI prefix ("u" for microseconds).
    state.counters["per_icon"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * vidid::kIconCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintIconAllKinds)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
