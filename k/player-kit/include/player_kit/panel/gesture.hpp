#pragma once
// The gesture pad of the lower deck: a puck whose horizontal position is
// the take's density and whose height is its effort, moved by pointer and
// arrow keys and reset by a double click to the current scene's values; and
// the header the lower panels share. Interface thread only.
#include <optional>
#include <string>
#include <string_view>

#include "gui/color.hpp"
#include "gui/geometry.hpp"
#include "player/session/document.hpp"
#include "player_kit/action.hpp"
#include "player_kit/panel/context.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

// The title centred at size 14 between two hairlines, each with a dot in
// its middle.
void paint_panel_header(gui::Ui& ui, gui::Rect rect, std::string_view title, gui::Color32 accent,
                        bool dark);

// The pad's accessible label: "Stick height   Space ↔ Busy   Gentle ↔ Strong".
std::string gesture_pad_label(const PanelContext& context);

void show_gesture_panel(gui::Ui& ui, gui::Rect rect, const PanelContext& context,
                        player::Settings& settings, std::optional<PlayerAction>& action);

}  // namespace player_kit
