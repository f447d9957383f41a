/*
 * Draws a bar of buttons with nested menus and handles their keys, one call of `MenuDriver::show`
 * per pass. Navigation state lives in the context's memory under keys made from the bar or popup
 * id, so what carries over between passes is there and not in the driver. Lists of buttons and
 * rows are cleared in that memory before drawing and read again afterwards, because drawing
 * changes the stored copy. Bodies nest: a submenu runs inside its row, so the innermost menu sees
 * the keys first.
 */
#pragma once
// A small menu bar driving the kit's menu operations in the per-pass order
// of the menus (button, body, bar): top-level menus in the toolkit's popups,
// submenus as menu areas at their row's right while they are the open
// submenu. Tests read what each pass drew through the recorded responses.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/gui.hpp"
#include "vidid/vidid.hpp"

namespace vidid_test {

// An empty `submenu` makes a plain row that can be activated, so a submenu without items cannot be
// expressed.
struct DriverItem {
    vidid::MenuRow row;
    std::vector<DriverItem> submenu;
};

struct DriverMenu {
    std::string title;
    bool enabled = true;
    std::vector<DriverItem> items;
};

inline DriverItem item(std::string label, bool enabled = true) {
    DriverItem i;
    i.row = vidid::new_menu_row(std::move(label));
    i.row.enabled = enabled;
    return i;
}

inline DriverItem submenu(std::string label, std::vector<DriverItem> items) {
    DriverItem i = item(std::move(label));
    i.submenu = std::move(items);
    return i;
}

// The pointer moved in this pass.
inline bool pointer_moved(gui::Context& ctx) {
    return gui::pointer_delta(ctx) != gui::Vec2{};
}

// Steps 1 and 3 to 7 of a menu body around `rows` (step 2).
inline void menu_body(gui::Ui& ui, const vidid::MenuScope& scope,
                      const std::function<void(gui::Ui&)>& rows) {
    using namespace vidid;
    gui::Context& ctx = ui.ctx();
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    const MenuNavigationState loaded =
        load_menu_navigation(ctx, scope.popup).value_or(MenuNavigationState{});
    // The request is cleared from the stored state below so that it acts once; `store_remembered`
    // puts it back when this pass could not use it.
    const InitialSelection remembered = loaded.initial_selection;
    MenuNavigationState begun = loaded;
    begun.rows.clear();
    begun.rows_pass = pass;
    begun.bar = scope.bar;
    // Only the measurement restarts; `settled_width` stays in the copy, so the rows can still be
    // laid out at the width found earlier.
    begun.measured_width = 0.0f;
    begun.left_by_keyboard = false;
    begun.initial_selection = InitialSelection::None;
    if (pointer_moved(ctx)) begun.keyboard_open = false;
    store_menu_navigation(ctx, scope.popup, begun);
    // A submenu takes over its parent's heading, so every level carries the id of the top-level
    // opener; its own opener is the fallback when the parent has none stored.
    store_root_heading(
        ctx, scope.popup,
        scope.parent ? read_root_heading(ctx, *scope.parent).value_or(scope.opener) : scope.opener);

    gui::UiBuilder b;
    b.max_size = gui::Vec2{menu_row_width(ctx, scope.popup), 1.0e9f};
    gui::Ui body = ui.new_child(b);
    body.style_mut().spacing.item_spacing.y = 0.0f;
    rows(body);
    ui.advance_cursor_after(body.min_rect());

    // Read again because the rows ran in between; `begun` still holds the empty row list.
    MenuNavigationState now = load_menu_navigation(ctx, scope.popup).value_or(begun);
    const float width = std::max(now.measured_width, kMenuMinWidth);
    const float previous = std::max(loaded.settled_width, kMenuMinWidth);
    // Half a unit of tolerance keeps rounding from causing endless passes. With both widths above
    // the minimum, a settled 200 and a measured 200.4 change nothing, while 201 is stored.
    if (std::fabs(width - previous) > 0.5f) {
        ctx.memory().update_temp(menu_navigation_key(scope.popup), MenuNavigationState{},
                                 [&](MenuNavigationState& s) { s.settled_width = width; });
        // A sizing pass is discarded so the rows are laid out again at the new width; an ordinary
        // pass stands and the next one uses the width.
        if (ui.is_sizing_pass()) {
            ctx.request_discard("align menu row widths");
        } else {
            ctx.request_repaint();
        }
    }
    const auto store_remembered = [&] {
        ctx.memory().update_temp(menu_navigation_key(scope.popup), MenuNavigationState{},
                                 [&](MenuNavigationState& s) { s.initial_selection = remembered; });
    };
    // No key is consumed in a sizing pass, and the initial selection is kept for the pass that
    // follows.
    if (ui.is_sizing_pass()) {
        store_remembered();
        return;
    }
    // Tested before the focus check, so Escape works wherever the focus is. An open submenu has
    // already run inside `rows` and consumed the key, so one press leaves one level.
    if (consume_key(ctx, gui::Key::Escape)) {
        leave_submenu(ui, scope);
        return;
    }
    now = load_menu_navigation(ctx, scope.popup).value_or(begun);
    const std::optional<gui::Id> focused = gui::focused_id(ctx);
    // Keys belong to this menu when nothing is focused, or when its opener or one of its rows is.
    // A submenu's opener is also a row of the parent, and there the submenu wins by running first.
    const bool ours = !focused || *focused == scope.opener ||
                      std::any_of(now.rows.begin(), now.rows.end(),
                                  [&](const MenuRowEntry& e) { return e.id == *focused; });
    if (!ours) return;
    std::optional<SelectionMode> mode;
    bool backward = false;
    // An initial selection comes before any key, so navigation keys pressed in the same pass are
    // not consumed here.
    if (remembered == InitialSelection::First) {
        mode = SelectionMode::First;
    } else if (remembered == InitialSelection::Last) {
        mode = SelectionMode::Last;
    } else if (consume_key(ctx, gui::Key::Home)) {
        mode = SelectionMode::First;
    } else if (consume_key(ctx, gui::Key::End)) {
        mode = SelectionMode::Last;
    } else if (consume_key(ctx, gui::Key::ArrowUp)) {
        mode = SelectionMode::Step;
        backward = true;
    } else if (consume_key(ctx, gui::Key::ArrowDown)) {
        mode = SelectionMode::Step;
    } else if (consume_key(ctx, gui::Key::ArrowLeft)) {
        // Cancels the toolkit's own focus move for the arrow, which would otherwise compete with
        // the step made here.
        gui::cancel_focus_move(ctx);
        if (scope.parent) {
            leave_submenu(ui, scope);
        } else {
            step_menu_bar(ui, scope, true);
        }
        return;
    } else if (consume_key(ctx, gui::Key::ArrowRight)) {
        gui::cancel_focus_move(ctx);
        step_menu_bar(ui, scope, false);
        return;
    }
    if (!mode) return;
    gui::cancel_focus_move(ctx);
    const std::optional<gui::Id> next = step_menu_selection(now.rows, focused, *mode, backward);
    if (next) {
        focus_widget(ctx, *next);
        // With no row to select, an initial selection is put back for the next pass, while a key
        // press is simply spent.
        ctx.request_repaint();
    } else if (remembered != InitialSelection::None) {
        store_remembered();
    }
    ctx.memory().update_temp(menu_navigation_key(scope.popup), MenuNavigationState{},
                             [](MenuNavigationState& s) { s.keyboard_open = true; });
}

class MenuDriver {
  public:
    std::vector<DriverMenu> menus;
    // Inside a bar; without one the top-level buttons stand alone.
    bool in_bar = true;

    // What the last pass drew.
    std::vector<gui::Response> buttons;
    std::map<std::string, gui::Response> rows;
    // Not cleared by `show`: labels add up over passes until the caller empties the list.
    std::vector<std::string> activated;
    gui::Id bar = gui::Id::root();

    void show(gui::Ui& root) {
        buttons.clear();
        rows.clear();
        gui::Context& ctx = root.ctx();
        gui::UiBuilder b;
        b.id_salt = gui::Id::from_text("menu bar");
        b.layout = gui::Layout::left_to_right();
        if (in_bar) {
            gui::MenuConfig config;
            config.bar = true;
            b.tag(std::string(gui::kMenuConfigTag), config);
        }
        gui::Ui bar_ui = root.new_child(b);
        bar = bar_ui.id();
        const gui::Id key = vidid::menu_bar_key(bar);
        vidid::MenuBarNavigationState state =
            vidid::read_menu_bar_navigation(ctx, key).value_or(vidid::MenuBarNavigationState{});
        const std::uint64_t pass = ctx.cumulative_pass_nr();
        // Stored pass 7 and current pass 8 are consecutive and keep the pending popup; at pass 9
        // the bar has missed a pass and it is dropped.
        if (state.pass + 1 < pass) state.pending_popup.reset();
        state.buttons.clear();
        // Set by an arrow key at the end of an earlier pass. Opening it before the buttons are
        // drawn lets the popup show in this pass.
        if (state.open_target) {
            gui::open_popup(ctx, gui::popup_id_of(*state.open_target));
            state.open_target.reset();
        }
        // Must come before the buttons: `top_level` appends to the stored list, which would
        // otherwise still hold the previous pass's entries.
        if (in_bar) vidid::store_menu_bar_navigation(ctx, key, state);
        const vidid::KitTheme theme = vidid::theme_for_ui(bar_ui);
        for (const DriverMenu& m : menus) top_level(bar_ui, m, theme);
        if (!in_bar) return;
        // Bar keys on a focused bar button.
        state = vidid::read_menu_bar_navigation(ctx, key).value_or(state);
        const std::optional<gui::Id> focused = gui::focused_id(ctx);
        const bool on_button =
            focused && std::any_of(state.buttons.begin(), state.buttons.end(),
                                   [&](const vidid::MenuRowEntry& e) { return e.id == *focused; });
        if (on_button) {
            // Both directions step from the focus read before the loop, so if both arrows are
            // pressed and both find a button, Right decides.
            for (const bool backward : {true, false}) {
                if (!vidid::consume_key(ctx, backward ? gui::Key::ArrowLeft : gui::Key::ArrowRight))
                    continue;
                const auto next = vidid::step_menu_selection(state.buttons, focused,
                                                             vidid::SelectionMode::Step, backward);
                if (!next) continue;
                // An open menu moves along with the focus, but a closed bar only moves the focus.
                // The buttons are already drawn, so the new popup waits in `open_target`.
                const gui::Id open = gui::popup_id_of(*focused);
                if (gui::is_popup_open(ctx, open)) {
                    gui::close_popup(ctx, open);
                    state.open_target = *next;
                }
                vidid::focus_widget(ctx, *next);
                ctx.request_repaint();
            }
        }
        state.pass = pass;
        vidid::store_complete_bar_buttons(ctx, key, state.buttons);
        vidid::store_menu_bar_navigation(ctx, key, state);
    }

  private:
    void top_level(gui::Ui& bar_ui, const DriverMenu& m, const vidid::KitTheme& theme) {
        gui::Context& ctx = bar_ui.ctx();
        if (!m.enabled) bar_ui.disable();
        const gui::Response r = bar_ui.allocate_exact_size({60, 24}, gui::Sense::click_only());
        // Undoes the disabling so that the next button starts enabled.
        bar_ui.set_enabled(true);
        buttons.push_back(r);
        if (in_bar) {
            ctx.memory().update_temp(vidid::menu_bar_key(bar), vidid::MenuBarNavigationState{},
                                     [&](vidid::MenuBarNavigationState& s) {
                                         s.buttons.push_back({r.id, r.enabled});
                                     });
        }
        const gui::Id popup = gui::popup_id_of(r.id);
        // Read before the key handling below can open or close the popup.
        const bool was_open = gui::is_popup_open(ctx, popup);
        bool opened = false;
        const bool from_end = vidid::menu_button_open_keys(bar_ui, r, false, opened);
        // The mark has to be set before the popup is shown, since `menu_body` reads it there. A
        // keyboard click on a menu that was already open marks nothing.
        if (opened || (r.fake_primary_click && !was_open)) {
            vidid::mark_menu_opened(
                ctx, vidid::menu_navigation_key(popup),
                from_end ? vidid::InitialSelection::Last : vidid::InitialSelection::First);
        }
        vidid::activate_menu_item_by_keyboard(bar_ui, r, false, popup, opened);
        // Without a parent, Left in this menu steps along the bar instead of leaving a submenu.
        const vidid::MenuScope scope{r.id, popup, std::nullopt,
                                     in_bar ? std::optional<gui::Id>(bar) : std::nullopt};
        gui::PopupRequest request = vidid::popup_from_response(r, popup, gui::PopupCommand::None);
        request.menu = gui::MenuConfig{};
        const bool shown =
            gui::show_popup(bar_ui, request, [&](gui::Ui& inner) { body(inner, scope, m.items); });
        if (!shown) vidid::paint_menu_focus_ring(bar_ui, r, theme, was_open);
    }

    // Recurses through `row`, one level for each nested submenu.
    void body(gui::Ui& ui, const vidid::MenuScope& scope, const std::vector<DriverItem>& items) {
        menu_body(ui, scope, [&](gui::Ui& rows_ui) {
            for (const DriverItem& it : items) row(rows_ui, scope, it);
        });
    }

    void row(gui::Ui& ui, const vidid::MenuScope& scope, const DriverItem& it) {
        gui::Context& ctx = ui.ctx();
        const gui::Response r = vidid::menu_row(ui, true, it.row);
        rows[it.row.label] = r;
        if (it.submenu.empty()) {
            if (r.clicked()) activated.push_back(it.row.label);
            return;
        }
        const gui::Id popup = vidid::submenu_popup_id(r.id);
        const bool was_open = vidid::read_open_submenu(ctx, scope.popup) == popup;
        bool opened = false;
        vidid::menu_button_open_keys(ui, r, true, opened);
        const bool activated_now = r.fake_primary_click;
        if (opened || (activated_now && !was_open)) {
            vidid::mark_menu_opened(ctx, vidid::menu_navigation_key(popup),
                                    vidid::InitialSelection::First);
        }
        vidid::activate_menu_item_by_keyboard(ui, r, true, popup, opened);
        // The toolkit's rules: a click toggles, the pointer resting on the row opens.
        if (r.clicked()) {
            if (was_open) {
                vidid::clear_open_submenu(ctx, scope.popup);
            } else {
                vidid::set_open_submenu(ui, popup);
            }
        } else if (r.hovered && pointer_moved(ctx)) {
            // Requires movement in this pass, so a still pointer lying over a row does not reopen
            // a submenu that the keyboard has left.
            vidid::set_open_submenu(ui, popup);
        }
        // Asked again instead of using `was_open`, because the keys, click or hover above may have
        // changed it; a submenu opened now is drawn in this same pass.
        if (vidid::read_open_submenu(ctx, scope.popup) == popup) {
            const vidid::MenuNavigationState parent = vidid::load_menu_navigation(ctx, scope.popup)
                                                          .value_or(vidid::MenuNavigationState{});
            // The bar id is passed down from the parent's stored state, so Right can step the bar
            // from any depth.
            const vidid::MenuScope inner{r.id, popup, scope.popup, parent.bar};
            gui::Area area(popup, gui::Order::Foreground);
            // A row ending at x 190 with its top at y 52 puts the submenu's corner at (190, 52).
            area.fixed_pos({r.rect.max.x, r.rect.min.y}).kind(gui::ScopeKind::Menu);
            area.show(ctx, &ui, [&](gui::Ui& sub) {
                gui::mark_menu_shown(ctx, popup);
                gui::Frame::menu(sub.style()).show(sub, [&](gui::Ui& in) {
                    body(in, inner, it.submenu);
                });
            });
        }
        vidid::keep_keyboard_submenu_open(ui, popup, activated_now, was_open);
    }
};

}  // namespace vidid_test
