#pragma once
// A framed notice: an optional tone tile with an icon, a title with an
// optional body, and an optional dismiss button.
#include <cstdint>
#include <optional>
#include <string>

#include "gui/response.hpp"
#include "gui/ui.hpp"
#include "vidid/theme.hpp"

namespace vidid {

struct Notice {
    std::string title;
    // Accessible name and tooltip of the dismiss button.
    std::string dismiss_label;
    std::optional<std::string> body;
    std::uint8_t icon = 0;
    // 0 neutral, 1 info, 2 success, 3 warning, 4 error, 5 none (no tile).
    std::uint8_t tone = 0;
    bool dismissible = false;
};

// Draws the notice `width` wide; sets `dismissed` when its dismiss button is
// activated. The response is the frame's.
gui::Response notice_panel(gui::Ui& ui, const KitTheme& theme, const Notice& notice,
                           bool& dismissed, float width);

}  // namespace vidid
