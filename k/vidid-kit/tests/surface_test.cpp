/*
 * Checks the highlight line, the state colours and the decoration of a surface against exact
 * shapes and 8-bit colours. The painting tests run one frame, read the shapes back in paint order
 * and narrow them to their concrete types before comparing fields. Counts and types are asserted
 * first, because the lines after them index the list and dereference the results. The state
 * colours are computed from a theme and flags alone, so that test needs no frame.
 */
#include "vidid/surface.hpp"

#include <gtest/gtest.h>

#include "paint_fixture.hpp"

namespace {

using gui::Color32;
using vidid_test::paint;
using vidid_test::shape_as;

TEST(SurfacePainters, TopHighlightLimits) {
    gui::testing::Harness h;
    const Color32 white = Color32::opaque(255, 255, 255);
    const auto shapes = paint(h, [&](gui::Context&, const gui::Painter& p) {
        // The first four calls must paint nothing: a surface too narrow, one too low, corners of 8
        // that leave no straight edge in a width of 10, and a transparent colour.
        vidid::paint_top_highlight(p, {{0, 0}, {4, 10}}, {}, white);
        vidid::paint_top_highlight(p, {{0, 0}, {10, 3}}, {}, white);
        vidid::paint_top_highlight(p, {{0, 0}, {10, 10}}, gui::CornerRadius::same(8), white);
        vidid::paint_top_highlight(p, {{0, 0}, {10, 10}}, {}, Color32::transparent());
        // The line is inset by the corner radius but by at least 2 at either end: 10 + 5 = 15 on
        // the left, 40 - 2 = 38 on the right. The bottom radii of 9 play no part.
        vidid::paint_top_highlight(p, {{10, 20}, {40, 30}}, {5, 0, 9, 9},
                                   Color32::premultiplied(1, 1, 1, 1));
        vidid::paint_top_highlight(p, {{0, 0}, {10, 10}}, {}, white);
    });
    ASSERT_EQ(shapes.size(), 2u);
    const auto* a = shape_as<gui::LineSegmentShape>(shapes[0]);
    const auto* b = shape_as<gui::LineSegmentShape>(shapes[1]);
    ASSERT_TRUE(a && b);
    // Alpha 1 x 0.55 rounds to 1, not 0: the line is still drawn.
    EXPECT_EQ(a->a, (gui::Vec2{15, 21}));
    EXPECT_EQ(a->b, (gui::Vec2{38, 21}));
    EXPECT_EQ(a->stroke, (gui::Stroke{1.0f, Color32::premultiplied(1, 1, 1, 1)}));
    // White at alpha round(0.55 x 255) = 140, premultiplied.
    EXPECT_EQ(b->a, (gui::Vec2{2, 1}));
    EXPECT_EQ(b->b, (gui::Vec2{8, 1}));
    EXPECT_EQ(b->stroke.color, Color32::premultiplied(140, 140, 140, 140));
}

TEST(SurfacePainters, StateColours) {
    const vidid::KitTheme dark = vidid::dark_theme();
    const vidid::KitTheme light = vidid::light_theme();
    // Idle, not always outlined: the stroke is fully transparent.
    const auto idle = vidid::surface_state_colors(dark, false, false, false, 0.0f);
    EXPECT_EQ(idle.fill, dark.surface);
    EXPECT_EQ(idle.stroke, Color32::transparent());
    // The flags are, in order, raised, always outlined and active, followed by the hover amount.
    // The resting outline starts from the fill and moves towards the border colour, further in the
    // dark theme than in the light one.
    const auto outlined = vidid::surface_state_colors(dark, true, true, false, 0.0f);
    EXPECT_EQ(outlined.fill, dark.raised);
    EXPECT_EQ(outlined.stroke, vidid::mix_color(dark.raised, dark.border, 0.42f));
    EXPECT_EQ(vidid::surface_state_colors(light, true, true, false, 0.0f).stroke,
              vidid::mix_color(light.raised, light.border, 0.34f));

    // Active shows an accent outline even though the surface is not always outlined and the
    // pointer is away.
    const auto active = vidid::surface_state_colors(light, false, false, true, 0.0f);
    EXPECT_EQ(active.fill, vidid::mix_color(light.surface, light.accent_wash, 0.52f));
    EXPECT_EQ(active.stroke, vidid::mix_color(light.border, light.accent, 0.78f));
    EXPECT_EQ(vidid::surface_state_colors(dark, false, false, true, 0.3f).fill,
              vidid::mix_color(dark.surface, dark.accent_wash, 0.65f));

    // At half hover the mixes are half of 0.65 and 0.45, giving 0.325 and 0.225.
    const auto half = vidid::surface_state_colors(dark, false, true, false, 0.5f);
    EXPECT_EQ(half.fill, vidid::mix_color(dark.surface, dark.raised, 0.325f));
    EXPECT_EQ(half.stroke, vidid::mix_color(dark.border, dark.accent, 0.225f));
    // Not always outlined: the hover stroke fades with the hover amount.
    const auto faded = vidid::surface_state_colors(dark, false, false, false, 0.5f);
    // (53, 59, 103, 255) x 0.5, halves rounded up.
    EXPECT_EQ(vidid::mix_color(dark.border, dark.accent, 0.225f), Color32::opaque(53, 59, 103));
    // The exact halves are 26.5, 29.5, 51.5 and 127.5, so truncating any channel would fail here.
    EXPECT_EQ(faded.stroke, Color32::premultiplied(27, 30, 52, 128));
}

TEST(SurfacePainters, Decoration) {
    gui::testing::Harness h;
    const vidid::KitTheme dark = vidid::dark_theme();
    const vidid::KitTheme light = vidid::light_theme();
    const gui::LayerId layer{gui::Order::Middle, gui::Id::from_text("decorated")};
    // Both flags start opposite to the expected result, so a call that did not run would be
    // noticed.
    bool shown = false;
    bool hidden = true;
    h.run([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::Id::from_text("decorated"), layer, {{0, 0}, {200, 200}});
        shown =
            vidid::paint_surface_decoration(ui, {{10, 10}, {60, 40}}, gui::CornerRadius::same(4),
                                            dark, false, true, Color32::opaque(100, 0, 200));
        // This rect lies outside the 200 by 200 ui, so the call returns false and paints nothing,
        // although raised and ring are both on.
        hidden =
            vidid::paint_surface_decoration(ui, {{500, 500}, {560, 540}}, {}, dark, true, true, {});
        // Light and not raised: no highlight, no ring, no tint.
        vidid::paint_surface_decoration(ui, {{10, 10}, {60, 40}}, {}, light, false, false, {});
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(hidden);
    const auto shapes = h.context().layer_shapes(layer);
    // The three shapes come from the first call alone, in the order highlight, ring, tint.
    ASSERT_EQ(shapes.size(), 3u);
    const auto* line = shape_as<gui::LineSegmentShape>(shapes[0]);
    const auto* ring = shape_as<gui::RectShape>(shapes[1]);
    const auto* tint = shape_as<gui::RectShape>(shapes[2]);
    ASSERT_TRUE(line && ring && tint);
    // White at 14, then 0.55 of it: round(7.7) = 8.
    EXPECT_EQ(line->stroke.color, Color32::premultiplied(8, 8, 8, 8));
    // The ring's rect is the surface grown by 1.5 on each side. Its stroke of 2.5 lies outside
    // that, so the ring ends 4 points from the surface.
    EXPECT_EQ(ring->rect, (gui::Rect{{8.5f, 8.5f}, {61.5f, 41.5f}}));
    EXPECT_EQ(ring->radius, gui::CornerRadius::same(6));
    EXPECT_EQ(ring->stroke.width, 2.5f);
    EXPECT_EQ(ring->stroke_kind, gui::StrokeKind::Outside);
    EXPECT_EQ(ring->stroke.color,
              Color32::from_unmultiplied(dark.accent.r, dark.accent.g, dark.accent.b, 36));
    // The tint is brought down to alpha 107 and premultiplied: 100 x 107 / 255 = 41.96, so 42, and
    // 200 gives 84.
    EXPECT_EQ(tint->stroke, (gui::Stroke{1.0f, Color32::premultiplied(42, 0, 84, 107)}));
    EXPECT_EQ(tint->stroke_kind, gui::StrokeKind::Inside);
}

}  // namespace
