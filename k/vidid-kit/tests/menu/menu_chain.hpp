#pragma once
// A chain of menus built only from the kit's menu routine: top-level menus in
// a toolkit menu bar (or standing alone), item rows through `menu_item`,
// submenu rows through `menu_button`, every body inside the keyboard
// protocol. A small stand-in for the bar writes the bar's state and its
// complete list as the bar does (previous list before drawing, this pass's
// after, no hover switch unless a test asks for one).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../components/kit_fixture.hpp"
#include "vidid/vidid.hpp"

namespace vidid_test {

struct ChainEntry {
    std::string label;
    bool enabled = true;
    std::vector<ChainEntry> sub;
};

struct ChainMenu {
    std::string title;
    bool enabled = true;
    std::vector<ChainEntry> entries;
};

inline gui::Vec2 middle(gui::Rect r) {
    return {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f};
}

inline ChainEntry leaf(std::string label, bool enabled = true) {
    return ChainEntry{std::move(label), enabled, {}};
}

struct ChainRow {
    gui::Id id = gui::Id::root();
    gui::Rect rect;
    bool shown = false;  // a submenu row: its submenu ran
};

class MenuChain {
  public:
    Kit k;
    std::vector<ChainMenu> menus;
    bool in_bar = true;
    // Runs in the bar's pass before the buttons, with the state the bar is
    // about to store (the stand-in for the bar's own switching).
    std::function<void(gui::Context&, vidid::MenuBarNavigationState&)> bar_hook;
    // Drawn before and after the bar in every pass.
    std::function<void(gui::Ui&)> before;
    std::function<void(gui::Ui&)> after;

    // What the pass shown drew.
    std::optional<std::string> picked;
    std::vector<vidid::MenuButtonResponse> tops;
    std::map<std::string, ChainRow> rows;
    std::map<std::string, bool> sizing;  // the label's menu ran in a sizing pass
    std::map<std::string, int> runs;     // passes the label's menu ran in, ever
    gui::Id bar = gui::Id::root();

    explicit MenuChain(bool dark = true, float w = 640.0f, float h = 400.0f) : k(dark, w, h) {}

    void frame() {
        k.run([&](gui::Ui& root) { draw(root); });
    }
    void frames(int n = 4) {
        for (int i = 0; i < n; ++i) frame();
    }
    void key(gui::Key key, int settle = 3) {
        k.h.press_key(key);
        frame();
        frames(settle);
    }
    void click(gui::Vec2 p) {
        k.h.pointer_move(p);
        k.h.click(p);
        frame();
    }
    void move(gui::Vec2 p) {
        k.h.pointer_move(p);
        frame();
    }
    gui::Id top(std::size_t i) const { return tops.at(i).response.id; }
    gui::Id popup(std::size_t i) const { return gui::popup_id_of(top(i)); }
    gui::Id row(const std::string& label) const { return rows.at(label).id; }
    gui::Id submenu(const std::string& label) const { return vidid::submenu_popup_id(row(label)); }
    gui::Vec2 centre(const std::string& label) const { return middle(rows.at(label).rect); }
    gui::Vec2 top_centre(std::size_t i) const { return middle(tops.at(i).response.rect); }
    bool open(std::size_t i) { return gui::is_popup_open(k.ctx(), popup(i)); }
    std::optional<gui::Id> focused() { return gui::focused_id(k.ctx()); }
    gui::Id bar_key() const { return vidid::menu_bar_key(bar); }
    const std::vector<std::string>& reasons() { return k.ctx().discard_reasons(); }
    bool discarded_for(const std::string& reason) {
        for (const std::string& r : reasons()) {
            if (r == reason) return true;
        }
        return false;
    }

  private:
    void draw(gui::Ui& root) {
        tops.clear();
        rows.clear();
        sizing.clear();
        picked.reset();
        if (before) before(root);
        if (!in_bar) {
            root.horizontal([&](gui::Ui& ui) { buttons(ui); });
        } else {
            show_bar(root);
        }
        if (after) after(root);
    }

    void show_bar(gui::Ui& root) {
        gui::menu_bar(root, gui::MenuConfig{}, [&](gui::Ui& bar_ui) {
            gui::Context& ctx = bar_ui.ctx();
            bar = bar_ui.id();
            const gui::Id key = vidid::menu_bar_key(bar);
            vidid::MenuBarNavigationState state =
                vidid::read_menu_bar_navigation(ctx, key).value_or(vidid::MenuBarNavigationState{});
            vidid::store_complete_bar_buttons(ctx, key, state.buttons);
            state.buttons.clear();
            state.pass = ctx.cumulative_pass_nr();
            state.hovered_button.reset();
            state.hover_switch = 2;
            if (bar_hook) bar_hook(ctx, state);
            vidid::store_menu_bar_navigation(ctx, key, state);
            buttons(bar_ui);
            state = vidid::read_menu_bar_navigation(ctx, key).value_or(state);
            vidid::store_complete_bar_buttons(ctx, key, state.buttons);
            state.hover_switch = 2;
            vidid::store_menu_bar_navigation(ctx, key, state);
        });
    }

    void buttons(gui::Ui& ui) {
        for (const ChainMenu& m : menus) {
            if (!m.enabled) ui.disable();
            tops.push_back(vidid::menu_button(
                ui, m.title, [this, &m](gui::Ui& inner, const vidid::MenuScope& scope) {
                    sizing[m.title] = inner.is_sizing_pass();
                    ++runs[m.title];
                    body(inner, scope, m.entries);
                }));
            ui.set_enabled(true);
        }
    }

    void body(gui::Ui& ui, const vidid::MenuScope& scope, const std::vector<ChainEntry>& entries) {
        const vidid::MenuPassStart start = vidid::begin_menu_pass(ui, scope);
        for (const ChainEntry& e : entries) entry(ui, e);
        vidid::end_menu_pass(ui, scope, start.previous_width, start.hint);
    }

    void entry(gui::Ui& ui, const ChainEntry& e) {
        if (!e.sub.empty()) {
            const vidid::MenuButtonResponse r = vidid::menu_button(
                ui, e.label, [this, &e](gui::Ui& inner, const vidid::MenuScope& scope) {
                    sizing[e.label] = inner.is_sizing_pass();
                    body(inner, scope, e.sub);
                });
            rows[e.label] = {r.response.id, r.response.rect, r.shown};
            return;
        }
        vidid::MenuRow row = vidid::new_menu_row(e.label);
        row.enabled = e.enabled;
        const gui::Id id = gui::Ui(ui).next_auto_id();
        const float y = ui.cursor().y;
        vidid::menu_item(ui, row, e.label, picked);
        rows[e.label] = {id, {{ui.min_rect().min.x, y}, {ui.min_rect().max.x, y + 28.0f}}, false};
    }
};

// File (Open, Save, Recent > [Old (disabled), New], Quit (disabled)),
// Edit (Undo, a long row), View (Zoom).
inline std::vector<ChainMenu> sample_menus() {
    return {
        {"File",
         true,
         {leaf("Open"),
          leaf("Save"),
          {"Recent", true, {leaf("Old", false), leaf("New")}},
          leaf("Quit", false)}},
        {"Edit",
         true,
         {leaf("Undo"), leaf("A row whose label needs far more room than the others")}},
        {"View", true, {leaf("Zoom")}},
    };
}

}  // namespace vidid_test
