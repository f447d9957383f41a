// One pass of a menu bar whose menu holds the Style submenu, with the chain
// open three deep (the menu, Style, the Rock list), on a context whose
// glyphs are baked and whose row widths have settled.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "player_kit/action.hpp"
#include "player_kit/menus/style.hpp"
#include "player_kit/text.hpp"
#include "vidid/fonts.hpp"
#include "vidid/vidid.hpp"

namespace {

// Times a small menu bar built here from the toolkit's own calls, with only the Style submenu
// inside its one menu. The drawing callback records the ids of the menu button and the Style row
// on each pass; the setup uses them to move focus and open the three levels by keyboard. The order
// matters: the Style row has no id of its own until the first menu is open, and the Rock row is
// known only once Style is. The open chain is checked before and after the timed loop.
void BM_StyleChainPass(benchmark::State& state) {
    gui::testing::Harness h(gui::ViewportInfo{{1000, 600}, 1.0f});
    vidid::install_kit_fonts(h.context());
    const vidid::TextCatalog catalog = player_kit::player_text_catalog(vidid::Language::English);
    std::optional<player_kit::PlayerAction> slot;
    gui::Id top = gui::Id::root();
    gui::Id style_row = gui::Id::root();
    const auto ui = [&](gui::Context& ctx) {
        vidid::apply_theme(vidid::dark_theme(), ctx, false);
        gui::Ui root = gui::Ui::root(ctx);
        gui::menu_bar(root, gui::MenuConfig{}, [&](gui::Ui& bar) {
            top = vidid::menu_button(
                      bar, "Performance",
                      [&](gui::Ui& menu, const vidid::MenuScope& scope) {
                          // Each begin_menu_pass is paired with an end_menu_pass after the rows,
                          // which takes back the width and the hint that the begin call returned.
                          const vidid::MenuPassStart start = vidid::begin_menu_pass(menu, scope);
                          style_row =
                              vidid::menu_button(
                                  menu, "Style",
                                  [&](gui::Ui& inner, const vidid::MenuScope& s) {
                                      const vidid::MenuPassStart st =
                                          vidid::begin_menu_pass(inner, s);
                                      player_kit::auto_style_submenu(inner, catalog, 8, slot);
                                      vidid::end_menu_pass(inner, s, st.previous_width, st.hint);
                                  })
                                  .response.id;
                          vidid::end_menu_pass(menu, scope, start.previous_width, start.hint);
                      })
                      .response.id;
        });
    };
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) h.run(ui);
    };
    const auto key = [&](gui::Key k) {
        // A key press acts only when frames run, so four follow each one before the next step
        // relies on the opened level.
        h.press_key(k);
        frames(4);
    };
    // These frames assign top; before them it still holds the root id and could not receive the
    // focus.
    frames(2);
    gui::request_focus(h.context(), top);
    key(gui::Key::ArrowDown);   // the menu, its Style row focused
    key(gui::Key::ArrowRight);  // Style, Follow mood focused
    const auto nav = vidid::load_menu_navigation(h.context(), vidid::submenu_popup_id(style_row));
    // Row 2 is used by position below, so a menu with another number of rows aborts here.
    if (!nav || nav->rows.size() != 11) std::abort();
    vidid::focus_widget(h.context(), nav->rows[2].id);  // Rock
    // Lets the new focus take hold before the arrow key is sent to it.
    frames(1);
    key(gui::Key::ArrowRight);
    // Extra untimed frames, so that the widths carried from one pass to the next stop changing
    // before the measurement.
    frames(20);
    const gui::Id style_popup = vidid::submenu_popup_id(style_row);
    const gui::Id rock_popup = vidid::submenu_popup_id(nav->rows[2].id);
    const auto chain_open = [&] {
        return gui::is_popup_open(h.context(), gui::popup_id_of(top)) &&
               vidid::read_open_submenu(h.context(), gui::popup_id_of(top)) == style_popup &&
               vidid::read_open_submenu(h.context(), style_popup) == rock_popup;
    };
    if (!chain_open()) std::abort();
    for (auto _ : state) {
        const gui::FullOutput out = h.run(ui);
        benchmark::DoNotOptimize(out.primitives.size());
    }
    // A level lost during timing would make the result cover fewer open menus, so the run is
    // rejected.
    if (!chain_open()) std::abort();
    state.counters["passes"] = static_cast<double>(h.context().discard_reasons().size() + 1);
}

BENCHMARK(BM_StyleChainPass)->Unit(benchmark::kMicrosecond);

}  // namespace
