#pragma once
// Short names for the icon primitives, so that every glyph reads as a table
// of calls in grid units. Angles here are in degrees (y down, clockwise).
#include <initializer_list>
#include <numbers>
#include <vector>

#include "base/fmath.hpp"
#include "vidid/icons.hpp"

namespace vidid::glyph {

using gui::Vec2;
using Pts = std::initializer_list<Vec2>;

// Default roundings: polyline corners and closed outlines.
inline constexpr float kCorner = 0.38f;
inline constexpr float kClosed = 0.45f;
inline constexpr float kStroke = 1.42f;

inline float rad(float degrees) {
    return static_cast<float>(static_cast<double>(degrees) * std::numbers::pi / 180.0);
}

inline void line(const IconBox& b, Pts p, float r = kCorner) {
    icon_polyline(b, IconPoints(p.begin(), p.size()), r);
}
inline void loop(const IconBox& b, Pts p, float r = kClosed) {
    icon_outline(b, IconPoints(p.begin(), p.size()), r);
}
inline void fill(const IconBox& b, Pts p, float r = kClosed) {
    icon_fill_polygon(b, IconPoints(p.begin(), p.size()), r);
}
inline void bar(const IconBox& b, float x0, float y0, float x1, float y1, float w = kStroke) {
    icon_segment(b, x0, y0, x1, y1, w);
}
inline void dot(const IconBox& b, float x, float y, float k) {
    icon_dot(b, x, y, k);
}
inline void ring(const IconBox& b, float x, float y, float k) {
    icon_ring(b, x, y, k);
}
inline void arc(const IconBox& b, int steps, float cx, float cy, float r, float d0, float d1) {
    icon_arc(b, steps, cx, cy, r, rad(d0), rad(d1));
}
inline void earc(const IconBox& b, int steps, float cx, float cy, float rx, float ry, float d0,
                 float d1) {
    icon_ellipse_arc(b, steps, cx, cy, rx, ry, rad(d0), rad(d1));
}
inline void oval(const IconBox& b, int steps, float cx, float cy, float rx, float ry) {
    icon_ellipse(b, steps, cx, cy, rx, ry);
}
inline void curve(const IconBox& b, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, int steps = 12) {
    icon_bezier(b, steps, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
}
// Rectangles: stroked centred on the edge, stroked inside it, filled.
inline void frame(const IconBox& b, float x0, float y0, float x1, float y1, float r) {
    icon_rect_centred(b, x0, y0, x1, y1, r);
}
inline void inset(const IconBox& b, float x0, float y0, float x1, float y1, float r) {
    icon_rect_inside(b, x0, y0, x1, y1, r);
}
inline void block(const IconBox& b, float x0, float y0, float x1, float y1, float r) {
    icon_fill_rect(b, x0, y0, x1, y1, r);
}

// A point list made of straight pieces, circular arcs and cubic curves, for
// outlines that mix them; drawn through the same primitives.
class Shape {
  public:
    Shape& to(float x, float y) {
        points_.push_back({x, y});
        return *this;
    }
    // Arc points from d0 to d1 degrees, both ends included.
    Shape& arc(float cx, float cy, float r, float d0, float d1, int steps = 8) {
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const double a = t * rad(d1) + (1.0 - t) * rad(d0);
            points_.push_back({static_cast<float>(cx + r * base::cos_f64(a)),
                               static_cast<float>(cy + r * base::sin_f64(a))});
        }
        return *this;
    }
    // A cubic curve from the last point; the end point is included.
    Shape& bez(Vec2 c1, Vec2 c2, Vec2 e, int steps = 8) {
        const Vec2 s = points_.back();
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const float u = 1.0f - t;
            const float b0 = u * u * u;
            const float b1 = 3.0f * u * u * t;
            const float b2 = 3.0f * u * t * t;
            const float b3 = t * t * t;
            points_.push_back({b0 * s.x + b1 * c1.x + b2 * c2.x + b3 * e.x,
                               b0 * s.y + b1 * c1.y + b2 * c2.y + b3 * e.y});
        }
        return *this;
    }
    Shape& drop_last() {
        points_.pop_back();
        return *this;
    }
    const std::vector<Vec2>& points() const { return points_; }

    // Open stroke, closed stroke, fill; curves keep their own smoothness, so
    // only sharp corners are rounded (radius r).
    void line(const IconBox& b, float r = 0.0f) const { icon_polyline(b, points_, r); }
    void loop(const IconBox& b, float r = 0.0f) const { icon_outline(b, points_, r); }
    void fill(const IconBox& b, float r = 0.0f) const { icon_fill_polygon(b, points_, r); }

  private:
    std::vector<Vec2> points_;
};

}  // namespace vidid::glyph
