// The icon drawing primitives: box fitting, corner rounding, strokes, bars,
// curves, rectangles, dots and rings. Angles go through base's trigonometry
// so that an icon gives the same points on every machine.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "vidid/icons.hpp"

namespace vidid {

namespace {

using gui::Vec2;

// Turns shapes given on a 20-unit grid into pixel shapes on the box's painter.
// icon_stroke_geometry fits the largest centred square into a rectangle, paint_icon offers that
// box to the icon families, and these call the primitives below. Corners are rounded in grid units
// first and mapped to pixels afterwards, so radii scale with the icon. The box keeps a plain
// pointer to the painter and must not outlive it. Lines, outlines and rings use the stroke colour,
// while segments, dots and filled shapes use the fill colour.
gui::Stroke box_stroke(const IconBox& box) {
    return {box.stroke_width, box.stroke_color};
}

// One grid unit is box.unit pixels. In a 40 pixel square the unit is 2, so (10, 10) lands 20
// pixels from the origin on both axes, the centre.
Vec2 to_screen(const IconBox& box, Vec2 p) {
    return {box.origin_x + box.unit * p.x, box.origin_y + box.unit * p.y};
}

// Grid points rounded with `radius` and mapped to pixels, stroked open.
void stroke_open(const IconBox& box, IconPoints points, float radius) {
    std::vector<Vec2> screen = round_polygon_corners(points, false, radius);
    icon_points_to_screen(screen, box);
    icon_stroke_points(box, std::move(screen));
}

}  // namespace

// Gives no box when the rectangle has no positive, finite square to draw in.
std::optional<IconBox> icon_stroke_geometry(const gui::Painter& painter, gui::Rect rect,
                                            gui::Color32 colour) {
    const float width = rect.width();
    const float height = rect.height();
    // std::min returns its first argument when the comparison is false, so a NaN width would win
    // over a good height. A NaN height already yields the width and needs no test.
    const float side = std::isnan(width) ? height : std::min(width, height);
    // The negated test also rejects NaN, which a plain side <= 0 would let through, along with
    // empty and inverted rectangles.
    if (!(side > 0.0f) || !std::isfinite(side)) return std::nullopt;
    IconBox box;
    box.painter = &painter;
    // The square is centred: a 60 by 40 rectangle at (0, 0) gives side 40 and origin (10, 0).
    box.origin_x = (rect.min.x + rect.max.x) / 2.0f - side / 2.0f;
    box.origin_y = (rect.min.y + rect.max.y) / 2.0f - side / 2.0f;
    // A NaN or infinite edge can leave a finite side (NaN width, finite
    // height) but no place to draw: such a box would put NaN points in the
    // shape list.
    if (!std::isfinite(box.origin_x) || !std::isfinite(box.origin_y)) return std::nullopt;
    box.unit = side / 20.0f;
    // The line width follows the size: 1.42 pixels for a 20 pixel icon, about 1.14 for a 16 pixel
    // one.
    box.stroke_width = box.unit * 1.42f;
    box.stroke_color = colour;
    box.fill_color = colour;
    return box;
}

// False means either that the rectangle was unusable or that no family knows the kind.
bool paint_icon(std::uint8_t kind, const gui::Painter& painter, gui::Rect rect,
                gui::Color32 colour) {
    const std::optional<IconBox> box = icon_stroke_geometry(painter, rect, colour);
    if (!box) return false;
    // The chain stops at the first family that returns true, so one call paints one icon. A family
    // that drew something and then returned false would leave its marks under another icon.
    return paint_icons_navigation(*box, kind) || paint_icons_layout(*box, kind) ||
           paint_icons_files(*box, kind) || paint_icons_editing(*box, kind) ||
           paint_icons_media(*box, kind) || paint_icons_status(*box, kind) ||
           paint_icons_technical(*box, kind) || paint_icons_charts(*box, kind) ||
           paint_icons_system(*box, kind) || paint_icons_people(*box, kind);
}

bool paint_icon(IconKind kind, const gui::Painter& painter, gui::Rect rect, gui::Color32 colour) {
    return paint_icon(static_cast<std::uint8_t>(kind), painter, rect, colour);
}

// Replaces each corner by six points on an arc that touches both of its edges. Corners that cannot
// be rounded sensibly are kept as they are, so the result has at least as many points as the
// input. For an open line the two ends are copied unchanged.
std::vector<Vec2> round_polygon_corners(IconPoints points, bool closed, float radius) {
    const std::size_t n = points.size();
    // Fewer than three points have no corner to round, and a radius near zero, as the curves pass,
    // means a plain copy.
    if (n < 3 || radius <= 0.02f) return {points.begin(), points.end()};
    std::vector<Vec2> out;
    out.reserve(n * 6);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 p = points[i];
        if (!closed && (i == 0 || i + 1 == n)) {
            out.push_back(p);
            continue;
        }
        // The neighbours wrap around for a closed shape; the test for 0 comes first because the
        // index is unsigned.
        const Vec2 a = points[i == 0 ? n - 1 : i - 1];
        const Vec2 b = points[i + 1 == n ? 0 : i + 1];
        const double ux = static_cast<double>(a.x) - p.x;
        const double uy = static_cast<double>(a.y) - p.y;
        const double vx = static_cast<double>(b.x) - p.x;
        const double vy = static_cast<double>(b.y) - p.y;
        const double la = base::hypot_f64(ux, uy);
        const double lb = base::hypot_f64(vx, vy);
        // A neighbour on the same spot gives no direction, and dividing by its distance would give
        // NaN or infinity.
        if (la < 0.0001 || lb < 0.0001) {
            out.push_back(p);
            continue;
        }
        const Vec2 u{static_cast<float>(ux / la), static_cast<float>(uy / la)};
        const Vec2 v{static_cast<float>(vx / lb), static_cast<float>(vy / lb)};
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos has no
        // value.
        const double c =
            std::clamp(static_cast<double>(u.x) * v.x + static_cast<double>(u.y) * v.y, -1.0, 1.0);
        // Near -1 the edges run almost straight on, near 1 they fold back on themselves. The limit
        // is about 5 degrees from either case.
        if (std::fabs(c) > 0.996) {
            out.push_back(p);
            continue;
        }
        // Half the angle between the edges; the arc's centre lies on that bisector.
        const double theta = base::acos_f64(c) / 2.0;
        const double tan_t = base::tan_f64(theta);
        const double sin_t = base::sin_f64(theta);
        if (std::fabs(tan_t) < 0.0001 || std::fabs(sin_t) < 0.0001) {
            out.push_back(p);
            continue;
        }
        // Distance from the corner to where the arc starts. The cap of 45 percent keeps the arcs
        // at both ends of an edge from overlapping. A right angle with radius 2 and edges of 9 and
        // 10 gives 2; with edges of 2 it gives 0.9.
        const double d = std::min({static_cast<double>(radius) / tan_t, 0.45 * la, 0.45 * lb});
        // The radius that fits the capped distance, which can be smaller than the one asked for.
        const double r = tan_t * d;
        if (r < 0.03) {
            out.push_back(p);
            continue;
        }
        const double wx = static_cast<double>(u.x) + v.x;
        const double wy = static_cast<double>(u.y) + v.y;
        const double lw = base::hypot_f64(wx, wy);
        if (lw < 0.0001) {
            out.push_back(p);
            continue;
        }
        // The centre sits r / sin(theta) along the bisector, which puts both edges at distance r
        // from it.
        const double cx = p.x + wx / lw * (r / sin_t);
        const double cy = p.y + wy / lw * (r / sin_t);
        const double start = base::atan2_f64(p.y + u.y * d - cy, p.x + u.x * d - cx);
        const double end = base::atan2_f64(p.y + v.y * d - cy, p.x + v.x * d - cx);
        double sweep = end - start;
        // Takes the short way round. From 170 to -170 degrees the difference is -340, which
        // becomes 20.
        if (sweep > std::numbers::pi) sweep -= 2.0 * std::numbers::pi;
        if (sweep < -std::numbers::pi) sweep += 2.0 * std::numbers::pi;
        // Both ends are included, so the first and last points lie on the two edges.
        for (int k = 0; k <= 5; ++k) {
            const double angle = start + k / 5.0 * sweep;
            out.push_back({static_cast<float>(cx + r * base::cos_f64(angle)),
                           static_cast<float>(cy + r * base::sin_f64(angle))});
        }
    }
    return out;
}

void icon_points_to_screen(std::span<Vec2> points, const IconBox& box) {
    for (Vec2& p : points) p = to_screen(box, p);
}

// Takes the points by value so that they can be moved on to the painter.
void icon_stroke_points(const IconBox& box, std::vector<Vec2> screen_points) {
    if (screen_points.size() < 2) return;
    const gui::Stroke stroke = box_stroke(box);
    if (!stroke.visible()) return;
    // The ends are copied before the move below, after which the vector can no longer be read for
    // them.
    const Vec2 first = screen_points.front();
    const Vec2 last = screen_points.back();
    box.painter->path(std::move(screen_points), false, stroke);
    // Round caps, for opaque colours only. They overlap the ends of the line, and with a
    // translucent colour the overlap would show as darker spots.
    if (box.stroke_color.a == 255) {
        box.painter->circle_filled(first, box.stroke_width / 2.0f, box.fill_color);
        box.painter->circle_filled(last, box.stroke_width / 2.0f, box.fill_color);
    }
}

void icon_polyline(const IconBox& box, IconPoints points, float radius) {
    stroke_open(box, points, radius);
}

// A closed path has no ends, so no caps are added.
void icon_outline(const IconBox& box, IconPoints points, float radius) {
    if (points.size() < 3) return;
    const gui::Stroke stroke = box_stroke(box);
    if (!stroke.visible()) return;
    std::vector<Vec2> screen = round_polygon_corners(points, true, radius);
    icon_points_to_screen(screen, box);
    box.painter->path(std::move(screen), true, stroke);
}

// Takes concave outlines too, such as the star.
void icon_fill_polygon(const IconBox& box, IconPoints points, float radius) {
    if (points.size() < 3 || box.fill_color.a == 0) return;
    std::vector<Vec2> screen = round_polygon_corners(points, true, radius);
    icon_points_to_screen(screen, box);
    box.painter->polygon(std::move(screen), box.fill_color);
}

// Draws a bar with round ends as one filled polygon, so even a translucent colour stays uniform.
// The width is in grid units.
void icon_segment(const IconBox& box, float x0, float y0, float x1, float y1, float width) {
    if (box.fill_color.a == 0) return;
    const Vec2 a = to_screen(box, {x0, y0});
    const Vec2 b = to_screen(box, {x1, y1});
    // Half the width, but at least 0.45 pixels so that small icons keep visible bars: width 1.42
    // at unit 0.5 would give 0.355.
    const float radius = std::max(width * 0.5f * box.unit, 0.45f);
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    // With no length there is no direction, so the bar becomes a dot.
    if (base::hypot_f64(dx, dy) < 0.001) {
        box.painter->circle_filled(a, radius, box.fill_color);
        return;
    }
    const double direction = base::atan2_f64(dy, dx);
    const double step = std::numbers::pi / 6.0;
    std::vector<Vec2> points;
    points.reserve(14);
    // Half a circle around the far end, from one side of the bar to the other. The second loop
    // does the same around the near end, and the edges between the halves form the long sides: 14
    // points in all.
    for (int k = 0; k <= 6; ++k) {
        const double angle = direction - std::numbers::pi / 2.0 + k * step;
        points.push_back({static_cast<float>(b.x + radius * base::cos_f64(angle)),
                          static_cast<float>(b.y + radius * base::sin_f64(angle))});
    }
    for (int k = 0; k <= 6; ++k) {
        const double angle = direction + std::numbers::pi / 2.0 + k * step;
        points.push_back({static_cast<float>(a.x + radius * base::cos_f64(angle)),
                          static_cast<float>(a.y + radius * base::sin_f64(angle))});
    }
    box.painter->convex_polygon(std::move(points), box.fill_color, {});
}

namespace {

// steps + 1 points of an elliptic arc, angle = t a1 + (1 - t) a0.
std::vector<Vec2> arc_points(int steps, float cx, float cy, float rx, float ry, float a0,
                             float a1) {
    std::vector<Vec2> points;
    points.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // Blending the two angles also works when a1 is less than a0; the arc then runs backwards.
        const double angle = t * a1 + (1.0 - t) * a0;
        points.push_back({static_cast<float>(cx + rx * base::cos_f64(angle)),
                          static_cast<float>(cy + ry * base::sin_f64(angle))});
    }
    return points;
}

}  // namespace

// Curves are already smooth: their points are stroked without rounding.
void icon_arc(const IconBox& box, int steps, float cx, float cy, float r, float a0, float a1) {
    // The lower limit keeps the curve from getting too coarse and the division by steps from being
    // by zero. Angles are in radians.
    stroke_open(box, arc_points(std::max(steps, 4), cx, cy, r, r, a0, a1), 0.0f);
}

void icon_ellipse_arc(const IconBox& box, int steps, float cx, float cy, float rx, float ry,
                      float a0, float a1) {
    stroke_open(box, arc_points(std::max(steps, 6), cx, cy, rx, ry, a0, a1), 0.0f);
}

void icon_ellipse(const IconBox& box, int steps, float cx, float cy, float rx, float ry) {
    const int n = std::max(steps, 12);
    const gui::Stroke stroke = box_stroke(box);
    if (!stroke.visible()) return;
    std::vector<Vec2> points;
    points.reserve(static_cast<std::size_t>(n));
    // Stops before the full turn, because the closed path joins the last point to the first.
    for (int i = 0; i < n; ++i) {
        const double angle = static_cast<double>(i) / n * 2.0 * std::numbers::pi;
        points.push_back({static_cast<float>(cx + rx * base::cos_f64(angle)),
                          static_cast<float>(cy + ry * base::sin_f64(angle))});
    }
    icon_points_to_screen(points, box);
    box.painter->path(std::move(points), true, stroke);
}

void icon_bezier(const IconBox& box, int steps, float x0, float y0, float x1, float y1, float x2,
                 float y2, float x3, float y3) {
    const int n = std::max(steps, 8);
    std::vector<Vec2> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float s = 1.0f - t;
        // Weights of the four points; they add up to 1. Halfway they are 1/8, 3/8, 3/8 and 1/8,
        // and at the ends the curve meets the first and last point exactly.
        const float b0 = s * s * s;
        const float b1 = 3.0f * s * s * t;
        const float b2 = 3.0f * s * t * t;
        const float b3 = t * t * t;
        points.push_back(
            {b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3, b0 * y0 + b1 * y1 + b2 * y2 + b3 * y3});
    }
    stroke_open(box, points, 0.0f);
}

namespace {

gui::Rect screen_rect(const IconBox& box, float x0, float y0, float x1, float y1) {
    return {to_screen(box, {x0, y0}), to_screen(box, {x1, y1})};
}

gui::CornerRadius corner(const IconBox& box, float r) {
    // The radius becomes whole pixels: 1.8 at unit 0.8 is 1.44 and gives 1. The clamp also makes
    // the narrowing to a byte lossless.
    const int px = std::clamp(base::round_sat<int>(box.unit * r), 0, 127);
    return gui::CornerRadius::same(static_cast<std::uint8_t>(px));
}

}  // namespace

void icon_fill_rect(const IconBox& box, float x0, float y0, float x1, float y1, float r) {
    if (box.fill_color.a == 0) return;
    box.painter->rect_filled(screen_rect(box, x0, y0, x1, y1), corner(box, r), box.fill_color);
}

// The stroke stays within the given edges, whereas icon_rect_centred lets it straddle them by half
// its width.
void icon_rect_inside(const IconBox& box, float x0, float y0, float x1, float y1, float r) {
    if (!box_stroke(box).visible()) return;
    box.painter->rect_stroke(screen_rect(box, x0, y0, x1, y1), corner(box, r), box_stroke(box),
                             gui::StrokeKind::Inside);
}

void icon_rect_centred(const IconBox& box, float x0, float y0, float x1, float y1, float r) {
    if (!box_stroke(box).visible()) return;
    box.painter->rect_stroke(screen_rect(box, x0, y0, x1, y1), corner(box, r), box_stroke(box),
                             gui::StrokeKind::Middle);
}

void icon_dot(const IconBox& box, float x, float y, float k) {
    if (box.fill_color.a == 0) return;
    // The radius has a floor of 0.75 pixels, so a dot of 0.8 units at unit 0.5 does not shrink to
    // 0.4.
    box.painter->circle_filled(to_screen(box, {x, y}), std::max(k * box.unit, 0.75f),
                               box.fill_color);
}

void icon_ring(const IconBox& box, float x, float y, float k) {
    if (!box_stroke(box).visible()) return;
    box.painter->circle_stroke(to_screen(box, {x, y}), k * box.unit, box_stroke(box));
}

}  // namespace vidid
