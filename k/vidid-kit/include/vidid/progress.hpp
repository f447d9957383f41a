#pragma once
// The progress bar painter: a determinate fill that grows smoothly, or a
// busy sweep, and its accessibility report.
#include <optional>
#include <string_view>

#include "gui/color.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/ui.hpp"
#include "vidid/theme.hpp"

namespace vidid {

struct ProgressBar {
    // Fraction done, 0 to 1.
    float value = 0.0f;
    bool busy = false;
    // What the bar measures, for accessibility.
    std::string_view label;
};

// The percentage reported for a bar: none while busy, 100 only when complete.
std::optional<int> progress_percent(const ProgressBar& bar);

void paint_progress_bar(const ProgressBar& bar, gui::Ui& ui, gui::Rect rect, gui::Id id,
                        const KitTheme& theme, gui::Color32 colour);

}  // namespace vidid
