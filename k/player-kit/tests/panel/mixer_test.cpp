/*
 * Exercises the six-column drum mixer and the toggle that opens it. Layout recomputes where each
 * control sits, and Rig aims pointer and key input there, runs a frame and lets the mixer edit the
 * take's channels in place. Tests then read the channel and the action, which is cleared at the
 * start of a frame and so tells what the last one did. Text and step helpers are checked directly,
 * while the toggle test uses its own harness because its state lives in the GUI context.
 */
#include "player_kit/panel/mixer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "gui/containers.hpp"
#include "panel_fixture.hpp"

namespace {

using player_kit::PlayerAction;
using player_kit::PlayerActionTag;

// A 600 x 240 mixer; column i's controls.
struct Layout {
    // The methods below derive from this rect, so a test that changes it moves its aiming points
    // as well. At this size a column is (600 - 12) / 6 = 98 wide, and column 0 runs from x = 9 to
    // 101.
    gui::Rect rect{{0, 0}, {600, 240}};
    float cw() const { return (rect.width() - 12.0f) / 6.0f; }
    float ri(int i) const { return rect.min.x + 9.0f + static_cast<float>(i) * cw(); }
    float ei(int i) const { return ri(i) + cw() - 6.0f; }
    // Splits a column into the fader on the left and pan, solo and mute on the right: for column 0
    // at 9 + 0.562 * 92 = 60.7.
    float ai(int i) const { return ri(i) + 0.562f * (ei(i) - ri(i)); }
    float h() const { return rect.min.y + 33.0f; }
    // The line between the pan area and the switches: 33 + 0.48 * (235 - 33) = 129.96.
    float s() const { return h() + 0.48f * (rect.max.y - 5.0f - h()); }
    // Height of one switch. Solo and mute share what is left below the line, (235 - 130.96) / 2 =
    // 52.02 each, so their centres lie 0.5 and 1.5 heights down.
    float o() const { return (rect.max.y - 5.0f - (s() + 1.0f)) / 2.0f; }
    gui::Vec2 name(int i) const { return {(ri(i) + ei(i)) / 2.0f, rect.min.y + 17.0f}; }
    float fader_x(int i) const { return (ri(i) + ai(i)) / 2.0f; }
    float fader_mid() const { return (rect.min.y + 34.0f + rect.max.y - 23.0f) / 2.0f; }
    gui::Vec2 pan(int i) const { return {(ai(i) + ei(i)) / 2.0f, (h() + s()) / 2.0f}; }
    gui::Vec2 solo(int i) const { return {(ai(i) + ei(i)) / 2.0f, s() + 1.0f + o() / 2.0f}; }
    gui::Vec2 mute(int i) const { return {(ai(i) + ei(i)) / 2.0f, s() + 1.0f + 1.5f * o()}; }
};

struct Rig {
    gui::testing::Harness h;
    player_kit::PanelContext context = panel_test::standalone_context();
    player_kit::TakeSnapshot take = panel_test::opening_take();
    std::optional<PlayerAction> action;
    Layout layout;

    Rig() { panel_test::install_fonts(h.context()); }
    // The mixer gets the take by reference and changes it during the pass. Clearing the action
    // first keeps an earlier frame's action from satisfying a later check.
    gui::FullOutput frame() {
        action.reset();
        return h.run([&](gui::Context& ctx) {
            gui::Ui ui = panel_test::layer_ui(ctx, {{0, 0}, {800, 600}});
            player_kit::draw_kit_mixer(ui, layout.rect, context, take, action);
        });
    }
    void move(gui::Vec2 p) {
        h.push(panel_test::move(p));
        frame();
    }
    void press(gui::Vec2 p, bool down) {
        h.push(panel_test::press(p, down));
        frame();
    }
    void click(gui::Vec2 p) {
        h.push(panel_test::move(p));
        h.click(p);
        frame();
    }
    // Lets enough frames pass that the next click does not join the previous ones as a multiple
    // click.
    void idle() {
        for (int i = 0; i < 30; ++i) frame();
    }
    // Rebuilds a control's id from the root id in layer_ui, a salt for the kind of control and the
    // instrument's name. All three must match the mixer's own, or the keys reach nothing.
    void focus(std::string_view salt, std::string_view name) {
        gui::request_focus(h.context(), gui::Id::from_text("panel test ui").with_all(salt, name));
        frame();
    }
    void key(gui::Key k, gui::Modifiers m = {}) {
        h.press_key(k, m);
        frame();
    }
    // Returns a reference into the live take, so tests can both set a channel up before a frame
    // and read it afterwards.
    player::Channel& channel(int i) { return take.settings.sound.kit.channels[i]; }
};

TEST(KitMixer, LevelTexts) {
    // Zero carries a plus sign, and -60 or anything lower reads as minus infinity.
    const std::pair<std::int8_t, const char*> cases[] = {
        {12, "+12 dB"},  {3, "+3 dB"},          {0, "+0 dB"},           {-12, "-12 dB"},
        {-59, "-59 dB"}, {-60, "\u2212\u221E"}, {-100, "\u2212\u221E"},
    };
    // The braces widen the value to int; a std::int8_t would be printed as a character.
    for (const auto& [db, text] : cases) EXPECT_EQ(player_kit::level_text(db), text) << int{db};
}

TEST(KitMixer, KeyStepsRoundAndNeverVanish) {
    // The step is 200 times the delta, rounded: 0.0075 gives 1.5 and so 2. A nonzero delta keeps a
    // magnitude of at least 1, so 0.002, which is 0.4, gives 1 and its negative gives -1, while 0
    // stays 0.
    const std::pair<float, int> cases[] = {
        {0.01f, 2},    {-0.01f, -2}, {0.002f, 1}, {-0.002f, -1}, {0.05f, 10},
        {-1.0f, -200}, {1.0f, 200},  {0.0f, 0},   {0.0075f, 2},
    };
    for (const auto& [delta, step] : cases) EXPECT_EQ(player_kit::key_step(delta), step) << delta;
}

TEST(KitMixer, FaderMapsThePointerOverItsTravel) {
    struct Case {
        float y;
        std::int8_t db;
    };
    const Layout l;
    // The range is -60 to 12 dB, so the centre is (-60 + 12) / 2 = -24.
    const Case cases[] = {
        {l.rect.max.y - 7.0f, -60},  // bottom end
        {l.rect.min.y + 35.0f, 12},  // top end
        {l.fader_mid(), -24},        // centre of the travel
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.frame();
        rig.click({l.fader_x(1), c.y});
        EXPECT_EQ(rig.channel(1).db, c.db) << c.y;
        EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::ApplySettings));
    }
    // A mixer under 82 high has no travel: the pointer changes nothing.
    Rig rig;
    rig.layout.rect = {{0, 0}, {600, 80}};
    rig.channel(1).db = 5;
    rig.frame();
    // The x from the full-size layout still fits, since the two rects differ in height alone.
    rig.click({l.fader_x(1), 50.0f});
    EXPECT_EQ(rig.channel(1).db, 5);
    EXPECT_FALSE(rig.action.has_value());
}

TEST(KitMixer, DoubleClicksReturnLevelAndPanToZero) {
    Rig rig;
    rig.channel(2).db = -20;
    rig.channel(2).pan = 40;
    rig.frame();
    const gui::Vec2 fader{rig.layout.fader_x(2), rig.layout.rect.min.y + 60.0f};
    rig.click(fader);
    rig.click(fader);
    EXPECT_EQ(rig.channel(2).db, 0);
    // Separates the two double clicks, so that the pan's first click starts a new count.
    rig.idle();
    rig.click(rig.layout.pan(2));
    rig.click(rig.layout.pan(2));
    EXPECT_EQ(rig.channel(2).pan, 0);
    EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::ApplySettings));
}

TEST(KitMixer, ArrowKeysStepLevelsAndShiftStepsOne) {
    Rig rig;
    // One below the top: the plain step of 2 must stop at 12. The second press then changes
    // nothing and may report no action.
    rig.channel(0).db = 11;
    rig.focus("volume", "Kick");
    rig.key(gui::Key::ArrowUp);
    EXPECT_EQ(rig.channel(0).db, 12);
    EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::ApplySettings));
    rig.key(gui::Key::ArrowUp);
    EXPECT_EQ(rig.channel(0).db, 12);
    EXPECT_FALSE(rig.action.has_value());

    rig.channel(0).db = 3;
    gui::Modifiers shift;
    shift.shift = true;
    rig.key(gui::Key::ArrowUp, shift);
    EXPECT_EQ(rig.channel(0).db, 4);
    rig.key(gui::Key::ArrowDown);
    EXPECT_EQ(rig.channel(0).db, 2);
    rig.key(gui::Key::Home);
    EXPECT_EQ(rig.channel(0).db, -60);

    rig.focus("pan", "Kick");
    rig.key(gui::Key::ArrowRight, shift);
    EXPECT_EQ(rig.channel(0).pan, 1);
    // A page key moves the pan by 10, from 1 to 11.
    rig.key(gui::Key::PageUp);
    EXPECT_EQ(rig.channel(0).pan, 11);
}

TEST(KitMixer, PanRoundsOnEveryFrame) {
    // Starts a drag and brings the pan back to 0. One point of travel is worth 1.35, so 7 points
    // down give -9.45, stored as -9; the way back gives -9 + 9.45 = 0.45, stored as 0.
    const auto start_drag = [](Rig& rig) {
        const gui::Vec2 at = rig.layout.pan(3);
        rig.move(at);
        rig.press(at, true);
        // Past the click distance and back: -9.45 rounds to -9, +9.45 to 0.
        rig.move({at.x, at.y + 7.0f});
        rig.move(at);
        EXPECT_EQ(rig.channel(3).pan, 0);
        return at;
    };
    Rig one;
    const gui::Vec2 at = start_drag(one);
    // A single move of 10 points adds 13.5, which rounds to 14.
    one.move({at.x + 10.0f, at.y});
    EXPECT_EQ(one.channel(3).pan, 14);

    Rig ten;
    start_drag(ten);
    // The same distance in ten frames: each adds 1.35 to a whole number and rounds, a net gain of
    // 1 per frame, so the total is 10 and not 14.
    for (int i = 1; i <= 10; ++i) ten.move({at.x + static_cast<float>(i), at.y});
    EXPECT_EQ(ten.channel(3).pan, 10);

    Rig far;
    start_drag(far);
    // Upward raises the pan too: 200 * 1.35 = 270, clamped to 100.
    far.move({at.x, at.y - 200.0f});
    EXPECT_EQ(far.channel(3).pan, 100);
}

TEST(KitMixer, SwitchesAndAudition) {
    Rig rig;
    // Set beforehand to show that using a switch also turns the bypass off.
    rig.take.settings.sound.bypass = true;
    rig.frame();
    rig.click(rig.layout.solo(1));
    EXPECT_TRUE(rig.channel(1).solo);
    EXPECT_FALSE(rig.take.settings.sound.bypass);
    EXPECT_EQ(rig.action, PlayerAction::plain(PlayerActionTag::ApplySettings));
    rig.click(rig.layout.mute(4));
    EXPECT_TRUE(rig.channel(4).mute);

    // A copy taken after the switches, to show that an audition leaves the sound settings alone.
    const auto mix = rig.take.settings.sound;
    rig.click(rig.layout.name(0));
    player::AuditionEvent kick;
    kick.duration_ms = 350;
    kick.pitch = 36;
    kick.velocity = 95;
    EXPECT_EQ(rig.action, PlayerAction::audition_note(kick));
    EXPECT_EQ(rig.take.settings.sound, mix);
    rig.click(rig.layout.name(5));
    EXPECT_EQ(rig.action->audition.pitch, 49);
}

TEST(KitMixer, HoverTextsAndAccessibleNames) {
    Rig rig;
    rig.channel(0).pan = 20;
    rig.channel(1).solo = true;
    rig.frame();
    const auto nodes = gui::access_nodes(rig.h.context());
    struct Case {
        const char* label;
        gui::AccessRole role;
        bool selected;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"Kick · Output", gui::AccessRole::Slider, false, "+0 dB"},
        {"Kick · Pan", gui::AccessRole::Slider, false, "+20"},
        {"Snare · Solo", gui::AccessRole::Checkbox, true, std::nullopt},
        {"Snare · Mute", gui::AccessRole::Checkbox, false, std::nullopt},
        {"Crashes · Tap or glide across the instrument to audition without recording.",
         gui::AccessRole::Button, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const gui::AccessNode* node = panel_test::find_node(nodes, c.label);
        // Stops the test here, since the checks below dereference the node.
        ASSERT_NE(node, nullptr) << c.label;
        EXPECT_EQ(node->role, c.role) << c.label;
        EXPECT_EQ(node->selected, c.selected) << c.label;
        EXPECT_EQ(node->value, c.value) << c.label;
    }
}

TEST(KitMixer, PanHoverText) {
    const auto context = panel_test::standalone_context();
    EXPECT_EQ(player_kit::pan_hover_text(context, "Kick", 20), "Kick · Pan   +20");
    EXPECT_EQ(player_kit::pan_hover_text(context, "Toms", 0), "Toms · Pan   +0");
    EXPECT_EQ(player_kit::pan_hover_text(context, "Ride", -100), "Ride · Pan   -100");
}

TEST(KitMixer, GoldenWithAMutedAndASoloedChannel) {
    Rig rig;
    rig.h.viewport().inner_size = {600, 240};
    rig.channel(0).db = 6;
    rig.channel(0).pan = -30;
    rig.channel(1).mute = true;
    rig.channel(1).db = -60;
    rig.channel(2).solo = true;
    rig.channel(2).pan = 55;
    rig.channel(4).db = -12;
    std::vector<gui::FullOutput> frames;
    // The first frame bakes the glyphs and the second draws them, so both go to the renderer.
    frames.push_back(rig.frame());
    frames.push_back(rig.frame());
    EXPECT_TRUE(
        dovavu_zir::png::matches_png_golden("k/player-kit/tests/golden/kit_mixer.png",
                                            dovavu_zir::png::render_outputs(frames, 600, 240)));
}

TEST(RackToggle, FlipsTheDrawerAndNeedsRoom) {
    gui::testing::Harness h;
    panel_test::install_fonts(h.context());
    const auto catalog = panel_test::standalone_context().catalog;
    float width = 300.0f;
    // Captures width by reference: assigning to it resizes the row from the next frame on.
    const auto frame = [&] {
        return h.run([&](gui::Context& ctx) {
            gui::Ui ui = panel_test::layer_ui(ctx, {{0, 0}, {width, 28}});
            player_kit::draw_rack_toggle(ui, player::Role::drums, catalog);
        });
    };
    frame();
    EXPECT_FALSE(player_kit::sound_drawer_is_open(h.context(), player::Role::drums));
    auto nodes = gui::access_nodes(h.context());
    ASSERT_NE(panel_test::find_node(nodes, "Drum mixer"), nullptr);
    EXPECT_FALSE(panel_test::find_node(nodes, "Drum mixer")->selected);

    h.push(panel_test::move({290, 14}));
    h.click({290, 14});
    frame();
    EXPECT_TRUE(player_kit::sound_drawer_is_open(h.context(), player::Role::drums));
    // The click's own frame flips the flag; one more frame gives access nodes that describe the
    // open state, with the other label.
    frame();
    nodes = gui::access_nodes(h.context());
    ASSERT_NE(panel_test::find_node(nodes, "Playing style"), nullptr);
    EXPECT_TRUE(panel_test::find_node(nodes, "Playing style")->selected);
    // Another part kind has its own flag.
    EXPECT_FALSE(player_kit::sound_drawer_is_open(h.context(), player::Role::keys));

    // Just under the 44 points the toggle needs: it must leave neither shapes nor an access node,
    // and at exactly 44 it is back.
    width = 43.9f;
    frame();
    EXPECT_TRUE(gui::access_nodes(h.context()).empty());
    EXPECT_TRUE(h.context().layer_shapes(panel_test::kLayer).empty());
    width = 44.0f;
    frame();
    EXPECT_EQ(gui::access_nodes(h.context()).size(), 1u);

    player_kit::set_sound_drawer_open(h.context(), player::Role::drums, false);
    EXPECT_FALSE(player_kit::sound_drawer_is_open(h.context(), player::Role::drums));
}

}  // namespace
