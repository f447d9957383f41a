/*
 * Brackets the drawing of a menu with its bookkeeping and keyboard handling. The start call
 * empties the stored row list and takes out the pending selection hint; the rows are expected to
 * be recorded before the end call, which settles the width and handles at most one navigation
 * action. Both work on state stored per popup, and the width and hint from the start must be
 * handed to the end.
 */
#include "vidid/menu/behavior_keyboard.hpp"

#include <algorithm>
#include <cmath>

#include "gui/interact.hpp"

namespace vidid {

namespace {

// Puts the hint back into the stored state, where the next start of a pass picks it up.
void store_hint(gui::Context& ctx, const MenuScope& scope, InitialSelection hint) {
    ctx.memory().update_temp(menu_navigation_key(scope.popup), MenuNavigationState{},
                             [&](MenuNavigationState& s) { s.initial_selection = hint; });
}

}  // namespace

MenuPassStart begin_menu_pass(gui::Ui& ui, const MenuScope& scope) {
    gui::Context& ctx = ui.ctx();
    const std::optional<MenuNavigationState> loaded = load_menu_navigation(ctx, scope.popup);
    MenuPassStart start;
    if (loaded) {
        start.previous_width = std::max(loaded->settled_width, kMenuMinWidth);
        start.hint = loaded->initial_selection;
    }
    MenuNavigationState state = loaded.value_or(MenuNavigationState{});
    state.rows.clear();
    state.left_by_keyboard = false;
    // The hint now lives only in the returned value, so it acts once unless the end call stores it
    // again.
    state.initial_selection = InitialSelection::None;
    state.rows_pass = ctx.cumulative_pass_nr();
    state.bar = scope.bar;
    state.measured_width = 0.0f;
    // Any pointer movement ends the keyboard-opened state.
    if (gui::pointer_delta(ctx) != gui::Vec2{}) state.keyboard_open = false;
    store_menu_navigation(ctx, scope.popup, std::move(state));

    // A submenu takes over its parent's root, so nested menus share the topmost opener. Without a
    // stored parent root, its own opener serves.
    gui::Id root = scope.opener;
    if (scope.parent) {
        if (const std::optional<gui::Id> parent_root = read_root_heading(ctx, *scope.parent))
            root = *parent_root;
    }
    store_root_heading(ctx, scope.popup, root);
    return start;
}

void end_menu_pass(gui::Ui& ui, const MenuScope& scope, float previous_width,
                   InitialSelection hint) {
    gui::Context& ctx = ui.ctx();
    const std::optional<MenuNavigationState> measured = load_menu_navigation(ctx, scope.popup);
    const float width =
        measured ? std::max(measured->measured_width, kMenuMinWidth) : kMenuMinWidth;
    // The half-unit tolerance keeps rounding noise from causing endless passes: 180 to 180.3 is
    // ignored, 180 to 184 is stored and laid out again.
    if (std::fabs(width - previous_width) > 0.5f) {
        ctx.memory().update_temp(menu_navigation_key(scope.popup), MenuNavigationState{},
                                 [&](MenuNavigationState& s) { s.settled_width = width; });
        if (ui.is_sizing_pass()) {
            ctx.request_discard("align menu row widths");
        } else {
            ctx.request_repaint();
        }
    }
    // Keys go to the first pass of a frame only, and what a pass changes
    // outlives a discard: a pass that will be discarded still handles them,
    // once. Only passes that lay out without showing keep them.
    if (ui.is_sizing_pass() || !ui.is_visible()) {
        store_hint(ctx, scope, hint);
        return;
    }
    // Comes before the hint, so Escape closes the menu even in a pass that was due to select a
    // row.
    if (consume_menu_key(ctx, gui::Key::Escape)) {
        leave_submenu(ui, scope);
        return;
    }
    const MenuNavigationState now =
        load_menu_navigation(ctx, scope.popup).value_or(MenuNavigationState{});
    const std::optional<gui::Id> focused = gui::focused_id(ctx);
    // Focus on something other than the opener or a row belongs elsewhere, so the arrow keys are
    // left unread. No focus at all still lets navigation start.
    if (focused && *focused != scope.opener &&
        std::none_of(now.rows.begin(), now.rows.end(),
                     [&](const MenuRowEntry& e) { return e.id == *focused; })) {
        return;
    }

    SelectionMode mode = SelectionMode::Step;
    bool backward = false;
    // A hint takes precedence and leaves the navigation keys unread; otherwise the first key found
    // in this chain ends the search.
    if (hint == InitialSelection::First) {
        mode = SelectionMode::First;
    } else if (hint == InitialSelection::Last) {
        mode = SelectionMode::Last;
    } else if (consume_menu_key(ctx, gui::Key::Home)) {
        mode = SelectionMode::First;
    } else if (consume_menu_key(ctx, gui::Key::End)) {
        mode = SelectionMode::Last;
    } else if (consume_menu_key(ctx, gui::Key::ArrowUp)) {
        backward = true;
    } else if (consume_menu_key(ctx, gui::Key::ArrowDown)) {
        backward = false;
    } else if (consume_menu_key(ctx, gui::Key::ArrowLeft)) {
        gui::cancel_focus_move(ctx);
        // Left goes back one level from a submenu, but from a top-level menu it steps to the
        // previous bar button.
        if (scope.parent) {
            leave_submenu(ui, scope);
        } else {
            step_menu_bar(ui, scope, true);
        }
        return;
    } else if (consume_menu_key(ctx, gui::Key::ArrowRight)) {
        gui::cancel_focus_move(ctx);
        step_menu_bar(ui, scope, false);
        return;
    } else {
        return;
    }

    gui::cancel_focus_move(ctx);
    const std::optional<gui::Id> next = step_menu_selection(now.rows, focused, mode, backward);
    if (next) {
        focus_menu_item(ctx, *next);
    } else if (hint != InitialSelection::None) {
        // No row could be selected, so the hint is kept for the next pass instead of being lost.
        store_hint(ctx, scope, hint);
    }
    ctx.memory().update_temp(menu_navigation_key(scope.popup), MenuNavigationState{},
                             [](MenuNavigationState& s) { s.keyboard_open = true; });
}

}  // namespace vidid
