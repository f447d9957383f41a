/*
 * Keeps the navigation state of menus, submenus and menu bars in the context's temporary memory,
 * under keys derived from a popup's or bar's id, and acts on it. While a menu's body runs, its
 * rows add their ids and widths to the state of the menu around them, provided that the list was
 * begun in the same pass. A button consumes its arrow keys, marks its menu as opened and then
 * opens it. Leaving a submenu or stepping along a bar closes what is open, moves the focus and
 * asks for a repaint so that the next pass shows the result.
 */
#include "vidid/menu/behavior_state.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "gui/containers.hpp"
#include "gui/interact.hpp"

namespace vidid {

namespace {

// Compared with `rows_pass` to tell a list begun in this pass from one left by an earlier pass.
std::uint64_t current_pass(gui::Context& ctx) {
    return ctx.cumulative_pass_nr();
}

}  // namespace

// Derived from the row's id alone, so a row can recognise its own submenu without a stored link
// between the two.
gui::Id submenu_popup_id(gui::Id row) {
    return row.with("submenu");
}
gui::Id menu_navigation_key(gui::Id popup) {
    return popup.with("vidid-menu-navigation");
}
gui::Id root_heading_key(gui::Id popup) {
    return menu_navigation_key(popup).with("root-heading");
}
gui::Id menu_bar_key(gui::Id bar) {
    return bar.with("vidid-menu-bar-navigation");
}
// Takes the result of menu_bar_key, not the bar's id.
gui::Id complete_bar_key(gui::Id bar_key) {
    return bar_key.with("complete");
}

std::optional<gui::Id> enclosing_menu(const gui::Ui& ui) {
    // This test comes first because a menu bar is also a scope of kind Menu: without it, a button
    // standing on a bar would take the bar for its menu.
    if (!ui.in_menu()) return std::nullopt;
    const gui::Scope* s = ui.find_scope({gui::ScopeKind::Popup, gui::ScopeKind::Menu});
    if (s == nullptr) return std::nullopt;
    return s->id;
}

std::optional<MenuNavigationState> load_menu_navigation(gui::Context& ctx, gui::Id popup) {
    return ctx.memory().get_temp<MenuNavigationState>(menu_navigation_key(popup));
}

void store_menu_navigation(gui::Context& ctx, gui::Id popup, MenuNavigationState state) {
    ctx.memory().insert_temp(menu_navigation_key(popup), std::move(state));
}

// Takes the finished key, unlike mark_menu_left_by_keyboard, which takes the popup's id.
// `left_by_keyboard` must be cleared here, since menu_button keeps a submenu shut while it is set
// and the pointer rests.
void mark_menu_opened(gui::Context& ctx, gui::Id key, InitialSelection initial) {
    ctx.memory().update_temp(key, MenuNavigationState{}, [&](MenuNavigationState& s) {
        s.keyboard_open = true;
        s.left_by_keyboard = false;
        s.initial_selection = initial;
    });
}

namespace {

// Changes the state of the menu enclosing `ui` when the body began it in
// this pass; stores nothing otherwise.
template <class F>
void update_current_menu(const gui::Ui& ui, F&& change) {
    const std::optional<gui::Id> menu = enclosing_menu(ui);
    if (!menu) return;
    gui::Context& ctx = ui.ctx();
    const std::uint64_t pass = current_pass(ctx);
    const gui::Id key = menu_navigation_key(*menu);
    ctx.memory().modify_temp<MenuNavigationState>(key, [&](MenuNavigationState& s) {
        if (s.rows_pass == pass) change(s);
    });
}

}  // namespace

// A row registered twice keeps its first place and takes the newer enabled flag: A, B, A gives A,
// B. The order matters because step_menu_selection walks the list as it stands.
void register_menu_row(const gui::Ui& ui, const gui::Response& response) {
    update_current_menu(ui, [&](MenuNavigationState& s) {
        for (MenuRowEntry& e : s.rows) {
            if (e.id == response.id) {
                e.enabled = response.enabled;
                return;
            }
        }
        s.rows.push_back({response.id, response.enabled});
    });
}

void report_menu_row_width(const gui::Ui& ui, float width) {
    if (!std::isfinite(width)) return;
    update_current_menu(ui, [&](MenuNavigationState& s) {
        // NaN stands for "nothing measured yet", so the first width replaces it and later ones can
        // only raise it: 180, 240, 200 ends at 240.
        s.measured_width = std::isnan(s.measured_width) ? width : std::max(s.measured_width, width);
    });
}

float menu_row_width(gui::Context& ctx, gui::Id popup) {
    const std::optional<MenuNavigationState> s = load_menu_navigation(ctx, popup);
    // Written as a negated comparison so that a NaN `settled_width` also gives the minimum.
    // `measured_width` is not used here because it still grows while rows are being drawn.
    if (!s || !(s->settled_width > kMenuMinWidth)) return kMenuMinWidth;
    return s->settled_width;
}

void mark_menu_left_by_keyboard(gui::Context& ctx, gui::Id popup) {
    ctx.memory().update_temp(menu_navigation_key(popup), MenuNavigationState{},
                             [](MenuNavigationState& s) {
                                 s.keyboard_open = false;
                                 s.left_by_keyboard = true;
                             });
}

std::optional<gui::Id> read_root_heading(gui::Context& ctx, gui::Id menu) {
    return ctx.memory().get_temp<gui::Id>(root_heading_key(menu));
}

void store_root_heading(gui::Context& ctx, gui::Id menu, gui::Id heading) {
    ctx.memory().insert_temp(root_heading_key(menu), heading);
}

std::optional<MenuBarNavigationState> read_menu_bar_navigation(gui::Context& ctx, gui::Id bar_key) {
    return ctx.memory().get_temp<MenuBarNavigationState>(bar_key);
}

void store_menu_bar_navigation(gui::Context& ctx, gui::Id bar_key, MenuBarNavigationState state) {
    ctx.memory().insert_temp(bar_key, std::move(state));
}

std::optional<std::vector<MenuRowEntry>> read_complete_bar_buttons(gui::Context& ctx,
                                                                   gui::Id bar_key) {
    return ctx.memory().get_temp<std::vector<MenuRowEntry>>(complete_bar_key(bar_key));
}

void store_complete_bar_buttons(gui::Context& ctx, gui::Id bar_key,
                                std::vector<MenuRowEntry> buttons) {
    ctx.memory().insert_temp(complete_bar_key(bar_key), std::move(buttons));
}

// Leaves a request that the button with this id picks up through take_bar_open_request when it is
// next drawn; nothing opens here.
void set_bar_open_target(gui::Context& ctx, gui::Id bar_key, gui::Id target) {
    ctx.memory().update_temp(bar_key, MenuBarNavigationState{},
                             [&](MenuBarNavigationState& s) { s.open_target = target; });
}

void focus_widget(gui::Context& ctx, gui::Id id) {
    gui::request_focus(ctx, id);
    // A focus move already pending could otherwise carry the focus on from `id`.
    gui::cancel_focus_move(ctx);
}

void focus_menu_item(gui::Context& ctx, gui::Id id) {
    focus_widget(ctx, id);
    ctx.request_repaint();
}

// Removes all presses of `key` made without Ctrl or Command and tells whether there was one.
// Several presses in one pass therefore count as a single step. Releases stay in the queue, and
// Shift and Alt are not looked at.
bool consume_key(gui::Context& ctx, gui::Key key) {
    std::vector<gui::Event>& events = ctx.input().events_mut();
    const auto taken = [key](const gui::Event& e) {
        const auto* k = std::get_if<gui::KeyEvent>(&e);
        return k != nullptr && k->pressed && k->key == key && !k->modifiers.ctrl &&
               !k->modifiers.command;
    };
    // The stable form keeps the remaining events in the order they arrived, which later readers of
    // the queue may depend on.
    const auto it = std::stable_partition(events.begin(), events.end(),
                                          [&](const gui::Event& e) { return !taken(e); });
    const bool any = it != events.end();
    events.erase(it, events.end());
    return any;
}

bool consume_menu_key(gui::Context& ctx, gui::Key key) {
    return consume_key(ctx, key);
}

// Disabled rows are dropped before stepping, and the ends wrap round. With A, B (disabled) and C,
// a step forward from C gives (1 + 1) % 2 = 0, so A; a step backward from A gives (0 + 2 - 1) % 2
// = 1, so C.
std::optional<gui::Id> step_menu_selection(std::span<const MenuRowEntry> rows,
                                           std::optional<gui::Id> current, SelectionMode mode,
                                           bool backward) {
    std::vector<gui::Id> enabled;
    for (const MenuRowEntry& r : rows) {
        if (r.enabled) enabled.push_back(r.id);
    }
    if (enabled.empty()) return std::nullopt;
    if (mode == SelectionMode::First) return enabled.front();
    if (mode != SelectionMode::Step) return enabled.back();
    const std::size_t n = enabled.size();
    if (current) {
        for (std::size_t i = 0; i < n; ++i) {
            // `n` is added before 1 is taken away because the index is unsigned and would wrap
            // below zero at the first entry.
            if (enabled[i] == *current) return enabled[backward ? (i + n - 1) % n : (i + 1) % n];
        }
    }
    // Reached when nothing is selected, or when the selected row is gone or disabled: the step
    // then enters the list at the end it comes from.
    return backward ? enabled.back() : enabled.front();
}

// Returns true when the menu should start at its last row, which is the case for ArrowUp on a
// button outside a menu. `opened` is raised but not cleared, so a request the caller already put
// there survives.
bool menu_button_open_keys(gui::Ui& ui, const gui::Response& response, bool in_menu, bool& opened) {
    gui::Context& ctx = ui.ctx();
    if (!response.enabled || !gui::window_has_focus(ctx) || !gui::has_focus(ctx, response.id))
        return false;
    if (in_menu) {
        if (consume_menu_key(ctx, gui::Key::ArrowRight)) opened = true;
        return false;
    }
    if (consume_menu_key(ctx, gui::Key::ArrowUp)) {
        opened = true;
        return true;
    }
    if (consume_menu_key(ctx, gui::Key::ArrowDown)) opened = true;
    return false;
}

// A submenu is opened through the menu around it, which records one open submenu, while a
// top-level menu is opened as a popup of its own.
void activate_menu_item_by_keyboard(gui::Ui& ui, const gui::Response& response, bool in_menu,
                                    gui::Id popup, bool opened) {
    if (!opened) return;
    gui::Context& ctx = ui.ctx();
    focus_widget(ctx, response.id);
    ctx.request_repaint();
    if (in_menu) {
        gui::mark_menu_shown(ctx, popup);
        set_open_submenu(ui, popup);
    } else {
        gui::open_popup(ctx, popup);
    }
}

// Closes the menu and gives the focus back to the row or button that opened it. The mark stops
// menu_button from showing the submenu again at once when the pointer still rests on its row.
void leave_submenu(gui::Ui& ui, const MenuScope& scope) {
    gui::Context& ctx = ui.ctx();
    if (scope.parent) {
        vidid::clear_open_submenu(ctx, *scope.parent);
    } else {
        gui::close_popup(ctx, scope.popup);
    }
    mark_menu_left_by_keyboard(ctx, scope.popup);
    focus_widget(ctx, scope.opener);
    ctx.request_repaint();
}

void keep_keyboard_submenu_open(gui::Ui& ui, gui::Id popup, bool activated, bool was_open) {
    const std::optional<MenuNavigationState> s = load_menu_navigation(ui.ctx(), popup);
    // A keyboard click on a row whose submenu was already open is left to have its own effect;
    // setting the submenu open again would undo a close.
    if (!s || (activated && was_open)) return;
    if (s->keyboard_open && !s->left_by_keyboard) set_open_submenu(ui, popup);
}

void paint_menu_focus_ring(gui::Ui& ui, const gui::Response& response, const KitTheme& theme,
                           bool was_open) {
    gui::Context& ctx = ui.ctx();
    // The focus is given up before the test below, so a menu closed with the pointer leaves no
    // ring on its button.
    if (was_open && response.clicked_by[0]) gui::surrender_focus(ctx, response.id);
    if (gui::window_has_focus(ctx) && gui::has_focus(ctx, response.id) && !response.hovered) {
        ui.painter().rect_stroke(response.rect.expand(-0.75f), gui::CornerRadius::same(5),
                                 gui::Stroke{1.0f, theme.strong_accent}, gui::StrokeKind::Inside);
    }
}

void step_menu_bar(gui::Ui& ui, const MenuScope& scope, bool backward) {
    if (!scope.bar) return;
    gui::Context& ctx = ui.ctx();
    const gui::Id key = menu_bar_key(*scope.bar);
    std::vector<MenuRowEntry> list;
    // The complete list is preferred because the bar's own list may be only partly filled while
    // its buttons are being drawn.
    if (auto complete = read_complete_bar_buttons(ctx, key)) {
        list = std::move(*complete);
    } else if (auto bar = read_menu_bar_navigation(ctx, key)) {
        list = std::move(bar->buttons);
    }
    gui::Id current = scope.opener;
    // Inside a submenu the opener is a row, which is not in the bar's list, so the bar button is
    // looked up as the parent's root heading. With buttons A, B, C and a submenu somewhere below
    // A, a step forward closes A's popup and requests B.
    if (scope.parent) current = read_root_heading(ctx, *scope.parent).value_or(scope.opener);
    const std::optional<gui::Id> next =
        step_menu_selection(list, current, SelectionMode::Step, backward);
    if (!next) return;
    gui::close_popup(ctx, gui::popup_id_of(current));
    set_bar_open_target(ctx, key, *next);
    focus_widget(ctx, *next);
    ctx.request_repaint();
}

// Walks from `menu` down through the open submenus, raising the outer layers before the inner ones
// so that a submenu ends up above its parent. The visited list ends the walk if the links ever
// form a circle.
void keep_menu_chain_shown(gui::Context& ctx, gui::Id menu) {
    std::vector<gui::Id> visited;
    std::optional<gui::Id> at = menu;
    while (at) {
        if (std::find(visited.begin(), visited.end(), *at) != visited.end()) return;
        visited.push_back(*at);
        gui::mark_menu_shown(ctx, *at);
        gui::move_to_top(ctx, gui::popup_layer_id(*at));
        at = read_open_submenu(ctx, *at);
    }
}

void set_open_submenu(gui::Ui& ui, gui::Id submenu) {
    // Outside a menu there is nowhere to record the submenu, so the call does nothing.
    if (const std::optional<gui::Id> menu = enclosing_menu(ui))
        gui::set_open_submenu(ui.ctx(), *menu, submenu);
}

void clear_open_submenu(gui::Context& ctx, gui::Id menu) {
    gui::clear_open_submenu(ctx, menu);
}

std::optional<gui::Id> read_open_submenu(gui::Context& ctx, gui::Id menu) {
    return gui::open_submenu(ctx, menu);
}

}  // namespace vidid
