/*
 * Tests the transport strip: playback, new take, take lever, tempo readout, output knob and meter.
 * Strip works out where the controls lie, and Rig holds the context and the take that the panel
 * reads and changes, running one frame for each step of input. A test sets fields of the rig,
 * sends input, then checks the take and the action of that last frame. Actions are cleared when a
 * frame starts, so they have to be checked before the next one.
 */
#include "player_kit/panel/transport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "panel_fixture.hpp"

namespace {

using player_kit::PlayerAction;
using player_kit::PlayerActionTag;

// A 900 x 79 strip and the centres of its controls.
struct Strip {
    gui::Rect rect{{0, 0}, {900, 79}};
    float u = 0.0f;
    float v = 0.0f;
    float yc = 0.0f;
    // With the default rectangle l = 301.5, u = 306.5, v = 892 - 306.5 = 585.5 and yc = 39.5. This
    // runs once, so a later change of rect leaves u, v and yc as they were.
    Strip() {
        const float l = rect.min.x + 0.335f * rect.width();
        u = l + 5.0f;
        v = rect.max.x - 8.0f - u;
        yc = (rect.min.y + rect.max.y) / 2.0f;
    }
    // Centre of the column that spans the fractions f0 to f1 of the width v. For play this is
    // 306.5 + 0.0765 * 585.5, about 351.3.
    gui::Vec2 column(float f0, float f1, float y) const { return {u + (f0 + f1) / 2.0f * v, y}; }
    gui::Vec2 play() const { return column(0.0f, 0.153f, yc - 9.5f); }
    gui::Vec2 new_take() const { return column(0.153f, 0.31f, yc - 9.5f); }
    gui::Vec2 lever() const { return column(0.31f, 0.426f, yc); }
    gui::Vec2 tempo() const { return column(0.438f, 0.628f, yc - 8.5f); }
    gui::Vec2 gain() const { return column(0.86f, 1.0f, yc - 10.0f); }
};

// Stands in for the program around the strip. Tests change context and take between frames, and
// the panel writes tempo, level and action back through references.
struct Rig {
    gui::testing::Harness h;
    player_kit::PanelContext context = panel_test::standalone_context();
    player_kit::TakeSnapshot take = panel_test::opening_take();
    std::optional<PlayerAction> action;
    Strip strip;
    // Asks for a discard in the first pass of the next frame.
    bool discard_next = false;

    // Fonts go in before the first frame, because the strip draws text.
    Rig() { panel_test::install_fonts(h.context()); }

    // Runs one frame, which may take several passes. The action is cleared here and not inside the
    // callback, so that one raised in a discarded pass is still there after the repeat.
    gui::FullOutput frame() {
        action.reset();
        const bool discard = discard_next;
        // Cleared before the run, so the request applies to one frame only.
        discard_next = false;
        return h.run([&](gui::Context& ctx) {
            gui::Ui ui = panel_test::layer_ui(ctx, strip.rect);
            player_kit::draw_transport(ui, strip.rect, context, take, action);
            // The request comes after the panel has handled its input, and only in pass 0; asking
            // again in the repeat would discard that one too.
            if (discard && ctx.current_pass_index() == 0) ctx.request_discard("test");
        });
    }
    void move(gui::Vec2 p) {
        h.push(panel_test::move(p));
        frame();
    }
    void press(gui::Vec2 p) {
        h.push(panel_test::press(p, true));
        frame();
    }
    void release(gui::Vec2 p) {
        h.push(panel_test::press(p, false));
        frame();
    }
    void click(gui::Vec2 p) {
        h.push(panel_test::move(p));
        h.click(p);
        frame();
    }
    // Gives keyboard focus to the control of that salt.
    void focus(std::string_view salt) {
        // The id must be built from the same root and salt as the control's own, or the keys go
        // nowhere.
        gui::request_focus(h.context(), gui::Id::from_text("panel test ui").with(salt));
        frame();
    }
    // Frames without input, so that the next click starts a new sequence.
    void idle(int frames = 30) {
        for (int i = 0; i < frames; ++i) frame();
    }
    void key(gui::Key k, gui::Modifiers m = {}) {
        h.press_key(k, m);
        frame();
    }
};

gui::Vec2 plus(gui::Vec2 a, float dx, float dy) {
    return {a.x + dx, a.y + dy};
}

TEST(Transport, ClicksGiveTheirActions) {
    struct Case {
        const char* name;
        // Takes the address of one of Strip's methods, called below with the rig's strip, so a
        // case names its control and not a point.
        std::function<gui::Vec2(const Strip&)> where;
        std::uint8_t slot;
        bool follow;
        PlayerAction expected;
    };
    const Case cases[] = {
        {"play", &Strip::play, 0, false, PlayerAction::plain(PlayerActionTag::TogglePlayback)},
        {"new take", &Strip::new_take, 0, false, PlayerAction::plain(PlayerActionTag::NewTake)},
        {"lever at A", &Strip::lever, 0, false, PlayerAction::select_take(1)},
        {"lever at B", &Strip::lever, 1, false, PlayerAction::select_take(0)},
        {"follow host", &Strip::tempo, 0, true,
         PlayerAction::plain(PlayerActionTag::ToggleFollowHost)},
    };
    // The lever selects the other take: slot 0 gives take 1 and slot 1 gives take 0. While the
    // host is followed, a click on the tempo switches following off or on instead of editing.
    for (const Case& c : cases) {
        Rig rig;
        rig.take.slot = c.slot;
        rig.context.host_tempo_present = c.follow;
        rig.context.follow_host = c.follow;
        rig.context.host_tempo = 98.5f;
        rig.frame();
        rig.click(c.where(rig.strip));
        EXPECT_EQ(rig.action, c.expected) << c.name;
        // 106 is the opening take's tempo. No click here may change it, and the host's 98.5 must
        // not be written into the take.
        EXPECT_EQ(rig.take.settings.bpm, 106) << c.name;
    }
}

TEST(Transport, TempoDragsOnePerPixelUpAndTwoFifthsRight) {
    struct Case {
        std::uint16_t from;
        float dx;
        float dy;
        std::uint16_t to;
    };
    const Case cases[] = {
        {120, 0, -10, 130}, {200, 0, -300, 220}, {120, 0, 10, 110},
        {120, 10, 0, 124},  {60, 0, 40, 40},     {120, 10, -10, 134},
    };
    // The change is -dy + 0.4 * dx, held in 40 to 220. From 120, 10 right and 10 up give 120 + 4 +
    // 10 = 134; from 200, 300 up would give 500 and stops at 220; from 60, 40 down would give 20
    // and stops at 40.
    for (const Case& c : cases) {
        Rig rig;
        rig.take.settings.bpm = c.from;
        const gui::Vec2 at = rig.strip.tempo();
        rig.move(at);
        rig.press(at);
        // A drag starts past the click distance: the first move is one frame.
        rig.move(plus(at, c.dx, c.dy));
        EXPECT_EQ(rig.take.settings.bpm, c.to) << c.from << " " << c.dx << " " << c.dy;
        EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::ApplySettings));
        // The release must not move the tempo again or count as a click.
        rig.release(plus(at, c.dx, c.dy));
        EXPECT_EQ(rig.take.settings.bpm, c.to);
    }
    // Once dragging, 5 points to the right add 2 BPM.
    Rig rig;
    rig.take.settings.bpm = 120;
    const gui::Vec2 at = rig.strip.tempo();
    rig.move(at);
    rig.press(at);
    // Moves 7 up first, to 127, so that the drag is under way; the 5 points to the right then add
    // 5 * 0.4 = 2.
    rig.move(plus(at, 0, -7));
    rig.move(plus(at, 5, -7));
    EXPECT_EQ(rig.take.settings.bpm, 129);
}

// The drag keeps its fraction between moves, while the take holds whole BPM. A move that leaves
// the rounded tempo as it was reports no action, which spares the program needless updates.
TEST(Transport, HalfPixelMovesAccumulateUntilTheRoundedTempoChanges) {
    Rig rig;
    rig.take.settings.bpm = 120;
    const gui::Vec2 at = rig.strip.tempo();
    rig.move(at);
    rig.press(at);
    rig.move(plus(at, 0, -6.6f));  // 126.6: 127
    EXPECT_EQ(rig.take.settings.bpm, 127);
    rig.move(plus(at, 0, -6.8f));  // 126.8: no change, nothing reported
    EXPECT_EQ(rig.take.settings.bpm, 127);
    EXPECT_FALSE(rig.action.has_value());
    rig.move(plus(at, 0, -7.1f));  // 127.1
    EXPECT_FALSE(rig.action.has_value());
    rig.move(plus(at, 0, -7.6f));  // 127.6: 128
    EXPECT_EQ(rig.take.settings.bpm, 128);
    EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::ApplySettings));
}

TEST(Transport, ADragInADiscardedPassIsAppliedOnce) {
    Rig rig;
    rig.take.settings.bpm = 120;
    const gui::Vec2 at = rig.strip.tempo();
    rig.move(at);
    rig.press(at);
    // The panel sees the same movement in both passes of this frame. Applied twice it would give
    // 140, so it must count it once.
    rig.discard_next = true;
    rig.move(plus(at, 0, -10));
    // Proves that the discard really happened; without it the tempo check would say nothing.
    EXPECT_EQ(rig.h.context().discard_reasons(), std::vector<std::string>{"test"});
    EXPECT_EQ(rig.take.settings.bpm, 130);
    // Repeats the last position. The distance from the previous move is 0, so nothing from the
    // discarded pass may turn up late.
    rig.move(plus(at, 0, -10));  // no movement
    EXPECT_EQ(rig.take.settings.bpm, 130);
}

TEST(Transport, TempoKeysDoubleClickAndLimits) {
    Rig rig;
    rig.take.settings.bpm = 40;
    const gui::Vec2 at = rig.strip.tempo();
    rig.focus("tempo");
    // At a limit the key is taken but changes nothing, so no action is reported.
    rig.key(gui::Key::ArrowDown);
    EXPECT_EQ(rig.take.settings.bpm, 40);
    EXPECT_FALSE(rig.action.has_value());
    rig.key(gui::Key::ArrowUp);
    EXPECT_EQ(rig.take.settings.bpm, 41);
    EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::ApplySettings));
    // The tempo is set from outside while the control has focus; the panel has to start from the
    // take's value and not from one it remembers.
    rig.take.settings.bpm = 220;
    rig.key(gui::Key::ArrowUp);
    EXPECT_EQ(rig.take.settings.bpm, 220);
    EXPECT_FALSE(rig.action.has_value());

    rig.take.settings.bpm = 150;
    rig.idle();
    // A single click leaves the tempo alone; the second one in the sequence resets it to 106.
    rig.click(at);
    EXPECT_EQ(rig.take.settings.bpm, 150);
    rig.click(at);
    EXPECT_EQ(rig.take.settings.bpm, 106);
    EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::ApplySettings));
}

TEST(Transport, FollowingTheHostShowsItsTempoAndTakesNoDrag) {
    Rig rig;
    rig.context.host_tempo_present = true;
    rig.context.follow_host = true;
    rig.context.host_tempo = 98.5f;
    const gui::Vec2 at = rig.strip.tempo();
    rig.move(at);
    rig.press(at);
    rig.move(plus(at, 0, -20));
    EXPECT_EQ(rig.take.settings.bpm, 106);
    EXPECT_FALSE(rig.action.has_value());
    // The same readout now presents itself as a selected checkbox and no longer as a slider.
    const auto nodes = gui::access_nodes(rig.h.context());
    const gui::AccessNode* node = panel_test::find_node(nodes, "Follow host");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, gui::AccessRole::Checkbox);
    EXPECT_TRUE(node->selected);

    // A host tempo without the follow flag (and the standalone program,
    // which has none) leaves the readout draggable.
    rig.context.follow_host = false;
    // Ends the first press with the flag already cleared, so that the next press starts a fresh
    // drag: 106 + 20 = 126.
    rig.release(plus(at, 0, -20));
    rig.move(at);
    rig.press(at);
    rig.move(plus(at, 0, -20));
    EXPECT_EQ(rig.take.settings.bpm, 126);
}

// Tempo text is padded with spaces on the left to three places, so the digits keep their columns.
TEST(Transport, TempoCellsAndMeterRing) {
    EXPECT_EQ(player_kit::tempo_cells(95), " 95");
    EXPECT_EQ(player_kit::tempo_cells(106), "106");
    EXPECT_EQ(player_kit::tempo_cells(7), "  7");
    // The scale is not linear: a quarter of full level lights 8 dots, half of the 16 for level 1.
    // Anything above full level can light one more, 17 at most here. A failed state and a level
    // that is not a number both light none, and the lowest dot starts just above 0.0004.
    const std::tuple<float, bool, std::uint8_t> cases[] = {
        {1.0f, false, 16},    {0.25f, false, 8},         {1.0f, true, 0},   {0.0004f, false, 0},
        {0.00041f, false, 1}, {std::nanf(""), false, 0}, {4.0f, false, 17},
    };
    for (const auto& [level, failed, lit] : cases) {
        EXPECT_EQ(player_kit::lit_meter_dots(level, failed), lit) << level << failed;
    }
}

TEST(Transport, OutputKnobDragsKeysAndDoubleClick) {
    Rig rig;
    const gui::Vec2 at = rig.strip.gain();
    rig.take.level = 0.5f;
    rig.move(at);
    rig.press(at);
    // Right and up both raise the level, and their distances add: 13.5 + 13.5 = 27, and 27 / 135 =
    // 0.2.
    rig.move(plus(at, 13.5f, -13.5f));  // 27 of 135 points: +0.2
    EXPECT_FLOAT_EQ(rig.take.level, 0.7f);
    EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::OutputGain));
    // Another 286.5 points up would pass full level by far, so the value is held at exactly 1.
    rig.move(plus(at, 13.5f, -300.0f));
    EXPECT_EQ(rig.take.level, 1.0f);
    rig.release(plus(at, 13.5f, -300.0f));

    rig.focus("gain");
    // One arrow step is 0.025, taken from the 1.0 where the drag ended.
    rig.key(gui::Key::ArrowDown);
    EXPECT_FLOAT_EQ(rig.take.level, 0.975f);
    EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::OutputGain));

    // 0.85 is the level a double click restores. Starting there, the reset changes nothing and
    // must report nothing; from 0.2 below it does both.
    rig.take.level = 0.85f;
    rig.idle();
    rig.click(at);
    rig.click(at);
    EXPECT_EQ(rig.take.level, 0.85f);
    EXPECT_FALSE(rig.action.has_value());  // already at the default
    rig.take.level = 0.2f;
    rig.idle();
    rig.click(at);
    rig.click(at);
    EXPECT_EQ(rig.take.level, 0.85f);
    EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::OutputGain));
}

TEST(Transport, HoverTextsAndAccessibleNames) {
    Rig rig;
    rig.frame();
    const auto nodes = gui::access_nodes(rig.h.context());
    struct Case {
        const char* label;
        gui::AccessRole role;
    };
    const Case cases[] = {
        {"Play", gui::AccessRole::Button},          {"New take", gui::AccessRole::Button},
        {"Compare takes", gui::AccessRole::Button}, {"Tempo 106", gui::AccessRole::Slider},
        {"Output", gui::AccessRole::Slider},
    };
    // The tempo's name carries its value, so it changes with the take; 106 comes from the opening
    // take.
    for (const Case& c : cases) {
        const gui::AccessNode* node = panel_test::find_node(nodes, c.label);
        ASSERT_NE(node, nullptr) << c.label;
        EXPECT_EQ(node->role, c.role) << c.label;
    }
    rig.context.playing = true;
    rig.frame();
    // The first button keeps its place but changes its name with the playing flag. The node list
    // is a temporary that lives to the end of this statement, which is enough for a null check.
    EXPECT_NE(panel_test::find_node(gui::access_nodes(rig.h.context()), "Stop"), nullptr);
}

// Renders the strip 900 wide at the given height. The playing version sets a position of 5.3 and a
// level of 0.25, which lights 8 meter dots, so the moving parts show in the image.
dovavu_zir::png::Image render_strip(float height, bool playing) {
    Rig rig;
    rig.strip.rect = {{0, 0}, {900, height}};
    // Strip's constructor works for a height of 79 only, so the fields are set by hand: the
    // columns stay the same and just yc follows the height, 50.5 for 101.
    rig.strip = [&] {
        Strip s;
        s.rect = {{0, 0}, {900, height}};
        const float l = 0.335f * 900.0f;
        s.u = l + 5.0f;
        s.v = 892.0f - s.u;
        s.yc = height / 2.0f;
        return s;
    }();
    rig.h.viewport().inner_size = {900, height};
    rig.context.score = panel_test::opening_score();
    rig.context.playing = playing;
    rig.context.play_position = playing ? 5.3 : 0.0;
    rig.context.meter_level = playing ? 0.25f : 0.0f;
    // A tempo of two digits brings the padded first cell into the image.
    rig.take.settings.bpm = 95;
    std::vector<gui::FullOutput> frames;
    // Both frames are kept, since output of the first, such as the font texture, is needed to draw
    // the second.
    frames.push_back(rig.frame());
    frames.push_back(rig.frame());
    return dovavu_zir::png::render_outputs(frames, 900, static_cast<std::uint64_t>(height));
}

// Two heights, each stopped and playing, so that a change in vertical layout and one in the
// playing look show up in separate images.
TEST(Transport, Goldens) {
    EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
        "k/player-kit/tests/golden/transport_79_stopped.png", render_strip(79.0f, false)));
    EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
        "k/player-kit/tests/golden/transport_79_playing.png", render_strip(79.0f, true)));
    EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
        "k/player-kit/tests/golden/transport_101_stopped.png", render_strip(101.0f, false)));
    EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
        "k/player-kit/tests/golden/transport_101_playing.png", render_strip(101.0f, true)));
}

}  // namespace
