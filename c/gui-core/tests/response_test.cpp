// Scripted pointer and keyboard input against widgets of a root ui: clicks,
// double clicks, drags, keyboard focus and activation.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

using gui::Id;
using gui::Key;
using gui::Modifiers;
using gui::PointerButton;
using gui::PointerButtonEvent;
using gui::Response;
using gui::Sense;
using gui::Vec2;
using gui::testing::Harness;

// Only queues the event; it is handled by the next frame. The event carries its own position, so
// no separate pointer move is needed. With press and release apart, a frame can run between them,
// unlike `h.click`, which queues both for the same frame.
void press(Harness& h, Vec2 pos) {
    h.push(PointerButtonEvent{pos, PointerButton::Primary, true, {}});
}
void release(Harness& h, Vec2 pos) {
    h.push(PointerButtonEvent{pos, PointerButton::Primary, false, {}});
}

// One widget of 100 x 20 at the top left of the root ui.
Response one_widget(Harness& h, Sense sense) {
    // Each call is one frame, and the response kept is that of its last pass.
    Response r;
    h.run([&](gui::Context& ctx) {
        gui::Ui ui = gui::Ui::root(ctx);
        r = ui.allocate_exact_size({100.0f, 20.0f}, sense);
    });
    return r;
}

// Gathers the pointer state into one value, so that a single comparison also catches a flag that
// should have stayed false. The braces in the tests follow the order of this declaration.
struct Flags {
    bool hovered, down_on, clicked, double_clicked, drag_started, dragged, drag_stopped;
    friend bool operator==(const Flags&, const Flags&) = default;
};

// Filled by position, so the order here has to match the fields of `Flags`; all are bool, and a
// swap would compile without a word.
Flags flags(const Response& r) {
    return {r.hovered,      r.is_pointer_button_down_on,
            r.clicked(),    r.double_clicked(),
            r.drag_started, r.dragged,
            r.drag_stopped};
}

// GoogleTest uses this operator to print both sides of a failed comparison by name instead of as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Flags& f) {
    return os << "hover " << f.hovered << " down " << f.down_on << " click " << f.clicked
              << " double " << f.double_clicked << " start " << f.drag_started << " drag "
              << f.dragged << " stop " << f.drag_stopped;
}

TEST(Pointer, ClickDoubleClickAndSlowSecondClick) {
    Harness h;
    h.pointer_move({50, 10});
    EXPECT_EQ(flags(one_widget(h, Sense::click_only())),
              (Flags{true, false, false, false, false, false, false}));
    press(h, {50, 10});
    const Response pressed = one_widget(h, Sense::click_only());
    EXPECT_EQ(flags(pressed), (Flags{true, true, false, false, false, false, false}));
    ASSERT_TRUE(pressed.interact_pointer_pos.has_value());
    EXPECT_EQ(*pressed.interact_pointer_pos, (Vec2{50, 10}));
    release(h, {52, 11});
    // In the frame of the release the widget still counts as held, together with the click. The
    // pointer moved by 2 and 1 since the press, which is little enough for a click.
    EXPECT_EQ(flags(one_widget(h, Sense::click_only())),
              (Flags{true, true, true, false, false, false, false}));
    // A second click within the double-click time.
    h.click({51, 10});
    // Press and release came in one frame and are both reported. The second click sets
    // double_clicked in addition to clicked, so code that asks only for clicked sees it too.
    EXPECT_EQ(flags(one_widget(h, Sense::click_only())),
              (Flags{true, true, true, true, false, false, false}));
    // With no new input just the hover is left: a click is reported for one frame.
    EXPECT_EQ(flags(one_widget(h, Sense::click_only())),
              (Flags{true, false, false, false, false, false, false}));
    // Half a second later a click is a single click again.
    for (int i = 0; i < 30; ++i) one_widget(h, Sense::click_only());
    h.click({51, 10});
    EXPECT_EQ(flags(one_widget(h, Sense::click_only())),
              (Flags{true, true, true, false, false, false, false}));
}

TEST(Pointer, ReleaseOutsideOrAfterMovingAwayIsNoClick) {
    Harness h;
    one_widget(h, Sense::click_only());
    press(h, {50, 10});
    one_widget(h, Sense::click_only());
    // The press was on the widget, but y = 40 is below its lower edge at 20.
    release(h, {50, 40});
    EXPECT_FALSE(one_widget(h, Sense::click_only()).clicked());
    // Moved beyond the click distance and back: not a click either.
    press(h, {50, 10});
    // The press keeps in mind that the pointer once went 8 points away, even though it is back at
    // the start on release. All of these events fall in one frame, so positions in between count
    // and not just the last one.
    h.pointer_move({58, 10});
    h.pointer_move({50, 10});
    release(h, {50, 10});
    EXPECT_FALSE(one_widget(h, Sense::click_only()).clicked());
    // Within the click distance it still is.
    press(h, {50, 10});
    // 5 points away is still a click, while the 8 above were not.
    h.pointer_move({55, 10});
    release(h, {55, 10});
    EXPECT_TRUE(one_widget(h, Sense::click_only()).clicked());
}

TEST(Pointer, DragPastTheThresholdStartsMovesAndStops) {
    Harness h;
    one_widget(h, Sense::click_and_drag());
    press(h, {10, 10});
    // The widget senses both clicks and drags, so a press alone decides nothing: no drag starts
    // until the pointer has moved far enough.
    EXPECT_EQ(flags(one_widget(h, Sense::click_and_drag())),
              (Flags{true, true, false, false, false, false, false}));
    h.pointer_move({15, 10});  // within the threshold
    EXPECT_EQ(flags(one_widget(h, Sense::click_and_drag())),
              (Flags{true, true, false, false, false, false, false}));
    h.pointer_move({30, 10});
    // 20 points from the press. The start is reported in the same frame as the first dragged
    // frame.
    EXPECT_EQ(flags(one_widget(h, Sense::click_and_drag())),
              (Flags{true, true, false, false, true, true, false}));
    // The argument runs a frame of its own before the question is asked, so this also checks that
    // the drag goes on while the pointer rests.
    EXPECT_TRUE(gui::is_being_dragged(h.context(), one_widget(h, Sense::click_and_drag()).id));
    h.pointer_move({300, 300});  // far outside: still the one dragged
    const Response far = one_widget(h, Sense::click_and_drag());
    // Hover follows the pointer and is gone, but the drag belongs to the widget that took the
    // press, wherever the pointer is.
    EXPECT_EQ(flags(far), (Flags{false, true, false, false, false, true, false}));
    ASSERT_TRUE(far.interact_pointer_pos.has_value());
    EXPECT_EQ(*far.interact_pointer_pos, (Vec2{300, 300}));
    release(h, {300, 300});
    // The release ends the drag: `dragged` is already false, the stop is reported once, and there
    // is no click although the widget senses clicks.
    EXPECT_EQ(flags(one_widget(h, Sense::click_and_drag())),
              (Flags{false, true, false, false, false, false, true}));
    EXPECT_EQ(flags(one_widget(h, Sense::click_and_drag())),
              (Flags{false, false, false, false, false, false, false}));
    EXPECT_FALSE(gui::dragged_id(h.context()).has_value());
}

TEST(Pointer, CancelledDragGivesNoStopAndNoClick) {
    Harness h;
    one_widget(h, Sense::click_and_drag());
    press(h, {10, 10});
    one_widget(h, Sense::click_and_drag());
    h.pointer_move({40, 12});
    Response r;
    h.run([&](gui::Context& ctx) {
        gui::Ui ui = gui::Ui::root(ctx);
        r = ui.allocate_exact_size({100.0f, 20.0f}, Sense::click_and_drag());
        // Called after the response was taken, so this frame still reports the start while the
        // context no longer has a dragged widget.
        if (r.dragged) gui::stop_dragging(ctx);
    });
    EXPECT_TRUE(r.drag_started);
    EXPECT_FALSE(gui::dragged_id(h.context()).has_value());
    // The button is still down, but the press is used up: moving on neither holds the widget nor
    // starts the drag again.
    h.pointer_move({45, 12});
    EXPECT_EQ(flags(one_widget(h, Sense::click_and_drag())),
              (Flags{true, false, false, false, false, false, false}));
    // Released inside the widget and only 2 points from the press, so position alone would allow a
    // click. The cancelled drag rules it out.
    release(h, {12, 10});
    EXPECT_EQ(flags(one_widget(h, Sense::click_and_drag())),
              (Flags{true, false, false, false, false, false, false}));
}

TEST(Pointer, PressGoesToTheLastWidgetUnderIt) {
    // Two overlapping widgets: the later one (drawn on top) takes the press.
    Harness h;
    Response a;
    Response b;
    const auto frame = [&] {
        h.run([&](gui::Context& ctx) {
            gui::Ui ui = gui::Ui::root(ctx);
            a = ui.interact({{0, 0}, {100, 40}}, gui::Id::from_text("a"), Sense::click_only());
            b = ui.interact({{50, 0}, {150, 40}}, gui::Id::from_text("b"), Sense::click_only());
        });
    };
    // Both rects have to be known before the click arrives, since the response of `a` is returned
    // before `b` is added in the same pass.
    frame();
    // x = 70 lies in the shared strip 50..100; x = 20 further down lies in `a` alone.
    h.click({70, 10});
    frame();
    EXPECT_FALSE(a.clicked());
    EXPECT_TRUE(b.clicked());
    h.click({20, 10});
    frame();
    EXPECT_TRUE(a.clicked());
    EXPECT_FALSE(b.clicked());
}

TEST(Pointer, DisabledWidgetsSenseNothing) {
    Harness h;
    // The widget is enabled in this frame and disabled in the one that handles the click, so the
    // click meets a widget that could have taken it a frame earlier.
    one_widget(h, Sense::click_only());
    h.click({10, 10});
    Response r;
    h.run([&](gui::Context& ctx) {
        gui::Ui ui = gui::Ui::root(ctx);
        ui.disable();
        r = ui.allocate_exact_size({100.0f, 20.0f}, Sense::click_only());
    });
    EXPECT_FALSE(r.enabled);
    // A disabled widget still reports hover; it is the click that is withheld.
    EXPECT_TRUE(r.hovered);
    EXPECT_FALSE(r.clicked());

    // A focused widget that becomes disabled gives focus up and takes no key.
    gui::request_focus(h.context(), r.id);
    // On an enabled widget with focus this key would count as a click.
    h.press_key(Key::Space);
    h.run([&](gui::Context& ctx) {
        gui::Ui ui = gui::Ui::root(ctx);
        ui.disable();
        r = ui.allocate_exact_size({100.0f, 20.0f}, Sense::click_only());
    });
    EXPECT_FALSE(r.has_focus);
    EXPECT_FALSE(r.clicked());
    // Focus is given up in the context itself, not just left out of the response.
    EXPECT_FALSE(gui::focused_id(h.context()).has_value());
}

// Three focusable buttons, one under another; `before` runs inside each pass.
struct Column {
    // Filled in order from top to bottom and not cleared between passes, so the indices 0 to 2 fit
    // a frame of one pass.
    std::vector<Response> rows;
};

Column column(Harness& h, const std::function<void(gui::Context&, Column&)>& during = {}) {
    Column c;
    h.run([&](gui::Context& ctx) {
        gui::Ui ui = gui::Ui::root(ctx);
        for (int i = 0; i < 3; ++i)
            c.rows.push_back(ui.allocate_exact_size({100.0f, 20.0f}, Sense::click_only()));
        // Runs after all three rows exist, so it can use their ids, and before the pass ends, so
        // it can still affect the focus move made there.
        if (during) during(ctx, c);
    });
    return c;
}

// The row holding focus after a pass (-1 for none).
int focus_after(Harness& h, const std::function<void(gui::Context&, Column&)>& during = {}) {
    const Column c = column(h, during);
    // Asked after the frame, this already includes a move made at the end of the pass. The
    // `has_focus` of that same pass would still name the old row.
    const std::optional<gui::Id> f = gui::focused_id(h.context());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        // An empty optional is equal to no id, so without focus the loop finds nothing and -1 is
        // returned.
        if (f == c.rows[i].id) return static_cast<int>(i);
    }
    return -1;
}

TEST(Focus, TabShiftTabAndArrowsMoveFocusAtTheEndOfThePass) {
    Harness h;
    const Column first = column(h);
    gui::request_focus(h.context(), first.rows[0].id);
    Column c = column(h);
    EXPECT_TRUE(c.rows[0].has_focus);
    EXPECT_TRUE(c.rows[0].gained_focus);

    h.press_key(Key::Tab);
    c = column(h);
    // The pass that saw the key still shows the old focus ...
    EXPECT_TRUE(c.rows[0].has_focus);
    EXPECT_FALSE(c.rows[1].has_focus);
    // ... the next one the new, once.
    c = column(h);
    EXPECT_TRUE(c.rows[1].has_focus);
    EXPECT_TRUE(c.rows[1].gained_focus);
    EXPECT_TRUE(c.rows[0].lost_focus);
    // Gaining and losing focus are reported for one pass only, while `has_focus` stays.
    c = column(h);
    EXPECT_FALSE(c.rows[1].gained_focus);
    EXPECT_FALSE(c.rows[0].lost_focus);

    const Modifiers shift{false, false, true, false};
    // Row 1 holds focus at this point, so one step back gives row 0.
    h.press_key(Key::Tab, shift);
    EXPECT_EQ(focus_after(h), 0);
    h.press_key(Key::Tab, shift);  // wraps to the last
    EXPECT_EQ(focus_after(h), 2);
    h.press_key(Key::Tab);  // and back to the first
    EXPECT_EQ(focus_after(h), 0);
    h.press_key(Key::ArrowDown);
    EXPECT_EQ(focus_after(h), 1);
    h.press_key(Key::ArrowDown);
    EXPECT_EQ(focus_after(h), 2);
    h.press_key(Key::ArrowDown);  // nothing below: arrows do not wrap
    EXPECT_EQ(focus_after(h), 2);
    h.press_key(Key::ArrowUp);
    EXPECT_EQ(focus_after(h), 1);
    h.press_key(Key::ArrowRight);  // nothing beside it
    EXPECT_EQ(focus_after(h), 1);
}

TEST(Focus, ArrowsPickTheNearestWidgetThatWay) {
    // A 2 x 2 grid plus one far right: Right from the top left goes to its
    // neighbour, not to the far one.
    Harness h;
    std::vector<Response> cells;
    const auto grid = [&] {
        cells.clear();
        h.run([&](gui::Context& ctx) {
            gui::Ui ui = gui::Ui::root(ctx);
            const gui::Rect rects[] = {{{0, 0}, {50, 20}},
                                       {{60, 0}, {110, 20}},
                                       {{0, 30}, {50, 50}},
                                       {{60, 30}, {110, 50}},
                                       {{400, 0}, {450, 20}}};
            // The ids 100 to 104 are the same in each frame, so an id read from one frame's cells
            // still names that cell in the next.
            int i = 0;
            for (const gui::Rect& r : rects)
                cells.push_back(
                    ui.interact(r, gui::Id::from_number(100 + i++), Sense::click_only()));
        });
    };
    grid();
    gui::request_focus(h.context(), cells[0].id);
    grid();
    h.press_key(Key::ArrowRight);
    grid();
    EXPECT_EQ(gui::focused_id(h.context()), cells[1].id);
    // From the upper right cell the one straight below wins over the one below and to the left.
    h.press_key(Key::ArrowDown);
    grid();
    EXPECT_EQ(gui::focused_id(h.context()), cells[3].id);
    h.press_key(Key::ArrowLeft);
    grid();
    EXPECT_EQ(gui::focused_id(h.context()), cells[2].id);
}

TEST(Focus, CancelledMoveLeavesFocus) {
    Harness h;
    column(h);
    gui::request_focus(h.context(), column(h).rows[1].id);
    column(h);
    h.press_key(Key::Tab);
    std::optional<gui::FocusDirection> seen;
    // The key has set up a move by the time the callback runs, but the move is not carried out
    // yet. This is the span in which it can be read and cancelled.
    EXPECT_EQ(focus_after(h,
                          [&](gui::Context& ctx, Column&) {
                              seen = gui::pending_focus_move(ctx);
                              gui::cancel_focus_move(ctx);
                          }),
              1);
    EXPECT_EQ(seen, gui::FocusDirection::Next);
    // The cancelled move is gone for good and not made up for in a later pass.
    EXPECT_EQ(focus_after(h), 1);
}

TEST(Focus, LockedWidgetKeepsItsArrowsButNotTab) {
    Harness h;
    column(h);
    gui::request_focus(h.context(), column(h).rows[1].id);
    const auto lock = [](gui::Context& ctx, Column& c) {
        // Set again in each pass that is given this callback, and always for row 1, even once the
        // focus has moved on.
        gui::set_focus_lock_filter(ctx, c.rows[1].id, gui::EventFilter{false, false, true, false});
    };
    // One frame with the filter runs before the first arrow, so the filter is already in place
    // when that key arrives.
    column(h, lock);
    h.press_key(Key::ArrowDown);
    EXPECT_EQ(focus_after(h, lock), 1);
    h.press_key(Key::ArrowUp);
    EXPECT_EQ(focus_after(h, lock), 1);
    h.press_key(Key::Tab);
    EXPECT_EQ(focus_after(h, lock), 2);
    // The filter belonged to the widget that held focus.
    h.press_key(Key::ArrowUp);
    EXPECT_EQ(focus_after(h), 1);
}

TEST(Focus, SpaceOrEnterIsOneFakeClickOfTheFocusedWidget) {
    Harness h;
    column(h);
    gui::request_focus(h.context(), column(h).rows[2].id);
    column(h);
    h.press_key(Key::Space);
    // Starts at -1, so a callback that never ran could not pass for a consumed key.
    int space_left = -1;
    Column c = column(
        h, [&](gui::Context& ctx, Column&) { space_left = ctx.input().count_presses(Key::Space); });
    EXPECT_TRUE(c.rows[2].clicked());
    EXPECT_TRUE(c.rows[2].fake_primary_click);
    EXPECT_FALSE(c.rows[0].clicked());
    EXPECT_FALSE(c.rows[1].clicked());
    // The callback runs after the rows, so a count of 0 means the focused row has taken the key
    // and later code in the pass does not see it.
    EXPECT_EQ(space_left, 0);
    EXPECT_FALSE(column(h).rows[2].clicked());
    h.press_key(Key::Enter);
    EXPECT_TRUE(column(h).rows[2].clicked());
    // With a modifier it is no activation.
    h.press_key(Key::Enter, Modifiers{false, true, false, false});
    EXPECT_FALSE(column(h).rows[2].clicked());
}

TEST(Focus, SurrenderAndVanishedWidgetLoseFocus) {
    Harness h;
    column(h);
    gui::request_focus(h.context(), column(h).rows[0].id);
    Column c = column(h);
    ASSERT_TRUE(c.rows[0].has_focus);
    // Called between frames, this clears the focus at once, but the row learns of it through
    // `lost_focus` in the next pass.
    c.rows[0].surrender_focus();
    EXPECT_FALSE(gui::focused_id(h.context()).has_value());
    c = column(h);
    EXPECT_TRUE(c.rows[0].lost_focus);

    gui::request_focus(h.context(), c.rows[2].id);
    column(h);
    // Two passes without the widget: focus is dropped.
    h.run([](gui::Context&) {});
    // Missing from a single pass is tolerated; the second pass in a row without the widget ends
    // its focus.
    EXPECT_TRUE(gui::focused_id(h.context()).has_value());
    h.run([](gui::Context&) {});
    EXPECT_FALSE(gui::focused_id(h.context()).has_value());
}

}  // namespace

namespace {

TEST(Focus, ClearedTemporaryMemoryStartsAFreshStateWithOneMove) {
    Harness h;
    column(h);
    // This also drops what the focus handling had stored, so the next frame has to set it up anew.
    // With no focus, one Tab lands on row 0, and a doubled move would show as row 1.
    h.context().memory().clear_temp();
    column(h);
    h.press_key(Key::Tab);
    // A second end-of-pass hook would move focus twice.
    EXPECT_EQ(focus_after(h), 0);
}

TEST(Focus, WithoutFocusTabTakesTheFirstAndShiftTabTheLast) {
    Harness h;
    column(h);
    h.press_key(Key::Tab, Modifiers{false, false, true, false});
    EXPECT_EQ(focus_after(h), 2);
    // The dereference relies on the line above: a row holds focus, so the optional is not empty.
    gui::surrender_focus(h.context(), *gui::focused_id(h.context()));
    h.press_key(Key::Tab);
    EXPECT_EQ(focus_after(h), 0);
    // Arrows alone do not pick a widget.
    gui::surrender_focus(h.context(), *gui::focused_id(h.context()));
    // Unlike Tab, an arrow needs a focused widget to start from.
    h.press_key(Key::ArrowDown);
    EXPECT_EQ(focus_after(h), -1);
}

}  // namespace

namespace {

TEST(Focus, AFaultedPassLeavesTheStateUsable) {
    // The exception below is expected, so its report is swallowed; the empty reporter set
    // afterwards keeps this from reaching into other tests.
    gui::set_fault_reporter([](std::string_view) {});
    Harness h;
    column(h);
    gui::request_focus(h.context(), column(h).rows[0].id);
    // This Tab is spent on the frame that fails. It is neither applied there nor kept for later,
    // so row 0 keeps the focus.
    h.press_key(Key::Tab);
    h.run([](gui::Context& ctx) {
        gui::Ui ui = gui::Ui::root(ctx);
        ui.allocate_exact_size({100.0f, 20.0f}, Sense::click_only());
        // Thrown with the pass half built, after the first row. The exception does not leave
        // `run`, and the context must not be left inside a pass.
        throw std::runtime_error("broken widget");
    });
    gui::set_fault_reporter({});
    EXPECT_FALSE(h.context().in_pass());
    // The faulted pass moved nothing; the next ones work as before.
    EXPECT_EQ(focus_after(h), 0);
    h.press_key(Key::Tab);
    EXPECT_EQ(focus_after(h), 1);
}

TEST(Pointer, DeltaIsTheFirstPassMovementOnly) {
    Harness h;
    std::vector<Vec2> deltas;
    const auto frame = [&](bool discard_first) {
        // Cleared per frame, so there is one entry for each pass.
        deltas.clear();
        h.run([&](gui::Context& ctx) {
            deltas.push_back(gui::pointer_delta(ctx));
            if (discard_first && ctx.current_pass_index() == 0) ctx.request_discard("again");
        });
    };
    frame(false);  // pointer unknown
    EXPECT_EQ(deltas, (std::vector<Vec2>{{0, 0}}));
    h.pointer_move({10, 10});
    frame(false);  // unknown before the events
    EXPECT_EQ(deltas, (std::vector<Vec2>{{0, 0}}));
    h.pointer_move({14, 11});
    h.pointer_move({13, 17});
    frame(true);
    // The pointer went from (10, 10) by way of (14, 11) to (13, 17), and the net movement is (3,
    // 7). The repeated pass reads zero, so code that adds up the delta in each pass does not move
    // things twice.
    EXPECT_EQ(deltas, (std::vector<Vec2>{{3, 7}, {0, 0}}));
}

TEST(Pointer, WidgetWasHoveredFollowsTheTopmostLayer) {
    Harness h;
    const Id button = Id::from_text("button");
    const gui::LayerId cover{gui::Order::Middle, Id::from_text("cover")};
    std::vector<bool> seen;
    const auto frame = [&](bool covered) {
        seen.clear();
        h.run([&](gui::Context& ctx) {
            // Asked before the button is added in this pass, so the answer has to come from what
            // the frame before left; the second question, after adding it, must agree.
            seen.push_back(gui::widget_was_hovered(ctx, button));
            gui::Ui root = gui::Ui::root(ctx);
            root.interact({{0, 0}, {100, 20}}, button, Sense::click_only());
            seen.push_back(gui::widget_was_hovered(ctx, button));
            if (covered) {
                gui::Area(cover.id).fixed_pos({50, 0}).show(ctx, nullptr, [](gui::Ui& ui) {
                    ui.allocate_exact_size({100, 100}, Sense::hover_only());
                });
            }
        });
    };
    frame(false);
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));  // no pointer yet
    h.pointer_move({70, 10});
    frame(false);
    // True even for the first question: the pointer moved since the last frame, and its new
    // position is tested against the button's known rect.
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
    // This frame has two passes and would give four entries, so its result is not compared; the
    // next one has the usual two.
    frame(true);  // the area is laid out (sizing pass, discarded) and shown
    frame(true);
    // The cover starts at x = 50, so (70, 10) lies in both and the cover takes the hover. The
    // point (30, 10) used next is on the button alone.
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
    h.pointer_move({30, 10});
    frame(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
    // Below the button, which ends at y = 20, and left of the cover, so nothing here is hovered.
    h.pointer_move({30, 40});
    frame(true);
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

}  // namespace
