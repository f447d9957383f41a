// The menu routine, the content wrapper and the keyboard protocol of the
// menu bodies, driven pass by pass through menus built with `menu_button`.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "gui/text/galley.hpp"
#include "menu_chain.hpp"

namespace {

using gui::Id;
using gui::Key;
using vidid_test::MenuChain;

void sample_chain(MenuChain& c) {
    c.menus = vidid_test::sample_menus();
    c.frames(2);
}

// File opened with ArrowDown from its focused bar button.
void file_open_by_keyboard(MenuChain& c) {
    sample_chain(c);
    gui::request_focus(c.k.ctx(), c.top(0));
    c.key(Key::ArrowDown);
}

// The width a row would take for its label alone: the text at size 13 plus a fixed 64 for the rest
// of the row. It has to agree with the menu's own row layout, or the width test compares with the
// wrong number.
float natural_width(gui::Context& ctx, const std::string& label) {
    return gui::layout_single_line(ctx, label, gui::FontId{13.0f, gui::FontFamily::proportional()})
               .size.x +
           64.0f;
}

// ---- keyboard protocol ----

TEST(MenuKeyboard, OpeningKeysFocusTheFirstOrLastEnabledRowOnTheFirstShownPass) {
    struct Case {
        Key key;
        const char* row;
    };
    for (const Case& c : {Case{Key::ArrowDown, "Open"}, Case{Key::ArrowUp, "Recent"}}) {
        MenuChain m;
        sample_chain(m);
        gui::request_focus(m.k.ctx(), m.top(0));
        m.k.h.press_key(c.key);
        m.frame();
        // The menu's first pass was a sizing pass; the row took focus in the next.
        EXPECT_TRUE(m.open(0));
        EXPECT_EQ(m.focused(), m.row(c.row)) << c.row;
        const auto nav = vidid::load_menu_navigation(m.k.ctx(), m.popup(0));
        ASSERT_TRUE(nav);
        EXPECT_TRUE(nav->keyboard_open);
        // The request for a first or last row is used up once the row has the focus; left
        // standing, it could pull the focus back in later passes.
        EXPECT_EQ(nav->initial_selection, vidid::InitialSelection::None);
        EXPECT_EQ(nav->bar, m.bar);
    }
}

TEST(MenuKeyboard, ArrowsWrapAndSkipDisabledRows) {
    MenuChain m;
    file_open_by_keyboard(m);
    const struct {
        Key key;
        const char* row;
    } steps[] = {
        {Key::ArrowUp, "Recent"},  // from the first: the last enabled (Quit is disabled)
        {Key::ArrowDown, "Open"},  // from the last: the first
        {Key::ArrowDown, "Save"}, {Key::End, "Recent"}, {Key::Home, "Open"},
    };
    for (const auto& s : steps) {
        m.key(s.key);
        EXPECT_EQ(m.focused(), m.row(s.row)) << s.row;
    }
}

// The menu was opened by a click and the focus put back on its bar button. An arrow must then
// enter the open menu, ArrowDown at the first enabled row and ArrowUp at the last, and must not
// close it.
TEST(MenuKeyboard, TheBarButtonOfTheOpenMenuHandsArrowsToItsRows) {
    for (const bool up : {false, true}) {
        MenuChain m;
        sample_chain(m);
        m.click(m.top_centre(0));
        m.frames();
        ASSERT_TRUE(m.open(0));
        gui::request_focus(m.k.ctx(), m.top(0));
        m.frame();
        m.key(up ? Key::ArrowUp : Key::ArrowDown);
        EXPECT_TRUE(m.open(0));
        EXPECT_EQ(m.focused(), m.row(up ? "Recent" : "Open"));
    }
}

// With the focus on a widget outside the menu, Home and End must still be in the input after the
// menus have run. Escape is the exception: the menu takes it, closes and moves the focus to its
// bar button.
TEST(MenuKeyboard, FocusElsewhereTakesNoKeyButEscape) {
    MenuChain m;
    sample_chain(m);
    Id outside = Id::root();
    int presses_left = -1;
    m.before = [&](gui::Ui& root) {
        outside = root.allocate_rect({{500, 300}, {540, 320}}, gui::Sense::click_only()).id;
    };
    m.after = [&](gui::Ui& root) {
        // Counted in the first pass alone, since a repeated pass would start the count anew.
        // Releases are left out, so Home and End make 2.
        if (root.ctx().current_pass_index() != 0) return;
        presses_left = 0;
        for (const gui::Event& e : root.ctx().input().events()) {
            const auto* k = std::get_if<gui::KeyEvent>(&e);
            if (k != nullptr && k->pressed) ++presses_left;
        }
    };
    m.frame();
    m.click(m.top_centre(0));
    m.frames();
    gui::request_focus(m.k.ctx(), outside);
    m.frame();
    // (Home and End: the toolkit moves its focus with the arrows itself.)
    m.k.h.press_key(Key::Home);
    m.k.h.press_key(Key::End);
    m.frame();
    EXPECT_EQ(presses_left, 2);
    EXPECT_EQ(m.focused(), outside);
    EXPECT_TRUE(m.open(0));
    m.k.h.press_key(Key::Escape);
    m.frame();
    EXPECT_EQ(presses_left, 0);
    EXPECT_FALSE(m.open(0));
    EXPECT_EQ(m.focused(), m.top(0));
}

// End brings the focus to Recent, and ArrowRight opens its submenu at New. The first Escape then
// ends just that level and returns to Recent, the second closes File and returns to its bar
// button.
TEST(MenuKeyboard, EscapeClosesOneLevelAndFocusesItsOpener) {
    MenuChain m;
    file_open_by_keyboard(m);
    m.key(Key::End);
    ASSERT_EQ(m.focused(), m.row("Recent"));
    m.key(Key::ArrowRight);
    const Id sub = m.submenu("Recent");
    ASSERT_EQ(vidid::read_open_submenu(m.k.ctx(), m.popup(0)), sub);
    ASSERT_EQ(m.focused(), m.row("New"));
    m.key(Key::Escape);
    EXPECT_EQ(vidid::read_open_submenu(m.k.ctx(), m.popup(0)), std::nullopt);
    EXPECT_TRUE(m.open(0));
    EXPECT_EQ(m.focused(), m.row("Recent"));
    EXPECT_TRUE(vidid::load_menu_navigation(m.k.ctx(), sub)->left_by_keyboard);
    m.key(Key::Escape);
    EXPECT_FALSE(m.open(0));
    EXPECT_EQ(m.focused(), m.top(0));
}

// Whether a side arrow moves along the bar depends on the focused row. ArrowRight on Open or New,
// rows without a submenu, closes the whole chain and opens Edit at index 1. ArrowLeft at the top
// level also moves along the bar, wrapping from 0 to 2, but inside a submenu it goes back to the
// parent row.
TEST(MenuKeyboard, LeftAndRightMoveThroughTheBarOrLeaveASubmenu) {
    struct Case {
        const char* name;
        bool into_submenu;
        Key key;
        std::size_t opens;  // the bar menu open afterwards
        const char* first;  // its first row, focused
    };
    const Case cases[] = {
        {"left from the first menu wraps to the last", false, Key::ArrowLeft, 2, "Zoom"},
        {"right on a plain row opens the next", false, Key::ArrowRight, 1, "Undo"},
        {"right inside a submenu opens the next", true, Key::ArrowRight, 1, "Undo"},
    };
    for (const Case& c : cases) {
        MenuChain m;
        file_open_by_keyboard(m);
        if (c.into_submenu) {
            m.key(Key::End);
            m.key(Key::ArrowRight);
            ASSERT_EQ(m.focused(), m.row("New")) << c.name;
        }
        m.key(c.key);
        EXPECT_FALSE(m.open(0)) << c.name;
        EXPECT_TRUE(m.open(c.opens)) << c.name;
        EXPECT_EQ(m.focused(), m.row(c.first)) << c.name;
    }
    // Left inside a submenu only leaves it.
    MenuChain m;
    file_open_by_keyboard(m);
    m.key(Key::End);
    m.key(Key::ArrowRight);
    m.key(Key::ArrowLeft);
    EXPECT_TRUE(m.open(0));
    EXPECT_EQ(vidid::read_open_submenu(m.k.ctx(), m.popup(0)), std::nullopt);
    EXPECT_EQ(m.focused(), m.row("Recent"));
}

TEST(MenuKeyboard, PointerMovementClearsTheEngagedFlagInThatPass) {
    MenuChain m;
    sample_chain(m);
    // Parks the pointer before the keys, so that no movement reaches the passes that handle them
    // and the flag set by ArrowDown stands until the next move.
    m.move({590, 370});
    gui::request_focus(m.k.ctx(), m.top(0));
    m.key(Key::ArrowDown);
    ASSERT_TRUE(vidid::load_menu_navigation(m.k.ctx(), m.popup(0))->keyboard_open);
    m.move({600, 380});
    EXPECT_FALSE(vidid::load_menu_navigation(m.k.ctx(), m.popup(0))->keyboard_open);
    m.key(Key::ArrowDown);
    EXPECT_TRUE(vidid::load_menu_navigation(m.k.ctx(), m.popup(0))->keyboard_open);
}

// One read of a key takes all its waiting presses, so two quick ArrowDown presses count as one
// step: from Open to Save and not on to Recent.
TEST(MenuKeyboard, KeyPressesOfOnePassMoveOneRow) {
    MenuChain m;
    file_open_by_keyboard(m);
    ASSERT_EQ(m.focused(), m.row("Open"));
    m.k.h.press_key(Key::ArrowDown);
    m.k.h.press_key(Key::ArrowDown);
    m.frame();
    EXPECT_EQ(m.focused(), m.row("Save"));
}

// Two navigation keys in one pass: the body reads them in the order Home, End, ArrowUp,
// ArrowDown, ArrowLeft, ArrowRight, and the first one found decides.
TEST(MenuKeyboard, OfTwoKeysInOnePassTheFirstInTheKeyOrderDecides) {
    struct Case {
        Key first_pressed;
        Key second_pressed;
        const char* row;
    };
    // The focus starts on Save, so a step up and a step down can be told apart. ArrowDown with
    // Home goes to Open, because Home is read first; ArrowDown alone would go to Recent.
    // ArrowRight with ArrowDown goes to Recent, because ArrowRight is read last, and so Edit stays
    // closed. The order of pressing does not count: End is pressed before Home and still loses.
    const Case cases[] = {
        {Key::ArrowDown, Key::Home, "Open"},
        {Key::ArrowUp, Key::End, "Recent"},
        {Key::End, Key::Home, "Open"},
        {Key::ArrowDown, Key::ArrowUp, "Open"},
        {Key::ArrowRight, Key::ArrowDown, "Recent"},
        {Key::ArrowLeft, Key::ArrowUp, "Open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        MenuChain m;
        file_open_by_keyboard(m);
        m.key(Key::ArrowDown);
        ASSERT_EQ(m.focused(), m.row("Save"));
        m.k.h.press_key(c.first_pressed);
        m.k.h.press_key(c.second_pressed);
        m.frames(3);
        EXPECT_TRUE(m.open(0));
        EXPECT_FALSE(m.open(1));
        EXPECT_EQ(m.focused(), m.row(c.row));
    }
}

// After the discard the frame is run through again, and the key must still count once: one
// ArrowDown from Open gives Save, while a step in both passes would give Recent.
TEST(MenuKeyboard, AKeyInAFrameWhoseFirstPassIsDiscardedMovesOnce) {
    MenuChain m;
    file_open_by_keyboard(m);
    ASSERT_EQ(m.focused(), m.row("Open"));
    // An area is new just once, so the counter makes a fresh id for each frame that is to be
    // discarded.
    int area = 0;
    bool drawn = false;
    m.before = [&](gui::Ui& root) {
        if (!drawn) return;
        // A floating area shown for the first time: its first pass only
        // measures it and the toolkit discards that pass.
        gui::Area(Id::from_text("new area").with(static_cast<std::uint64_t>(area)))
            .fixed_pos({500, 300})
            .show(root.ctx(), &root, [](gui::Ui& ui) { gui::label(ui, "new"); });
    };
    drawn = true;
    m.k.h.press_key(Key::ArrowDown);
    m.frame();
    EXPECT_TRUE(m.discarded_for("a new floating area was laid out"));
    EXPECT_EQ(m.focused(), m.row("Save"));
    // End, which only the menu acts on, is not lost either.
    ++area;
    m.k.h.press_key(Key::End);
    m.frame();
    EXPECT_TRUE(m.discarded_for("a new floating area was laid out"));
    EXPECT_EQ(m.focused(), m.row("Recent"));
    ++area;
    m.k.h.press_key(Key::Home);
    m.frame();
    EXPECT_EQ(m.focused(), m.row("Open"));
}

TEST(MenuKeyboard, RowsShareTheWidestWidthFromOnePassLater) {
    MenuChain m;
    sample_chain(m);
    m.click(m.top_centre(1));
    m.frames();
    const std::string long_row = "A row whose label needs far more room than the others";
    const float wide = natural_width(m.k.ctx(), long_row);
    // Well above the minimum of 232, so the equal row widths below come from the long label and
    // not from the minimum.
    ASSERT_GT(wide, 300.0f);
    EXPECT_FLOAT_EQ(m.rows.at("Undo").rect.width(), wide);
    EXPECT_FLOAT_EQ(m.rows.at(long_row).rect.width(), wide);
    EXPECT_FLOAT_EQ(vidid::menu_row_width(m.k.ctx(), m.popup(1)), wide);
    // The narrow File menu: at least 232.
    m.click(m.top_centre(0));
    m.frames();
    EXPECT_FLOAT_EQ(m.rows.at("Open").rect.width(), 232.0f);

    // A settled width 0.4 off is kept; 0.6 off is corrected with a repaint.
    for (const float off : {0.4f, 0.6f}) {
        // Puts a slightly wrong settled width in place, 232.4 and then 232.6, while the rows still
        // call for 232. The first is within half a point and stays; the second is set back to 232
        // after one frame.
        m.k.ctx().memory().update_temp(
            vidid::menu_navigation_key(m.popup(0)), vidid::MenuNavigationState{},
            [&](vidid::MenuNavigationState& s) { s.settled_width = 232.0f + off; });
        m.frame();
        const float settled = vidid::load_menu_navigation(m.k.ctx(), m.popup(0))->settled_width;
        EXPECT_FLOAT_EQ(settled, off < 0.5f ? 232.0f + off : 232.0f) << off;
    }
}

// ---- the content wrapper ----

// The bar's hover switch at the start of the pass: Edit opens in place of
// File, its status 1 for this pass.
void switch_to(MenuChain& m, std::size_t to, std::uint8_t status) {
    // Plays the bar's part through the hook. The change is made in the first pass alone: the
    // wrapper discards that pass to measure the menu, and the repeated pass has to find the switch
    // already done. With status 1 the popup is opened before the focus goes to its button; with
    // another status just the bar state is written.
    const Id target = m.top(to);
    m.bar_hook = [&m, target, status](gui::Context& ctx, vidid::MenuBarNavigationState& s) {
        if (ctx.current_pass_index() != 0) return;
        if (status == 1) {
            gui::open_popup(ctx, gui::popup_id_of(target));
            vidid::focus_widget(ctx, target);
        }
        s.hovered_button = target;
        s.hover_switch = status;
    };
    m.k.h.pointer_move(m.top_centre(to));
    m.frame();
    m.bar_hook = nullptr;
}

// A switch wanted but left to the end of the pass, in every pass of a frame.
void deferred_switch(MenuChain& m, std::size_t to) {
    // Unlike in switch_to there is no check for the first pass and no popup is opened: each pass
    // sees the hovered button with status 0, so the menu is wanted but not yet open.
    const Id target = m.top(to);
    m.bar_hook = [target](gui::Context&, vidid::MenuBarNavigationState& s) {
        s.hovered_button = target;
        s.hover_switch = 0;
    };
    m.frame();
    m.bar_hook = nullptr;
}

TEST(MenuWrapper, AHoveredMenuShowsAtItsFinalWidthInTheSameFrame) {
    MenuChain m;
    // Edit's texts painted once, so that their glyphs are known.
    const std::vector<vidid_test::ChainMenu> menus = vidid_test::sample_menus();
    m.before = [&](gui::Ui& root) {
        for (const auto& e : menus[1].entries) {
            gui::paint_galley(
                root.painter(), {0, 200},
                gui::layout_single_line(root.ctx(), e.label,
                                        gui::FontId{13.0f, gui::FontFamily::proportional()}),
                gui::Color32::opaque(1, 1, 1));
        }
    };
    sample_chain(m);
    m.before = nullptr;
    m.click(m.top_centre(0));
    m.frames();
    ASSERT_TRUE(m.open(0));
    switch_to(m, 1, 1);
    EXPECT_TRUE(m.discarded_for("measure the newly hovered menu"));
    EXPECT_TRUE(m.open(1));
    EXPECT_FALSE(m.open(0));
    // The pass that counted was no sizing pass, so the width read next is the one shown in the
    // frame of the switch. Later frames must not change it.
    EXPECT_FALSE(m.sizing.at("Edit"));
    const float shown = m.rows.at("Undo").rect.width();
    m.frames();
    EXPECT_FLOAT_EQ(shown, m.rows.at("Undo").rect.width());
    EXPECT_GT(shown, 300.0f);
}

// The extra measuring pass belongs to the hover switch between bar menus. Opening by click,
// hovering a submenu row and opening by key are tried here, and none may give that discard reason.
TEST(MenuWrapper, ClicksKeysAndSubmenusAreNotMeasuredAgain) {
    MenuChain m;
    sample_chain(m);
    m.click(m.top_centre(0));
    EXPECT_TRUE(m.open(0));
    EXPECT_FALSE(m.discarded_for("measure the newly hovered menu"));
    m.move(m.centre("Recent"));
    m.frame();
    EXPECT_TRUE(m.rows.at("Recent").shown);
    EXPECT_FALSE(m.discarded_for("measure the newly hovered menu"));

    MenuChain k;
    sample_chain(k);
    gui::request_focus(k.k.ctx(), k.top(1));
    k.k.h.press_key(Key::ArrowDown);
    k.frame();
    EXPECT_TRUE(k.open(1));
    EXPECT_FALSE(k.discarded_for("measure the newly hovered menu"));
}

// The popup must take its theme from the scope of its button and not from the context. The light
// theme is tagged on the scope alone, while the context is dark, so the comparison tells the two
// apart.
TEST(MenuWrapper, InsideAMenuTheThemeIsTheMenus) {
    // The context runs the dark theme; the button stands in a scope that
    // carries the light one, which its menu carries on.
    vidid_test::Kit k(true);
    const vidid::KitTheme light = vidid::light_theme();
    std::optional<vidid::KitTheme> inside;
    gui::Rect button;
    const auto frame = [&] {
        k.run([&](gui::Ui& root) {
            gui::UiBuilder b;
            auto entry = std::make_shared<vidid::ThemeEntry>();
            entry->style = root.style_ptr();
            entry->theme = light;
            b.tag(vidid::kScopedThemeTag, std::shared_ptr<const vidid::ThemeEntry>(entry));
            root.scope(b, [&](gui::Ui& themed) {
                button = vidid::menu_button(
                             themed, "Themed",
                             [&](gui::Ui& ui, const vidid::MenuScope& scope) {
                                 // The end of the pass needs the previous width and the hint that
                                 // its beginning returned, so the two calls go as a pair around
                                 // the body.
                                 const vidid::MenuPassStart s = vidid::begin_menu_pass(ui, scope);
                                 inside = vidid::theme_for_ui(ui);
                                 vidid::end_menu_pass(ui, scope, s.previous_width, s.hint);
                             })
                             .response.rect;
            });
        });
    };
    frame();
    k.h.pointer_move(vidid_test::middle(button));
    k.h.click(vidid_test::middle(button));
    frame();
    frame();
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, light);
}

// ---- the menu routine ----

TEST(MenuButton, ADisabledBarButtonStaysClosedAndListed) {
    MenuChain m;
    sample_chain(m);
    m.menus[1].enabled = false;
    m.frames(2);
    gui::open_popup(m.k.ctx(), m.popup(1));
    m.frame();
    EXPECT_FALSE(m.open(1));
    const auto complete = vidid::read_complete_bar_buttons(m.k.ctx(), m.bar_key());
    ASSERT_TRUE(complete);
    // The disabled button keeps its place in the list with its flag false, so the bar can step
    // over it.
    ASSERT_EQ(complete->size(), 3u);
    EXPECT_EQ((*complete)[1], (vidid::MenuRowEntry{m.top(1), false}));
    // A deferred hover switch naming it counts as none: its menu is not
    // drawn open. An enabled target of a deferred switch is drawn open
    // before the bar opens it.
    m.runs.clear();
    deferred_switch(m, 1);
    // Counting body runs tells drawn apart from open: Edit's body must not run at all, while
    // View's runs although its popup is still closed.
    EXPECT_EQ(m.runs["Edit"], 0);
    EXPECT_FALSE(m.open(1));
    deferred_switch(m, 2);
    EXPECT_GT(m.runs["View"], 0);
    EXPECT_FALSE(m.open(2));
}

TEST(MenuButton, ASubmenuLeftByKeyboardStaysClosedUnderARestingPointer) {
    MenuChain m;
    sample_chain(m);
    m.click(m.top_centre(0));
    m.frames();
    m.move(m.centre("Recent"));
    m.frames();
    ASSERT_EQ(vidid::read_open_submenu(m.k.ctx(), m.popup(0)), m.submenu("Recent"));
    m.key(Key::Escape);
    // Several frames with the pointer at rest on Recent, since the submenu must not come back in a
    // later one either. Moving by 3 within the row is then enough to show it again.
    for (int i = 0; i < 5; ++i) {
        m.frame();
        EXPECT_FALSE(m.rows.at("Recent").shown);
        EXPECT_EQ(vidid::read_open_submenu(m.k.ctx(), m.popup(0)), std::nullopt);
    }
    EXPECT_EQ(m.focused(), m.row("Recent"));
    m.move(m.centre("Recent") + gui::Vec2{3.0f, 0.0f});
    m.frame();
    EXPECT_TRUE(m.rows.at("Recent").shown);
}

TEST(MenuButton, KeyboardActivationOfAClosedButtonFocusesTheFirstRow) {
    MenuChain m;
    sample_chain(m);
    gui::request_focus(m.k.ctx(), m.top(0));
    m.frame();
    m.key(Key::Enter);
    EXPECT_TRUE(m.open(0));
    EXPECT_EQ(m.focused(), m.row("Open"));
}

TEST(MenuButton, WithoutABarNothingIsRegisteredAndAClickToggles) {
    MenuChain m;
    m.menus = vidid_test::sample_menus();
    m.in_bar = false;
    m.frames(2);
    m.click(m.top_centre(0));
    m.frames();
    EXPECT_TRUE(m.open(0));
    const auto nav = vidid::load_menu_navigation(m.k.ctx(), m.popup(0));
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->bar, std::nullopt);
    // ArrowRight on a plain row has no bar to move along.
    gui::request_focus(m.k.ctx(), m.row("Open"));
    m.key(Key::ArrowRight);
    EXPECT_TRUE(m.open(0));
    m.click(m.top_centre(0));
    m.frames();
    EXPECT_FALSE(m.open(0));
}

TEST(MenuButton, APendingOpenIsTakenOnlyByTheButtonItNames) {
    MenuChain m;
    sample_chain(m);
    m.click(m.top_centre(0));
    m.frames();
    // A submenu row named as the target: nobody takes it.
    const Id recent = m.row("Recent");
    // The request stays in the bar state until the named button takes it. A row id matches no bar
    // button, so after two frames it is still there and no submenu has opened.
    vidid::set_bar_open_target(m.k.ctx(), m.bar_key(), recent);
    m.frames(2);
    EXPECT_EQ(vidid::read_menu_bar_navigation(m.k.ctx(), m.bar_key())->open_target, recent);
    EXPECT_EQ(vidid::read_open_submenu(m.k.ctx(), m.popup(0)), std::nullopt);
    // The View button: opened and the request cleared.
    vidid::set_bar_open_target(m.k.ctx(), m.bar_key(), m.top(2));
    m.frame();
    EXPECT_TRUE(m.open(2));
    EXPECT_FALSE(m.open(0));
    EXPECT_EQ(vidid::read_menu_bar_navigation(m.k.ctx(), m.bar_key())->open_target, std::nullopt);
}

TEST(MenuButton, AnItemWritesItsActionAndClosesTheChain) {
    MenuChain m;
    sample_chain(m);
    m.click(m.top_centre(0));
    m.frames();
    m.move(m.centre("Recent"));
    m.frames();
    m.move(m.centre("New"));
    m.k.h.click(m.centre("New"));
    m.frame();
    // The action is read straight after the frame of the click, the closing of the chain one frame
    // later.
    EXPECT_EQ(m.picked, "New");
    m.frame();
    EXPECT_FALSE(m.open(0));
    // A disabled row writes nothing.
    m.click(m.top_centre(0));
    m.frames();
    m.click(m.centre("Quit"));
    EXPECT_EQ(m.picked, std::nullopt);
}

}  // namespace
