/*
 * Checks the workspace's rules as plain functions of their arguments, without drawing a frame.
 * Most tests walk a table whose rows sit on the limits of a rule or feed it values such as NaN,
 * infinity and negative sizes. The footer tests fill a panel context by hand and read the text
 * made from it. The routing test differs: its two slots carry actions from one call to the next,
 * so its steps depend on their order.
 */
#include "player_kit/workspace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace player_kit {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(WorkspaceStatusTest, TheFirstMatchingRuleChoosesTheKey) {
    struct Case {
        std::optional<std::string> status;
        bool busy, failed, playing;
        const char* key;
    };
    // Each row leaves the lower-ranked flags set where it can, so it proves the order and not just
    // the match: an explicit status, then busy, failed, playing, and idle when nothing applies.
    const Case cases[] = {
        {"saved", true, true, true, "saved"},         {"invalid", false, false, false, "invalid"},
        {std::nullopt, true, true, true, "thinking"}, {std::nullopt, false, true, true, "device"},
        {std::nullopt, false, false, true, "live"},   {std::nullopt, false, false, false, "idle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workspace_status_key(c.status, c.busy, c.failed, c.playing), c.key) << c.key;
    }
}

TEST(WorkspaceFooterTest, LeftTextNamesThePartAndStatusOrOffersReconnect) {
    PanelContext context;
    context.status_key = "idle";
    EXPECT_EQ(footer_left_text(context), "Acoustic drums  \u00B7  Ready");
    context.status_key = "live";
    EXPECT_EQ(footer_left_text(context), "Acoustic drums  \u00B7  Playing");
    // The status key is still "live", so the failure replaces the whole text whatever the key
    // says.
    context.audio_failed = true;
    EXPECT_EQ(footer_left_text(context), "Audio unavailable  \u00B7  Reconnect");
}

TEST(WorkspaceFooterTest, RightTextIsTheBarCounterWhileAScoreIsPrepared) {
    PanelContext context;
    EXPECT_EQ(footer_right_text(context), "");
    auto score = std::make_shared<player::Score>();
    score->ticks_per_quarter = 960;
    // Sixteen bars of four quarters at 960 ticks each, 61440 ticks in all.
    score->length_ticks = 16ull * 4 * 960;
    context.score = score;
    EXPECT_EQ(footer_right_text(context), "01  /  16");

    struct Case {
        double position;
        std::uint64_t length;
        const char* text;
    };
    // Positions count quarters, four to a bar, so 3.999 is still bar 1 and 4.0 begins bar 2. A
    // negative or NaN position shows bar 1, and a huge one stops at the largest 32-bit number. The
    // position is not held to the length: 400 gives bar 101 of 2. The length rounds up, so 3841
    // ticks make two bars, and zero ticks make none.
    const Case cases[] = {
        {0.0, 16ull * 4 * 960, "01  /  16"},
        {3.999, 16ull * 4 * 960, "01  /  16"},
        {4.0, 16ull * 4 * 960, "02  /  16"},
        {-8.0, 4 * 960, "01  /  01"},
        {400.0, 4 * 960 + 1, "101  /  02"},  // a started bar counts
        {0.0, 0, "01  /  00"},
        {1e12, 1, "4294967295  /  01"},
        {std::nan(""), 960, "01  /  01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bar_counter_text(c.position, c.length, 960), c.text) << c.position;
    }
}

TEST(WorkspaceScrollTest, NarrowOrLowRegionsScrollOverAMinimumContentSize) {
    struct Case {
        float width, height;
        std::uint8_t hosting;
        bool scrolls;
        float content_width, content_height;
    };
    // The content width is 790 at least even in the 745 row, which does not scroll. A NaN width
    // counts as too narrow, so it scrolls over the minimum.
    const Case cases[] = {
        {744.0f, 600.0f, 0, true, 790.0f, 600.0f},   {745.0f, 480.0f, 0, false, 790.0f, 480.0f},
        {1052.0f, 479.0f, 0, true, 1052.0f, 480.0f}, {800.0f, 505.0f, 1, true, 800.0f, 506.0f},
        {800.0f, 506.0f, 1, false, 800.0f, 506.0f},  {kNaN, 600.0f, 0, true, 790.0f, 600.0f},
    };
    for (const Case& c : cases) {
        const WorkspaceScroll s = workspace_scroll(c.width, c.height, c.hosting);
        EXPECT_EQ(s.scrolls, c.scrolls) << c.width << " x " << c.height;
        EXPECT_EQ(s.content_width, c.content_width) << c.width;
        EXPECT_EQ(s.content_height, c.content_height) << c.height;
    }
}

TEST(WorkspaceSplitTest, DefaultAndRange) {
    // The share of 0.258 holds only between 109 and 175: 600 gives 154.8, 100 would give 25.8 and
    // is raised, and 1000 would give 258 and is lowered. An extent that is not finite gives a
    // fixed 240.
    EXPECT_EQ(chord_bar_default(600.0f), 0.258f * 600.0f);
    EXPECT_EQ(chord_bar_default(100.0f), 109.0f);
    EXPECT_EQ(chord_bar_default(1000.0f), 175.0f);
    EXPECT_EQ(chord_bar_default(std::numeric_limits<float>::infinity()), 240.0f);
    EXPECT_EQ(chord_bar_default(kNaN), 240.0f);

    // 8 for the handle, then 96 + 287 fits exactly.
    const SplitRange fits = chord_bar_range(8.0f + 383.0f);
    // With no room to spare the range shrinks to one size, so the handle cannot move.
    EXPECT_EQ(fits.min, 96.0f);
    EXPECT_EQ(fits.max, 96.0f);
    const SplitRange roomy = chord_bar_range(600.0f);
    EXPECT_EQ(roomy.min, 96.0f);
    EXPECT_EQ(roomy.max, 592.0f - 287.0f);
    const SplitRange tight = chord_bar_range(8.0f + 382.0f);
    // One short of the 383 that both minimums need, the panes share the space in proportion, here
    // 382 x 96 / 383 = 95.75 for the chord bar.
    EXPECT_EQ(tight.min, 382.0f * 96.0f / 383.0f);
    EXPECT_EQ(tight.max, tight.min);
}

TEST(WorkspaceSplitTest, PanesFromTheStoredSizeClampedIntoTheRange) {
    struct Case {
        float extent;
        std::optional<float> stored;
        float bottom, handle, top;
    };
    // A stored infinity counts as nothing stored and gives the default, while a finite 500 is
    // clamped to 592 - 287 = 305. At an extent of 300 the stored 200 has no effect, since the
    // range is the single size 73.2. An extent of 5 goes wholly to the handle, and a negative one
    // gives zeros throughout.
    const Case cases[] = {
        {600.0f, std::nullopt, 0.258f * 600.0f, 8.0f, 592.0f - 0.258f * 600.0f},
        {600.0f, kNaN, 0.258f * 600.0f, 8.0f, 592.0f - 0.258f * 600.0f},
        {600.0f, std::numeric_limits<float>::infinity(), 0.258f * 600.0f, 8.0f,
         592.0f - 0.258f * 600.0f},
        {600.0f, 120.0f, 120.0f, 8.0f, 472.0f},
        {600.0f, 10.0f, 96.0f, 8.0f, 496.0f},
        {600.0f, 500.0f, 305.0f, 8.0f, 287.0f},
        {300.0f, 200.0f, 292.0f * 96.0f / 383.0f, 8.0f, 292.0f - 292.0f * 96.0f / 383.0f},
        {5.0f, 50.0f, 0.0f, 5.0f, 0.0f},
        {-3.0f, std::nullopt, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const SplitPanes p = split_panes(c.extent, c.stored);
        EXPECT_EQ(p.bottom, c.bottom) << c.extent << " " << c.stored.value_or(-1.0f);
        EXPECT_EQ(p.handle, c.handle) << c.extent;
        EXPECT_EQ(p.top, c.top) << c.extent;
    }
}

TEST(WorkspaceActionTest, OnePassOneActionTheMenuWinsAndADiscardedPassParksIt) {
    const PlayerAction panel = PlayerAction::plain(PlayerActionTag::ApplySettings);
    const PlayerAction other = PlayerAction::plain(PlayerActionTag::ShowGuide);
    const PlayerAction menu = PlayerAction::plain(PlayerActionTag::Undo);
    // Both slots live through all the calls below. The three flags say, in order, that a new frame
    // begins, that this pass will be discarded and that a restore is pending.
    std::optional<PlayerAction> ws, mn;

    // A menu choice and a panel gesture in one pass: the menu's only.
    mn = menu;
    EXPECT_EQ(route_pass_action(ws, mn, panel, true, false, false), menu);
    EXPECT_FALSE(ws.has_value());
    EXPECT_FALSE(mn.has_value());

    // Produced in a pass that is discarded: applied once in the final pass.
    EXPECT_EQ(route_pass_action(ws, mn, panel, true, true, false), std::nullopt);
    // The first flag is false because this is a later pass of the same frame, so the parked action
    // survives and is handed out. The repeat call shows that this happens once.
    EXPECT_EQ(route_pass_action(ws, mn, std::nullopt, false, false, false), panel);
    EXPECT_EQ(route_pass_action(ws, mn, std::nullopt, false, false, false), std::nullopt);

    // A later pass's action replaces the parked one.
    EXPECT_EQ(route_pass_action(ws, mn, panel, true, true, false), std::nullopt);
    EXPECT_EQ(route_pass_action(ws, mn, other, false, false, false), other);

    // A menu action from a discarded pass waits in its slot too.
    mn = menu;
    EXPECT_EQ(route_pass_action(ws, mn, std::nullopt, true, true, false), std::nullopt);
    EXPECT_EQ(route_pass_action(ws, mn, std::nullopt, false, false, false), menu);

    // A new frame forgets a workspace action left from the last one.
    ws = other;
    // Only the workspace slot is cleared by a new frame. A menu action set beforehand is still
    // delivered in a first pass, as the opening case shows.
    EXPECT_EQ(route_pass_action(ws, mn, std::nullopt, true, false, false), std::nullopt);

    // A pending restore drops both kinds, and nothing stays parked.
    mn = menu;
    EXPECT_EQ(route_pass_action(ws, mn, panel, true, false, true), std::nullopt);
    EXPECT_FALSE(ws.has_value());
    EXPECT_FALSE(mn.has_value());
}

}  // namespace
}  // namespace player_kit
