#pragma once
// What the standalone program draws in a hosted instrument's editor area
// while the editor connects. Standalone only: the plug-in never calls it.
#include <cstdint>
#include <string_view>

#include "gui/geometry.hpp"
#include "gui/shape.hpp"
#include "gui/ui.hpp"
#include "vidid/theme.hpp"

namespace vidid {

// Fills `rect` with the background, shows a busy strip along its top, the
// icon above its centre and `text` below it. Draws nothing when `rect` is
// not visible.
void paint_editor_connecting_status(gui::Ui& ui, gui::Rect rect, gui::CornerRadius corner_radius,
                                    const KitTheme& theme, std::uint8_t icon,
                                    std::string_view text);

}  // namespace vidid
