// One pass of a 40-row popup menu with a three-deep chain of submenus open
// (40 rows each, the first row of each opening the next), the pointer moving
// inside the deepest: the submenu rules of every level, layout, hit tests and
// tessellation.
#include <benchmark/benchmark.h>

#include <functional>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

const gui::Id kMenu = gui::Id::from_text("bench menu");
constexpr int kRows = 40;
constexpr int kDepth = 3;

void menu_rows(gui::Ui& ui, int level, const gui::MenuConfig& config) {
    for (int i = 0; i < kRows; ++i) {
        const bool opens = i == 0 && level < kDepth;
        const gui::Response r = gui::Button{"Row", opens ? "\u23F5" : "Ctrl+K", false, {}}.show(ui);
        if (opens) {
            gui::show_submenu(ui, r, r.id.with("submenu"), config,
                              [&](gui::Ui& sub) { menu_rows(sub, level + 1, config); });
        }
    }
}

void scene(gui::Context& ctx) {
    gui::Ui root = gui::Ui::root(ctx);
    gui::PopupRequest req;
    req.id = kMenu;
    req.anchor = root.allocate_exact_size({60, 18}, gui::Sense::click_only());
    req.close = gui::PopupCloseBehavior::CloseOnClick;
    req.kind = gui::ScopeKind::Menu;
    req.menu = gui::MenuConfig{};
    gui::show_popup(root, req, [&](gui::Ui& menu) { menu_rows(menu, 0, *req.menu); });
}

void BM_PassWithThreeDeepSubmenuChain(benchmark::State& state) {
    gui::testing::Harness h({{1600.0f, 1200.0f}, 1.0f, true, false, false, 0});
    gui::open_popup(h.context(), kMenu);
    h.run(scene);
    // Open the chain by hovering each level's first row in turn.
    for (int level = 0; level < kDepth; ++level) {
        for (int i = 0; i < 3; ++i) {
            const auto layers = gui::area_layers_in_order(h.context());
            const auto rect = gui::area_rect(h.context(), layers.back().id);
            if (rect) h.pointer_move({rect->min.x + 20.0f, rect->min.y + 14.0f});
            h.run(scene);
        }
    }
    const auto layers = gui::area_layers_in_order(h.context());
    if (layers.size() != kDepth + 1) {
        state.SkipWithError("the submenu chain is not open");
        return;
    }
    const gui::Rect deepest = *gui::area_rect(h.context(), layers.back().id);
    int frame = 0;
    for (auto _ : state) {
        h.pointer_move({deepest.min.x + 30.0f + static_cast<float>(frame % 40),
                        deepest.min.y + 60.0f + static_cast<float>((frame * 7) % 300)});
        const gui::FullOutput out = h.run(scene);
        benchmark::DoNotOptimize(out.primitives.data());
        ++frame;
    }
    if (gui::area_layers_in_order(h.context()).size() != kDepth + 1)
        state.SkipWithError("the chain closed while measuring");
}
BENCHMARK(BM_PassWithThreeDeepSubmenuChain)->Unit(benchmark::kMicrosecond);

}  // namespace
