// The glyphs whose construction is fixed: each must emit exactly the shapes
// of its listed primitive calls (points, radii, widths and steps).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "gui/testing.hpp"
#include "vidid/icons.hpp"

namespace {

using gui::Vec2;
using vidid::IconBox;
using vidid::IconKind;

// Table entries pass nested brace lists, which build the vector here. Every entry leaves r at
// 0.38, so that corner radius is part of the fixed construction.
void polyline(const IconBox& b, std::vector<Vec2> p, float r = 0.38f) {
    vidid::icon_polyline(b, p, r);
}

// Pairs a glyph with the primitive calls that rebuild it. The test decides which layer draw paints
// to through the box it hands in.
struct Construction {
    IconKind kind;
    std::function<void(const IconBox&)> draw;
};

// Coordinates are in icon units, 20 across the box, with y growing downwards. Shapes are compared
// by position in the layer, so the order of calls within an entry matters as much as their
// numbers.
const Construction kConstructions[] = {
    {IconKind::Home,
     [](const IconBox& b) {
         polyline(b, {{3, 9.2f}, {10, 3}, {17, 9.2f}});
         // Walls, floor and door are one open stroke: the floor breaks off at x = 8.6, goes up to
         // y = 12 for the door and comes back down at 11.4.
         polyline(b, {{5, 8},
                      {5, 16.8f},
                      {8.6f, 16.8f},
                      {8.6f, 12},
                      {11.4f, 12},
                      {11.4f, 16.8f},
                      {15, 16.8f},
                      {15, 8}});
     }},
    {IconKind::Search,
     [](const IconBox& b) {
         vidid::icon_ring(b, 8.6f, 8.6f, 5.1f);
         // The handle starts 3.7 units right of and below the ring's centre, a distance of about
         // 5.23, so just beyond the ring radius of 5.1.
         vidid::icon_segment(b, 12.3f, 12.3f, 17, 17, 1.42f);
     }},
    {IconKind::ChevronLeft,
     [](const IconBox& b) {
         polyline(b, {{12.2f, 5}, {7.2f, 10}, {12.2f, 15}});
     }},
    {IconKind::ArrowLeft,
     [](const IconBox& b) {
         // The shaft ends on (3.8, 10), the same point as the bend of the arrow head drawn next.
         vidid::icon_segment(b, 16.5f, 10, 3.8f, 10, 1.42f);
         polyline(b, {{8.6f, 5.2f}, {3.8f, 10}, {8.6f, 14.8f}});
     }},
    {IconKind::DotsHorizontal,
     [](const IconBox& b) {
         vidid::icon_dot(b, 5, 10, 1.25f);
         vidid::icon_dot(b, 10, 10, 1.25f);
         vidid::icon_dot(b, 15, 10, 1.25f);
     }},
    {IconKind::Plus,
     [](const IconBox& b) {
         vidid::icon_segment(b, 10, 4, 10, 16, 1.42f);
         vidid::icon_segment(b, 4, 10, 16, 10, 1.42f);
     }},
    {IconKind::Close,
     [](const IconBox& b) {
         vidid::icon_segment(b, 5, 5, 15, 15, 1.42f);
         vidid::icon_segment(b, 15, 5, 5, 15, 1.42f);
     }},
    {IconKind::Play,
     [](const IconBox& b) {
         const std::vector<Vec2> p{{6, 3.9f}, {16.2f, 10}, {6, 16.1f}};
         vidid::icon_fill_polygon(b, p, 1.15f);
     }},
    {IconKind::Pause,
     [](const IconBox& b) {
         // Both bars are 3 units wide and mirror each other about x = 10.
         vidid::icon_fill_rect(b, 5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
         vidid::icon_fill_rect(b, 11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
     }},
    {IconKind::Stop, [](const IconBox& b) { vidid::icon_fill_rect(b, 5, 5, 15, 15, 2.2f); }},
    {IconKind::Record,
     [](const IconBox& b) {
         vidid::icon_dot(b, 10, 10, 4.6f);
         vidid::icon_ring(b, 10, 10, 7.2f);
     }},
    {IconKind::SkipBack,
     [](const IconBox& b) {
         vidid::icon_segment(b, 4.6f, 4.6f, 4.6f, 15.4f, 1.6f);
         const std::vector<Vec2> p{{15.4f, 4.8f}, {7.6f, 10}, {15.4f, 15.2f}};
         // The triangle is a closed outline here, not a filled polygon as in Play.
         vidid::icon_outline(b, p, 0.85f);
     }},
    {IconKind::Volume,
     [](const IconBox& b) {
         const std::vector<Vec2> p{{3.5f, 8},   {6.8f, 8},  {11, 4.5f},
                                   {11, 15.5f}, {6.8f, 12}, {3.5f, 12}};
         vidid::icon_outline(b, p, 0.45f);
         // Both waves share the centre (11.5, 10). Angle 0 points right and positive angles turn
         // downwards, so the arcs run from top to bottom; 8 and 10 are their step counts.
         vidid::icon_arc(b, 8, 11.5f, 10, 3, -0.8f, 0.8f);
         vidid::icon_arc(b, 10, 11.5f, 10, 5.3f, -0.8f, 0.8f);
     }},
    {IconKind::CheckCircle,
     [](const IconBox& b) {
         vidid::icon_ring(b, 10, 10, 7.2f);
         polyline(b, {{6.8f, 10.2f}, {9, 12.4f}, {13.4f, 7.8f}});
     }},
    {IconKind::Loader,
     [](const IconBox& b) {
         // Angles 0, 45, ... 315 degrees; cos and sin of the multiples of
         // 45 degrees written out.
         const float h = 0.70710678f;
         // Unit vectors starting at the right and turning clockwise on screen, since y grows
         // downwards. Another starting direction would pair the wrong rays in the comparison.
         const float dirs[8][2] = {{1, 0},  {h, h},   {0, 1},  {-h, h},
                                   {-1, 0}, {-h, -h}, {0, -1}, {h, -h}};
         for (const auto& d : dirs) {
             // A ray covers the distances 4 to 7.2 from the centre: the first goes from (14, 10)
             // to (17.2, 10).
             vidid::icon_segment(b, 10 + 4 * d[0], 10 + 4 * d[1], 10 + 7.2f * d[0],
                                 10 + 7.2f * d[1], 1.42f);
         }
     }},
    {IconKind::Clock,
     [](const IconBox& b) {
         vidid::icon_ring(b, 10, 10, 7.2f);
         polyline(b, {{10, 5.8f}, {10, 10.2f}, {13.2f, 12}});
     }},
};

// Two ids keep the icon's own shapes and the rebuilt ones in separate lists, which are read back
// after the frame.
const gui::LayerId kDrawn{gui::Order::Middle, gui::Id::from_text("drawn")};
const gui::LayerId kExpected{gui::Order::Middle, gui::Id::from_text("expected")};

// Tolerance 0 compares whole shapes for equality. Any other tolerance compares path points only
// and needs every shape to be a PathShape, because std::get throws on another alternative. The
// ASSERT macros return from this helper alone, so the caller's loops carry on with the next glyph.
void expect_same_shapes(const std::vector<gui::ClippedShape>& drawn,
                        const std::vector<gui::ClippedShape>& expected, float tolerance, int kind) {
    // Equal sizes must be settled first, since the loop indexes both lists by the same i.
    ASSERT_EQ(drawn.size(), expected.size()) << "kind " << kind;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_EQ(drawn[i].shape.index(), expected[i].shape.index()) << "kind " << kind;
        if (tolerance == 0.0f) {
            EXPECT_EQ(drawn[i], expected[i]) << "kind " << kind << " shape " << i;
            continue;
        }
        const auto& a = std::get<gui::PathShape>(drawn[i].shape).points;
        const auto& e = std::get<gui::PathShape>(expected[i].shape).points;
        ASSERT_EQ(a.size(), e.size());
        for (std::size_t j = 0; j < a.size(); ++j) {
            EXPECT_NEAR(a[j].x, e[j].x, tolerance) << "kind " << kind;
            EXPECT_NEAR(a[j].y, e[j].y, tolerance) << "kind " << kind;
        }
    }
}

TEST(IconConstruction, ListedGlyphsEmitTheirPrimitives) {
    for (const Construction& c : kConstructions) {
        // The two colours give different shape lists: open strokes get round end caps when the
        // colour is opaque and none when it is translucent.
        for (const gui::Color32 colour :
             {gui::Color32::opaque(0, 0, 0), gui::Color32::from_unmultiplied(0, 0, 0, 100)}) {
            gui::testing::Harness h(gui::ViewportInfo{{100, 100}, 1.0f});
            h.run([&](gui::Context& ctx) {
                // A 48 px square away from the origin gives 2.4 px per unit, so a wrong offset or
                // scale shows up too: the unit point (10, 10) lands on (34, 44).
                const gui::Rect rect{{10, 20}, {58, 68}};
                const gui::Painter drawn = ctx.layer_painter(kDrawn);
                ASSERT_TRUE(vidid::paint_icon(c.kind, drawn, rect, colour));
                const gui::Painter expected = ctx.layer_painter(kExpected);
                // The box is made from the painter of the expected layer, so what draw emits goes
                // there and not among the icon's shapes.
                const auto box = vidid::icon_stroke_geometry(expected, rect, colour);
                ASSERT_TRUE(box.has_value());
                c.draw(*box);
            });
            const int kind = static_cast<int>(c.kind);
            // The loader's rays are computed from angles; allow float noise.
            expect_same_shapes(h.context().layer_shapes(kDrawn),
                               h.context().layer_shapes(kExpected),
                               c.kind == IconKind::Loader ? 2e-5f : 0.0f, kind);
        }
    }
}

// Checks point counts and positions against literal numbers, which the table comparison cannot do
// because both of its sides come from the same primitives. A 20 px box makes one unit one pixel.
TEST(IconConstruction, VolumeArcsHaveTheirSteps) {
    gui::testing::Harness h(gui::ViewportInfo{{100, 100}, 1.0f});
    h.run([&](gui::Context& ctx) {
        ASSERT_TRUE(vidid::paint_icon(IconKind::Volume, ctx.layer_painter(kDrawn),
                                      {{0, 0}, {20, 20}},
                                      gui::Color32::from_unmultiplied(0, 0, 0, 90)));
    });
    const auto shapes = h.context().layer_shapes(kDrawn);
    // The outline and two arcs. The colour is translucent, so no cap circles come between them and
    // the indices below hold.
    ASSERT_EQ(shapes.size(), 3u);
    const auto& small = std::get<gui::PathShape>(shapes[1].shape).points;
    const auto& large = std::get<gui::PathShape>(shapes[2].shape).points;
    // An open arc has one point more than it has steps: 8 steps give 9 points, 10 give 11.
    ASSERT_EQ(small.size(), 9u);
    ASSERT_EQ(large.size(), 11u);
    // From -0.8 to 0.8 radians around (11.5, 10).
    EXPECT_NEAR(small.front().x, 11.5f + 3 * 0.6967067f, 1e-5f);
    // The arc starts at -0.8, above the centre, hence the minus; 0.6967 and 0.7174 are the cosine
    // and sine of 0.8.
    EXPECT_NEAR(small.front().y, 10 - 3 * 0.7173561f, 1e-5f);
    EXPECT_NEAR(large.back().x, 11.5f + 5.3f * 0.6967067f, 1e-5f);
    EXPECT_NEAR(large.back().y, 10 + 5.3f * 0.7173561f, 1e-5f);
    // Index 5 is the middle of 11 points, at angle -0.8 + 5 x 0.16 = 0, so x is 11.5 + 5.3 = 16.8.
    EXPECT_NEAR(large[5].x, 16.8f, 1e-5f);
    EXPECT_NEAR(large[5].y, 10.0f, 1e-5f);
}

}  // namespace
