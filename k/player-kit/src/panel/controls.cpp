/*
 * Shows a text as a tooltip holding a single label.
 */
#include "controls.hpp"

#include "gui/containers.hpp"
#include "gui/widgets.hpp"

namespace player_kit::panel_detail {

// The callback refers to the local text, so it has to run before this function returns.
void show_hover_text(const gui::Response& response, std::string text) {
    gui::show_tooltip_for(*response.ctx, response, [&](gui::Ui& ui) { gui::label(ui, text); });
}

}  // namespace player_kit::panel_detail
