#pragma once
// The rows of the kit's drop-down menus (icon, label, shortcut, hover wash,
// focus outline; one width per menu), and the removal of shortcut presses
// from the frame input.
#include <optional>
#include <string>
#include <vector>

#include "gui/containers.hpp"
#include "gui/context.hpp"
#include "gui/input.hpp"
#include "gui/response.hpp"
#include "gui/shortcut.hpp"
#include "gui/ui.hpp"
#include "vidid/icons.hpp"

namespace vidid {

struct MenuRow {
    std::string label;
    std::optional<gui::KeyboardShortcut> shortcut;
    bool enabled = true;
    // Shows a check mark in place of the icon and reports itself selected.
    bool ticked = false;
    bool destructive = false;
    bool emphasised = false;
    std::uint8_t icon = 230;
};

// Fixed measures of a row.
inline constexpr float kMenuRowHeight = 28.0f;
inline constexpr float kMenuRowMinWidth = 200.0f;

MenuRow new_menu_row(std::string label);

// Draws one row (disabled when `enabled` or the row's own flag is false),
// registers it with its menu and reports its width.
gui::Response menu_row(gui::Ui& ui, bool enabled, const MenuRow& row);

// The text shown for a shortcut: the toolkit's text with the arrows as
// "↓", "←", "→", "↑" and the punctuation keys as their symbols.
std::string shortcut_text(gui::Context& ctx, const gui::KeyboardShortcut& shortcut);

// The toolkit's popup anchored to a button's response, with identifier
// `popup`: a button clicked in this pass (or activated from the keyboard)
// toggles it, otherwise `command` is passed on; a clicked button or an open
// popup brings the popup's layer to the top.
gui::PopupRequest popup_from_response(const gui::Response& response, gui::Id popup,
                                      gui::PopupCommand command);

// Removes the shortcut's presses from the frame input; true when it fired
// (auto-repeats are swallowed without firing).
bool consume_shortcut_events(gui::InputState& input, const gui::KeyboardShortcut& shortcut);
// Removes the matching presses from `events` (the others keep their order)
// and raises `fired` for each one that is not a repeat, or for every one
// with `allow_repeat`.
void consume_matching_key_events(std::vector<gui::Event>& events,
                                 const gui::KeyboardShortcut& shortcut, bool& fired,
                                 bool allow_repeat);

}  // namespace vidid
