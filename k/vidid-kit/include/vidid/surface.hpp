#pragma once
// Painters for custom control surfaces: state colours, decoration and the
// top-edge highlight line.
#include <optional>
#include <utility>

#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/shape.hpp"
#include "gui/ui.hpp"
#include "vidid/theme.hpp"

namespace vidid {

// A 1-point line just inside the top edge, kept clear of the top corners.
void paint_top_highlight(const gui::Painter& painter, gui::Rect rect, gui::CornerRadius radius,
                         gui::Color32 color);

struct SurfaceColors {
    gui::Color32 fill;
    gui::Color32 stroke;
    friend bool operator==(const SurfaceColors&, const SurfaceColors&) = default;
};

SurfaceColors surface_state_colors(const KitTheme& theme, bool raised, bool always_outlined,
                                   bool active, float hover);

// Top highlight, focus ring and tint border; false (and nothing painted)
// when the rectangle is not visible in the ui.
bool paint_surface_decoration(const gui::Ui& ui, gui::Rect rect, gui::CornerRadius radius,
                              const KitTheme& theme, bool raised, bool focused,
                              std::optional<gui::Color32> tint);

}  // namespace vidid
