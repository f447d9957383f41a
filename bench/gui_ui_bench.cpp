// One pass over 500 widgets (a panel of 250 buttons, an open popup menu of
// 150 rows and its open submenu of 100 rows) with the pointer moving over
// them and Tab moving keyboard focus now and then: layout, hit tests, responses, focus
// and layers, then tessellation of the frames drawn.
#include <benchmark/benchmark.h>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

const gui::Id kMenu = gui::Id::from_text("bench menu");
const gui::Id kSubmenu = gui::Id::from_text("bench submenu");

void rows(gui::Ui& ui, int count) {
    const gui::Painter p = ui.painter();
    for (int i = 0; i < count; ++i) {
        const gui::Response r = ui.allocate_exact_size({160, 18}, gui::Sense::click_only());
        const gui::WidgetVisuals& v =
            r.hovered ? ui.visuals().widgets.hovered : ui.visuals().widgets.inactive;
        p.rect_filled(r.rect, v.corner_radius, v.weak_bg_fill);
    }
}

void scene(gui::Context& ctx) {
    gui::Ui root = gui::Ui::root(ctx);
    gui::Response opener;
    root.horizontal([&](gui::Ui& bar) {
        opener = bar.allocate_exact_size({60, 18}, gui::Sense::click_only());
    });
    gui::Ui grid = root.new_child(gui::UiBuilder{}.with_layout(gui::Layout::left_to_right()));
    for (int c = 0; c < 5; ++c) {
        grid.scope(gui::UiBuilder{}.with_layout(gui::Layout::top_down()),
                   [](gui::Ui& column) { rows(column, 50); });
    }
    gui::show_menu_popup(root, kMenu, opener, gui::PopupCommand::None, [&](gui::Ui& menu) {
        rows(menu, 150);
        gui::set_open_submenu(ctx, kMenu, kSubmenu);
        gui::Area(kSubmenu, gui::Order::Foreground)
            .fixed_pos({menu.min_rect().max.x, 40})
            .show(ctx, &menu, [&](gui::Ui& sub) {
                gui::mark_menu_shown(ctx, kSubmenu);
                rows(sub, 100);
            });
    });
}

void BM_PassOver500WidgetsWithTwoPopups(benchmark::State& state) {
    gui::testing::Harness h({{1200.0f, 3200.0f}, 1.0f, true, false, false});
    gui::open_popup(h.context(), kMenu);
    for (int i = 0; i < 3; ++i) h.run(scene);
    if (gui::area_layers_in_order(h.context()).size() != 2) {
        state.SkipWithError("the popup and its submenu are not both shown");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        h.pointer_move({static_cast<float>(frame % 400), static_cast<float>((frame * 7) % 900)});
        if (frame % 10 == 0) h.press_key(gui::Key::Tab);
        benchmark::DoNotOptimize(h.run(scene));
        ++frame;
    }
}
BENCHMARK(BM_PassOver500WidgetsWithTwoPopups)->Unit(benchmark::kMicrosecond);

}  // namespace
