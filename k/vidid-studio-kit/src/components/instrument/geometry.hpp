/*
 * Thin shortcuts that let the panel painters give coordinates, byte colours and single-precision
 * angles directly. They keep no state, and the drawing ones pass straight through to the painter,
 * so the order of calls is the order of layers.
 */
#pragma once
// Small drawing helpers shared by the panel painters.
#include <cmath>

#include "base/fmath.hpp"
#include "gui/context.hpp"
#include "gui/geometry.hpp"

namespace vidid_studio::detail {

inline constexpr float kPi = 3.14159265358979323846f;

inline float cos_f(float a) {
    return static_cast<float>(base::cos_f64(a));
}
inline float sin_f(float a) {
    return static_cast<float>(base::sin_f64(a));
}

// The channels must already be multiplied by the alpha: (53, 53, 53, 53) is white at 53 / 255, not
// a dark grey. Values outside 0 to 255 wrap when narrowed to a byte.
inline gui::Color32 rgba(int r, int g, int b, int a) {
    return gui::Color32::premultiplied(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a));
}
inline gui::Color32 rgb(int r, int g, int b) {
    return rgba(r, g, b, 255);
}

inline void line(const gui::Painter& p, gui::Vec2 a, gui::Vec2 b, float width, gui::Color32 c) {
    p.line_segment(a, b, gui::Stroke{width, c});
}
inline void disc(const gui::Painter& p, float x, float y, float radius, gui::Color32 c) {
    p.circle_filled({x, y}, radius, c);
}
inline gui::CornerRadius corners(std::uint8_t r) {
    return gui::CornerRadius::same(r);
}
inline gui::Rect rect_xyxy(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y1}};
}
inline gui::Rect centred(gui::Vec2 centre, float w, float h) {
    return {{centre.x - w / 2.0f, centre.y - h / 2.0f}, {centre.x + w / 2.0f, centre.y + h / 2.0f}};
}
inline bool finite_rect(gui::Rect r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) &&
           std::isfinite(r.max.y);
}

}  // namespace vidid_studio::detail
