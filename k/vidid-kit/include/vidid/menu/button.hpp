#pragma once
// The kit's one routine for a button that opens a menu: a top-level button
// of a menu bar (or standing alone) opens a popup below it, a row inside a
// menu opens a submenu beside it. The routine ties the button into the
// keyboard navigation of its bar and of its enclosing menu and runs the
// content, through the content wrapper, at most once per pass.
#include <cstdint>
#include <optional>
#include <string_view>

#include "gui/context.hpp"
#include "gui/id.hpp"
#include "gui/response.hpp"
#include "gui/ui.hpp"
#include "vidid/menu/behavior_menu.hpp"
#include "vidid/menu/behavior_state.hpp"

namespace vidid {

struct MenuButtonResponse {
    gui::Response response;
    // The popup or submenu was shown in this pass (the content ran).
    bool shown = false;
};

MenuButtonResponse menu_button(gui::Ui& ui, std::string_view label, MenuContent content);

// Appends a button to the list of the bar `bar` (its scope id), creating
// the bar's state when there is none.
void register_bar_button(gui::Context& ctx, gui::Id bar, const MenuRowEntry& button);
// True, and the request cleared, when the bar's pending open names `button`.
bool take_bar_open_request(gui::Context& ctx, gui::Id bar, gui::Id button);
// The bar's hover target and hover status (none and 2 without a state).
HoverSwitch read_bar_hover_switch(gui::Context& ctx, gui::Id bar);
// The pointer did not move in this pass.
bool pointer_is_still(gui::Context& ctx);

}  // namespace vidid
