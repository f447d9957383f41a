#pragma once
// The phrasing panel of the lower deck: two horizontal faders for the take's
// shaping, the balance of shells against cymbals and how long the hi-hats
// ring. Interface thread only.
#include <optional>

#include "gui/geometry.hpp"
#include "player/session/document.hpp"
#include "player_kit/action.hpp"
#include "player_kit/panel/context.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

void show_phrasing_panel(gui::Ui& ui, gui::Rect rect, const PanelContext& context,
                         player::Settings& settings, std::optional<PlayerAction>& action);

}  // namespace player_kit
