/*
 * Tests the display in the chord bar's body by sending pointer input through BarRig and reading
 * back actions, arrow states and painted shapes. A score is shown in pages of 16 beats; longer
 * scores narrow the body to make room for two arrows, so click points must be computed from the
 * matching body rectangle. Selections are half-open beat ranges counted over the whole score, not
 * within the page. The goldens at the end cover both views, stopped and playing, on a second page.
 */
#include "player_kit/panel/display.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "chord_bar_fixture.hpp"
#include "dovavu_zir_png/png.hpp"

namespace {

using namespace chord_bar_test;

// These points lie in the 24-wide strips that paging takes from the body, x 23 to 47 and 853 to
// 877, at the body's middle height, (35 + 114) / 2 = 74.5.
constexpr gui::Vec2 kPrevious{34.0f, 74.5f};
constexpr gui::Vec2 kNext{866.0f, 74.5f};

// The centre of beat `k` of a page of `m` beats spread over `body`.
gui::Vec2 beat(gui::Rect body, int m, int k) {
    // For the unpaged body, 854 / 16 = 53.375 a beat, so beat 15 has its centre at 23 + 15.5 *
    // 53.375 = 850.3.
    return {body.min.x + (static_cast<float>(k) + 0.5f) * body.width() / static_cast<float>(m),
            80.0f};
}

// When the arrows are not shown, both enabled flags stay false, so a false flag means a disabled
// arrow only if shown is true.
struct Arrows {
    bool shown = false;
    bool previous = false;  // enabled
    bool next = false;
};

Arrows arrows(BarRig& rig) {
    Arrows a;
    const auto previous = rig.labelled("Previous bars");
    const auto next = rig.labelled("Next bars");
    a.shown = previous && next;
    if (a.shown) {
        EXPECT_EQ(previous->role, gui::AccessRole::Button);
        a.previous = previous->enabled;
        a.next = next->enabled;
    }
    return a;
}

// Sixteen beats fill one page without arrows; the seventeenth adds a page. Whichever page is
// visible, the action must carry beat numbers of the whole score.
TEST(Display, PagesOfSixteenBeats) {
    {
        BarRig rig;
        rig.context.score = beats_score(16);
        rig.frame();
        EXPECT_FALSE(arrows(rig).shown);
        rig.click(beat(kBody, 16, 15));
        EXPECT_EQ(rig.action, select(15, 16));
    }
    BarRig rig;
    rig.context.score = beats_score(17);
    rig.frame();
    Arrows a = arrows(rig);
    EXPECT_TRUE(a.shown);
    EXPECT_FALSE(a.previous);
    EXPECT_TRUE(a.next);
    rig.click(beat(kPagedBody, 16, 0));
    EXPECT_EQ(rig.action, select(0, 1));
    rig.click(kNext);
    EXPECT_FALSE(rig.action.has_value());
    rig.frame();
    a = arrows(rig);
    EXPECT_TRUE(a.previous);
    EXPECT_FALSE(a.next);
    // The second page holds the single beat 16 across the whole body.
    rig.click({kPagedBody.min.x + 1.0f, 80.0f});
    // Clicks near both ends of the body give beat 16, which shows that a short page is stretched
    // and not padded to 16 columns.
    EXPECT_EQ(rig.action, select(16, 17));
    rig.click(kNext);  // disabled: stays
    rig.click({kPagedBody.max.x - 1.0f, 80.0f});
    EXPECT_EQ(rig.action, select(16, 17));
    rig.click(kPrevious);
    rig.click(beat(kPagedBody, 16, 3));
    EXPECT_EQ(rig.action, select(3, 4));
}

TEST(Display, AScoreWithoutLengthDrawsNothingAndOffersNoGesture) {
    BarRig rig;
    // With zero beats the fixture adds no chord labels either, so the score is present but empty.
    rig.context.score = beats_score(0);
    rig.frame();
    EXPECT_FALSE(rig.labelled("Drag across the beat grid to change only those beats."));
    rig.click(beat(kBody, 16, 3));
    EXPECT_FALSE(rig.action.has_value());
    // Nothing is painted in the body.
    for (const auto& s : rig.shapes()) {
        // Shapes painted in the body are recognised by their clip rectangle.
        if (s.clip == kBody) ADD_FAILURE() << "a shape in the body";
    }
}

TEST(Display, WhilePlayingThePageFollowsThePlayheadAndTheArrowsRest) {
    struct Case {
        double position;
        int page;
    };
    const Case cases[] = {{3.0, 0}, {16.5, 1}, {17.2, 0}, {33.9, 1}, {-4.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        BarRig rig;
        rig.context.score = beats_score(17);
        rig.context.playing = true;
        rig.context.play_position = c.position;
        rig.frame();
        const Arrows a = arrows(rig);
        EXPECT_FALSE(a.previous);
        EXPECT_FALSE(a.next);
        // Clicks the arrow that would leave the page; the beat picked next proves that the page
        // stayed.
        rig.click(c.page == 0 ? kNext : kPrevious);
        rig.click({kPagedBody.min.x + 1.0f, 80.0f});
        EXPECT_EQ(rig.action, c.page == 0 ? select(0, 1) : select(16, 17));
    }
}

// The pressed beat 6 stays in the range whichever way the pointer goes. Moving left to 4 gives 4
// to 7, with 7 as the exclusive end; moving right past the edge gives 6 to 16.
TEST(Display, ADragSelectsFromThePressedBeatAndStaysOnThePage) {
    BarRig rig;
    rig.context.score = beats_score(16);
    rig.move(beat(kBody, 16, 6));
    rig.press(beat(kBody, 16, 6), true);
    rig.move(beat(kBody, 16, 4));
    EXPECT_EQ(rig.action, select(4, 7));
    rig.move(beat(kBody, 16, 2));
    EXPECT_EQ(rig.action, select(2, 7));
    // Beyond either end the pointer counts as the page's first or last beat.
    rig.move({-200.0f, 80.0f});
    EXPECT_EQ(rig.action, select(0, 7));
    rig.move({2000.0f, 80.0f});
    EXPECT_EQ(rig.action, select(6, 16));
    rig.press({2000.0f, 80.0f}, false);
}

TEST(Display, SecondaryAndDoubleClicksClearTheSelection) {
    BarRig rig;
    rig.context.score = beats_score(16);
    rig.take.selection = {1, 2, 5};
    rig.frame();
    rig.click(beat(kBody, 16, 9), gui::PointerButton::Secondary);
    EXPECT_EQ(rig.action, clear_selection());
    for (int i = 0; i < 60; ++i) rig.frame();  // past the double-click time
    rig.click(beat(kBody, 16, 9));
    EXPECT_EQ(rig.action, select(9, 10));
    // Follows the previous click at the same place without a pause, so it counts as a double click
    // and clears instead of selecting beat 9 again.
    rig.click(beat(kBody, 16, 9));
    EXPECT_EQ(rig.action, clear_selection());
}

// Forty beats make three pages, and a selection starting at beat 20 belongs to the middle one,
// where both arrows are enabled. The turn waits for the button's release, and each new selection
// causes it once.
TEST(Display, ASelectionFromElsewhereTurnsThePageOnceTheButtonIsUp) {
    BarRig rig;
    rig.context.score = beats_score(40);
    rig.frame();
    EXPECT_FALSE(arrows(rig).previous);
    // The button is held elsewhere (on the bezel) while the selection arrives.
    rig.move({4.0f, 60.0f});
    rig.press({4.0f, 60.0f}, true);
    rig.take.selection = {1, 20, 22};
    rig.frame();
    EXPECT_FALSE(arrows(rig).previous);
    rig.press({4.0f, 60.0f}, false);
    EXPECT_TRUE(arrows(rig).previous);
    EXPECT_TRUE(arrows(rig).next);
    // Seen once: paging back away from it is allowed.
    rig.click(kPrevious);
    rig.frame();
    EXPECT_FALSE(arrows(rig).previous);
    // A selection past the last page turns to the last page.
    rig.take.selection = {1, 39, 40};
    // Beat 39 is on page 39 / 16 = 2, counted from zero, which is the last.
    rig.frame();
    rig.frame();
    EXPECT_TRUE(arrows(rig).previous);
    EXPECT_FALSE(arrows(rig).next);
}

// The roll's note bars: rectangles 3.6 high.
std::vector<gui::Rect> note_bars(const std::vector<gui::ClippedShape>& shapes) {
    // The bars come back in painting order, and the tests index them as if that were the order of
    // the notes in the score.
    std::vector<gui::Rect> bars;
    for (const auto& r : panel_test::all_of<gui::RectShape>(shapes)) {
        if (std::fabs(r.rect.height() - 3.6f) < 1e-3f) bars.push_back(r.rect);
    }
    return bars;
}

TEST(Display, TheRollDrawsShortNotesTwoWideAndOneKeyOnOneRow) {
    BarRig rig;
    rig.context.score =
        beats_score(16, {{0, 10, 38, 100}, {960, 1920, 38, 100}, {1920, 1930, 38, 20}});
    // The toggle switches from the rhythm view to the roll; without it there are no note bars to
    // find.
    rig.click(kToggle);
    rig.frame();
    const auto bars = note_bars(rig.shapes());
    ASSERT_EQ(bars.size(), 3u);
    // Ten ticks would be 10 / 960 * 53.375 = 0.56 wide, so the minimum of 2 applies. The full beat
    // below is one column less a gap of 1, 52.375.
    EXPECT_FLOAT_EQ(bars[0].width(), 2.0f);
    EXPECT_NEAR(bars[1].width(), kBody.width() / 16.0f - 1.0f, 1e-3f);
    EXPECT_EQ(bars[0].min.y, bars[1].min.y);
    EXPECT_EQ(bars[0].min.y, bars[2].min.y);

    // Six keys apart: six rows.
    BarRig spread;
    spread.context.score = beats_score(16, {{0, 960, 36, 100}, {960, 1920, 42, 100}});
    spread.click(kToggle);
    spread.frame();
    const auto rows = note_bars(spread.shapes());
    ASSERT_EQ(rows.size(), 2u);
    // The body is 79 high, so h is 30.02 clamped to 27 and rh is (112 - 65 - 5) / 6 = 7. The lower
    // key sits further down, 6 * 7 = 42 below the other.
    const float h = std::clamp(kBody.height() * 0.38f, 18.0f, 27.0f);
    const float rh = ((kBody.max.y - 2.0f) - (kBody.min.y + h + 3.0f) - 5.0f) / 6.0f;
    EXPECT_NEAR(rows[0].min.y - rows[1].min.y, 6.0f * rh, 1e-3f);
}

TEST(Display, VelocityShadesTheNotesAndThePlayingNoteTurnsAmber) {
    BarRig rig;
    rig.context.score = beats_score(16, {{0, 960, 38, 127}, {960, 1920, 38, 1}});
    rig.click(kToggle);
    rig.frame();
    std::vector<gui::Color32> fills;
    for (const auto& r : panel_test::all_of<gui::RectShape>(rig.shapes())) {
        if (std::fabs(r.rect.height() - 3.6f) < 1e-3f) fills.push_back(r.fill);
    }
    ASSERT_EQ(fills.size(), 2u);
    const auto& a = rig.context.descriptor.accent;
    // f = 127 / 223 + 0.43 and 1 / 223 + 0.43.
    const auto shade = [](std::uint8_t c, float f) {
        // Adding 0.5 before the cast rounds to the nearest value, and the clamp keeps the result
        // within a byte. For the soft note 255 * 0.4345 + 0.5 = 111.3 gives 111.
        return static_cast<std::uint8_t>(
            std::clamp(static_cast<float>(c) * f + 0.5f, 0.0f, 255.0f));
    };
    const float loud = 127.0f / 223.0f + 0.43f;
    const float soft = 1.0f / 223.0f + 0.43f;
    // Alpha is scaled by the same factor as the colours, as premultiplied colours require, so soft
    // notes turn more transparent.
    EXPECT_EQ(fills[0], gui::Color32::premultiplied(shade(a[0], loud), shade(a[1], loud),
                                                    shade(a[2], loud), shade(255, loud)));
    EXPECT_EQ(fills[1], gui::Color32::premultiplied(shade(a[0], soft), shade(a[1], soft),
                                                    shade(a[2], soft), shade(255, soft)));
    rig.context.playing = true;
    rig.context.play_position = 1.5;
    rig.frame();
    fills.clear();
    for (const auto& r : panel_test::all_of<gui::RectShape>(rig.shapes())) {
        if (std::fabs(r.rect.height() - 3.6f) < 1e-3f) fills.push_back(r.fill);
    }
    ASSERT_EQ(fills.size(), 2u);
    // Position 1.5 falls inside the second note, which runs from beat 1 to 2. Its base colour
    // becomes 255, 180, 75, but the velocity factor stays the same.
    EXPECT_EQ(fills[1], gui::Color32::premultiplied(shade(255, soft), shade(180, soft),
                                                    shade(75, soft), shade(255, soft)));
}

// The second page of a 17-beat take: the opening take's score made one beat
// longer, its first bar repeated into the new beat.
std::shared_ptr<const player::Score> seventeen_beats() {
    // Works on a copy, because the opening score is held as const.
    auto score = std::make_shared<player::Score>(*panel_test::opening_score());
    const std::uint64_t q = score->ticks_per_quarter;
    const std::uint64_t length = score->length_ticks;
    score->length_ticks = length + q;
    score->chords.push_back({"G", length, length + q});
    // Iterates over a separate copy, since push_back on the score's own list could move the
    // elements under the loop.
    const auto events = score->events;
    for (const auto& e : events) {
        // Stops at the first event from the second beat on, which relies on the events being
        // ordered by start. Just the first beat is repeated.
        if (e.start_tick >= q) break;
        player::ScoreEvent copy = e;
        copy.start_tick += length;
        // Cuts long notes at the new end: with q 960 and length 15360, an event ending at 1920
        // would end at 17280 and is held to 16320.
        copy.end_tick = std::min(copy.end_tick + length, length + q);
        score->events.push_back(copy);
    }
    return score;
}

TEST(Display, Goldens) {
    struct Case {
        const char* golden;
        bool notes;
        bool playing;
    };
    const Case cases[] = {
        {"k/player-kit/tests/golden/display_rhythm_stopped.png", false, false},
        {"k/player-kit/tests/golden/display_rhythm_playing.png", false, true},
        {"k/player-kit/tests/golden/display_roll_stopped.png", true, false},
        {"k/player-kit/tests/golden/display_roll_playing.png", true, true},
    };
    const auto score = seventeen_beats();
    ASSERT_EQ(score->length_ticks, 17u * score->ticks_per_quarter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        BarRig rig;
        rig.context.score = score;
        // Beats 15 and 16 lie on either side of the page break, so the second page shows the end
        // of a selection begun on the first.
        rig.take.selection = {1, 15, 17};
        if (c.notes) rig.click(kToggle);
        // Parks the pointer below the 120-high bar, so the playing images have no hover in them.
        rig.move({450.0f, 200.0f});
        if (c.playing) {
            rig.context.playing = true;
            // While playing, position 16.25 brings up the second page by itself; stopped, the
            // arrow has to be clicked.
            rig.context.play_position = 16.25;
        } else {
            rig.click(kNext);
        }
        rig.frame();
        rig.frame();
        // Uses the output of all the rig's frames, because input frames came before the last two.
        const auto image = dovavu_zir::png::render_outputs(rig.outputs, 900, 120);
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(c.golden, image));
    }
}

}  // namespace
