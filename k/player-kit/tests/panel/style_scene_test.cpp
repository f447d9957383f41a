/*
 * Checks the panel that joins a three-way scene dial with a drawer for the style. Tests set scene
 * and style in the rig's settings, run a frame, send pointer input at fixed points and read back
 * the settings, the action and the accessibility nodes. Choosing another scene also loads that
 * scene's density and effort but leaves the style alone; with no style set, the drawer's label
 * follows the scene. The fixed points hold for a panel of 262 x 200, so the narrower drawer test
 * works out its own.
 */
#include "player_kit/panel/style_scene.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/style/catalog.hpp"
#include "dovavu_zir_png/png.hpp"
#include "panel_fixture.hpp"

namespace {

using panel_test::DeckRig;
using player_kit::PlayerAction;
using player_kit::PlayerActionTag;

// A lower-deck column of a window 1160 wide.
constexpr float kWidth = 262.0f;
constexpr float kHeight = 200.0f;

// The width sets the layout: kScene, kKnob and kStrip are right only for the default.
DeckRig rig(float width = kWidth) {
    return DeckRig(&player_kit::show_style_scene_panel, {{0, 0}, {width, kHeight}});
}

// Places in the 262 x 200 panel: the dial area is (10, 5)-(252, 166),
// r = 34.94, the knob's centre (131, 106.43).
const gui::Vec2 kScene[3] = {{41.7f, 83.5f}, {131.0f, 27.3f}, {220.3f, 83.5f}};
// Start of the drags. Their offsets are measured from here, and 20 points right or up make one
// scene.
const gui::Vec2 kKnob{131.0f, 106.4f};
const gui::Vec2 kStrip{131.0f, 181.0f};

gui::Vec2 plus(gui::Vec2 p, float dx, float dy) {
    return {p.x + dx, p.y + dy};
}

// Label of the first combo box in the last frame's nodes, or an empty string if there is none,
// which then fails the comparison with the expected label.
std::string drawer_label(DeckRig& r) {
    for (const gui::AccessNode& n : gui::access_nodes(r.h.context())) {
        if (n.role == gui::AccessRole::ComboBox) return n.label;
    }
    return {};
}

TEST(StyleScene, ScenesByButtonKnobAndDrag) {
    struct Case {
        const char* name;
        std::uint8_t from;
        int how;  // 0 scene button `to`, 1 knob click, 2 drag by (dx, dy)
        float dx;
        float dy;
        // The expected scene in each case, and for how = 0 also the index of the button to click.
        std::uint8_t to;
        bool applied;
    };
    const Case cases[] = {
        {"button of the current scene", 1, 0, 0, 0, 1, false},
        {"button of another scene", 1, 0, 0, 0, 2, true},
        {"button of scene 0", 2, 0, 0, 0, 0, true},
        {"knob at scene 0", 0, 1, 0, 0, 1, true},
        {"knob at scene 2 wraps", 2, 1, 0, 0, 0, true},
        {"10 right from 0: 0.5 rounds up", 0, 2, 10, 0, 1, true},
        {"10 up from 0", 0, 2, 0, -10, 1, true},
        {"9 right from 0 stays", 0, 2, 9, 0, 0, false},
        {"10 left from 2: 1.5 stays", 2, 2, -10, 0, 2, false},
        {"11 left from 2", 2, 2, -11, 0, 1, true},
        {"10 down from 1: 0.5 stays", 1, 2, 0, 10, 1, false},
        {"11 down from 1", 1, 2, 0, 11, 0, true},
        {"far beyond the end", 1, 2, 200, 0, 2, true},
        {"below the start", 0, 2, -200, 0, 0, false},
    };
    // A drag adds (dx - dy) / 20 to the starting scene, rounds halves up and holds the result in 0
    // to 2. From scene 2, 10 left gives 1.5 and stays at 2, while 11 left gives 1.45 and selects
    // 1. From scene 1, 200 right would give 11 and is held at 2.
    for (const Case& c : cases) {
        DeckRig r = rig();
        r.settings.scene = c.from;
        // Density and effort start away from the scene's own values, so the checks below can tell
        // whether a scene's row was loaded.
        r.settings.density = 0.99f;  // moved on the gesture pad
        r.settings.effort = 0.01f;
        r.settings.style = arranger::StyleKind::Punk;
        r.frame();
        if (c.how == 0) {
            r.click(kScene[c.to]);
        } else if (c.how == 1) {
            r.click(kKnob);
        } else {
            r.move(kKnob);
            r.press(kKnob, true);
            r.move(plus(kKnob, c.dx, c.dy));
        }
        EXPECT_EQ(r.settings.scene, c.to) << c.name;
        EXPECT_EQ(r.applied(), c.applied) << c.name;
        // An applied change copies density and effort from the row of the new scene. Without a
        // change the density set by hand must survive, even after a click on the button of the
        // current scene.
        if (c.applied) {
            const player::SceneRow& row = player::kDrumsProfile.scenes[c.to];
            EXPECT_EQ(r.settings.density, row.density) << c.name;
            EXPECT_EQ(r.settings.effort, row.effort) << c.name;
        } else {
            EXPECT_EQ(r.settings.density, 0.99f) << c.name;
        }
        // A style chosen by the user outlives scene changes.
        EXPECT_EQ(r.settings.style, arranger::StyleKind::Punk) << c.name;
    }
}

TEST(StyleScene, ADragPastTheEndsChangesNothingMore) {
    DeckRig r = rig();
    r.settings.scene = 1;
    r.frame();
    r.move(kKnob);
    r.press(kKnob, true);
    r.move(plus(kKnob, 30, 0));  // 1 + 1.5: held at 2
    EXPECT_EQ(r.settings.scene, 2);
    // Another 30 points beyond the end are dropped and not stored. If they were kept, the position
    // would be 1 + 3 = 4 and the way back to scene 1 would be much longer.
    r.move(plus(kKnob, 60, 0));
    EXPECT_FALSE(r.action.has_value());
    // Back by 10 from the held end: 1.5, still 2 (halves away from zero).
    r.move(plus(kKnob, 50, 0));
    EXPECT_EQ(r.settings.scene, 2);
    EXPECT_FALSE(r.action.has_value());
    // One point further back gives 2 - 11 / 20 = 1.45, which rounds to 1.
    r.move(plus(kKnob, 49, 0));
    EXPECT_EQ(r.settings.scene, 1);
    EXPECT_TRUE(r.applied());
}

TEST(StyleScene, DetentsRoundHalvesAwayFromZero) {
    // The last two positions lie outside the dial: -1 is held at detent 0 and 9 at detent 2.
    const struct {
        float position;
        std::uint8_t detent;
    } cases[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1},  {1.49f, 1},
                 {1.5f, 2}, {2.0f, 2},  {-1.0f, 0}, {9.0f, 2}};
    for (const auto& c : cases) EXPECT_EQ(player_kit::mood_detent(c.position), c.detent);
}

TEST(StyleScene, TheDrawerNamesTheStyle) {
    struct Case {
        std::optional<arranger::StyleKind> style;
        std::uint8_t scene;
        const char* label;
    };
    // Without a chosen style the scene decides the name, and with one the scene has no say: Modern
    // Pop stays for scenes 0 and 2. Scene 3 is past the last of the three buttons and must still
    // give a label, the plain word Style.
    const Case cases[] = {
        {std::nullopt, 0, "Style · Classic Rock"},
        {std::nullopt, 1, "Style · Funk"},
        {std::nullopt, 2, "Style · Modern Hip-Hop"},
        {arranger::StyleKind::ModernPop, 0, "Style · Modern Pop"},
        {arranger::StyleKind::ModernPop, 2, "Style · Modern Pop"},
        {static_cast<arranger::StyleKind>(21), 1, "Style · Swing"},
        {std::nullopt, 3, "Style · Style"},
    };
    for (const Case& c : cases) {
        DeckRig r = rig();
        r.settings.style = c.style;
        r.settings.scene = c.scene;
        r.frame();
        EXPECT_EQ(drawer_label(r), c.label);
    }
    // With the style automatic a scene change renames it.
    DeckRig r = rig();
    // This frame shows scene 0 with its automatic style; the frame after the click reads the
    // settings the click has changed.
    r.frame();
    r.click(kScene[1]);
    r.frame();
    EXPECT_EQ(drawer_label(r), "Style · Funk");
}

TEST(StyleScene, TheDrawerOpensTheStyleMenu) {
    // The popup has a minimum width of 182. At 262 the panel less 20 is wider, 242, and counts; at
    // 150 it would be only 130, so the minimum takes over.
    for (const float width : {262.0f, 150.0f}) {
        DeckRig r = rig(width);
        r.settings.style = arranger::StyleKind::HardRock;
        r.frame();
        const gui::Vec2 strip{width / 2.0f, 181.0f};
        r.click(strip);
        r.idle();
        // The id repeats the nesting inside the panel: the test ui's root, the drawer, then its
        // popup. A renamed salt on either side makes this lookup fail.
        const gui::Id popup =
            gui::Id::from_text("panel test ui").with("style-drawer").with("popup");
        ASSERT_TRUE(gui::is_popup_open(r.h.context(), popup)) << width;
        const std::optional<gui::Rect> area = gui::area_rect(r.h.context(), popup);
        ASSERT_TRUE(area);
        EXPECT_GE(area->width(), std::max(182.0f, width - 20.0f)) << width;
        const std::vector<gui::AccessNode> nodes = gui::access_nodes(r.h.context());
        const gui::AccessNode* follow = panel_test::find_node(nodes, "Follow mood");
        ASSERT_NE(follow, nullptr);
        // Hard Rock is set, so the automatic entry must not be marked.
        EXPECT_FALSE(follow->selected);
        EXPECT_NE(panel_test::find_node(nodes, "Latin & Reggae"), nullptr);
        // Follow mood: the automatic style, and the popup closes.
        r.move({area->min.x + 60.0f, area->min.y + 20.0f});
        r.h.click({area->min.x + 60.0f, area->min.y + 20.0f});
        r.frame();
        // Read the action before the next frame, which is there to let the popup's closed state
        // show.
        EXPECT_EQ(r.action, PlayerAction::set_style(54)) << width;
        r.frame();
        EXPECT_FALSE(gui::is_popup_open(r.h.context(), popup));
    }
}

TEST(StyleScene, Goldens) {
    struct Case {
        const char* golden;
        bool dark;
        bool open;
    };
    const Case cases[] = {
        {"k/player-kit/tests/golden/style_scene_dark.png", true, false},
        {"k/player-kit/tests/golden/style_scene_light.png", false, false},
        {"k/player-kit/tests/golden/style_scene_drawer_dark.png", true, true},
        {"k/player-kit/tests/golden/style_scene_drawer_light.png", false, true},
    };
    for (const Case& c : cases) {
        DeckRig r = rig();
        r.settings.scene = 2;
        r.context.dark_visuals = c.dark;
        // The open drawer needs room below the panel, so the window grows to 660 while the panel
        // keeps the rig's own rectangle.
        const float height = c.open ? 660.0f : kHeight;
        r.h.viewport().inner_size = {kWidth, height};
        const gui::Color32 surface =
            c.dark ? vidid::dark_theme().surface : vidid::light_theme().surface;
        // Every frame from the first (the font texture goes out once).
        std::vector<gui::FullOutput> frames;
        // One frame of the whole window: clears the action, fills the surface behind the panel and
        // keeps the output for the image.
        const auto frame = [&] {
            r.action.reset();
            frames.push_back(r.h.run([&](gui::Context& ctx) {
                // The program's look, as the popup shows it.
                vidid::apply_theme(c.dark ? vidid::dark_theme() : vidid::light_theme(), ctx, false);
                gui::Ui ui = panel_test::layer_ui(ctx, {{0, 0}, {kWidth, height}});
                ui.painter().rect_filled({{0, 0}, {kWidth, height}}, {}, surface);
                r.panel(ui, r.rect, r.context, r.settings, r.action);
            }));
        };
        frame();
        if (c.open) {
            r.h.pointer_move(kStrip);
            frame();
            r.h.click(kStrip);
            frame();
            // Takes the pointer off the strip, so the image does not show it hovered.
            r.h.pointer_move({kWidth - 2.0f, height - 2.0f});
        }
        // Thirty more frames let the look settle before the last one is compared.
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
            c.golden, dovavu_zir::png::render_outputs(frames, static_cast<std::uint64_t>(kWidth),
                                                      static_cast<std::uint64_t>(height))))
            << c.golden;
    }
}

}  // namespace
