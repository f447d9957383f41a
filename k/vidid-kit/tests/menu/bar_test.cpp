// The menu bar's own pass: the hover switch between bar menus, its deferred
// and undone forms, and Left and Right across the bar's buttons.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "menu_chain.hpp"

namespace {

using gui::Id;
using gui::Key;
using vidid_test::MenuChain;

constexpr const char* kUndone = "menu hover target became disabled this pass";

void kit_bar(MenuChain& m) {
    m.kit_bar = true;
    m.menus = vidid_test::sample_menus();
    m.frames(2);
}

// File opened by a click, the pointer resting on its button.
void file_open(MenuChain& m) {
    kit_bar(m);
    m.click(m.top_centre(0));
    m.frames(2);
    ASSERT_TRUE(m.open(0));
}

// File open with its Recent submenu shown.
void recent_open(MenuChain& m) {
    file_open(m);
    m.move(m.centre("Recent"));
    m.frames(2);
    ASSERT_EQ(gui::open_submenu(m.k.ctx(), m.popup(0)), m.submenu("Recent"));
}

vidid::MenuBarNavigationState bar_state(MenuChain& m) {
    return vidid::read_menu_bar_navigation(m.k.ctx(), m.bar_key())
        .value_or(vidid::MenuBarNavigationState{});
}

TEST(MenuBarHover, MovingOntoAnotherButtonShowsItsMenuAtItsFinalSizeInTheSameFrame) {
    MenuChain m;
    recent_open(m);
    const int edit_runs = m.runs["Edit"];
    m.move(m.top_centre(1));
    EXPECT_TRUE(m.open(1));
    EXPECT_FALSE(m.open(0));
    EXPECT_TRUE(m.tops[1].shown);
    EXPECT_FALSE(m.sizing["Edit"]);  // the measuring pass was thrown away
    EXPECT_TRUE(m.discarded_for("measure the newly hovered menu"));
    EXPECT_GT(m.runs["Edit"], edit_runs + 1);
    EXPECT_EQ(m.focused(), m.top(1));
    EXPECT_EQ(gui::open_submenu(m.k.ctx(), m.popup(0)), std::nullopt);
    // Back onto File: its submenu does not come back.
    m.move(m.top_centre(0));
    EXPECT_TRUE(m.open(0));
    EXPECT_EQ(gui::open_submenu(m.k.ctx(), m.popup(0)), std::nullopt);
    EXPECT_EQ(bar_state(m).hover_switch, 2);
}

TEST(MenuBarHover, AMoveWithAClickKeyOrWheelSwitchesNothing) {
    for (int kind = 0; kind < 3; ++kind) {
        MenuChain m;
        file_open(m);
        m.k.h.pointer_move(m.top_centre(1));
        if (kind == 0) {
            m.k.h.press_key(Key::F1);
        } else if (kind == 1) {
            m.k.h.push(gui::WheelEvent{{0.0f, 1.0f}, {}, gui::WheelUnit::Lines});
        } else {
            m.k.h.click({600.0f, 380.0f});  // outside: closes File
        }
        m.frame();
        EXPECT_FALSE(m.open(1)) << kind;
        EXPECT_EQ(m.open(0), kind != 2) << kind;
    }
}

TEST(MenuBarHover, NoSwitchWithoutAnOpenMenuOntoItsOwnButtonOrOntoADisabledOne) {
    {
        MenuChain m;
        kit_bar(m);
        m.move(m.top_centre(1));
        EXPECT_FALSE(m.open(1));
        EXPECT_FALSE(gui::any_popup_open(m.k.ctx()));
    }
    {
        MenuChain m;
        file_open(m);
        const std::optional<Id> focus = m.focused();
        m.move(m.top_centre(0) + gui::Vec2{3.0f, 1.0f});
        EXPECT_TRUE(m.open(0));
        EXPECT_EQ(m.focused(), focus);
        EXPECT_FALSE(m.discarded_for("measure the newly hovered menu"));
    }
    {
        MenuChain m;
        m.kit_bar = true;
        m.menus = vidid_test::sample_menus();
        m.menus[2].enabled = false;
        m.frames(2);
        m.click(m.top_centre(0));
        m.frames(2);
        m.move(m.top_centre(2));
        EXPECT_TRUE(m.open(0));
        EXPECT_FALSE(m.open(2));
    }
}

// The frame's third pass sees the pointer as moved (the first two are
// discarded), so the switch is left to the end of the pass: a menu shown
// before appears one frame later, one never shown is forced open at once.
TEST(MenuBarHover, WithNoPassLeftTheSwitchIsFinishedAfterTheMenus) {
    for (const bool seen_before : {true, false}) {
        MenuChain m;
        kit_bar(m);
        if (seen_before) {
            m.click(m.top_centre(1));
            m.frames(2);
            ASSERT_TRUE(m.open(1));
        }
        m.click(m.top_centre(0));
        m.frames(2);
        ASSERT_TRUE(m.open(0));
        m.move(m.centre("Recent"));
        m.frames(2);
        ASSERT_EQ(gui::open_submenu(m.k.ctx(), m.popup(0)), m.submenu("Recent"));
        // Onto Edit together with a key: no switch yet.
        m.k.h.pointer_move(m.top_centre(1));
        m.k.h.press_key(Key::F1);
        m.frame();
        ASSERT_TRUE(m.open(0));
        ASSERT_FALSE(m.open(1));
        bool armed = true;
        m.before = [&](gui::Ui& root) {
            gui::Context& ctx = root.ctx();
            if (!armed) return;
            if (ctx.current_pass_index() < 2) {
                ctx.request_discard("test: use up the passes");
                return;
            }
            ctx.memory().modify_temp<vidid::MenuBarNavigationState>(
                m.bar_key(), [](vidid::MenuBarNavigationState& s) { s.pointer = gui::Vec2{}; });
        };
        m.frame();
        armed = false;
        EXPECT_TRUE(m.open(1)) << seen_before;  // opened at the end of the pass
        EXPECT_EQ(m.tops[1].shown, !seen_before);
        EXPECT_EQ(m.focused(), m.top(1));
        EXPECT_EQ(gui::open_submenu(m.k.ctx(), m.popup(0)), std::nullopt);
        m.frame();
        EXPECT_TRUE(m.tops[1].shown);
        EXPECT_FALSE(m.open(0));
    }
}

TEST(MenuBarHover, ATargetDisabledInThePassBringsTheOldMenuBackAsItWas) {
    MenuChain m;
    recent_open(m);
    const Id focus_row = m.row("Save");
    vidid::focus_widget(m.k.ctx(), focus_row);
    m.frame();
    ASSERT_EQ(m.focused(), focus_row);
    bool disable_edit = false;
    m.before = [&](gui::Ui&) { m.menus[1].enabled = !disable_edit; };
    disable_edit = true;
    m.move(m.top_centre(1));
    EXPECT_TRUE(m.discarded_for(kUndone));
    EXPECT_TRUE(m.open(0));
    EXPECT_FALSE(m.open(1));
    EXPECT_EQ(gui::open_submenu(m.k.ctx(), m.popup(0)), m.submenu("Recent"));
    EXPECT_TRUE(m.rows.at("Recent").shown);
    EXPECT_EQ(m.focused(), focus_row);
    const vidid::MenuBarNavigationState s = bar_state(m);
    EXPECT_EQ(s.pending_popup, std::nullopt);  // used up by the pass that followed
    EXPECT_EQ(s.hover_switch, 2);
}

TEST(MenuBarKeys, LeftAndRightWrapOverEnabledButtonsCarryingAnOpenMenu) {
    struct Case {
        bool view_enabled;
        std::size_t from;
        Key key;
        std::size_t to;
    };
    const Case cases[] = {
        {true, 0, Key::ArrowLeft, 2},   {true, 2, Key::ArrowRight, 0},
        {true, 0, Key::ArrowRight, 1},  {false, 0, Key::ArrowLeft, 1},
        {false, 1, Key::ArrowRight, 0},
    };
    for (const Case& c : cases) {
        for (const bool with_menu : {false, true}) {
            MenuChain m;
            m.kit_bar = true;
            m.menus = vidid_test::sample_menus();
            m.menus[2].enabled = c.view_enabled;
            m.frames(2);
            vidid::focus_widget(m.k.ctx(), m.top(c.from));
            if (with_menu) gui::open_popup(m.k.ctx(), m.popup(c.from));
            m.frames(2);
            m.key(c.key);
            EXPECT_EQ(m.open(c.to), with_menu) << c.from << "->" << c.to;
            // A menu carried along opens as from the keyboard: its first row
            // takes the focus the bar gave its button.
            std::optional<Id> expected = m.top(c.to);
            if (with_menu) {
                const auto nav = vidid::load_menu_navigation(m.k.ctx(), m.popup(c.to));
                ASSERT_TRUE(nav && !nav->rows.empty());
                expected = nav->rows.front().id;
            }
            EXPECT_EQ(m.focused(), expected) << c.from << "->" << c.to;
            EXPECT_FALSE(m.open(c.from));
        }
    }
}

TEST(MenuBarKeys, ARefocusLeftBeforeTheBarWasHiddenIsDropped) {
    for (const bool hide : {false, true}) {
        MenuChain m;
        file_open(m);
        const Id save = m.row("Save");
        m.k.ctx().memory().modify_temp<vidid::MenuBarNavigationState>(
            m.bar_key(), [&](vidid::MenuBarNavigationState& s) {
                s.pending_popup = m.top(0);
                s.pending_focus = save;
            });
        m.hidden = hide;
        if (hide) m.frame();
        m.hidden = false;
        m.frame();
        EXPECT_EQ(m.focused() == save, !hide) << hide;
    }
}

}  // namespace
