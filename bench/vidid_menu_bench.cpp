// One interface pass of an open 40-row menu with shortcuts, and of a
// focused text field holding 2048 bytes, in microseconds per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "vidid/vidid.hpp"

namespace {

// Times whole toolkit passes on a harness whose context lives across them, so state kept there
// carries from one pass to the next: the menu's navigation state under the popup id, and the
// keyboard focus under the field's id. Each benchmark describes its interface in a `frame` lambda
// and runs it a few times untimed before the loop.
void BM_MenuOf40RowsWithShortcuts(benchmark::State& state) {
    gui::testing::Harness h(gui::ViewportInfo{{800, 1400}, 1.0f});
    vidid::install_kit_fonts(h.context());
    vidid::apply_theme(vidid::dark_theme(), h.context(), false);
    const gui::Id popup = gui::Id::from_text("bench menu");
    const auto frame = [&](gui::Context& ctx) {
        gui::Ui ui(ctx, popup, gui::popup_layer_id(popup), {{0, 0}, {400, 1300}},
                   gui::ScopeKind::Popup);
        vidid::MenuNavigationState s =
            vidid::load_menu_navigation(ctx, popup).value_or(vidid::MenuNavigationState{});
        // The state is stored before the rows are drawn, with an empty row list, the current pass
        // number and no measured width, so nothing collected in the last pass is counted again.
        s.rows.clear();
        s.rows_pass = ctx.cumulative_pass_nr();
        s.measured_width = 0.0f;
        vidid::store_menu_navigation(ctx, popup, s);
        gui::UiBuilder b;
        // The height is practically unbounded, so only the width limits the rows.
        b.max_size = gui::Vec2{vidid::menu_row_width(ctx, popup), 1.0e9f};
        gui::Ui body = ui.new_child(b);
        for (int i = 0; i < 40; ++i) {
            vidid::MenuRow row = vidid::new_menu_row("Menu item number " + std::to_string(i));
            // Letters wrap after 26 rows and the third modifier follows even rows, so row 26 has
            // the same shortcut as row 0.
            row.shortcut = gui::KeyboardShortcut{{false, true, i % 2 == 0, true},
                                                 *gui::letter_key(static_cast<char>('a' + i % 26))};
            row.icon = static_cast<std::uint8_t>(i % 20);
            row.ticked = i % 7 == 0;
            vidid::menu_row(body, true, row);
        }
    };
    for (int i = 0; i < 3; ++i) h.run(frame);
    for (auto _ : state) benchmark::DoNotOptimize(h.run(frame));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MenuOf40RowsWithShortcuts)->Unit(benchmark::kMicrosecond);

void BM_FocusedFieldOf2048Bytes(benchmark::State& state) {
    gui::testing::Harness h(gui::ViewportInfo{{800, 200}, 1.0f});
    vidid::install_kit_fonts(h.context());
    vidid::apply_theme(vidid::dark_theme(), h.context(), false);
    std::string text;
    while (text.size() < 2048) text += "Am7 | D9 | G ";
    // The phrase has 13 bytes; 158 copies make 2054, which are cut to 2048.
    text.resize(2048);
    vidid::TextFieldOptions o;
    o.text = &text;
    o.width = 600.0f;
    o.monospace = true;
    gui::Id field = gui::Id::root();
    const auto frame = [&](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        field = vidid::field_id(root, 0);
        vidid::text_field(root, o);
    };
    // This pass gives `field` its real id; until then it holds the root id, and the focus request
    // below would go to the wrong widget.
    h.run(frame);
    gui::request_focus(h.context(), field.with("text"));
    for (int i = 0; i < 3; ++i) h.run(frame);
    for (auto _ : state) benchmark::DoNotOptimize(h.run(frame));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FocusedFieldOf2048Bytes)->Unit(benchmark::kMicrosecond);

}  // namespace
