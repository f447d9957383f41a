#pragma once
// The leftmost panel of the lower deck: the mood dial (three scene buttons
// on an arc over a knob with three detents) and the style drawer, a strip
// naming the current style that opens the style menu. Interface thread only.
#include <cstdint>
#include <optional>
#include <string_view>

#include "gui/geometry.hpp"
#include "player/session/document.hpp"
#include "player_kit/action.hpp"
#include "player_kit/panel/context.hpp"
#include "vidid/text/kit_texts.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

void show_style_scene_panel(gui::Ui& ui, gui::Rect rect, const PanelContext& context,
                            player::Settings& settings, std::optional<PlayerAction>& action);

// The strip (x0 + 10 to x1 - 10, 24 high at the panel's foot) and its popup.
void show_style_drawer(gui::Ui& ui, gui::Rect strip, const PanelContext& context,
                       player::Settings& settings, std::optional<PlayerAction>& action);

// The display text of a style: its identifier is its text key, except
// "jazz" ("swingJazz") and "rock" ("classicRock").
std::string_view style_family_label(const vidid::TextCatalog& catalog,
                                    std::string_view style_id) noexcept;

// The scene a dial position 0..2 rests on (halves away from zero).
std::uint8_t mood_detent(float position) noexcept;

}  // namespace player_kit
