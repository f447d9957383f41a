/*
 * Runs one pass of a menu bar: it moves the open menu to another button when the pointer or arrow
 * keys ask for it, then draws the menus. Decisions are made before drawing from the buttons of the
 * previous pass, and checked afterwards against those just drawn. State is stored under the bar's
 * key before the draw callback and read back after it, since the buttons register there meanwhile.
 * A hover switch that proves wrong is undone and the pass discarded.
 */
#include "vidid/menu/behavior_bar.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "vidid/menu/behavior_state.hpp"

namespace vidid {

namespace {

// Only pointer motion and the pointer leaving the window; none qualifies.
bool only_pointer_moves(const std::vector<gui::Event>& events) {
    return std::all_of(events.begin(), events.end(), [](const gui::Event& e) {
        return std::holds_alternative<gui::PointerMovedEvent>(e) ||
               std::holds_alternative<gui::PointerGoneEvent>(e);
    });
}

// The result points into the given vector, so it is valid only until that vector changes.
const MenuRowEntry* find_button(const std::vector<MenuRowEntry>& buttons, gui::Id id) {
    const auto it = std::find_if(buttons.begin(), buttons.end(),
                                 [&](const MenuRowEntry& e) { return e.id == id; });
    return it == buttons.end() ? nullptr : &*it;
}

bool present_and_enabled(const std::vector<MenuRowEntry>& buttons, gui::Id id) {
    const MenuRowEntry* e = find_button(buttons, id);
    return e != nullptr && e->enabled;
}

gui::Id bar_id(const gui::Ui& ui) {
    const gui::Scope* s = ui.find_scope({gui::ScopeKind::Menu});
    return s != nullptr ? s->id : ui.id();
}

// What the hover switch at the start of a pass leaves for its end.
struct HoverSwitchStart {
    std::optional<gui::Id> old;
    std::optional<gui::Id> focused_before;
    // Read before the old popup's submenu is cleared, so an undone switch can bring it back.
    std::optional<gui::Id> saved_submenu;
};

}  // namespace

void menu_bar_contents(gui::Ui& ui, const std::function<void(gui::Ui&)>& draw_menus) {
    gui::Context& ctx = ui.ctx();
    const gui::Id key = menu_bar_key(bar_id(ui));

    // Load.
    MenuBarNavigationState state =
        read_menu_bar_navigation(ctx, key).value_or(MenuBarNavigationState{});
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    // With the last pass stored as 5, pass 6 continues and pass 7 starts afresh.
    if (state.pass + 1 < pass) {
        // The bar was not drawn in the previous pass: nothing from before holds.
        state.buttons.clear();
        state.pending_popup.reset();
    } else if (state.pending_popup) {
        const gui::Id menu = *state.pending_popup;
        // Cleared before the check, so focus is handed back at most once, and not at all if the
        // restored menu has closed since.
        state.pending_popup.reset();
        if (gui::is_popup_open(ctx, gui::popup_id_of(menu)) && state.pending_focus) {
            focus_widget(ctx, *state.pending_focus);
            ctx.request_repaint();
        }
    }

    // Pointer movement.
    const std::optional<gui::Vec2> pointer = gui::latest_pointer_pos(ctx);
    // The first known position counts as movement; a missing pointer does not.
    const bool moved = pointer && (!state.pointer || state.pointer->x != pointer->x ||
                                   state.pointer->y != pointer->y);
    state.pointer = pointer;

    // Hover switch.
    state.hovered_button.reset();
    // 2 means no switch, 1 a switch made before drawing, and 0 one put off until the buttons have
    // been drawn.
    state.hover_switch = 2;
    HoverSwitchStart start;
    // A click or key press in the same pass rules out switching, so hovering cannot compete with
    // it.
    if (moved && ui.is_enabled() && only_pointer_moves(ctx.input().events())) {
        std::optional<gui::Id> open;
        std::optional<gui::Id> hovered;
        for (const MenuRowEntry& e : state.buttons) {
            if (!open && gui::is_popup_open(ctx, gui::popup_id_of(e.id))) open = e.id;
            if (!hovered && e.enabled && gui::widget_was_hovered(ctx, e.id)) hovered = e.id;
        }
        if (open && hovered && *open != *hovered) {
            start.old = open;
            start.focused_before = gui::focused_id(ctx);
            state.hovered_button = hovered;
            // While another pass is allowed, the new menu opens at once, as a wrong guess can
            // still be discarded. In the last pass that is impossible, so the switch waits until
            // the target is known to be enabled.
            if (ctx.current_pass_index() + 1 < gui::kMaxPassesPerFrame) {
                const gui::Id old_popup = gui::popup_id_of(*open);
                start.saved_submenu = gui::open_submenu(ctx, old_popup);
                gui::clear_open_submenu(ctx, old_popup);
                state.open_target.reset();
                gui::open_popup(ctx, gui::popup_id_of(*hovered));
                focus_widget(ctx, *hovered);
                ctx.request_repaint();
                state.hover_switch = 1;
            } else {
                state.hover_switch = 0;
            }
        }
    }

    // Keyboard on a bar button.
    store_complete_bar_buttons(ctx, key, state.buttons);
    if (const std::optional<gui::Id> focused = gui::focused_id(ctx);
        focused && find_button(state.buttons, *focused) != nullptr) {
        bool backward = true;
        // Right is tried only if Left was not consumed, so a pass takes one step. With focus
        // outside the bar, both keys stay for others.
        bool stepped = consume_menu_key(ctx, gui::Key::ArrowLeft);
        if (!stepped) {
            stepped = consume_menu_key(ctx, gui::Key::ArrowRight);
            backward = false;
        }
        const std::optional<gui::Id> next =
            stepped ? step_menu_selection(state.buttons, focused, SelectionMode::Step, backward)
                    : std::nullopt;
        if (next) {
            const gui::Id focused_popup = gui::popup_id_of(*focused);
            if (gui::is_popup_open(ctx, focused_popup)) {
                gui::close_popup(ctx, focused_popup);
                // The next menu is not opened here; its button is only recorded as the target.
                state.open_target = *next;
            }
            focus_widget(ctx, *next);
            ctx.request_repaint();
        }
    }

    // Store; the buttons register again while they are drawn.
    state.buttons.clear();
    state.pass = pass;
    // Copied to locals because the state is replaced by the stored one after drawing.
    const std::optional<gui::Id> target = state.hovered_button;
    const std::uint8_t status = state.hover_switch;
    store_menu_bar_navigation(ctx, key, state);

    // The menus.
    draw_menus(ui);

    // Finish the hover switch.
    state = read_menu_bar_navigation(ctx, key).value_or(MenuBarNavigationState{});
    const std::vector<MenuRowEntry>& drawn = state.buttons;
    // The target vanished or became disabled in this pass, so its popup and focus are withdrawn.
    if (status == 1 && target && start.old && !present_and_enabled(drawn, *target)) {
        gui::close_popup(ctx, gui::popup_id_of(*target));
        gui::surrender_focus(ctx, *target);
        const gui::Id old_popup = gui::popup_id_of(*start.old);
        // The old menu returns only if its button is still usable and no other popup has opened
        // meanwhile.
        if (present_and_enabled(drawn, *start.old) && !gui::any_popup_open(ctx)) {
            if (start.saved_submenu) gui::set_open_submenu(ctx, old_popup, *start.saved_submenu);
            keep_menu_chain_shown(ctx, old_popup);
            gui::open_popup(ctx, old_popup);
            if (start.focused_before) {
                // Focus is left to the next pass, which restores it once the popup is confirmed
                // open.
                state.pending_popup = *start.old;
                state.pending_focus = *start.focused_before;
            }
            ctx.request_discard(std::string(kHoverTargetDisabledReason));
            ctx.request_repaint();
        }
    } else if (status == 0 && target && start.old && present_and_enabled(drawn, *target) &&
               gui::is_popup_open(ctx, gui::popup_id_of(*start.old))) {
        gui::clear_open_submenu(ctx, gui::popup_id_of(*start.old));
        gui::open_popup(ctx, gui::popup_id_of(*target));
        focus_widget(ctx, *target);
        ctx.request_repaint();
    }

    // End of pass.
    store_complete_bar_buttons(ctx, key, state.buttons);
    // Resets the marker so a finished switch is not carried into later reads.
    state.hover_switch = 2;
    store_menu_bar_navigation(ctx, key, state);
}

}  // namespace vidid
