// The workspace drawn in headless frames over a real player state: when it
// scrolls, how a pass's actions are routed (the menu's wins, a discarded
// pass's action applies once, Space plays unless a control has focus), the
// footer, the split between the stage and the chord bar, the disabled
// workspace while a restore is pending, and pictures of both arrangements.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "menus/bar_fixture.hpp"
#include "panel/panel_fixture.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/panel/mixer.hpp"
#include "player_kit/workspace.hpp"

namespace {

using player_kit::PlayerAction;
using player_kit::PlayerActionTag;

// In standalone cases the footer takes these 29 from the viewport's height, so a viewport 694 high
// leaves the workspace a region 665 high.
constexpr float kFooter = 29.0f;
// In host the menus take these 28 at the top instead, so the region starts at y = 28.
constexpr float kMenus = 28.0f;
// filled() finds shapes by exact colour, so this value and kStageFill must equal what the
// workspace paints or the lookups come back empty.
const gui::Color32 kBackdrop = gui::Color32::opaque(0x08, 0x0A, 0x09);
const gui::Color32 kStageFill = gui::Color32::opaque(12, 16, 18);

// Drives the menus and the workspace through whole frames and keeps what the tests look at
// afterwards. A frame may take several passes, and each one overwrites `returned`, so only the
// final pass's value is left.
struct Rig {
    gui::testing::Harness h;
    player_kit::PlayerState state;
    bool dark = true;
    // Runs in every pass before the workspace.
    std::function<void(gui::Context&)> before;
    // What the last pass returned.
    std::optional<PlayerAction> returned;
    std::vector<gui::FullOutput> outputs;
    std::vector<gui::AccessNode> nodes;
    std::uint32_t passes = 0;

    // A hosting value of 0 is the standalone arrangement with a footer; 1 puts the menus on top
    // and shows no footer.
    explicit Rig(gui::Vec2 size, std::uint8_t hosting = 0)
        : h(gui::ViewportInfo{size, 1.0f}), state(player_bar_test::build_state(hosting)) {
        panel_test::install_fonts(h.context());
    }

    gui::Context& ctx() { return h.context(); }

    // Runs one frame with the events pushed so far. The theme comes first in each pass, then the
    // test's hook, so what the hook stores in the state is seen by the workspace in that same
    // pass.
    void frame() {
        gui::FullOutput out = h.run([&](gui::Context& ctx) {
            player_kit::apply_player_theme(ctx, dark);
            if (before) before(ctx);
            returned = player_kit::show_menus_and_workspace(state, ctx);
        });
        // Read before the move below, which gives the output away.
        passes = out.passes;
        // Every frame's textures are needed to draw the last one.
        outputs.push_back(std::move(out));
        nodes = gui::access_nodes(ctx());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void key(gui::Key k) {
        h.press_key(k);
        frame();
    }
    // The pointer's move gets a frame of its own, so the click arrives when the pointer is already
    // over its target.
    void click(gui::Vec2 p) {
        h.push(panel_test::move(p));
        frame();
        h.click(p);
        frame();
    }

    std::vector<gui::ClippedShape> shapes() {
        return h.context().layer_shapes(gui::background_layer());
    }
    // The first filled rectangle of that colour on the background layer.
    std::optional<gui::Rect> filled(gui::Color32 fill) {
        for (const gui::RectShape& r : panel_test::all_of<gui::RectShape>(shapes())) {
            if (r.fill == fill) return r.rect;
        }
        return std::nullopt;
    }
    // Searches the nodes of the last frame. The next frame() replaces them, so look the node up
    // again rather than keep the pointer.
    const gui::AccessNode* node(std::string_view label) const {
        return panel_test::find_node(nodes, label);
    }
    bool playing() const { return state.output->playing.load() != 0; }
};

// Where the workspace's pieces lie in a region that does not scroll.
struct Layout {
    gui::Rect inner;
    gui::Rect performance;
    // Repeats the workspace's own arithmetic. For a region of 1080 x 665 the inner part is x 14 to
    // 1066 and y 1 to 664. The transport would be 0.156 x 663 = 103.4 and is held at 101, so the
    // performance region starts at 1 + 101 + 1 = 103 and is 561 high.
    explicit Layout(gui::Rect region, bool in_host = false) {
        inner = {{region.min.x + 14.0f, region.min.y + 1.0f},
                 {region.max.x - 14.0f, region.max.y - 1.0f}};
        const float transport = std::clamp(0.156f * inner.height(), 79.0f, 101.0f);
        performance = {{inner.min.x, inner.min.y + transport + 1.0f},
                       {inner.max.x, inner.max.y - (in_host ? 26.0f : 0.0f)}};
    }
    // The transport's new-take button, as its own tests place it.
    gui::Vec2 new_take() const {
        // Takes the transport's height back out of the performance region, less the 1 between
        // them. In the 1080 x 665 region that is 101, u is 371.42 and v is 686.58, so the point
        // comes to about (530.4, 42).
        const float height = performance.min.y - 1.0f - inner.min.y;
        const float u = inner.min.x + 0.335f * inner.width() + 5.0f;
        const float v = inner.max.x - 8.0f - u;
        return {u + (0.153f + 0.31f) / 2.0f * v, inner.min.y + height / 2.0f - 9.5f};
    }
};

// Empty when the workspace was drawn without its scroll area, which is how the tests tell the two
// cases apart.
std::optional<gui::Vec2> scroll_offset(Rig& rig) {
    return gui::scroll_offset(rig.ctx(), gui::Id::from_text(player_kit::kInstrumentScrollId));
}

TEST(WorkspaceFrame, ScrollsOnlyBelowTheMinimumRegion) {
    struct Case {
        gui::Vec2 viewport;
        std::uint8_t hosting;
        bool scrolls;
        gui::Vec2 content;
    };
    // Rows sit on either side of each limit: width 745, height 480 standalone and height 506 in
    // host. The limit and the content width differ: at 745 the content is as wide as the region,
    // while at 744 it jumps to 790. A height below its limit only grows to that limit.
    const Case cases[] = {
        {{744.0f, 600.0f + kFooter}, 0, true, {790.0f, 600.0f}},
        {{745.0f, 480.0f + kFooter}, 0, false, {745.0f, 480.0f}},
        {{900.0f, 479.0f + kFooter}, 0, true, {900.0f, 480.0f}},
        {{800.0f, 505.0f + kMenus}, 1, true, {800.0f, 506.0f}},
        {{800.0f, 506.0f + kMenus}, 1, false, {800.0f, 506.0f}},
    };
    for (const Case& c : cases) {
        Rig rig(c.viewport, c.hosting);
        rig.frames(2);
        const std::string name = std::to_string(c.viewport.x) + " x " +
                                 std::to_string(c.viewport.y) + " in host " +
                                 std::to_string(c.hosting);
        EXPECT_EQ(scroll_offset(rig).has_value(), c.scrolls) << name;
        const std::optional<gui::Rect> backdrop = rig.filled(kBackdrop);
        ASSERT_TRUE(backdrop) << name;
        EXPECT_EQ(backdrop->width(), c.content.x) << name;
        EXPECT_EQ(backdrop->height(), c.content.y) << name;
        // The footer lies below the region and the menus above it, so only the hosted backdrop is
        // moved down.
        EXPECT_EQ(backdrop->min.y, c.hosting != 0 ? kMenus : 0.0f) << name;
    }

    // The narrow region scrolls sideways over the 790-wide content.
    Rig rig({744.0f, 600.0f + kFooter});
    rig.frames(2);
    // The wheel acts on what lies under the pointer, so the pointer must be inside the region
    // first.
    rig.h.push(panel_test::move({400.0f, 300.0f}));
    // Ten lines are meant to go past the end of the range, so the offset stops at its largest
    // value, 790 - 744 = 46, and the backdrop's left edge lands at -46.
    rig.h.push(gui::WheelEvent{{-10.0f, 0.0f}, {}, gui::WheelUnit::Lines});
    rig.frames(2);
    ASSERT_TRUE(scroll_offset(rig));
    EXPECT_EQ(scroll_offset(rig)->x, 790.0f - 744.0f);
    EXPECT_EQ(rig.filled(kBackdrop)->min.x, 744.0f - 790.0f);
}

TEST(WorkspaceFrame, TheFooterShowsTheStatusAndTheBarCounter) {
    Rig rig({1080.0f, 694.0f});
    rig.frame();
    // Nothing prepared yet: the session is busy and the right side is empty.
    EXPECT_TRUE(rig.node("Acoustic drums  \u00B7  Preparing"));
    EXPECT_EQ(player_kit::footer_right_text(player_kit::build_panel_context(rig.state, rig.ctx())),
              "");
    // No label may hold the counter's separator, which shows that the counter is left out rather
    // than drawn with placeholder numbers.
    for (const gui::AccessNode& n : rig.nodes) EXPECT_EQ(n.label.find("  /  "), std::string::npos);

    // A chart of 16 bars, prepared, at play position 0.
    rig.state.take.chart = "G | G | G | G | C | C | C | C | D | D | D | D | G | G | G | G";
    player_kit::dispatch_app_command(rig.state, rig.ctx(),
                                     PlayerAction::plain(PlayerActionTag::ApplyChart));
    // The chart has to be prepared before the next frame, since both the Ready status and the
    // counter depend on the prepared score.
    player_bar_test::settle(rig.state);
    rig.frame();
    ASSERT_TRUE(rig.state.session.prepared_score());
    EXPECT_TRUE(rig.node("Acoustic drums  \u00B7  Ready"));
    EXPECT_TRUE(rig.node("01  /  16"));

    // Playing, then the audio fails: Reconnect is offered.
    rig.state.output->playing.store(1);
    rig.frame();
    EXPECT_TRUE(rig.node("Acoustic drums  \u00B7  Playing"));
    EXPECT_FALSE(rig.node("Reconnect"));
    // The playing flag is still 1 here, so this also shows that a failure outranks playing in the
    // footer's text.
    rig.state.audio_failed = true;
    rig.frame();
    EXPECT_TRUE(rig.node("Audio unavailable  \u00B7  Reconnect"));
    EXPECT_TRUE(rig.node("Reconnect"));
}

TEST(WorkspaceFrame, ReconnectYieldsTheAudioRetry) {
    Rig rig({1080.0f, 694.0f});
    rig.state.audio_failed = true;
    rig.frame();
    ASSERT_TRUE(rig.node("Reconnect"));
    // The button sits at the right end of the footer's row.
    const gui::Vec2 at{1080.0f - 12.0f - 10.0f, 694.0f - kFooter / 2.0f};
    // The point is (1058, 679.5): 22 in from the right edge and halfway up the 29-high footer.
    rig.h.push(panel_test::move(at));
    rig.frame();
    EXPECT_EQ(rig.returned, std::nullopt);
    rig.h.click(at);
    rig.frame();
    // The retry is handed back to the caller instead of being applied here, because the caller
    // owns the audio device.
    EXPECT_EQ(rig.returned, PlayerAction::plain(PlayerActionTag::RetryAudio));
    // A further frame without input must return nothing, so one click asks for one retry.
    rig.frame();
    EXPECT_EQ(rig.returned, std::nullopt);
    // The retry never reaches the dispatcher's status rules.
    EXPECT_FALSE(rig.state.status);
}

TEST(WorkspaceFrame, InHostTheMenusSitOnTopAndNoFooterIsShown) {
    Rig rig({1000.0f, 640.0f}, 1);
    // With the audio failed a footer would offer Reconnect, so its absence below means that there
    // is no footer.
    rig.state.audio_failed = true;
    rig.frames(2);
    EXPECT_TRUE(rig.node("File"));
    EXPECT_FALSE(rig.node("Reconnect"));
    EXPECT_FALSE(rig.node("Audio unavailable  \u00B7  Reconnect"));
    // The backdrop runs to the bottom edge, below the 28-high menus panel.
    const std::optional<gui::Rect> backdrop = rig.filled(kBackdrop);
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(*backdrop, (gui::Rect{{0.0f, kMenus}, {1000.0f, 640.0f}}));
}

// Runs the same click twice, without and with a menu action in its pass. The first run shows that
// the click does reach the new-take button, so an unchanged take in the second means the menu's
// action displaced it.
TEST(WorkspaceFrame, AMenuActionWinsOverAPanelActionOfTheSamePass) {
    const Layout layout({{0.0f, 0.0f}, {1080.0f, 694.0f - kFooter}});
    for (const bool with_menu : {false, true}) {
        Rig rig({1080.0f, 694.0f});
        player_bar_test::settle(rig.state);
        rig.frames(2);
        const std::uint32_t take = rig.state.take.settings.take;
        rig.h.push(panel_test::move(layout.new_take()));
        rig.frame();
        rig.h.click(layout.new_take());
        // Stands in for a menu choice: it fills the menu's slot before the workspace is drawn in
        // the pass that sees the click.
        rig.before = [&](gui::Context&) {
            if (with_menu) rig.state.menu_action = PlayerAction::plain(PlayerActionTag::ShowGuide);
        };
        rig.frame();
        // Otherwise the hook would put the menu action back in any later pass.
        rig.before = nullptr;
        EXPECT_EQ(rig.state.guide_open, with_menu);
        EXPECT_EQ(rig.state.take.settings.take != take, !with_menu) << with_menu;
        // Both slots are empty in either run, so the losing action is dropped and not kept for the
        // next frame.
        EXPECT_FALSE(rig.state.menu_action);
        EXPECT_FALSE(rig.state.workspace_action);
    }
}

TEST(WorkspaceFrame, AnActionOfADiscardedPassAppliesOnceInTheFinalPass) {
    Rig rig({1080.0f, 694.0f});
    rig.frame();
    // Only the pass with index 0 asks to be discarded. The second pass is kept, so each frame runs
    // exactly two passes while the hook is set.
    rig.before = [](gui::Context& ctx) {
        if (ctx.current_pass_index() == 0) ctx.request_discard("test");
    };
    rig.key(gui::Key::Space);
    EXPECT_EQ(rig.passes, 2u);
    // Applied twice, the toggle would have stopped again.
    EXPECT_TRUE(rig.playing());
    EXPECT_FALSE(rig.state.workspace_action);
    // The hook still discards the first pass, but no key was pressed: a toggle left parked from
    // the frame before would stop playback here.
    rig.frame();
    EXPECT_TRUE(rig.playing());

    // Without a discard, once per press.
    rig.before = nullptr;
    rig.key(gui::Key::Space);
    EXPECT_FALSE(rig.playing());
}

TEST(WorkspaceFrame, SpaceTogglesPlaybackUnlessAControlHasFocus) {
    Rig rig({1080.0f, 694.0f});
    player_bar_test::settle(rig.state);
    rig.frames(2);

    // Typed into the focused chart field, Space is text (focusing the field
    // may select its text, which the typing then replaces).
    const std::string chart = rig.state.take.chart;
    // Focus is asked for by the chart field's identifier and gets a frame to take effect before
    // the typing starts.
    gui::request_focus(rig.ctx(), gui::Id::from_text("virel-chords"));
    rig.frame();
    rig.h.push(gui::TextEvent{"G"});
    // Space comes as a key press as well as text, as from a keyboard, so the shortcut has its
    // chance to fire while the field is being typed in.
    rig.h.push(gui::KeyEvent{gui::Key::Space, true, false, {}});
    rig.h.push(gui::TextEvent{" "});
    rig.h.push(gui::KeyEvent{gui::Key::Space, false, false, {}});
    rig.h.push(gui::TextEvent{"C"});
    rig.frame();
    EXPECT_TRUE(rig.state.take.chart.ends_with("G C")) << rig.state.take.chart;
    EXPECT_FALSE(rig.playing());
    // Playback must not be waiting to start either, which the playing flag alone would not show.
    EXPECT_FALSE(rig.state.play_pending);
    rig.state.take.chart = chart;

    // With a modifier it plays nothing either.
    gui::surrender_focus(rig.ctx(), gui::Id::from_text("virel-chords"));
    rig.frame();
    gui::Modifiers shift;
    shift.shift = true;
    rig.h.press_key(gui::Key::Space, shift);
    rig.frame();
    EXPECT_FALSE(rig.playing());

    // Space and a panel's action in one pass: playback toggles and the new
    // take is lost.
    const Layout layout({{0.0f, 0.0f}, {1080.0f, 694.0f - kFooter}});
    const std::uint32_t take = rig.state.take.settings.take;
    rig.h.push(panel_test::move(layout.new_take()));
    rig.frame();
    // Both events go into the same frame, so one pass produces the panel's action and the Space
    // toggle together.
    rig.h.click(layout.new_take());
    rig.h.press_key(gui::Key::Space);
    rig.frame();
    EXPECT_TRUE(rig.playing());
    EXPECT_EQ(rig.state.take.settings.take, take);
    // The same click alone makes a new take.
    rig.frame();
    // Shows that the point does hit the button, so the unchanged take above was a lost action and
    // not a missed click.
    rig.click(layout.new_take());
    EXPECT_NE(rig.state.take.settings.take, take);
}

TEST(WorkspaceFrame, APendingRestoreDisablesTheWorkspaceAndDropsActions) {
    Rig rig({1080.0f, 694.0f});
    rig.state.audio_failed = true;
    rig.frame();
    // The stage's label has one space on each side of the dot and the footer's has two, so the
    // prefix does not match the footer. A missing stage gives an empty result, which equals
    // neither true nor false and fails the checks.
    const auto stage_enabled = [&] {
        for (const gui::AccessNode& n : rig.nodes) {
            if (n.label.starts_with("Acoustic drums \u00B7 ")) return std::optional(n.enabled);
        }
        return std::optional<bool>();
    };
    EXPECT_EQ(stage_enabled(), true);
    ASSERT_TRUE(rig.node("Reconnect"));
    EXPECT_TRUE(rig.node("Reconnect")->enabled);

    // Restoring the document the state already holds keeps the contents the same, so only the
    // pending state itself is tested.
    rig.state.pending_restore =
        player_kit::PendingRestore{rig.state.document, player_kit::HistoryArgument::Keep};
    rig.frame();
    EXPECT_EQ(stage_enabled(), false);
    EXPECT_FALSE(rig.node("Reconnect")->enabled);
    rig.state.audio_failed = false;
    // A menu action and a Space press meet in one frame, so both kinds of action are shown to be
    // dropped.
    rig.state.menu_action = PlayerAction::plain(PlayerActionTag::ShowGuide);
    rig.key(gui::Key::Space);
    EXPECT_EQ(rig.returned, std::nullopt);
    EXPECT_FALSE(rig.playing());
    EXPECT_FALSE(rig.state.guide_open);
    // Empty slots mean that neither action can come back once the restore is over.
    EXPECT_FALSE(rig.state.menu_action);
    EXPECT_FALSE(rig.state.workspace_action);
}

// The handle's line across the performance region, painted clipped to the
// 8-high handle: its height above the region's bottom less half the handle
// is the chord bar's size.
std::optional<float> drawn_chord_bar(Rig& rig, const Layout& layout) {
    for (const gui::ClippedShape& s : rig.shapes()) {
        const auto* l = std::get_if<gui::LineSegmentShape>(&s.shape);
        // The clip height tells the handle's line from other level lines of the same width. The
        // ends are compared exactly, so Layout has to compute them just as the workspace does.
        if (l != nullptr && s.clip.height() == player_kit::kSplitHandle &&
            l->a.x == layout.performance.min.x && l->b.x == layout.performance.max.x &&
            l->a.y == l->b.y) {
            // A chord bar of 120 puts the line at 664 - 120 - 4 = 540, and 664 - 540 - 4 gives 120
            // back.
            return layout.performance.max.y - l->a.y - player_kit::kSplitHandle / 2.0f;
        }
    }
    return std::nullopt;
}

TEST(WorkspaceFrame, TheSplitKeepsTheChordBarInItsRange) {
    const gui::Vec2 viewport{1080.0f, 694.0f};
    const Layout layout({{0.0f, 0.0f}, {viewport.x, viewport.y - kFooter}});
    const float extent = layout.performance.height();
    ASSERT_EQ(extent, 561.0f);
    const float space = extent - 8.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::optional<float> stored;
        float bottom;
    };
    // With 553 to share beside the handle, the default is 0.258 x 561 = 144.7, used also for a
    // stored NaN. A stored 10 rises to the minimum of 96, and 1000 falls to 553 - 287 = 266, which
    // leaves the stage pane its 287.
    const Case cases[] = {
        {std::nullopt, 0.258f * extent}, {nan, 0.258f * extent}, {120.0f, 120.0f}, {10.0f, 96.0f},
        {1000.0f, space - 287.0f},
    };
    for (const Case& c : cases) {
        Rig rig(viewport);
        if (c.stored) {
            // Written before the first frame under the same key the workspace reads, as if an
            // earlier drag had left it.
            rig.ctx().memory().insert_temp(
                gui::Id::from_text(player_kit::kPhraseDepthId).with("size"), *c.stored);
        }
        rig.frames(2);
        const std::string name = std::to_string(c.stored.value_or(-1.0f));
        // The stored size is compared exactly. The drawn one is worked back from a line's
        // position, which rounds, so it gets a small tolerance.
        EXPECT_EQ(player_kit::stored_chord_bar_size(rig.ctx()), c.bottom) << name;
        ASSERT_TRUE(drawn_chord_bar(rig, layout)) << name;
        EXPECT_NEAR(*drawn_chord_bar(rig, layout), c.bottom, 1e-3f) << name;
        // The stage pane above: the stage inset 12 and 8, over the lower
        // panels' 0.473 share of the pane.
        const float top = space - c.bottom;
        // At the default the pane above is 408.3 high and the lower panels take 193.1, so the
        // stage runs from y 111 to about 310.2. For the stored 1000 the pane is 287 and 0.473 of
        // it is 135.8, so the minimum of 140 applies.
        const float lower = std::clamp(0.473f * top, 140.0f, 235.0f);
        const gui::Rect stage{
            {layout.performance.min.x + 12.0f, layout.performance.min.y + 8.0f},
            {layout.performance.max.x - 12.0f, layout.performance.min.y + top - lower - 8.0f}};
        EXPECT_EQ(rig.filled(kStageFill), stage) << name;
    }
}

TEST(WorkspaceFrame, DraggingTheHandleResizesTheChordBarWithinItsRange) {
    const gui::Vec2 viewport{1080.0f, 694.0f};
    const Layout layout({{0.0f, 0.0f}, {viewport.x, viewport.y - kFooter}});
    Rig rig(viewport);
    rig.frames(2);
    const float start = *drawn_chord_bar(rig, layout);
    // The middle of the handle: the chord bar's size plus half of the 8-high handle above the
    // region's bottom.
    const gui::Vec2 grip{540.0f, layout.performance.max.y - start - 4.0f};
    rig.h.push(panel_test::move(grip));
    rig.frame();
    rig.h.push(panel_test::press(grip, true));
    rig.frame();
    // Both offsets count from the grip, so the drag ends 40 up and not 50. Moving up enlarges the
    // chord bar, from 144.7 to 184.7.
    for (const float dy : {-10.0f, -40.0f}) {
        rig.h.push(panel_test::move({grip.x, grip.y + dy}));
        rig.frame();
    }
    rig.h.push(panel_test::press({grip.x, grip.y - 40.0f}, false));
    rig.frames(2);
    EXPECT_NEAR(drawn_chord_bar(rig, layout).value_or(0.0f), start + 40.0f, 1e-3f);
    EXPECT_NEAR(player_kit::stored_chord_bar_size(rig.ctx()).value_or(0.0f), start + 40.0f, 1e-3f);

    // A drag far down stops at the chord bar's minimum.
    const gui::Vec2 at{540.0f, layout.performance.max.y - start - 44.0f};
    // The handle's middle has moved up by 40, hence start + 40 + 4 above the region's bottom.
    rig.h.push(panel_test::move(at));
    rig.frame();
    rig.h.push(panel_test::press(at, true));
    rig.frame();
    // Moving 400 down would take the 184.7-high bar far below zero, so the minimum has to stop it.
    rig.h.push(panel_test::move({at.x, at.y + 400.0f}));
    rig.frame();
    rig.h.push(panel_test::press({at.x, at.y + 400.0f}, false));
    rig.frames(2);
    EXPECT_EQ(player_kit::stored_chord_bar_size(rig.ctx()), player_kit::kChordBarMin);
    EXPECT_NEAR(drawn_chord_bar(rig, layout).value_or(0.0f), player_kit::kChordBarMin, 1e-3f);
}

TEST(WorkspaceFrame, TheSoundDrawerReplacesTheFourColumns) {
    const gui::Color32 divider = gui::Color32::opaque(0x33, 0x3C, 0x4D);
    const gui::Vec2 viewport{1080.0f, 694.0f};
    Rig rig(viewport);
    rig.frames(2);
    std::vector<gui::RectShape> dividers;
    for (const gui::RectShape& r : panel_test::all_of<gui::RectShape>(rig.shapes())) {
        // The width of 1 separates the dividers from other rectangles of the same colour.
        if (r.fill == divider && r.rect.width() == 1.0f) dividers.push_back(r);
    }
    // Four columns have three dividers between them. The count is asserted because the loop below
    // indexes three entries, which also have to be painted from left to right.
    ASSERT_EQ(dividers.size(), 3u);
    const Layout layout({{0.0f, 0.0f}, {viewport.x, viewport.y - kFooter}});
    const float w = layout.inner.width();
    const float fractions[3] = {0.225f, 0.514f, 0.765f};
    for (int i = 0; i < 3; ++i) {
        // With an inner width of 1052 the dividers stand at about x = 250.7, 554.7 and 818.8.
        EXPECT_EQ(dividers[i].rect.min.x, layout.inner.min.x + w * fractions[i]);
        // The columns stand at the foot of the stage pane, above the handle.
        const float pane_bottom = layout.performance.max.y -
                                  *player_kit::stored_chord_bar_size(rig.ctx()) -
                                  player_kit::kSplitHandle;
        // At the default split the stage pane ends at 664 - 144.7 - 8 = 511.3, and the dividers
        // stop 6 above that.
        EXPECT_EQ(dividers[i].rect.max.y, pane_bottom - 6.0f);
    }

    player_kit::set_sound_drawer_open(rig.ctx(), player::Role::drums, true);
    rig.frames(2);
    int shown = 0;
    for (const gui::RectShape& r : panel_test::all_of<gui::RectShape>(rig.shapes())) {
        shown += r.fill == divider && r.rect.width() == 1.0f ? 1 : 0;
    }
    EXPECT_EQ(shown, 0);
}

TEST(WorkspaceFrame, GoldenStandaloneAndInHost) {
    struct Case {
        const char* name;
        gui::Vec2 viewport;
        std::uint8_t hosting;
    };
    // The regions are 800 x 511 and 800 x 532, above the minimum heights of 480 and 506, so
    // neither picture shows a scrolled workspace.
    const Case cases[] = {
        {"workspace_standalone_dark_en", {800.0f, 540.0f}, 0},
        {"workspace_in_host_dark_en", {800.0f, 560.0f}, 1},
    };
    for (const Case& c : cases) {
        Rig rig(c.viewport, c.hosting);
        player_bar_test::settle(rig.state);
        rig.frames(3);
        const std::string golden = std::string("k/player-kit/tests/golden/") + c.name + ".png";
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
            golden,
            dovavu_zir::png::render_outputs(rig.outputs, static_cast<std::uint64_t>(c.viewport.x),
                                            static_cast<std::uint64_t>(c.viewport.y))))
            << golden;
    }
}

}  // namespace
