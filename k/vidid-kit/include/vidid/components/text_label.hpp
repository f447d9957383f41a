#pragma once
// Texts the kit's widgets lay out and paint themselves (field messages,
// notice titles and bodies), reported to accessibility as labels.
#include <string>

#include "gui/color.hpp"
#include "gui/response.hpp"
#include "gui/ui.hpp"

namespace vidid {

// Lays out `text` in the ui's interface font at `size` (wrapped at the ui's
// available width when `wrap`), allocates its size, paints it in `colour`
// and records a Label node.
gui::Response text_label(gui::Ui& ui, std::string text, float size, gui::Color32 colour, bool wrap);

}  // namespace vidid
