#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/geometry.hpp"

namespace gui {

// An icon as straight (not premultiplied) 8-bit RGBA pixels, row-major.
struct IconImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    friend bool operator==(const IconImage&, const IconImage&) = default;
};

// How the native window runner opens its window. Plain data, so that a kit
// can fill it without linking any window code.
struct WindowOptions {
    std::string title;
    // The window class (application identifier); empty for the runner's default.
    std::string app_id;
    // Inner size in logical points.
    Vec2 inner_size{800.0f, 600.0f};
    std::optional<Vec2> min_inner_size;
    // An ARGB surface when the display offers one.
    bool transparent = false;
    // The window manager's frame and title bar.
    bool decorations = true;
    std::optional<IconImage> icon;
    // Window geometry and persisted interface memory kept between runs.
    bool persist_window = true;
    friend bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

}  // namespace gui
