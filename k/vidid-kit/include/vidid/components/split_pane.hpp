#pragma once
// Two regions of a ui, primary and secondary, divided by a draggable handle.
// The caller keeps the divider position between frames.
#include <cstdint>
#include <functional>

#include "gui/geometry.hpp"
#include "gui/response.hpp"
#include "gui/ui.hpp"
#include "vidid/theme.hpp"

namespace vidid {

struct SplitPane {
    // Tells this pane from others in the same ui.
    std::uint64_t id = 0;
    // The primary region's depth without a valid stored position and after a reset.
    float default_position = 0.0f;
    float min_primary = 0.0f;
    float min_secondary = 0.0f;
    // Where the primary region lies: 0 left, 1 right, 2 top, 3 bottom.
    std::uint8_t side = 0;
};

// Inclusive bounds of the divider position.
struct SplitRange {
    float lo = 0.0f;
    float hi = 0.0f;
};

// Lays the pane out in the rest of `ui` and runs each content in a child ui
// confined to its region. `position` is the primary region's depth in points.
void show_split_pane(const SplitPane& pane, gui::Ui& ui, float& position,
                     const std::function<void(gui::Ui&)>& primary,
                     const std::function<void(gui::Ui&)>& secondary);

// The divider position after this frame's drag or double click on the
// handle; written to `position` when it changes. `current` is the position
// of this frame's layout. Bounds with lo > hi or a NaN bound give `current`
// and write nothing.
float drag_split_position(const SplitPane& pane, gui::Ui& ui, const gui::Response& handle,
                          float& position, SplitRange range, float current);

// Paints the handle's line and grip and sets the resize cursor while the
// handle is hovered or dragged.
void paint_split_handle(const SplitPane& pane, gui::Ui& ui, const gui::Response& handle,
                        gui::Rect rect, const KitTheme& theme);

}  // namespace vidid
