/*
 * Drives the phrasing panel with simulated clicks, drags and keys and checks the two shaping
 * values its faders write. A test builds a rig, sets a starting value, runs a frame so that the
 * panel is laid out, then sends input at points worked out from the constants below. Those
 * constants repeat the panel's layout at 300 x 200, so a change of layout has to be carried over
 * here too.
 */
#include "player_kit/panel/phrasing.hpp"

#include <gtest/gtest.h>

#include "dovavu_zir_png/png.hpp"
#include "panel_fixture.hpp"

namespace {

using panel_test::DeckRig;

// A 300 x 200 panel: travel a..a+n, rows of 78.5.
constexpr float kA = 28.0f;
// The width less a margin of 28 on both sides: 300 - 56 = 244, which puts the middle of the travel
// at x = 150.
constexpr float kN = 244.0f;
constexpr float kRowTop[] = {36.0f, 114.5f};
constexpr float kRowH = 78.5f;

// Height of the end labels, 11 above the row's bottom edge: 103.5 for row 0, 182 for row 1.
float strip_y(int row) {
    return kRowTop[row] + kRowH - 11.0f;
}
// Midway between 1 below the row's top and 21 above its bottom, clear of the labels: 65.25 for row
// 0, 143.75 for row 1.
float fader_y(int row) {
    return (kRowTop[row] + 1.0f + kRowTop[row] + kRowH - 21.0f) / 2.0f;
}
float& value(DeckRig& r, int row) {
    return row == 0 ? r.settings.shaping.balance : r.settings.shaping.ring;
}

DeckRig rig() {
    return DeckRig(&player_kit::show_phrasing_panel, {{0, 0}, {300, 200}});
}

TEST(Phrasing, ClicksOnTheEndLabelsSelectTheEnds) {
    struct Case {
        int row;
        float x;
        float expected;
    };
    const Case cases[] = {
        {0, 260.0f, 1.0f}, {0, 151.0f, 1.0f}, {0, 20.0f, 0.0f},
        {0, 149.0f, 0.0f}, {1, 200.0f, 1.0f}, {1, 100.0f, 0.0f},
    };
    // The middle, x = 150, divides the ends: 151 gives 1 and 149 gives 0. The start at 0.4 is
    // neither end, so each click has to change the value.
    for (const Case& c : cases) {
        DeckRig r = rig();
        value(r, c.row) = 0.4f;
        r.frame();
        r.click({c.x, strip_y(c.row)});
        EXPECT_EQ(value(r, c.row), c.expected) << c.row << " " << c.x;
        EXPECT_TRUE(r.applied());
    }
    // Above the strip the click takes the pointer's place on the travel.
    DeckRig r = rig();
    r.frame();
    r.click({kA + 0.25f * kN, fader_y(0)});
    EXPECT_FLOAT_EQ(r.settings.shaping.balance, 0.25f);
}

TEST(Phrasing, ADragFromTheLabelStripDoesNotSnap) {
    DeckRig r = rig();
    r.frame();
    const gui::Vec2 from{kA + 0.8f * kN, strip_y(0)};
    r.move(from);
    r.press(from, true);
    // The press places the value at once, even on the strip, so the snap to an end belongs to a
    // finished click. After a drag the release must leave 0.6 alone.
    EXPECT_FLOAT_EQ(r.settings.shaping.balance, 0.8f);
    r.move({kA + 0.6f * kN, strip_y(0)});
    EXPECT_FLOAT_EQ(r.settings.shaping.balance, 0.6f);
    r.press({kA + 0.6f * kN, strip_y(0)}, false);
    EXPECT_FLOAT_EQ(r.settings.shaping.balance, 0.6f);
}

TEST(Phrasing, DoubleClicksResetToTheNewTakeDefaults) {
    const std::pair<int, float> cases[] = {{0, 0.5f}, {1, 1.0f}};
    for (const auto& [row, reset] : cases) {
        DeckRig r = rig();
        value(r, row) = 0.1f;
        r.frame();
        // The first click moves the value to 0.2 and the second, at the same point, resets it.
        r.click({kA + 0.2f * kN, fader_y(row)});
        r.click({kA + 0.2f * kN, fader_y(row)});
        EXPECT_EQ(value(r, row), reset) << row;
    }
}

TEST(Phrasing, ArrowKeysStopAtTheEnds) {
    DeckRig r = rig();
    r.settings.shaping.balance = 0.0f;
    r.focus("phrasing", std::uint64_t{0});
    r.key(gui::Key::ArrowLeft);
    EXPECT_EQ(r.settings.shaping.balance, 0.0f);
    EXPECT_FALSE(r.action.has_value());
    r.key(gui::Key::ArrowRight);
    EXPECT_FLOAT_EQ(r.settings.shaping.balance, 0.05f);
    EXPECT_TRUE(r.applied());
    // With the flag set the step is 0.01 in place of 0.05.
    r.key(gui::Key::ArrowRight, true);
    EXPECT_FLOAT_EQ(r.settings.shaping.balance, 0.06f);

    r.settings.shaping.ring = 1.0f;
    r.focus("phrasing", std::uint64_t{1});
    r.key(gui::Key::ArrowRight);
    EXPECT_EQ(r.settings.shaping.ring, 1.0f);
    EXPECT_FALSE(r.action.has_value());
}

TEST(Phrasing, APanelWithoutTravelIgnoresThePointer) {
    // A width of 56 is just the two margins of 28, so the travel is 0 long and no pointer position
    // can be turned into a fraction of it.
    DeckRig r(&player_kit::show_phrasing_panel, {{0, 0}, {56, 200}});
    r.settings.shaping.balance = 0.3f;
    r.frame();
    r.move({28, fader_y(0)});
    r.press({28, fader_y(0)}, true);
    EXPECT_EQ(r.settings.shaping.balance, 0.3f);
    EXPECT_FALSE(r.action.has_value());
}

TEST(Phrasing, AccessibleSliders) {
    DeckRig r = rig();
    r.frame();
    const auto nodes = gui::access_nodes(r.h.context());
    for (const char* label : {"Shells · Cymbals", "Tight hats · Long hats"}) {
        const auto* node = panel_test::find_node(nodes, label);
        ASSERT_NE(node, nullptr) << label;
        EXPECT_EQ(node->role, gui::AccessRole::Slider);
    }
    // The loop above has asserted that this label exists, so the pointer can be used directly.
    EXPECT_EQ(panel_test::find_node(nodes, "Shells · Cymbals")->value, "0.5");
}

TEST(Phrasing, Goldens) {
    for (const bool dark : {true, false}) {
        DeckRig r = rig();
        r.settings.shaping.balance = 0.3f;
        r.settings.shaping.ring = 0.85f;
        r.h.viewport().inner_size = {300, 200};
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
            dark ? "k/player-kit/tests/golden/phrasing_dark.png"
                 : "k/player-kit/tests/golden/phrasing_light.png",
            dovavu_zir::png::render_outputs(panel_test::deck_frames(r, dark), 300, 200)));
    }
}

}  // namespace
