/*
 * Pins down the shapes that the icon drawing primitives emit: their type, point counts, positions,
 * radii and strokes. Most tests pass a small drawing callback to a helper that runs one frame,
 * builds a 20-unit icon box of a chosen pixel size and hands back the layer's shapes in drawing
 * order. The box side sets the scale, so 20 px means 1 px per unit and 40 px means 2. Corner
 * rounding and the cloud outline are called directly, since they return plain points and need no
 * frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "gui/testing.hpp"
#include "vidid/icons.hpp"

namespace {

using gui::ClippedShape;
using gui::Color32;
using gui::Vec2;
using vidid::IconBox;

const Color32 kInk = Color32::opaque(10, 20, 30);
// Alpha 254 is one step below opaque: still visible, but enough to turn off the round caps, so a
// test can look at the path alone.
const Color32 kGlass = Color32::from_unmultiplied(10, 20, 30, 254);
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("primitives")};

// Shapes drawn by `draw` into a box of `side` px at (0, 0).
std::vector<ClippedShape> drawn(const std::function<void(const IconBox&)>& draw,
                                Color32 colour = kInk, float side = 20.0f) {
    gui::testing::Harness h(gui::ViewportInfo{{200, 200}, 1.0f});
    // The callback has to run inside the frame, where the painter exists. A failed ASSERT leaves
    // only this lambda, so the helper then returns a list without the callback's shapes.
    h.run([&](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(kLayer);
        const auto box = vidid::icon_stroke_geometry(p, {{0, 0}, {side, side}}, colour);
        ASSERT_TRUE(box.has_value());
        draw(*box);
    });
    // The list is returned by value, so it outlives the harness that is destroyed here.
    return h.context().layer_shapes(kLayer);
}

// Gives a reference into s, so the shape list must stay alive while it is used. A shape of another
// type makes std::get throw, which fails the test.
template <class T>
const T& as(const ClippedShape& s) {
    return std::get<T>(s.shape);
}

void expect_near(Vec2 a, Vec2 b, float tolerance = 2e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

// Inputs whose corners cannot or need not be rounded must come back point for point, hence the
// exact comparisons instead of a tolerance.
TEST(IconCorners, ShortAndStraightListsStaySharp) {
    const std::vector<Vec2> two{{1, 1}, {5, 5}};
    // Two points have no corner between them, and closing the list does not create one.
    EXPECT_EQ(vidid::round_polygon_corners(two, false, 0.38f), two);
    EXPECT_EQ(vidid::round_polygon_corners(two, true, 0.38f), two);
    const std::vector<Vec2> bend{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(vidid::round_polygon_corners(bend, false, 0.02f), bend);  // radius too small
    // A 179.9 degree corner is as good as straight (|cos| > 0.996).
    const float drop = 10.0f * std::tan(0.1f * 3.14159265f / 180.0f);
    const std::vector<Vec2> flat{{0, 0}, {10, drop}, {20, 0}};
    EXPECT_EQ(vidid::round_polygon_corners(flat, false, 0.38f), flat);
    // A corner of 170 degrees (|cos| = 0.985) is rounded.
    const float tilt = 10.0f * std::tan(5.0f * 3.14159265f / 180.0f);
    // The two edges tilt 5 degrees each, a turn of 10 degrees with a cosine of 0.985. The 8 points
    // are the two untouched ends plus six arc points in place of the corner.
    EXPECT_EQ(
        vidid::round_polygon_corners(std::vector<Vec2>{{0, 0}, {10, tilt}, {20, 0}}, false, 0.38f)
            .size(),
        8u);
    // A point on top of its neighbour is kept as it is.
    const std::vector<Vec2> doubled{{0, 0}, {5, 0}, {5, 0}, {5, 5}};
    // Both middle points touch the zero-length edge, which has no direction to measure an angle
    // from, so neither is rounded.
    EXPECT_EQ(vidid::round_polygon_corners(doubled, false, 0.38f), doubled);
}

TEST(IconCorners, RightAngleBecomesAQuarterArc) {
    // Corner (10, 0) between (0, 0) and (10, 10), radius 1: tangent points
    // 1 away on each edge, centre (9, 1), six points every 18 degrees.
    const std::vector<Vec2> out =
        vidid::round_polygon_corners(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, false, 1.0f);
    // First point, six arc points, last point. The ends of an open list are never rounded, so they
    // stay at indices 0 and 7.
    ASSERT_EQ(out.size(), 8u);
    expect_near(out[0], {0, 0});
    expect_near(out[1], {9, 0});
    // The arc begins straight above the centre (9, 1). After 18 degrees it has moved right by sin
    // 18 = 0.309 and is still cos 18 = 0.951 above the centre.
    expect_near(out[2], {9 + 0.30901699f, 1 - 0.95105652f});
    expect_near(out[3], {9 + 0.58778525f, 1 - 0.80901699f});
    expect_near(out[5], {9 + 0.95105652f, 1 - 0.30901699f});
    expect_near(out[6], {10, 1});
    expect_near(out[7], {10, 10});
    // Closed, all three corners are rounded; the first one's arc comes first.
    const std::vector<Vec2> closed =
        vidid::round_polygon_corners(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, true, 1.0f);
    // Three corners of six points each, with none of the original corner points left. Index 6 is
    // therefore the first arc point of the second corner, (10, 0).
    ASSERT_EQ(closed.size(), 18u);
    expect_near(closed[6], {9, 0});
}

// At a right angle the tangent distance equals the radius, so radius 5 would overrun the edge of
// length 1. Taking at most 0.45 of the shorter edge keeps the arcs at its two ends from meeting.
TEST(IconCorners, TightCornerIsHeldToPartOfTheShorterEdge) {
    // Edges of 1 and 4 with radius 5: the tangent distance is 0.45 x 1.
    const std::vector<Vec2> out =
        vidid::round_polygon_corners(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 4}}, false, 5.0f);
    ASSERT_EQ(out.size(), 8u);
    // The arc starts 0.45 before the corner, at 1 - 0.45 = 0.55, and ends 0.45 past it on the
    // longer edge.
    expect_near(out[1], {0.55f, 0});
    expect_near(out[6], {1, 0.45f});
}

// An open stroke is a path followed by a circle at its first and last point. The circles overlap
// the path, so with a translucent colour the overlap would show darker; they are left out then.
TEST(IconStrokes, CapsOnlyWithAnOpaqueColour) {
    const auto stroke = [](const IconBox& b) {
        vidid::icon_polyline(b, std::vector<Vec2>{{2, 3}, {12, 3}}, 0.38f);
    };
    const auto opaque = drawn(stroke, kInk, 40.0f);
    ASSERT_EQ(opaque.size(), 3u);
    const auto& path = as<gui::PathShape>(opaque[0]);
    EXPECT_FALSE(path.closed);
    // At 40 px a unit is 2 px, so the 1.42 unit stroke is 2.84 px wide, and the cap radius checked
    // below is half of that.
    EXPECT_EQ(path.stroke, (gui::Stroke{2.84f, kInk}));
    EXPECT_EQ(path.points, (std::vector<Vec2>{{4, 6}, {24, 6}}));
    for (std::size_t i = 1; i < 3; ++i) {
        const auto& cap = as<gui::CircleShape>(opaque[i]);
        EXPECT_FLOAT_EQ(cap.radius, 1.42f);
        EXPECT_EQ(cap.fill, kInk);
        EXPECT_FALSE(cap.stroke.visible());
    }
    EXPECT_EQ(as<gui::CircleShape>(opaque[1]).center, (Vec2{4, 6}));
    EXPECT_EQ(as<gui::CircleShape>(opaque[2]).center, (Vec2{24, 6}));
    const auto glass = drawn(stroke, kGlass, 40.0f);
    ASSERT_EQ(glass.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<gui::PathShape>(glass[0].shape));
    // Curves are open strokes too.
    EXPECT_EQ(drawn([](const IconBox& b) { vidid::icon_arc(b, 8, 10, 10, 5, 0, 1); }).size(), 3u);
    EXPECT_EQ(
        drawn([](const IconBox& b) { vidid::icon_bezier(b, 8, 3, 3, 5, 9, 9, 5, 17, 17); }).size(),
        3u);
}

// A polyline needs two points, an outline or a filled polygon three. Below that, or with a fully
// transparent colour, the layer must stay empty instead of receiving invisible shapes.
TEST(IconStrokes, TooFewPointsOrInvisibleDrawNothing) {
    const std::vector<Vec2> one{{5, 5}};
    const std::vector<Vec2> two{{5, 5}, {9, 9}};
    const std::vector<Vec2> tri{{5, 5}, {9, 9}, {5, 9}};
    EXPECT_TRUE(drawn([&](const IconBox& b) { vidid::icon_polyline(b, one, 0.38f); }).empty());
    EXPECT_TRUE(drawn([&](const IconBox& b) { vidid::icon_outline(b, two, 0.45f); }).empty());
    EXPECT_TRUE(drawn([&](const IconBox& b) { vidid::icon_fill_polygon(b, two, 0.45f); }).empty());
    const Color32 clear = Color32::transparent();
    EXPECT_TRUE(
        drawn([&](const IconBox& b) { vidid::icon_outline(b, tri, 0.45f); }, clear).empty());
    EXPECT_TRUE(
        drawn([&](const IconBox& b) { vidid::icon_fill_polygon(b, tri, 0.45f); }, clear).empty());
    EXPECT_TRUE(
        drawn([&](const IconBox& b) { vidid::icon_polyline(b, two, 0.38f); }, clear).empty());
    // The closed kinds: an outline is a closed unfilled path, a fill a polygon.
    const auto outline = drawn([&](const IconBox& b) { vidid::icon_outline(b, tri, 0.45f); });
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_TRUE(as<gui::PathShape>(outline[0]).closed);
    EXPECT_EQ(as<gui::PathShape>(outline[0]).fill.a, 0);
    // A closed outline rounds all its corners: 3 x 6 points.
    EXPECT_EQ(as<gui::PathShape>(outline[0]).points.size(), 18u);
    const auto fill = drawn([&](const IconBox& b) { vidid::icon_fill_polygon(b, tri, 0.45f); });
    ASSERT_EQ(fill.size(), 1u);
    // A filled polygon is a PolygonShape, while a bar from icon_segment is a filled PathShape;
    // code that reads the shapes has to tell them apart.
    EXPECT_EQ(as<gui::PolygonShape>(fill[0]).fill, kInk);
}

// A bar is a filled outline with its round ends built in, so it needs no separate caps even though
// the ink is opaque.
TEST(IconBars, BarIsFourteenPointsAroundBothEnds) {
    // (2, 5) to (12, 5) at 2 px per unit, width 1: radius 1 px.
    const auto shapes =
        drawn([](const IconBox& b) { vidid::icon_segment(b, 2, 5, 12, 5, 1.0f); }, kInk, 40.0f);
    ASSERT_EQ(shapes.size(), 1u);
    const auto& bar = as<gui::PathShape>(shapes[0]);
    EXPECT_TRUE(bar.closed);
    EXPECT_EQ(bar.fill, kInk);
    EXPECT_FALSE(bar.stroke.visible());
    ASSERT_EQ(bar.points.size(), 14u);
    const float c30 = 0.8660254f;
    // Seven points at 30 degree steps go round the far end from its top (24, 9) to its bottom (24,
    // 11), then seven more round the near end from (4, 11) to (4, 9). Closing the path draws the
    // upper edge.
    const std::vector<Vec2> expected{{24, 9},           {24.5f, 10 - c30},
                                     {24 + c30, 9.5f},  {25, 10},
                                     {24 + c30, 10.5f}, {24.5f, 10 + c30},
                                     {24, 11},          {4, 11},
                                     {3.5f, 10 + c30},  {4 - c30, 10.5f},
                                     {3, 10},           {4 - c30, 9.5f},
                                     {3.5f, 10 - c30},  {4, 9}};
    for (std::size_t i = 0; i < 14; ++i) expect_near(bar.points[i], expected[i]);
}

// Equal end points leave no direction to build the two half circles around, so a circle is drawn
// instead.
TEST(IconBars, ZeroLengthBarIsADotOfTheBarRadius) {
    const auto wide =
        drawn([](const IconBox& b) { vidid::icon_segment(b, 7, 7, 7, 7, 1.8f); }, kInk, 40.0f);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(as<gui::CircleShape>(wide[0]).center, (Vec2{14, 14}));
    // Half of the 1.8 unit width is 0.9 units, or 1.8 px at 2 px per unit.
    EXPECT_FLOAT_EQ(as<gui::CircleShape>(wide[0]).radius, 1.8f);
    const auto tiny =
        drawn([](const IconBox& b) { vidid::icon_segment(b, 7, 7, 7, 7, 1.42f); }, kInk, 2.0f);
    ASSERT_EQ(tiny.size(), 1u);
    // At 0.1 px per unit the radius would be 1.42 x 0.1 / 2 = 0.071 px. It is held at 0.45 px so
    // that the dot does not vanish in a very small icon.
    EXPECT_FLOAT_EQ(as<gui::CircleShape>(tiny[0]).radius, 0.45f);
}

// Step counts below a floor are raised: 4 for arcs, 6 for ellipse arcs, 8 for Beziers and 12 for
// ellipses. Higher requests are kept as given.
TEST(IconCurves, StepsHaveTheirFloors) {
    struct Case {
        const char* name;
        std::function<void(const IconBox&)> draw;
        // Points expected after the floor is applied. Open curves have steps + 1 points; a closed
        // ellipse has exactly as many as steps, because its first point is not repeated.
        std::size_t points;
        bool closed;
    };
    const Case cases[] = {
        {"arc 2 -> 4", [](const IconBox& b) { vidid::icon_arc(b, 2, 10, 10, 5, 0, 1); }, 5, false},
        {"arc 9", [](const IconBox& b) { vidid::icon_arc(b, 9, 10, 10, 5, 0, 1); }, 10, false},
        {"ellipse arc 4 -> 6",
         [](const IconBox& b) { vidid::icon_ellipse_arc(b, 4, 10, 10, 5, 3, 0, 1); }, 7, false},
        {"bezier 5 -> 8",
         [](const IconBox& b) { vidid::icon_bezier(b, 5, 3, 3, 5, 9, 9, 5, 17, 17); }, 9, false},
        {"bezier 12", [](const IconBox& b) { vidid::icon_bezier(b, 12, 3, 3, 5, 9, 9, 5, 17, 17); },
         13, false},
        {"ellipse 5 -> 12", [](const IconBox& b) { vidid::icon_ellipse(b, 5, 10, 10, 6, 4); }, 12,
         true},
        {"ellipse 16", [](const IconBox& b) { vidid::icon_ellipse(b, 16, 10, 10, 6, 4); }, 16,
         true},
    };
    for (const Case& c : cases) {
        // The translucent colour suppresses the caps, so open and closed curves alike yield a
        // single path.
        const auto shapes = drawn(c.draw, kGlass);
        ASSERT_EQ(shapes.size(), 1u) << c.name;
        const auto& path = as<gui::PathShape>(shapes[0]);
        EXPECT_EQ(path.points.size(), c.points) << c.name;
        EXPECT_EQ(path.closed, c.closed) << c.name;
    }
    // Ends and middles: an ellipse arc from 0 to pi/2, a Bezier at t = 1/2.
    const auto earc =
        drawn([](const IconBox& b) { vidid::icon_ellipse_arc(b, 6, 10, 10, 5, 3, 0, 1.5707963f); },
              kGlass);
    expect_near(as<gui::PathShape>(earc[0]).points.front(), {15, 10});
    expect_near(as<gui::PathShape>(earc[0]).points.back(), {10, 13});
    // Six steps over 90 degrees are 15 degrees each, so point 3 lies at 45 degrees, where cosine
    // and sine are both 0.7071.
    expect_near(as<gui::PathShape>(earc[0]).points[3],
                {10 + 5 * 0.70710678f, 10 + 3 * 0.70710678f});
    // With 8 steps, point 4 is t = 1/2: x = (2 + 18 + 42 + 18) / 8 = 10 and y = (4 + 48 + 48 + 4)
    // / 8 = 13.
    const auto bez = drawn(
        [](const IconBox& b) { vidid::icon_bezier(b, 8, 2, 4, 6, 16, 14, 16, 18, 4); }, kGlass);
    // B(1/2) = (p0 + 3 p1 + 3 p2 + p3) / 8.
    expect_near(as<gui::PathShape>(bez[0]).points[4], {10, 13});
    const auto oval = drawn([](const IconBox& b) { vidid::icon_ellipse(b, 12, 10, 10, 6, 4); });
    expect_near(as<gui::PathShape>(oval[0]).points[0], {16, 10});
    // Twelve points are 30 degrees apart, so point 3 is at 90 degrees, which is below the centre
    // because y grows downwards.
    expect_near(as<gui::PathShape>(oval[0]).points[3], {10, 14});
}

// One unit is one pixel here, so the radii round directly: 0.5 to 1, 2.6 to 3 and 1.2 to 1.
TEST(IconRects, RadiiRoundToWholePixelsAndStrokesKeepTheirSide) {
    const auto shapes = drawn(
        [](const IconBox& b) {
            vidid::icon_fill_rect(b, 2, 3, 8, 9, 0.5f);
            vidid::icon_rect_inside(b, 2, 3, 8, 9, 2.6f);
            vidid::icon_rect_centred(b, 2, 3, 8, 9, 1.2f);
        },
        kInk, 20.0f);
    ASSERT_EQ(shapes.size(), 3u);
    const auto& fill = as<gui::RectShape>(shapes[0]);
    EXPECT_EQ(fill.rect, (gui::Rect{{2, 3}, {8, 9}}));
    EXPECT_EQ(fill.fill, kInk);
    EXPECT_FALSE(fill.stroke.visible());
    EXPECT_EQ(fill.radius, gui::CornerRadius::same(1));  // 0.5 rounds away from zero
    const auto& inside = as<gui::RectShape>(shapes[1]);
    EXPECT_EQ(inside.radius, gui::CornerRadius::same(3));
    // The stroke kind decides where the line lies: Inside keeps it within the given rectangle,
    // Middle puts half of it on either side of the edge.
    EXPECT_EQ(inside.stroke_kind, gui::StrokeKind::Inside);
    EXPECT_EQ(inside.stroke, (gui::Stroke{1.42f, kInk}));
    EXPECT_EQ(inside.fill.a, 0);
    const auto& centred = as<gui::RectShape>(shapes[2]);
    EXPECT_EQ(centred.radius, gui::CornerRadius::same(1));
    EXPECT_EQ(centred.stroke_kind, gui::StrokeKind::Middle);
    // A huge icon clamps the radius to 127 px.
    const auto big = drawn([](const IconBox& b) { vidid::icon_fill_rect(b, 2, 2, 18, 18, 2.6f); },
                           kInk, 2000.0f);
    // At 100 px per unit the radius 2.6 would be 260 px, well over the limit.
    EXPECT_EQ(as<gui::RectShape>(big[0]).radius, gui::CornerRadius::same(127));
}

TEST(IconCloud, OutlineIsClosedInsideTheMargin) {
    const std::vector<Vec2> cloud = vidid::icon_cloud_points();
    // Besides asking for a reasonably smooth curve, this stops an empty list before front() and
    // back() are read below.
    ASSERT_GE(cloud.size(), 20u);
    for (const Vec2 p : cloud) {
        // The points are in icon units, so 2.2 to 17.8 leaves the same 2.2 unit margin on all four
        // sides of the 20-unit box.
        EXPECT_GE(p.x, 2.2f);
        EXPECT_LE(p.x, 17.8f);
        EXPECT_GE(p.y, 2.2f);
        EXPECT_LE(p.y, 17.8f);
    }
    // A flat base: it starts and ends on the same line.
    EXPECT_NEAR(cloud.front().y, cloud.back().y, 1e-4f);
}

}  // namespace
