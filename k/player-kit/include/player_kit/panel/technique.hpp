#pragma once
// The technique panel of the lower deck: four buttons choosing the hand
// technique (natural, ghost notes, backbeat, cross-stick), each a drum head
// with a stick at its own angle; labels under the buttons, or one caption
// when a label does not fit. Interface thread only.
#include <optional>
#include <string_view>
#include <utility>

#include "gui/geometry.hpp"
#include "player/session/document.hpp"
#include "player_kit/action.hpp"
#include "player_kit/panel/context.hpp"

namespace gui {
class Context;
class Ui;
}  // namespace gui

namespace player_kit {

// The label split at its first space or hyphen (which is dropped); none
// when it has neither.
std::optional<std::pair<std::string_view, std::string_view>> split_technique_label(
    std::string_view label);

// Whether a label can be shown under a button of this width: on one line at
// 10.5 points, or split in two parts that each fit.
bool technique_label_fits(gui::Context& ctx, std::string_view label, float button_width);

void show_technique_panel(gui::Ui& ui, gui::Rect rect, const PanelContext& context,
                          player::Settings& settings, std::optional<PlayerAction>& action);

}  // namespace player_kit
