/*
 * Drives the two-axis gesture pad through a scripted GUI harness and checks the density and effort
 * it writes, the action it reports, and its focus, cursor, access label and golden images. The
 * rig's pointer and key helpers queue input and run a frame, in which the panel edits the rig's
 * settings in place. A frame clears the action before drawing, so an assertion on it speaks of the
 * latest frame alone. Looped cases build a new rig each time, which keeps settings, focus and
 * click history apart.
 */
#include "player_kit/panel/gesture.hpp"

#include <gtest/gtest.h>

#include "dovavu_zir_png/png.hpp"
#include "panel_fixture.hpp"

namespace {

using panel_test::DeckRig;

// For a 300 x 200 panel: the pad and the puck's travel.
struct Pad {
    // The puck's travel is the pad inset by 15.5 on each side: 62.43 + 15.5 = 77.93 and 169 - 15.5
    // = 153.5. The numbers hold for one panel size, so changing the rect in rig() means changing
    // them too.
    gui::Rect pad{{62.43f, 60.0f}, {237.57f, 169.0f}};
    float xa = 77.93f;
    float xb = 222.07f;
    float ya = 75.5f;
    float yb = 153.5f;
    // Effort grows upward while y grows downward, hence the subtraction. at(0.25, 0.5) gives x =
    // 77.93 + 0.25 * 144.14 = 113.965 and y = 153.5 - 0.5 * 78 = 114.5.
    gui::Vec2 at(float density, float effort) const {
        return {xa + density * (xb - xa), yb - effort * (yb - ya)};
    }
};

DeckRig rig() {
    return DeckRig(&player_kit::show_gesture_panel, {{0, 0}, {300, 200}});
}

TEST(GesturePad, PressesJumpThePuckAndClampAtTheCorners) {
    const Pad pad;
    struct Case {
        gui::Vec2 at;
        float density;
        float effort;
    };
    // The corner points lie 1 inside the pad but 14.5 outside the puck's travel, so they test
    // clamping; the third lies within the travel.
    const Case cases[] = {
        {{pad.pad.min.x + 1.0f, pad.pad.min.y + 1.0f}, 0.0f, 1.0f},
        {{pad.pad.max.x - 1.0f, pad.pad.max.y - 1.0f}, 1.0f, 0.0f},
        {pad.at(0.25f, 0.5f), 0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        DeckRig r = rig();
        r.frame();
        r.move(c.at);
        r.press(c.at, true);
        EXPECT_NEAR(r.settings.density, c.density, 1e-4f);
        EXPECT_NEAR(r.settings.effort, c.effort, 1e-4f);
        EXPECT_TRUE(r.applied());
        // Selects the corner cases: a clamped value must be exactly 0 or 1, while an interior one
        // may carry float rounding.
        if (c.density == 0.0f || c.density == 1.0f) {
            EXPECT_EQ(r.settings.density, c.density);
            EXPECT_EQ(r.settings.effort, c.effort);
        }
        // Holding still writes nothing more; dragging follows the pointer.
        r.frame();
        EXPECT_FALSE(r.action.has_value());
        r.move(pad.at(0.75f, 0.25f));
        EXPECT_NEAR(r.settings.density, 0.75f, 1e-4f);
        EXPECT_NEAR(r.settings.effort, 0.25f, 1e-4f);
        EXPECT_EQ(gui::focused_id(r.h.context()),
                  gui::Id::from_text("panel test ui").with("touch"));
    }
}

TEST(GesturePad, ArrowKeysStepByAFifthOfATenthAndShiftByAHundredth) {
    DeckRig r = rig();
    r.settings.density = 1.0f;
    r.settings.effort = 0.5f;
    r.focus("touch");
    // Density is already at its limit, so the key changes nothing and no action may be reported.
    r.key(gui::Key::ArrowRight);
    EXPECT_EQ(r.settings.density, 1.0f);
    EXPECT_FALSE(r.action.has_value());
    r.key(gui::Key::ArrowLeft);
    EXPECT_FLOAT_EQ(r.settings.density, 0.95f);
    EXPECT_TRUE(r.applied());
    r.key(gui::Key::ArrowUp, true);
    EXPECT_FLOAT_EQ(r.settings.effort, 0.51f);
    // 0.51 - 0.05 = 0.46: the plain step is five times the shifted one.
    r.key(gui::Key::ArrowDown);
    EXPECT_FLOAT_EQ(r.settings.effort, 0.46f);
}

TEST(GesturePad, DoubleClickTakesTheScenesValues) {
    const Pad pad;
    const std::tuple<std::uint8_t, float, float> cases[] = {
        {0, 0.44f, 0.70f}, {1, 0.70f, 0.45f}, {2, 0.27f, 0.38f}};
    for (const auto& [scene, density, effort] : cases) {
        DeckRig r = rig();
        r.settings.scene = scene;
        r.frame();
        r.click(pad.at(0.1f, 0.1f));
        EXPECT_NEAR(r.settings.density, 0.1f, 1e-4f);
        // With no idle frames since the first click, this one completes a double click, and the
        // scene's values replace the 0.1 exactly.
        r.click(pad.at(0.1f, 0.1f));
        EXPECT_EQ(r.settings.density, density);
        EXPECT_EQ(r.settings.effort, effort);
    }
}

TEST(GesturePad, NarrowPanelsLoseTheSideMarginAndTinyPadsIgnoreThePointer) {
    // W = 100 - 22 = 78 < 94: the pad spans the band, its largest ripple
    // reaching W / 2 - 5.
    DeckRig narrow(&player_kit::show_gesture_panel, {{0, 0}, {100, 200}});
    narrow.frame();
    // Stays 0 if no ellipse is drawn, so the comparison below then fails too.
    float widest = 0.0f;
    for (const auto& e : panel_test::all_of<gui::EllipseShape>(
             narrow.h.context().layer_shapes(panel_test::kLayer))) {
        widest = std::max(widest, e.radius.x);
    }
    EXPECT_FLOAT_EQ(widest, 78.0f / 2.0f - 5.0f);

    // A band of 50 - 14 - 33 = 3 leaves a pad far smaller than its puck.
    DeckRig tiny(&player_kit::show_gesture_panel, {{0, 0}, {300, 50}});
    tiny.settings.density = 0.3f;
    tiny.settings.effort = 0.6f;
    tiny.frame();
    tiny.move({150, 40});
    tiny.press({150, 40}, true);
    EXPECT_EQ(tiny.settings.density, 0.3f);
    EXPECT_EQ(tiny.settings.effort, 0.6f);
    EXPECT_FALSE(tiny.action.has_value());
}

TEST(GesturePad, AccessibleLabelAndCursors) {
    DeckRig r = rig();
    EXPECT_EQ(player_kit::gesture_pad_label(r.context),
              "Stick height   Space \u2194 Busy   Gentle \u2194 Strong");
    const Pad pad;
    r.move(pad.at(0.5f, 0.5f));
    const auto out = r.frame();
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::Grab);
    const auto nodes = gui::access_nodes(r.h.context());
    const auto* node = panel_test::find_node(nodes, player_kit::gesture_pad_label(r.context));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, gui::AccessRole::Unknown);
    r.press(pad.at(0.5f, 0.5f), true);
    // Queued on the harness instead of through r.move, because that helper discards the frame
    // output that carries the cursor.
    r.h.push(panel_test::move(pad.at(0.9f, 0.5f)));
    EXPECT_EQ(r.frame().platform.cursor, gui::CursorIcon::Grabbing);
}

TEST(GesturePad, Goldens) {
    for (const bool dark : {true, false}) {
        DeckRig r = rig();
        r.settings.density = 0.62f;
        r.settings.effort = 0.35f;
        // The viewport must match both the panel's rect and the rendered image size.
        r.h.viewport().inner_size = {300, 200};
        const auto image =
            dovavu_zir::png::render_outputs(panel_test::deck_frames(r, dark), 300, 200);
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
            dark ? "k/player-kit/tests/golden/gesture_dark.png"
                 : "k/player-kit/tests/golden/gesture_light.png",
            image));
    }
}

}  // namespace
