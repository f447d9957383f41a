// One frame (one pass) of the player's menu bar over fixed inputs, on a
// context whose glyphs are baked and whose row widths have settled: with
// File open, and with Performance, its Style submenu and the Rock list open.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "player_kit/menus/bar.hpp"
#include "player_kit/text.hpp"
#include "vidid/fonts.hpp"
#include "vidid/vidid.hpp"

namespace {

// Drives the player's menu bar without a window and times its frames with chosen menus open. A
// benchmark first runs a few frames so that the widgets exist, finds a row by its accessibility
// label, then focuses it and presses a key to open the next level. The harness and the inputs live
// as long as the object, so menus opened this way carry over into measure, which runs 20 more
// frames before timing starts.
struct BarBench {
    gui::testing::Harness h{gui::ViewportInfo{{1000, 600}, 1.0f}};
    player_kit::MenuBarInputs inputs;

    BarBench() {
        vidid::install_kit_fonts(h.context());
        inputs.ready = true;
        inputs.undo_available = true;
        inputs.beat_count = 8;
        inputs.ending = player_kit::ending_range(8);
        inputs.current_style = 8;
    }
    gui::FullOutput frame() {
        return h.run([&](gui::Context& ctx) {
            vidid::apply_theme(vidid::dark_theme(), ctx, false);
            gui::Ui root = gui::Ui::root(ctx);
            // Cleared inside the callback and not before the run, so that a repeated pass of the
            // same frame also starts without a pending action.
            inputs.pending.reset();
            player_kit::show_player_menu_bar(root, inputs);
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    gui::Id node(std::string_view label) {
        // The first node with the label wins, and a missing label aborts. The nodes come from
        // frames already drawn, so a row can be found only after its menu has been shown.
        for (const gui::AccessNode& n : gui::access_nodes(h.context())) {
            if (n.label == label) return n.id;
        }
        std::abort();
    }
    void key_on(gui::Id id, gui::Key k) {
        vidid::focus_widget(h.context(), id);
        // The focus gets a frame of its own before the key is pressed, and four frames follow so
        // that the opened menu can appear and settle.
        frames(1);
        h.press_key(k);
        frames(4);
    }
    void measure(benchmark::State& state) {
        frames(20);
        for (auto _ : state) {
            const gui::FullOutput out = frame();
            benchmark::DoNotOptimize(out.primitives.size());
        }
        // An empty list of discard reasons gives 1, two entries give 3.
        state.counters["passes"] = static_cast<double>(h.context().discard_reasons().size() + 1);
    }
};

void BM_MenuBarFileOpen(benchmark::State& state) {
    BarBench b;
    b.frames(2);
    const gui::Id file = b.node("File");
    b.key_on(file, gui::Key::ArrowDown);
    // Without this check a key press that opened nothing would lead to timing a closed menu.
    if (!gui::is_popup_open(b.h.context(), gui::popup_id_of(file))) std::abort();
    b.measure(state);
}

void BM_MenuBarPerformanceStyleRock(benchmark::State& state) {
    BarBench b;
    b.frames(2);
    const gui::Id performance = b.node("Performance");
    b.key_on(performance, gui::Key::ArrowDown);
    const gui::Id style_row = b.node("Style");
    b.key_on(style_row, gui::Key::ArrowRight);
    const gui::Id style = vidid::submenu_popup_id(style_row);
    const auto nav = vidid::load_menu_navigation(b.h.context(), style);
    // The row count guards the fixed index 2 below: if the Style menu gains or loses rows, the
    // benchmark stops instead of opening another list.
    if (!nav || nav->rows.size() != 11) std::abort();
    b.key_on(nav->rows[2].id, gui::Key::ArrowRight);
    const gui::Id rock = vidid::submenu_popup_id(nav->rows[2].id);
    // Tests the chain link by link: the Performance popup is open, its open submenu is Style, and
    // the open submenu of Style is Rock.
    const auto chain_open = [&] {
        gui::Context& ctx = b.h.context();
        return gui::is_popup_open(ctx, gui::popup_id_of(performance)) &&
               vidid::read_open_submenu(ctx, gui::popup_id_of(performance)) == style &&
               vidid::read_open_submenu(ctx, style) == rock;
    };
    if (!chain_open()) std::abort();
    b.measure(state);
    // Tested again because a level that closed during the timed frames would make the figures
    // describe a smaller menu.
    if (!chain_open()) std::abort();
}

BENCHMARK(BM_MenuBarFileOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuBarPerformanceStyleRock)->Unit(benchmark::kMicrosecond);

}  // namespace
