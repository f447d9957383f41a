#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/geometry.hpp"
#include "gui/shape.hpp"
#include "gui/texture.hpp"

namespace gui {

// One mesh and the rectangle (points) it is clipped to. Indices are 32-bit,
// colours premultiplied.
struct ClippedPrimitive {
    Rect clip;
    Mesh mesh;
    friend bool operator==(const ClippedPrimitive&, const ClippedPrimitive&) = default;
};

enum class CursorIcon : std::uint8_t {
    Default,
    None,
    PointingHand,
    Text,
    Grab,
    Grabbing,
    Move,
    NotAllowed,
    ResizeHorizontal,
    ResizeVertical,
    ResizeNeSw,
    ResizeNwSe,
};

// What the window is asked to do.
enum class ViewportCommand : std::uint8_t { ToggleMaximized, StartDrag, Minimize, Close };

struct PlatformOutput {
    CursorIcon cursor = CursorIcon::Default;
    std::vector<ViewportCommand> commands;
    std::vector<std::string> open_urls;
    // Text to put on the clipboard; empty for none.
    std::string copied_text;
};

// Everything a frame hands to the window and the renderer.
struct FullOutput {
    std::vector<ClippedPrimitive> primitives;
    TexturesDelta textures;
    float pixels_per_point = 1.0f;
    PlatformOutput platform;
    // Seconds until the next frame is wanted: 0 now, absent when no repaint
    // was asked for.
    std::optional<double> repaint_delay;
    // Passes run in this frame (1 to 3).
    std::uint32_t passes = 0;
};

}  // namespace gui
