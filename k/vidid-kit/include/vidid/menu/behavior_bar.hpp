#pragma once
// The menu bar's own pass around its buttons: opening another bar menu by
// hovering its button while a bar menu is open (undone within the pass when
// that button turns out to be missing or disabled), and Left and Right
// between the buttons when one of them holds keyboard focus, carrying an
// open menu along.
#include <functional>
#include <string_view>

#include "gui/ui.hpp"

namespace vidid {

// The discard reason of a hover switch undone in the same pass.
inline constexpr std::string_view kHoverTargetDisabledReason =
    "menu hover target became disabled this pass";

// Runs one pass of the bar whose ui is `ui` (inside the toolkit's menu bar):
// loads the bar's state, makes the hover switch and the keyboard moves,
// stores the state, calls `draw_menus` to draw the bar's buttons (each
// through `menu_button`) and whatever follows them, then finishes or undoes
// the hover switch and stores the complete button list.
void menu_bar_contents(gui::Ui& ui, const std::function<void(gui::Ui&)>& draw_menus);

}  // namespace vidid
