// Menu navigation state and the keyboard operations, driven pass by pass.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../components/kit_fixture.hpp"
#include "menu_driver.hpp"

namespace {

using gui::Id;
using gui::Key;
using vidid::MenuRowEntry;
using vidid::SelectionMode;
using vidid_test::DriverMenu;
using vidid_test::item;
using vidid_test::Kit;
using vidid_test::MenuDriver;
using vidid_test::submenu;

const Id kA = Id::from_text("a");
const Id kB = Id::from_text("b");
const Id kC = Id::from_text("c");

// The stepping function works on a plain row list, so no frame is run here. A disabled current row
// is treated like no current row: with A and C enabled and B disabled, a forward step from B gives
// A, the first enabled row, and not its neighbour C. A backward step from B gives C, the last
// enabled one.
TEST(MenuSelection, StepsOverEnabledRowsWithWrapAround) {
    const std::vector<MenuRowEntry> rows{{kA, true}, {kB, false}, {kC, true}};
    // With no enabled row each mode must answer with nothing; a search that kept on wrapping
    // around would not end here.
    const std::vector<MenuRowEntry> none{{kA, false}, {kB, false}};
    struct Case {
        const char* name;
        std::vector<MenuRowEntry> rows;
        std::optional<Id> current;
        SelectionMode mode;
        bool backward;
        std::optional<Id> expected;
    };
    const std::vector<Case> cases{
        {"forward from A", rows, kA, SelectionMode::Step, false, kC},
        {"forward from C", rows, kC, SelectionMode::Step, false, kA},
        {"backward from A", rows, kA, SelectionMode::Step, true, kC},
        {"backward from C", rows, kC, SelectionMode::Step, true, kA},
        {"first", rows, std::nullopt, SelectionMode::First, false, kA},
        {"last", rows, kA, SelectionMode::Last, false, kC},
        {"forward from disabled B", rows, kB, SelectionMode::Step, false, kA},
        {"backward from disabled B", rows, kB, SelectionMode::Step, true, kC},
        {"forward from none", rows, std::nullopt, SelectionMode::Step, false, kA},
        {"backward from none", rows, std::nullopt, SelectionMode::Step, true, kC},
        {"none enabled, first", none, std::nullopt, SelectionMode::First, false, std::nullopt},
        {"none enabled, last", none, std::nullopt, SelectionMode::Last, false, std::nullopt},
        {"none enabled, step", none, kA, SelectionMode::Step, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vidid::step_menu_selection(c.rows, c.current, c.mode, c.backward), c.expected)
            << c.name;
    }
}

// One call takes the presses of its key together, with or without shift or alt, so a second call
// in the same pass finds none. Presses with ctrl stay in the input, as do releases and other keys.
// In "two presses" four events go in, both ArrowDown presses come out, and the release and the
// ArrowUp press are the 2 left.
TEST(MenuKeys, ConsumeKeyLetsCtrlPassAndTakesEveryPressOnce) {
    const gui::Modifiers ctrl{false, true, false, true};
    const gui::Modifiers shift{false, false, true, false};
    const gui::Modifiers alt{true, false, false, false};
    const auto press = [](gui::Modifiers m) {
        return gui::Event{gui::KeyEvent{Key::ArrowDown, true, false, m}};
    };
    const auto release = gui::Event{gui::KeyEvent{Key::ArrowDown, false, false, {}}};
    const auto other = gui::Event{gui::KeyEvent{Key::ArrowUp, true, false, {}}};
    struct Case {
        const char* name;
        std::vector<gui::Event> events;
        bool consumed;
        std::size_t left;
    };
    const std::vector<Case> cases{
        {"ctrl held", {press(ctrl)}, false, 1},
        {"shift held", {press(shift)}, true, 0},
        {"alt held", {press(alt)}, true, 0},
        {"two presses", {press({}), release, press({}), other}, true, 2},
        {"release only", {release}, false, 1},
    };
    for (const Case& c : cases) {
        Kit k;
        for (const auto& e : c.events) k.h.push(e);
        bool first = false;
        bool second = true;
        std::size_t left = 0;
        k.run([&](gui::Ui&) {
            // A frame can run its body again after a discarded pass. Recording just the first pass
            // keeps a rerun from overwriting the results.
            if (k.ctx().current_pass_index() > 0) return;
            first = vidid::consume_key(k.ctx(), Key::ArrowDown);
            second = vidid::consume_key(k.ctx(), Key::ArrowDown);
            left = k.ctx().input().events().size();
        });
        EXPECT_EQ(first, c.consumed) << c.name;
        EXPECT_FALSE(second) << c.name;
        EXPECT_EQ(left, c.left) << c.name;
    }
}

// Two reasons for a button to ignore its opening keys, one at a time: in the first case it has the
// focus but is disabled, in the second it is enabled but has no focus.
TEST(MenuKeys, ADisabledOrUnfocusedButtonLeavesTheArrowsInTheInput) {
    for (const bool disabled : {true, false}) {
        Kit k;
        Id button = Id::root();
        k.run([&](gui::Ui& root) {
            button = root.allocate_exact_size({60, 20}, gui::Sense::click_only()).id;
        });
        if (disabled) gui::request_focus(k.ctx(), button);
        k.h.press_key(Key::ArrowUp);
        k.h.press_key(Key::ArrowDown);
        k.h.press_key(Key::ArrowRight);
        bool opened = false;
        bool from_end = true;
        int left = 0;
        k.run([&](gui::Ui& root) {
            if (disabled) root.disable();
            const gui::Response r = root.allocate_exact_size({60, 20}, gui::Sense::click_only());
            if (k.ctx().current_pass_index() > 0) return;
            from_end = vidid::menu_button_open_keys(root, r, false, opened);
            from_end |= vidid::menu_button_open_keys(root, r, true, opened);
            left = static_cast<int>(k.ctx().input().events().size());
        });
        EXPECT_FALSE(opened);
        EXPECT_FALSE(from_end);
        // Each press_key puts in a press and a release, so three keys make 6 events, and all are
        // still there.
        EXPECT_EQ(left, 6);
    }
}

// File (Open, Save, Recent > [Old (disabled), New], Quit (disabled)),
// Edit (disabled), View (Zoom).
MenuDriver sample_driver() {
    // The disabled entries sit where a selection would otherwise land: Quit at the end of File, so
    // ArrowUp opens at Recent; Old at the start of the submenu, so entering it focuses New. Edit
    // lies between the two enabled menus.
    MenuDriver d;
    d.menus.push_back(
        {"File",
         true,
         {item("Open"), item("Save"), submenu("Recent", {item("Old", false), item("New")}),
          item("Quit", false)}});
    d.menus.push_back({"Edit", false, {item("Undo")}});
    d.menus.push_back({"View", true, {item("Zoom")}});
    return d;
}

// Draws the same driver again in each frame. The driver records its buttons and rows while it is
// shown and the accessors look them up there, so a frame must have run before button or file_popup
// is used, and a submenu must have been shown before its rows can be named.
struct Menus {
    Kit k;
    MenuDriver d = sample_driver();
    void frame() {
        k.run([&](gui::Ui& root) { d.show(root); });
    }
    void frames(int n = 4) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Puts in one key, runs the frame that handles it and then three more, so that a popup opened
    // or a focus requested by the key has settled before the test looks.
    void key(Key key) {
        k.h.press_key(key);
        frame();
        frames(3);
    }
    Id button(std::size_t i) const { return d.buttons.at(i).id; }
    Id row(const std::string& label) const { return d.rows.at(label).id; }
    std::optional<Id> focused() { return gui::focused_id(k.ctx()); }
    bool open(std::size_t i) { return gui::is_popup_open(k.ctx(), gui::popup_id_of(button(i))); }
    Id file_popup() const { return gui::popup_id_of(button(0)); }
};

TEST(MenuNavigation, ArrowsOnAFocusedBarButtonOpenItsMenu) {
    struct Case {
        Key key;
        const char* focused_row;
    };
    for (const Case& c : {Case{Key::ArrowUp, "Recent"}, Case{Key::ArrowDown, "Open"}}) {
        Menus m;
        m.frame();
        gui::request_focus(m.k.ctx(), m.button(0));
        m.key(c.key);
        EXPECT_TRUE(m.open(0));
        EXPECT_EQ(m.focused(), m.row(c.focused_row));
        const auto nav = vidid::load_menu_navigation(m.k.ctx(), m.file_popup());
        ASSERT_TRUE(nav);
        EXPECT_TRUE(nav->keyboard_open);
        // Disabled rows are recorded too: Open, Save, Recent and Quit make 4.
        EXPECT_EQ(nav->rows.size(), 4u);
        EXPECT_EQ(vidid::read_root_heading(m.k.ctx(), m.file_popup()), m.button(0));
    }
}

// The first ArrowDown opens File at Open, the next two move to Save and Recent. Reaching the
// submenu row, and leaving it again upwards, must not open the submenu. ArrowRight does, and New
// gets the focus because Old is disabled.
TEST(MenuNavigation, ASubmenuRowOpensOnlyWithArrowRightAtItsFirstEnabledRow) {
    Menus m;
    m.frame();
    gui::request_focus(m.k.ctx(), m.button(0));
    m.key(Key::ArrowDown);
    m.key(Key::ArrowDown);
    m.key(Key::ArrowDown);
    ASSERT_EQ(m.focused(), m.row("Recent"));
    const Id sub = vidid::submenu_popup_id(m.row("Recent"));
    EXPECT_EQ(vidid::read_open_submenu(m.k.ctx(), m.file_popup()), std::nullopt);
    m.key(Key::ArrowUp);
    EXPECT_EQ(m.focused(), m.row("Save"));
    EXPECT_EQ(vidid::read_open_submenu(m.k.ctx(), m.file_popup()), std::nullopt);
    m.key(Key::ArrowDown);
    m.key(Key::ArrowRight);
    EXPECT_EQ(vidid::read_open_submenu(m.k.ctx(), m.file_popup()), sub);
    EXPECT_EQ(m.focused(), m.row("New"));
    // The heading is that of the whole chain: the submenu names the File button and not the Recent
    // row that opened it.
    EXPECT_EQ(vidid::read_root_heading(m.k.ctx(), sub), m.button(0));
    // Escape closes only the submenu and focuses the row that opened it.
    m.key(Key::Escape);
    EXPECT_EQ(vidid::read_open_submenu(m.k.ctx(), m.file_popup()), std::nullopt);
    EXPECT_TRUE(m.open(0));
    EXPECT_EQ(m.focused(), m.row("Recent"));
    EXPECT_TRUE(vidid::load_menu_navigation(m.k.ctx(), sub)->left_by_keyboard);
    // In the top-level menu it closes the popup and focuses the bar button.
    m.key(Key::Escape);
    EXPECT_FALSE(m.open(0));
    EXPECT_EQ(m.focused(), m.button(0));
}

// In a submenu ArrowLeft goes back one level, to the row that opened it, and leaves File open. In
// a top-level menu of a bar the same key moves on to another menu, as the next test shows.
TEST(MenuNavigation, ArrowLeftInASubmenuLeavesIt) {
    Menus m;
    m.frame();
    gui::request_focus(m.k.ctx(), m.button(0));
    m.key(Key::ArrowUp);
    m.key(Key::ArrowRight);
    ASSERT_EQ(m.focused(), m.row("New"));
    m.key(Key::ArrowLeft);
    EXPECT_EQ(m.focused(), m.row("Recent"));
    EXPECT_TRUE(m.open(0));
}

TEST(MenuNavigation, ArrowRightAndLeftStepThroughTheBarSkippingDisabledMenus) {
    Menus m;
    m.frame();
    gui::request_focus(m.k.ctx(), m.button(2));
    m.key(Key::ArrowDown);
    ASSERT_TRUE(m.open(2));
    // From the last menu to the first enabled one.
    m.key(Key::ArrowRight);
    EXPECT_FALSE(m.open(2));
    EXPECT_TRUE(m.open(0));
    // The step leaves the focus on the bar button and not on a row, so the ArrowLeft below is
    // pressed from the button of an open menu.
    EXPECT_EQ(m.focused(), m.button(0));
    // Back over the disabled Edit.
    m.key(Key::ArrowLeft);
    EXPECT_TRUE(m.open(2));
    EXPECT_EQ(m.focused(), m.button(2));
}

TEST(MenuNavigation, AChainOutsideABarIgnoresTheBarArrows) {
    Menus m;
    m.d.in_bar = false;
    m.frame();
    gui::request_focus(m.k.ctx(), m.button(2));
    m.key(Key::ArrowDown);
    ASSERT_TRUE(m.open(2));
    for (const Key key : {Key::ArrowRight, Key::ArrowLeft}) {
        m.key(key);
        EXPECT_TRUE(m.open(2));
        EXPECT_EQ(m.focused(), m.row("Zoom"));
    }
}

// Pointer movement clears the keyboard flag of the submenu and of its parent together, within the
// one frame that carries the movement.
TEST(MenuNavigation, PointerMovementHandsAKeyboardSubmenuBackToHover) {
    Menus m;
    // The pointer rests away from the menus while they are worked by keys.
    m.k.h.pointer_move({390, 290});
    m.frame();
    gui::request_focus(m.k.ctx(), m.button(0));
    m.key(Key::ArrowUp);
    m.key(Key::ArrowRight);
    const Id sub = vidid::submenu_popup_id(m.row("Recent"));
    ASSERT_TRUE(vidid::load_menu_navigation(m.k.ctx(), sub)->keyboard_open);
    const gui::Rect open_row = m.d.rows.at("Open").rect;
    m.k.h.pointer_move({open_row.min.x + 20, open_row.min.y + 10});
    m.frame();
    EXPECT_FALSE(vidid::load_menu_navigation(m.k.ctx(), sub)->keyboard_open);
    EXPECT_FALSE(vidid::load_menu_navigation(m.k.ctx(), m.file_popup())->keyboard_open);
}

// Rows are collected while a menu body runs and are told apart by id. Registering an id again
// replaces its entry, so the later enabled value, false here, is the one kept.
TEST(MenuState, ARowRegisteredTwiceIsListedOnceAndLateRowsAreNotRecorded) {
    Kit k;
    const Id popup = Id::from_text("menu popup");
    const gui::LayerId layer = gui::popup_layer_id(popup);
    std::optional<vidid::MenuNavigationState> state;
    k.run([&](gui::Ui&) {
        gui::Ui ui(k.ctx(), popup, layer, {{0, 0}, {300, 300}}, gui::ScopeKind::Popup);
        vidid_test::menu_body(ui, {kA, popup, std::nullopt, std::nullopt}, [&](gui::Ui& rows) {
            gui::Response r = rows.allocate_exact_size({10, 10}, gui::Sense::click_only());
            vidid::register_menu_row(rows, r);
            r.enabled = false;
            vidid::register_menu_row(rows, r);
        });
        state = vidid::load_menu_navigation(k.ctx(), popup);
    });
    ASSERT_TRUE(state);
    ASSERT_EQ(state->rows.size(), 1u);
    EXPECT_FALSE(state->rows[0].enabled);
    // A later pass without the body's beginning takes nothing.
    k.run([&](gui::Ui&) {
        gui::Ui ui(k.ctx(), popup, layer, {{0, 0}, {300, 300}}, gui::ScopeKind::Popup);
        gui::Response r = ui.allocate_exact_size({10, 10}, gui::Sense::click_only());
        // An id that is not listed yet: had the row been taken, the list would have grown. The
        // width of 900 would likewise show in measured_width.
        r.id = kC;
        vidid::register_menu_row(ui, r);
        vidid::report_menu_row_width(ui, 900.0f);
        state = vidid::load_menu_navigation(k.ctx(), popup);
    });
    EXPECT_EQ(state->rows.size(), 1u);
    EXPECT_EQ(state->measured_width, 0.0f);
    // Outside a menu nothing is stored either.
    k.run([&](gui::Ui& root) {
        const gui::Response r = root.allocate_exact_size({10, 10}, gui::Sense::click_only());
        vidid::register_menu_row(root, r);
    });
    EXPECT_FALSE(vidid::load_menu_navigation(k.ctx(), Id::from_text("root")).has_value());
}

// The steps share one popup, so each starts from the width the step before left. The width is the
// largest usable one reported, but at least 232, and a difference of less than half a point is
// ignored. So 150 and 180 give 232, 260 replaces it, 260.4 and 259.6 both leave 260, and 300 is
// taken. The last step drops the NaN, raises 120 to 232 and so shrinks the menu again.
TEST(MenuState, RowWidthsSettleOnePassLater) {
    struct Step {
        std::vector<float> widths;
        bool sizing;
        float width_after;
        bool asked;
    };
    const std::vector<Step> steps{
        {{150, 180}, false, 232, false},
        {{150, 260}, false, 260, true},
        {{260.4f}, false, 260, false},
        {{259.6f}, true, 260, false},
        {{300}, true, 300, true},
        {{std::numeric_limits<float>::quiet_NaN(), 120}, false, 232, true},
    };
    Kit k;
    const Id popup = Id::from_text("menu popup");
    for (const Step& s : steps) {
        float seen_during = 0.0f;
        const gui::FullOutput& out = k.run([&](gui::Ui&) {
            gui::Ui ui(k.ctx(), popup, gui::popup_layer_id(popup), {{0, 0}, {300, 300}},
                       gui::ScopeKind::Popup);
            // In a sizing pass a changed width discards the pass, so the same frame is laid out
            // again. In an ordinary pass it asks for a repaint, and a later frame shows the new
            // width.
            if (s.sizing) ui.set_sizing_pass();
            seen_during = vidid::menu_row_width(k.ctx(), popup);
            vidid_test::menu_body(ui, {kA, popup, std::nullopt, std::nullopt}, [&](gui::Ui& rows) {
                for (const float w : s.widths) vidid::report_menu_row_width(rows, w);
            });
        });
        EXPECT_EQ(vidid::menu_row_width(k.ctx(), popup), s.width_after) << s.widths[0];
        const bool discarded = !k.ctx().discard_reasons().empty();
        EXPECT_EQ(discarded, s.asked && s.sizing) << s.widths[0];
        if (s.asked && s.sizing) {
            EXPECT_EQ(k.ctx().discard_reasons().front(), "align menu row widths");
        }
        EXPECT_EQ(out.repaint_delay.has_value(), s.asked && !s.sizing) << s.widths[0];
        (void)seen_during;
    }
}

// The walk along open submenus must end when it comes back to a menu it has seen; with a and b
// naming each other it would otherwise go round forever.
TEST(MenuState, KeepMenuChainShownStopsAtARepeat) {
    Kit k;
    const Id a = Id::from_text("menu a");
    const Id b = Id::from_text("menu b");
    k.run([&](gui::Ui&) {
        gui::set_open_submenu(k.ctx(), a, b);
        gui::set_open_submenu(k.ctx(), b, a);
        vidid::keep_menu_chain_shown(k.ctx(), a);
    });
    for (int i = 0; i < 4; ++i) k.run([&](gui::Ui&) { vidid::keep_menu_chain_shown(k.ctx(), a); });
    k.run([&](gui::Ui&) {
        EXPECT_EQ(vidid::read_open_submenu(k.ctx(), a), b);
        EXPECT_EQ(vidid::read_open_submenu(k.ctx(), b), a);
    });
    // Not kept shown, the chain is dropped.
    k.run([](gui::Ui&) {});
    k.run([](gui::Ui&) {});
    k.run([&](gui::Ui&) { EXPECT_EQ(vidid::read_open_submenu(k.ctx(), a), std::nullopt); });
}

// Both mark functions change a stored state in place: width, rows and bar survive while the
// keyboard flags and the initial selection are set.
TEST(MenuState, MarkOpenedAndLeftKeepTheOtherFields) {
    Kit k;
    const Id popup = Id::from_text("p");
    vidid::MenuNavigationState s;
    s.settled_width = 300.0f;
    s.rows = {{kA, true}};
    s.bar = kB;
    vidid::store_menu_navigation(k.ctx(), popup, s);
    // This call takes the memory key of the state, while the one for leaving takes the popup id
    // itself.
    vidid::mark_menu_opened(k.ctx(), vidid::menu_navigation_key(popup),
                            vidid::InitialSelection::Last);
    auto got = vidid::load_menu_navigation(k.ctx(), popup);
    EXPECT_TRUE(got->keyboard_open);
    EXPECT_EQ(got->initial_selection, vidid::InitialSelection::Last);
    EXPECT_EQ(got->settled_width, 300.0f);
    EXPECT_EQ(got->rows, s.rows);
    vidid::mark_menu_left_by_keyboard(k.ctx(), popup);
    got = vidid::load_menu_navigation(k.ctx(), popup);
    EXPECT_FALSE(got->keyboard_open);
    EXPECT_TRUE(got->left_by_keyboard);
    EXPECT_EQ(got->bar, kB);
    // Another type under the key reads as missing.
    k.ctx().memory().insert_temp(vidid::menu_navigation_key(popup), 5);
    EXPECT_FALSE(vidid::load_menu_navigation(k.ctx(), popup).has_value());
    // The 300 stored before is lost with the overwritten state, so the width falls back to the
    // minimum of 232.
    EXPECT_EQ(vidid::menu_row_width(k.ctx(), popup), 232.0f);
    // Nothing was stored for this bar before, so setting the target also has to create its state.
    vidid::set_bar_open_target(k.ctx(), vidid::menu_bar_key(kC), kA);
    EXPECT_EQ(vidid::read_menu_bar_navigation(k.ctx(), vidid::menu_bar_key(kC))->open_target, kA);
}

}  // namespace
