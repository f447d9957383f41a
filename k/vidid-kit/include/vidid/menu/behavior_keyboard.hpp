#pragma once
// The protocol every menu body runs around its rows in each pass: begin the
// menu's navigation record, let the rows register, then give all rows one
// width and handle the navigation keys. And the item row that writes an
// action and closes its menu.
#include <optional>
#include <utility>

#include "gui/containers.hpp"
#include "gui/ui.hpp"
#include "vidid/menu/behavior_state.hpp"
#include "vidid/menu/row.hpp"

namespace vidid {

// What the begin of a pass hands to its end: the width the rows were laid
// out to (at least 232) and the opening hint read at the start.
struct MenuPassStart {
    float previous_width = kMenuMinWidth;
    InitialSelection hint = InitialSelection::None;
};

// Prepares the menu's record for this pass (rows emptied, the pass, the
// bar, no measured width; engaged cleared when the pointer moved) and
// stores the root heading of the menu's chain.
MenuPassStart begin_menu_pass(gui::Ui& ui, const MenuScope& scope);

// Aligns the row widths (a discard with "align menu row widths" in a
// sizing pass, else a repaint, for a change above 0.5) and handles Escape,
// Home, End and the arrows. No key is taken in a sizing pass or an
// invisible ui: the opening hint is kept for the next pass shown.
void end_menu_pass(gui::Ui& ui, const MenuScope& scope, float previous_width,
                   InitialSelection hint);

// One item row: when it is activated (a primary click or the keyboard
// activation of the focused row) the action goes into `slot` and the
// enclosing menu is asked to close.
template <class Action>
void menu_item(gui::Ui& ui, const MenuRow& row, Action action, std::optional<Action>& slot) {
    const gui::Response response = menu_row(ui, row.enabled, row);
    if (response.clicked()) {
        slot = std::move(action);
        gui::close_enclosing_menu(ui);
    }
}

}  // namespace vidid
