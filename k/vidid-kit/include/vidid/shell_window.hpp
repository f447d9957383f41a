#pragma once
// The standalone program's window frame: the native window description,
// the three window-control buttons, and resizing from the window's edges.
// The plug-in has no window of its own and never calls these.
#include <cstdint>
#include <functional>
#include <string_view>

#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/output.hpp"
#include "gui/ui.hpp"
#include "gui/window_options.hpp"
#include "vidid/shell.hpp"

namespace vidid {

// The main window's description: the title, transparent, without the window
// manager's decorations; every other option keeps the record's default for
// the caller to fill. The first call in the process also installs the
// report filter in front of the toolkit's fault reporter.
gui::WindowOptions viewport_for_app(std::string_view title);

// The rectangle the window controls cover, with the pass it was recorded in.
struct WindowControlsRecord {
    gui::Rect rect;
    std::uint64_t pass = 0;
};

// The temporary-memory key of the controls record.
gui::Id window_controls_record_id();

// Draws minimize, maximize (restore while `maximized`) and close at the
// ui's cursor in a 55 x 26 strip, acts on their clicks and records the
// strip's buttons for the edge resizing. True when close was clicked.
bool paint_window_controls(gui::Ui& ui, const TitleBarPalette& palette, bool maximized,
                           bool window_focused, const WindowControlLabels& labels);

// Resizing from the window's edges and corners: the resize cursor over a
// zone, and on a primary press there the resize (through `resize_handler`
// when it is set, else the window's native resize).
using ResizeHandler = std::function<void(gui::ResizeDirection)>;
void handle_window_edge_resize(gui::Context& ctx, const ResizeHandler& resize_handler = {});

}  // namespace vidid
