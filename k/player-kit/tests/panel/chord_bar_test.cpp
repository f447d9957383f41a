/*
 * Drives the chord bar through BarRig, one frame per input step, and reads the results from the
 * accessibility nodes, the chart text in the take and the action the frame produced. The rig
 * clears the action before drawing each frame, so a test must look at it before it runs another
 * one. Fixed points from the fixture stand for the field, the button and the toggle, and they fit
 * only the 900 x 120 bar.
 */
#include "player_kit/panel/chord_bar.hpp"

#include <gtest/gtest.h>

#include "base/text.hpp"
#include "chord_bar_fixture.hpp"
#include "dovavu_zir_png/png.hpp"

namespace {

using namespace chord_bar_test;

// The change test comes before the selection: a changed chart offers to play the changes even with
// beats selected. White space around the chart, U+3000 included, is no change, but a second space
// inside is. Selections are zero-based with an exclusive end, so {1, 2, 5} reads as beats 3 to 5,
// and they count only when bit 0 of the flag word is set.
TEST(ChordBar, TheButtonFollowsTheChangeTestAndTheSelection) {
    struct Case {
        const char* what;
        std::string chart;
        player_kit::BeatSelection selection;
        std::string label;
        player_kit::PlayerAction click;
    };
    // Has to equal the chart of the opening take, which the rig's constructor copies into the
    // settings as the base for the change test.
    const std::string opening = "G | D/F# | Em C | D";
    const Case cases[] = {
        {"unchanged", opening, {}, "Whole phrase", clear_selection()},
        {"only white space around it",
         " \n\t" + opening + "\u3000\r\n",
         {},
         "Whole phrase",
         clear_selection()},
        {"unchanged with a selection",
         opening,
         {1, 2, 5},
         "Selected beats   3\u20135    \u00d7",
         clear_selection()},
        {"a flag word without bit 0", opening, {2, 2, 5}, "Whole phrase", clear_selection()},
        {"changed", "G | D | Em C | D", {1, 2, 5}, "Play changes", apply_chart()},
        {"changed inside", "G |  D/F# | Em C | D", {}, "Play changes", apply_chart()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BarRig rig;
        // Set after the constructor made its copy, so only the edited side differs.
        rig.take.chart = c.chart;
        rig.take.selection = c.selection;
        rig.frame();
        const auto button = rig.labelled(c.label);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->role, gui::AccessRole::Button);
        rig.click(kButton);
        // Read before the cursor check below, whose extra frame resets the action.
        EXPECT_EQ(rig.action, c.click);
        // The button's pointer.
        EXPECT_EQ(rig.frame().platform.cursor, gui::CursorIcon::PointingHand);
    }
}

TEST(ChordBar, EnterLeavingTheFieldAppliesTheChartEvenUnchanged) {
    for (const bool changed : {false, true}) {
        BarRig rig;
        if (changed) rig.take.chart = "G | C";
        rig.take.selection = {1, 0, 3};
        rig.click(kField);
        EXPECT_EQ(gui::focused_id(rig.h.context()), gui::Id::from_text("virel-chords"));
        EXPECT_FALSE(rig.action.has_value());
        rig.key(gui::Key::Enter);
        EXPECT_EQ(rig.action, apply_chart());
        // One Enter gives one action; the following frame must not repeat it.
        rig.frame();
        EXPECT_FALSE(rig.action.has_value());
    }
}

TEST(ChordBar, TheFieldTakesSpacesAndStopsAt2048BytesOnACharacterBoundary) {
    BarRig rig;
    rig.take.chart = "G";
    rig.click(kField);
    // The space comes as key press, text and release, and must end up in the chart once.
    rig.h.push(gui::KeyEvent{gui::Key::Space, true, false, {}});
    rig.h.push(gui::TextEvent{" "});
    rig.h.push(gui::KeyEvent{gui::Key::Space, false, false, {}});
    rig.h.push(gui::TextEvent{"C"});
    rig.frame();
    EXPECT_EQ(rig.take.chart, "G C");
    // The button now offers to play the changes.
    EXPECT_TRUE(rig.labelled("Play changes"));

    // A paste of 3001 bytes: "a" and 1500 two-byte letters; 2047 bytes fit.
    std::string pasted = "a";
    for (int i = 0; i < 1500; ++i) pasted += "\u00e9";
    // Empties the chart while the field keeps its focus, so the whole limit is free for the paste.
    rig.take.chart.clear();
    rig.frame();
    rig.h.push(gui::PasteEvent{pasted});
    rig.frame();
    // "a" and 1023 two-byte letters make 2047 bytes. One more letter would end at 2049, so the cut
    // falls before it and leaves room for a single one-byte character.
    EXPECT_EQ(rig.take.chart.size(), 2047u);
    EXPECT_EQ(rig.take.chart, pasted.substr(0, 2047));
    // Typing on adds a one-byte character, then nothing.
    rig.h.push(gui::TextEvent{"x"});
    rig.h.push(gui::TextEvent{"y"});
    rig.frame();
    EXPECT_EQ(rig.take.chart.size(), 2048u);
    EXPECT_EQ(rig.take.chart.back(), 'x');
}

TEST(ChordBar, WithoutAScoreTheBodyShowsTheStatusAndNoBeatGrid) {
    BarRig rig;
    rig.context.status_key = "thinking";
    rig.frame();
    EXPECT_FALSE(rig.labelled("Drag across the beat grid to change only those beats."));
    rig.context.score = beats_score(16);
    rig.frame();
    EXPECT_TRUE(rig.labelled("Drag across the beat grid to change only those beats."));
}

// The label names what a click would show next, so it changes with the state. Flipping gives no
// player action, and a second rig with its own gui context starts again with the toggle off.
TEST(ChordBar, TheNoteDetailToggleFlipsAndForgetsOnANewContext) {
    BarRig rig;
    rig.frame();
    EXPECT_FALSE(
        player_kit::note_detail_enabled(panel_test::layer_ui(rig.h.context(), kBar), rig.context));
    auto toggle = rig.labelled("Show individual notes");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->role, gui::AccessRole::Checkbox);
    EXPECT_FALSE(toggle->selected);
    rig.click(kToggle);
    EXPECT_FALSE(rig.action.has_value());
    rig.frame();
    toggle = rig.labelled("Show chords and rhythm");
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->selected);
    EXPECT_TRUE(
        player_kit::note_detail_enabled(panel_test::layer_ui(rig.h.context(), kBar), rig.context));
    // Keyboard activation flips it back.
    gui::request_focus(rig.h.context(), toggle->id);
    rig.frame();
    rig.key(gui::Key::Space);
    rig.frame();
    EXPECT_TRUE(rig.labelled("Show individual notes"));

    BarRig restarted;
    restarted.frame();
    EXPECT_TRUE(restarted.labelled("Show individual notes"));
}

TEST(ChordBar, Goldens) {
    struct Case {
        const char* golden;
        std::string chart;
        player_kit::BeatSelection selection;
    };
    const Case cases[] = {
        {"k/player-kit/tests/golden/chord_bar_changed.png", "G | D/F# | Em C | D | G", {}},
        {"k/player-kit/tests/golden/chord_bar_unchanged.png", "G | D/F# | Em C | D", {}},
        {"k/player-kit/tests/golden/chord_bar_selection.png", "G | D/F# | Em C | D", {1, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        BarRig rig;
        rig.context.score = panel_test::opening_score();
        rig.take.chart = c.chart;
        rig.take.selection = c.selection;
        std::vector<gui::FullOutput> frames;
        // No input comes before these two frames, so they are the rig's whole output.
        frames.push_back(rig.frame());
        frames.push_back(rig.frame());
        const auto image = dovavu_zir::png::render_outputs(frames, 900, 120);
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(c.golden, image));
    }
}

}  // namespace
