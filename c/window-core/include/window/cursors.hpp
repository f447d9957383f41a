#pragma once
// Cursors the window draws itself where the system set has none: the open
// hand over something that can be dragged and the closed hand while
// dragging.
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/output.hpp"

namespace window {

// A cursor image: premultiplied ARGB pixels (alpha in the top byte),
// row-major, and the hot spot.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hot_x = 0;
    int hot_y = 0;
    std::vector<std::uint32_t> argb;
    friend bool operator==(const CursorImage&, const CursorImage&) = default;
};

// The generated image of `Grab` and `Grabbing`; none for the other icons
// (they come from the system's set).
std::optional<CursorImage> generated_cursor(gui::CursorIcon icon);

}  // namespace window
