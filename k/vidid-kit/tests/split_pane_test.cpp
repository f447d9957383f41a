// The split pane: bounds, regions, dragging, resetting and the handle.
#include "vidid/components/split_pane.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kit_harness.hpp"

namespace {

using gui::Rect;
using gui::Vec2;
using vidid_test::KitHarness;

// Shared by the panes and by the tests that read shapes back or scale the layer.
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("split layer")};
constexpr Rect kArea{{0, 0}, {400, 300}};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The regions are taken from the Ui that each content callback receives, so they are what the
// contents really get.
struct PaneFrame {
    gui::FullOutput out;
    Rect primary;
    Rect secondary;
};

// One frame of a pane covering kArea.
PaneFrame pane_frame(KitHarness& k, const vidid::SplitPane& pane, float& position,
                     Rect area = kArea) {
    PaneFrame f;
    // The callbacks run before the frame returns, so it is fine for them to write to the local
    // result. A drag changes position in the same call.
    f.out = k.run([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::Id::from_text("workspace"), kLayer, area);
        vidid::show_split_pane(
            pane, ui, position, [&](gui::Ui& p) { f.primary = p.max_rect(); },
            [&](gui::Ui& s) { f.secondary = s.max_rect(); });
    });
    return f;
}

// Builds a pane whose side names the edge the primary region sits on: 0 left, 1 right, 2 top, 3
// bottom. The position is the primary's size measured from that edge.
vidid::SplitPane pane_of(std::uint8_t side, float def = 120, float min_p = 50, float min_s = 50) {
    vidid::SplitPane p;
    p.id = 3;
    p.default_position = def;
    p.min_primary = min_p;
    p.min_secondary = min_s;
    p.side = side;
    return p;
}

TEST(SplitPane, RegionsFollowTheSideAndThePosition) {
    struct Case {
        std::uint8_t side;
        Rect primary;
        Rect secondary;
    };
    // The handle takes 8 points between the regions. With side 0 the primary ends at 100 and the
    // secondary starts at 108. With side 1 the primary starts at 400 - 100 = 300 and the secondary
    // ends at 292.
    const Case cases[] = {
        {0, {{0, 0}, {100, 300}}, {{108, 0}, {400, 300}}},
        {1, {{300, 0}, {400, 300}}, {{0, 0}, {292, 300}}},
        {2, {{0, 0}, {400, 100}}, {{0, 108}, {400, 300}}},
        {3, {{0, 200}, {400, 300}}, {{0, 0}, {400, 192}}},
    };
    for (const Case& c : cases) {
        KitHarness k;
        float position = 100;
        const PaneFrame f = pane_frame(k, pane_of(c.side), position);
        EXPECT_EQ(f.primary, c.primary) << int(c.side);
        EXPECT_EQ(f.secondary, c.secondary) << int(c.side);
        // Laying out must not write to the caller's value.
        EXPECT_EQ(position, 100.0f);
    }
}

TEST(SplitPane, BoundsAndTheStoredPosition) {
    struct Case {
        const char* name;
        float width;
        float min_primary;
        float min_secondary;
        float stored;
        float primary_width;
    };
    // The upper bound is the width less the handle and the secondary minimum: 400 - 8 - 50 = 342.
    // When the minima do not fit, the room is shared in their proportion: 208 - 8 = 200 points for
    // minima of 300 and 100 give the primary 200 x 300 / 400 = 150. A value that is not finite is
    // replaced by the default, which is then clamped like any other.
    const Case cases[] = {
        {"inside the bounds", 400, 50, 50, 200, 200},
        {"below the primary minimum", 400, 50, 50, 10, 50},
        {"above the room left by the secondary minimum", 400, 50, 50, 380, 342},
        {"NaN takes the default", 400, 50, 50, kNaN, 120},
        {"infinity takes the default", 400, 50, 50, std::numeric_limits<float>::infinity(), 120},
        {"NaN with a default out of bounds: clamped", 400, 200, 50, kNaN, 200},
        {"room less than the minima: the proportional share", 208, 300, 100, 20, 150},
        {"narrower than the handle", 5, 50, 50, 100, 0},
    };
    for (const Case& c : cases) {
        KitHarness k;
        float position = c.stored;
        const PaneFrame f = pane_frame(k, pane_of(0, 120, c.min_primary, c.min_secondary), position,
                                       {{0, 0}, {c.width, 300}});
        EXPECT_EQ(f.primary.width(), c.primary_width) << c.name;
        // The stored value stays as it was.
        EXPECT_TRUE(std::isnan(c.stored) ? std::isnan(position) : position == c.stored) << c.name;
        // Below the handle's 8 points nothing is left to share, and the empty secondary region
        // sits at the far edge.
        if (c.width < 8) {
            EXPECT_EQ(f.secondary.width(), 0.0f) << c.name;
            EXPECT_EQ(f.secondary.min.x, c.width) << c.name;
        }
    }
}

// Presses the handle at `from`, drags to `to` over a few frames, releases.
void drag(KitHarness& k, const vidid::SplitPane& pane, float& position, Vec2 from, Vec2 to) {
    k.move(from);
    pane_frame(k, pane, position);
    k.press(from);
    pane_frame(k, pane, position);
    // The last step, 4 / 4, lands exactly on the target. From 104 to 144 the pointer visits 114,
    // 124, 134 and 144.
    for (int i = 1; i <= 4; ++i) {
        k.move({from.x + (to.x - from.x) * static_cast<float>(i) / 4.0f,
                from.y + (to.y - from.y) * static_cast<float>(i) / 4.0f});
        pane_frame(k, pane, position);
    }
    // Released where the last move ended, so the release adds no distance of its own.
    k.release(to);
    pane_frame(k, pane, position);
}

TEST(SplitPane, DraggingMovesTheDividerAwayFromThePrimaryEdge) {
    struct Case {
        std::uint8_t side;
        Vec2 handle;
        Vec2 by;
        float expected;
    };
    // Each handle point is the centre of the handle for position 100: 100 + 4 = 104 from the
    // primary's edge, which is 400 - 104 = 296 for side 1 and 300 - 104 = 196 for side 3. Movement
    // across the drag axis, the 10 in the second case, has no effect.
    const Case cases[] = {
        {0, {104, 150}, {40, 0}, 140},
        {0, {104, 150}, {-30, 10}, 70},
        // Side 1 dragged to the left grows the primary (right) region.
        {1, {296, 150}, {-40, 0}, 140},
        {2, {200, 104}, {0, 25}, 125},
        {3, {200, 196}, {0, -25}, 125},
        // Clamped at the minimum.
        {0, {104, 150}, {-90, 0}, 50},
    };
    for (const Case& c : cases) {
        KitHarness k;
        float position = 100;
        const vidid::SplitPane pane = pane_of(c.side);
        drag(k, pane, position, c.handle, c.handle + c.by);
        EXPECT_EQ(position, c.expected) << int(c.side) << " " << c.by.x << "," << c.by.y;
        // One more frame shows that the layout uses the position the drag stored.
        const Rect primary = pane_frame(k, pane, position).primary;
        EXPECT_EQ(c.side < 2 ? primary.width() : primary.height(), c.expected);
    }
}

TEST(SplitPane, APaneOnAScaledLayerDragsInLayerPoints) {
    KitHarness k;
    float position = 100;
    const vidid::SplitPane pane = pane_of(0);
    // The layer is drawn twice as large, 10 points further right.
    const auto frame = [&] {
        return k.run([&](gui::Context& ctx) {
            // Scale 2 and offset (10, 0) map the handle's centre to 104 x 2 + 10 = 218.
            gui::set_transform_layer(ctx, kLayer, {2.0f, {10.0f, 0.0f}});
            gui::Ui ui(ctx, gui::Id::from_text("workspace"), kLayer, kArea);
            // No contents are needed here, and the pane accepts empty callbacks.
            vidid::show_split_pane(pane, ui, position, {}, {});
        });
    };
    // The handle's centre, 104 in the layer, is at 218 on the screen.
    k.move({218, 150});
    frame();
    k.press({218, 150});
    frame();
    k.move({238, 150});
    frame();
    k.move({258, 150});
    frame();
    k.release({258, 150});
    frame();
    // The pointer travelled 258 - 218 = 40 points on the screen, which is 20 in the layer. A drag
    // counted in screen points would end at 140.
    EXPECT_EQ(position, 120.0f);
}

TEST(SplitPane, AFixedShareCannotBeDragged) {
    KitHarness k;
    float position = 20;
    // Minima of 300 and 100 in 200 points of room fix the primary at 150, so the handle covers 150
    // to 158 and its centre is 154.
    const vidid::SplitPane pane = pane_of(0, 120, 300, 100);
    const Rect area{{0, 0}, {208, 300}};
    const auto frame = [&] { return pane_frame(k, pane, position, area); };
    k.move({154, 150});
    frame();
    k.press({154, 150});
    frame();
    k.move({100, 150});
    frame();
    k.release({100, 150});
    EXPECT_EQ(frame().primary.width(), 150.0f);
    // The stored value is neither moved by the drag nor replaced by the share in use.
    EXPECT_EQ(position, 20.0f);
}

TEST(SplitPane, ADragThatChangesNothingWritesNothingAndAsksNoRepaint) {
    KitHarness k;
    // Stored beyond the upper bound: the layout uses the bound, 342.
    float position = 1000;
    const vidid::SplitPane pane = pane_of(0);
    // The handle is where the layout put it, 342 + 4, and not where the stored 1000 would place
    // it.
    k.move({346, 150});
    pane_frame(k, pane, position);
    k.press({346, 150});
    pane_frame(k, pane, position);
    // A pull further outward is clamped to 342 again. The layout stays the same, so the stored
    // 1000 must survive.
    k.move({360, 150});
    const PaneFrame moved = pane_frame(k, pane, position);
    EXPECT_EQ(position, 1000.0f);
    EXPECT_FALSE(moved.out.repaint_delay.has_value());
    EXPECT_EQ(moved.primary.width(), 342.0f);
    // A move that changes it writes and asks for a repaint.
    k.move({300, 150});
    const PaneFrame changed = pane_frame(k, pane, position);
    // The distance counts from the grab point, 300 - 346 = -46, and starts at the position in use.
    // Counting from the last pointer position, 360, would give 282.
    EXPECT_EQ(position, 342.0f - 46.0f);
    EXPECT_TRUE(changed.out.repaint_delay.has_value());
}

TEST(SplitPane, DoubleClickWritesTheDefaultUnclampedAndLaysOutClamped) {
    KitHarness k;
    float position = 100;
    // The default of 500 is beyond the upper bound of 342, which tells the written value and the
    // one laid out apart.
    const vidid::SplitPane pane = pane_of(0, 500);
    k.move({104, 150});
    pane_frame(k, pane, position);
    k.h.click({104, 150});
    pane_frame(k, pane, position);
    k.h.click({104, 150});
    // The frame that sees the second click already lays out with the new position, since the
    // primary would otherwise still be 100 wide.
    const PaneFrame f = pane_frame(k, pane, position);
    EXPECT_EQ(position, 500.0f);
    EXPECT_EQ(f.primary.width(), 342.0f);
}

TEST(SplitPane, UnfocusedWindowEndsTheDrag) {
    KitHarness k;
    float position = 100;
    const vidid::SplitPane pane = pane_of(0);
    k.move({104, 150});
    pane_frame(k, pane, position);
    k.press({104, 150});
    pane_frame(k, pane, position);
    k.move({124, 150});
    pane_frame(k, pane, position);
    EXPECT_EQ(position, 120.0f);
    // Focus lost: nothing moves, and the drag is over when it comes back.
    k.viewport().focused = false;
    // The button is still down, so the missing focus alone has to stop the movement.
    k.move({144, 150});
    pane_frame(k, pane, position);
    EXPECT_EQ(position, 120.0f);
    k.viewport().focused = true;
    // Focus is back and the button was never released, yet the old drag must not resume. It takes
    // a new press.
    k.move({164, 150});
    pane_frame(k, pane, position);
    k.release({164, 150});
    pane_frame(k, pane, position);
    EXPECT_EQ(position, 120.0f);
}

TEST(SplitPane, BadBoundsLeaveThePositionAlone) {
    KitHarness k;
    float position = 77;
    float result = 0;
    const vidid::SplitPane pane = pane_of(0);
    // One inverted range and one NaN at either end, none of which can clamp a value.
    for (const vidid::SplitRange range :
         {vidid::SplitRange{200, 100}, vidid::SplitRange{kNaN, 100}, vidid::SplitRange{0, kNaN}}) {
        k.h.click({104, 150});
        k.run([&](gui::Context& ctx) {
            gui::Ui ui(ctx, gui::Id::from_text("workspace"), kLayer, kArea);
            // Makes a handle of its own and calls the drag step directly, because a range like
            // these is passed in by hand here instead of being worked out by the pane.
            const gui::Response handle = ui.interact({{100, 0}, {108, 300}}, ui.id().with("h"),
                                                     gui::Sense::click_and_drag());
            result = vidid::drag_split_position(pane, ui, handle, position, range, 90);
        });
        // The last argument, 90, is the position in use and comes back unchanged. As result starts
        // at 0 it must come from the call.
        EXPECT_EQ(result, 90.0f);
        EXPECT_EQ(position, 77.0f);
    }
}

TEST(SplitPane, HandleLooksFollowHoverAndDrag) {
    KitHarness k;
    const vidid::KitTheme& t = k.theme;
    float position = 100;
    const vidid::SplitPane pane = pane_of(0);
    struct Look {
        float width;
        gui::Color32 line;
        Vec2 grip;
        gui::Color32 grip_colour;
        gui::CursorIcon cursor;
    };
    // Collects the handle's line, grip and cursor from a finished frame. It reads position through
    // a reference after that frame has run, so the expected centre follows a drag.
    const auto look = [&](const PaneFrame& f) {
        const auto shapes = k.ctx().layer_shapes(kLayer);
        // Starts from zeros, so a missing line or grip fails the width and size checks of the
        // caller.
        Look l{};
        for (const gui::ClippedShape& s : shapes) {
            if (const auto* line = std::get_if<gui::LineSegmentShape>(&s.shape)) {
                l.width = line->stroke.width;
                l.line = line->stroke.color;
                // Through the handle's centre, clipped to the handle.
                const float x = position + 4.0f;
                EXPECT_EQ(line->a, (Vec2{x, 0}));
                EXPECT_EQ(line->b, (Vec2{x, 300}));
                EXPECT_EQ(s.clip, (Rect{{x - 4.0f, 0}, {x + 4.0f, 300}}));
            }
            if (const auto* r = std::get_if<gui::RectShape>(&s.shape)) {
                l.grip = {r->rect.width(), r->rect.height()};
                l.grip_colour = r->fill;
                EXPECT_EQ(r->radius, gui::CornerRadius::same(2));
                // The grip is centred along the handle, at half the height of 300.
                EXPECT_EQ((r->rect.min.y + r->rect.max.y) / 2, 150.0f);
            }
        }
        l.cursor = f.out.platform.cursor;
        return l;
    };
    // Well inside the secondary region, so the handle is at rest.
    k.move({200, 150});
    const Look rest = look(pane_frame(k, pane, position));
    EXPECT_EQ(rest.width, 1.0f);
    EXPECT_EQ(rest.line, t.border);
    EXPECT_EQ(rest.grip, (Vec2{2, 14}));
    EXPECT_EQ(rest.grip_colour, vidid::mix_color(t.border, t.muted_text, 0.35f));
    EXPECT_EQ(rest.cursor, gui::CursorIcon::Default);

    k.move({104, 150});
    const Look hovered = look(pane_frame(k, pane, position));
    EXPECT_EQ(hovered.width, 1.5f);
    // Hovering mixes the accent in by 0.55, while dragging below uses it in full. That difference
    // tells the two states apart, as the width is 1.5 in both.
    EXPECT_EQ(hovered.line, vidid::mix_color(t.border, t.accent, 0.55f));
    EXPECT_EQ(hovered.grip, (Vec2{3, 26}));
    EXPECT_EQ(hovered.grip_colour, t.accent);
    EXPECT_EQ(hovered.cursor, gui::CursorIcon::ResizeHorizontal);

    k.press({104, 150});
    pane_frame(k, pane, position);
    k.move({100, 150});
    pane_frame(k, pane, position);
    k.move({90, 150});
    const Look dragged = look(pane_frame(k, pane, position));
    // From the press at 104 to 90 is -14, and 100 - 14 = 86.
    EXPECT_EQ(position, 86.0f);
    EXPECT_EQ(dragged.width, 1.5f);
    EXPECT_EQ(dragged.line, t.accent);
    EXPECT_EQ(dragged.grip_colour, t.accent);
    EXPECT_EQ(dragged.cursor, gui::CursorIcon::ResizeHorizontal);
}

}  // namespace
