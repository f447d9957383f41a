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

// The edge or corner a native resize drags.
enum class ResizeDirection : std::uint8_t {
    North,
    South,
    East,
    West,
    NorthEast,
    SouthEast,
    NorthWest,
    SouthWest,
};

// What the window is asked to do. The kinds that carry no value convert to a
// command: `send_viewport_command(ViewportCommand::Close)`.
struct ViewportCommand {
    enum Kind : std::uint8_t {
        ToggleMaximized,
        SetMaximized,
        // A native move of the window with the pressed pointer, begun now.
        StartDrag,
        // A native resize with the pressed pointer, begun now.
        BeginResize,
        Minimize,
        Close,
    };
    Kind kind = Close;
    // SetMaximized: the wanted state.
    bool maximized = false;
    // BeginResize: the edge or corner that follows the pointer.
    ResizeDirection direction = ResizeDirection::SouthEast;

    constexpr ViewportCommand(Kind k) : kind(k) {}  // NOLINT(google-explicit-constructor)
    static constexpr ViewportCommand set_maximized(bool on) {
        ViewportCommand c(SetMaximized);
        c.maximized = on;
        return c;
    }
    static constexpr ViewportCommand begin_resize(ResizeDirection d) {
        ViewportCommand c(BeginResize);
        c.direction = d;
        return c;
    }
    friend bool operator==(const ViewportCommand&, const ViewportCommand&) = default;
};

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
