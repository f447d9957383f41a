#pragma once
// A test menu holding the Style submenu as the player's menus hold it: a
// top-level menu button whose body, inside the keyboard protocol, has a
// "Style" submenu row whose body runs the auto-style rows. The kit's fonts
// and theme are installed; the pass shown is read back through the access
// nodes and the menus' navigation records.
#include <gtest/gtest.h>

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

namespace style_menu_test {

class StyleMenu {
  public:
    gui::testing::Harness h;
    vidid::KitTheme theme;
    vidid::TextCatalog catalog = player_kit::player_text_catalog(vidid::Language::English);
    std::uint8_t current = player_kit::kAutomaticStyle;
    std::optional<player_kit::PlayerAction> slot;
    std::vector<gui::FullOutput> outputs;

    gui::Response top;
    gui::Response style_row;

    explicit StyleMenu(bool dark = true, gui::Vec2 size = {800, 440})
        : h(gui::ViewportInfo{size, 1.0f}),
          theme(dark ? vidid::dark_theme() : vidid::light_theme()) {
        vidid::install_kit_fonts(h.context());
    }

    gui::Context& ctx() { return h.context(); }

    void frame() {
        slot.reset();
        outputs.push_back(h.run([&](gui::Context& ctx) {
            vidid::apply_theme(theme, ctx, false);
            gui::Ui root = gui::Ui::root(ctx);
            root.painter().rect_filled({{0, 0}, ctx.viewport().inner_size}, {}, theme.background);
            gui::menu_bar(root, gui::MenuConfig{}, [&](gui::Ui& bar) {
                top = vidid::menu_button(bar, "Performance",
                                         [&](gui::Ui& ui, const vidid::MenuScope& scope) {
                                             performance(ui, scope);
                                         })
                          .response;
            });
        }));
    }
    void frames(int n = 6) {
        for (int i = 0; i < n; ++i) frame();
    }
    void key(gui::Key k) {
        h.press_key(k);
        frame();
        frames(3);
    }
    void click(gui::Vec2 p) {
        h.pointer_move(p);
        frame();
        h.click(p);
        frame();
        frames(3);
    }

    gui::Id style_popup() const { return vidid::submenu_popup_id(style_row.id); }
    // The rows the Style submenu registered: Follow mood, then the ten groups.
    std::vector<vidid::MenuRowEntry> style_rows() {
        const auto nav = vidid::load_menu_navigation(ctx(), style_popup());
        return nav ? nav->rows : std::vector<vidid::MenuRowEntry>{};
    }

    // Opens the menu, its Style submenu and the group list `group` (0..9)
    // from the keyboard.
    void open_group(std::size_t group) {
        frames(2);
        gui::request_focus(ctx(), top.id);
        key(gui::Key::ArrowDown);  // opens the menu at New take
        key(gui::Key::ArrowDown);  // the Style row
        key(gui::Key::ArrowRight);
        const std::vector<vidid::MenuRowEntry> rows = style_rows();
        ASSERT_EQ(rows.size(), 11u);
        vidid::focus_widget(ctx(), rows[group + 1].id);
        frame();
        key(gui::Key::ArrowRight);
    }
    gui::Id group_popup(std::size_t group) {
        return vidid::submenu_popup_id(style_rows().at(group + 1).id);
    }
    // The labels of an open menu's rows and whether each shows as chosen.
    std::vector<std::pair<std::string, bool>> rows_of(gui::Id popup) {
        std::vector<std::pair<std::string, bool>> out;
        const auto nav = vidid::load_menu_navigation(ctx(), popup);
        if (!nav) return out;
        const std::vector<gui::AccessNode> nodes = gui::access_nodes(ctx());
        for (const vidid::MenuRowEntry& row : nav->rows) {
            for (const gui::AccessNode& n : nodes) {
                if (n.id == row.id) out.emplace_back(n.label, n.selected);
            }
        }
        return out;
    }

  private:
    void performance(gui::Ui& ui, const vidid::MenuScope& scope) {
        const vidid::MenuPassStart start = vidid::begin_menu_pass(ui, scope);
        vidid::menu_item(ui, vidid::new_menu_row("New take"),
                         player_kit::PlayerAction::plain(player_kit::PlayerActionTag::NewTake),
                         slot);
        style_row =
            vidid::menu_button(ui, std::string(vidid::lookup_text(catalog, "notch")),
                               [&](gui::Ui& inner, const vidid::MenuScope& s) {
                                   const vidid::MenuPassStart st = vidid::begin_menu_pass(inner, s);
                                   player_kit::auto_style_submenu(inner, catalog, current, slot);
                                   vidid::end_menu_pass(inner, s, st.previous_width, st.hint);
                               })
                .response;
        vidid::end_menu_pass(ui, scope, start.previous_width, start.hint);
    }
};

}  // namespace style_menu_test
