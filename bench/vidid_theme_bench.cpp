// theme_for_ui from a ui three scopes below the root, with the theme
// installed in the context (the walk finds no scoped theme and falls back to
// the context entry): time per call and heap allocations per call.
#include <benchmark/benchmark.h>

#include "alloc/allocation_trap.hpp"
#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "vidid/theme.hpp"

namespace {

void BM_ThemeForUiThreeScopes(benchmark::State& state) {
    gui::testing::Harness h;
    vidid::apply_theme(vidid::dark_theme(), h.context(), false);
    std::size_t allocations = 0;
    std::size_t calls = 0;
    h.run([&](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        gui::Ui a = root.new_child(gui::UiBuilder{}.tag("other", 1));
        gui::Ui b = a.new_child(gui::UiBuilder{});
        gui::Ui c = b.new_child(gui::UiBuilder{});
        alloc_testing::AllocationTrap trap;
        for (auto _ : state) {
            benchmark::DoNotOptimize(vidid::theme_for_ui(c));
            ++calls;
        }
        allocations = trap.allocations();
    });
    state.counters["allocations_per_call"] =
        calls == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(calls);
}
BENCHMARK(BM_ThemeForUiThreeScopes);

}  // namespace
