// The player's menu bar over a real player state (its session prepares
// takes on its worker): what the menus learn from the state, the four
// shortcuts and when they are off, and the playing guide window.
#include <gtest/gtest.h>

#include <thread>
#include <variant>

#include "bar_fixture.hpp"
#include "dovavu_zir_png/png.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/files.hpp"
#include "player_kit/text.hpp"

namespace {

using gui::Key;
using player_bar_test::Bar;
using player_bar_test::build_state;
using player_bar_test::busy;
using player_bar_test::settle;
using player_kit::PlayerAction;
using player_kit::PlayerActionTag;
using player_kit::PlayerState;

// The fields are set by position; the two constants differ only in the third, which is Shift.
constexpr gui::Modifiers kCtrl{false, true, false, true};
constexpr gui::Modifiers kCtrlShift{false, true, true, true};

// Counts on the letter keys being consecutive in the enum and takes capitals only: 'Z' is 25
// places after A.
constexpr gui::Key letter(char c) {
    return static_cast<gui::Key>(static_cast<int>(gui::Key::A) + (c - 'A'));
}

// One frame with the shortcut pressed; the action the bar parked.
std::optional<PlayerAction> press(Bar& b, PlayerState& state, char key, gui::Modifiers m) {
    // Cleared first, because a parked action stays in the state until something takes it, and an
    // old one would pass for the result of this key. The bar must already be tied to this state,
    // or nothing is parked here.
    state.menu_action.reset();
    b.h.press_key(letter(key), m);
    b.frame();
    return state.menu_action;
}

// Two edits, then one undone: both histories hold an entry.
void edit_twice_undo_once(Bar& b, PlayerState& state) {
    // The session must be idle before the first edit and after each one, so that every change is
    // finished before the next begins. Undoing the step to 130 then leaves the step to 120 to undo
    // and the one to 130 to redo.
    settle(state);
    for (const float bpm : {120.0f, 130.0f}) {
        state.take.settings.bpm = bpm;
        // A failed ASSERT leaves only this helper, not the test that called it, which runs on with
        // the histories incomplete.
        ASSERT_TRUE(player_kit::apply_working_settings(state));
        settle(state);
    }
    player_kit::dispatch_app_command(state, b.ctx(), PlayerAction::plain(PlayerActionTag::Undo));
    settle(state);
    ASSERT_TRUE(player_kit::can_undo(state.history));
    ASSERT_TRUE(player_kit::can_redo(state.history));
}

// Submits a faster take without polling, so that the session stays busy.
void make_busy(PlayerState& state) {
    state.take.settings.bpm = 150;
    ASSERT_TRUE(player_kit::apply_working_settings(state));
    // Confirms the precondition the callers rely on. They settle the state again once they have
    // checked what is off while the session is busy.
    ASSERT_TRUE(busy(state));
}

TEST(PlayerMenuBarState, InputsFollowTheSessionTheHistoryAndTheFileJob) {
    PlayerState state = build_state();
    Bar b;
    settle(state);
    const vidid::TextCatalog catalog = player_kit::player_text_catalog(vidid::Language::English);
    player_kit::MenuBarInputs in = player_kit::menu_bar_inputs(state, catalog);
    EXPECT_TRUE(in.ready);
    EXPECT_FALSE(in.undo_available);
    EXPECT_FALSE(in.redo_available);
    const auto score = state.session.prepared_score();
    ASSERT_TRUE(score);
    // Whole quarters only; the division drops a partial beat at the end.
    EXPECT_EQ(in.beat_count, score->length_ticks / score->ticks_per_quarter);
    EXPECT_GE(in.beat_count, 2);
    EXPECT_EQ(in.ending, player_kit::ending_range(in.beat_count));
    EXPECT_EQ(in.selection, std::nullopt);
    EXPECT_EQ(in.current_style, player_kit::kAutomaticStyle);

    edit_twice_undo_once(b, state);
    // The stored form has a leading 1 for a selection being present, followed by start and end;
    // the inputs turn it into the range {2, 4}.
    state.take.selection = {1, 2, 4};
    state.take.slot = 1;
    in = player_kit::menu_bar_inputs(state, catalog);
    EXPECT_TRUE(in.undo_available);
    EXPECT_TRUE(in.redo_available);
    EXPECT_EQ(in.selection, (player_kit::BeatRange{2, 4}));
    EXPECT_EQ(in.take_slot, 1);

    // A running file job: nothing that needs the take is offered.
    auto [sender, receiver] = player_kit::new_outcome_channel();
    // The thread owns the sending end and drops it without sending an outcome, so the job ends
    // with nothing to apply.
    std::thread thread([s = std::move(sender)]() mutable { (void)s; });
    // No poll runs between this line and the check, so the job still counts as running even if its
    // thread has already finished.
    state.file_job.emplace(std::move(receiver), std::move(thread));
    in = player_kit::menu_bar_inputs(state, catalog);
    EXPECT_FALSE(in.ready);
    EXPECT_FALSE(in.undo_available);
    EXPECT_FALSE(in.redo_available);
    // Polls until the finished job has been removed from the state, so that the next check sees
    // the effect of the busy session alone.
    settle(state);

    make_busy(state);
    in = player_kit::menu_bar_inputs(state, catalog);
    EXPECT_FALSE(in.ready);
    EXPECT_FALSE(in.undo_available);
    settle(state);
}

TEST(PlayerMenuBarState, ShortcutsParkTheirActionsWhenEnabled) {
    PlayerState state = build_state();
    Bar b;
    // Switches the fixture from hand-set inputs to the real state, which is declared before the
    // bar and so outlives it.
    b.state = &state;
    b.frames(2);
    edit_twice_undo_once(b, state);
    // Pressing only parks an action and never dispatches it, so the histories stay as they are and
    // Undo is still available on the next line. This line also shows that Shift is told apart from
    // plain Ctrl+Z.
    EXPECT_EQ(press(b, state, 'Z', kCtrlShift), PlayerAction::plain(PlayerActionTag::Redo));
    EXPECT_EQ(press(b, state, 'Z', kCtrl), PlayerAction::plain(PlayerActionTag::Undo));
    EXPECT_EQ(press(b, state, 'S', kCtrl), PlayerAction::plain(PlayerActionTag::Save));
    EXPECT_EQ(press(b, state, 'O', kCtrl), PlayerAction::plain(PlayerActionTag::Open));
    EXPECT_EQ(press(b, state, 'Z', {}), std::nullopt);

    // While a take is being prepared: no Save, no Undo; Open is parked.
    make_busy(state);
    EXPECT_EQ(press(b, state, 'S', kCtrl), std::nullopt);
    EXPECT_EQ(press(b, state, 'Z', kCtrl), std::nullopt);
    EXPECT_EQ(press(b, state, 'O', kCtrl), PlayerAction::plain(PlayerActionTag::Open));
    settle(state);
}

TEST(PlayerMenuBarState, AFocusedWidgetKeepsTheShortcutKeys) {
    PlayerState state = build_state();
    Bar b;
    b.state = &state;
    edit_twice_undo_once(b, state);
    const gui::Id field = gui::Id::from_text("chart entry");
    bool key_left = false;
    // Runs after the bar within the same pass, so it sees just the events that the bar did not
    // consume. The flag is reset on each pass and describes the latest one.
    b.after = [&](gui::Context& ctx) {
        key_left = false;
        for (const gui::Event& e : ctx.input().events()) {
            const auto* k = std::get_if<gui::KeyEvent>(&e);
            if (k != nullptr && k->pressed && k->key == Key::Z) key_left = true;
        }
        // The field stays focused as a drawn text field would.
        gui::Ui root = gui::Ui::root(ctx);
        root.interact({{700, 500}, {800, 520}}, field, gui::Sense::click_only());
    };
    b.frames(2);
    // Asked for only after frames in which the field was registered, and confirmed below before
    // any key is pressed.
    gui::request_focus(b.ctx(), field);
    b.frame();
    ASSERT_EQ(gui::focused_id(b.ctx()), field);
    EXPECT_EQ(press(b, state, 'Z', kCtrl), std::nullopt);
    EXPECT_TRUE(key_left);
    gui::surrender_focus(b.ctx(), field);
    b.frame();
    EXPECT_EQ(press(b, state, 'Z', kCtrl), PlayerAction::plain(PlayerActionTag::Undo));
    // With the focus gone the bar acts on the key and also removes it from the input, so nothing
    // drawn later can act on it again.
    EXPECT_FALSE(key_left);
}

TEST(PlayerMenuBarState, AShortcutReplacesARowClickedInTheSamePass) {
    // The run without the shortcut proves that the click really lands on the row; otherwise the
    // other run could pass with a click that missed.
    for (const bool with_shortcut : {false, true}) {
        PlayerState state = build_state();
        Bar b;
        b.state = &state;
        b.frames(2);
        const gui::Id help = b.open("Help");
        // The menu stays open with no widget focused; its one row fills it.
        gui::surrender_focus(b.ctx(), *gui::focused_id(b.ctx()));
        b.frame();
        const std::optional<gui::Rect> menu = gui::area_rect(b.ctx(), help);
        ASSERT_TRUE(menu);
        const gui::Vec2 centre{(menu->min.x + menu->max.x) * 0.5f,
                               (menu->min.y + menu->max.y) * 0.5f};
        // The pointer moves one frame ahead, so the row is already under it when the click
        // arrives.
        b.h.pointer_move(centre);
        b.frame();
        state.menu_action.reset();
        // Click and key are both queued before the one frame below, which makes them part of the
        // same pass. Only one action can be parked, and the shortcut's Open wins over the row's
        // ShowGuide.
        b.h.click(centre);
        if (with_shortcut) b.h.press_key(letter('O'), kCtrl);
        b.frame();
        EXPECT_EQ(
            state.menu_action,
            PlayerAction::plain(with_shortcut ? PlayerActionTag::Open : PlayerActionTag::ShowGuide))
            << with_shortcut;
    }
}

TEST(PlayerGuide, ShownWhileTheFlagIsSetClosedByItsButtonInTheActiveLanguage) {
    PlayerState state = build_state();
    Bar b;
    b.state = &state;
    gui::Margin margin;
    b.after = [&](gui::Context& ctx) {
        // Taken from the style in use during the pass, since the position of the close button is
        // worked out from it further down.
        margin = gui::Frame::window(gui::Ui::root(ctx).style()).inner_margin;
    };
    edit_twice_undo_once(b, state);
    const gui::Id window = gui::Id::from_text(player_kit::kGuideWindowId);
    b.frames(2);
    EXPECT_FALSE(gui::floating_window_rect(b.ctx(), window));

    // The guide row twice: one window.
    for (int i = 0; i < 2; ++i) {
        b.open("Help");
        b.activate("Playing guide");
        ASSERT_EQ(state.menu_action, PlayerAction::plain(PlayerActionTag::ShowGuide));
        // The frame only parks the action, so the test carries it out itself. The second round
        // starts with the guide already open and must leave it open: the action sets the flag and
        // does not toggle it.
        player_kit::dispatch_app_command(state, b.ctx(), *state.menu_action);
        b.frames(2);
        EXPECT_TRUE(state.guide_open);
    }
    const std::optional<gui::Rect> r = gui::floating_window_rect(b.ctx(), window);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width(), 340.0f);
    EXPECT_EQ(r->height(), 420.0f);
    int headings = 0;
    // Counts the nodes that carry the product's name, the heading of the guide; a second window
    // would make it two.
    for (const gui::AccessNode& n : b.nodes) headings += n.label == state.descriptor.display_name;
    EXPECT_EQ(headings, 1);
    EXPECT_TRUE(b.node("Chords"));
    EXPECT_TRUE(b.node("Copy A to B, change a gesture, then switch between takes."));

    // No shortcuts while it is open.
    gui::surrender_focus(b.ctx(), gui::focused_id(b.ctx()).value_or(gui::Id::root()));
    b.frame();
    EXPECT_EQ(press(b, state, 'Z', kCtrl), std::nullopt);

    // Another language shows on the next frame.
    vidid::set_active_language(b.ctx(), vidid::Language::German);
    b.frame();
    const vidid::TextCatalog german = player_kit::player_text_catalog(vidid::Language::German);
    EXPECT_TRUE(b.node(vidid::lookup_text(german, "chords")));
    EXPECT_TRUE(b.node(vidid::lookup_text(german, "guideAB")));
    vidid::set_active_language(b.ctx(), vidid::Language::English);
    b.frame();

    // The close button clears the flag; Ctrl+Z works again.
    const gui::Vec2 close{r->max.x - margin.right - 6.0f, r->min.y + margin.top + 6.0f};
    b.h.pointer_move(close);
    b.frame();
    b.h.click(close);
    b.frames(2);
    EXPECT_FALSE(state.guide_open);
    EXPECT_EQ(press(b, state, 'Z', kCtrl), PlayerAction::plain(PlayerActionTag::Undo));
}

TEST(PlayerGuide, Golden) {
    PlayerState state = build_state();
    // Set directly, without the menu, so that the guide is in the picture from the first frame.
    state.guide_open = true;
    Bar b({640.0f, 520.0f});
    b.state = &state;
    b.frames(16);
    EXPECT_TRUE(
        dovavu_zir::png::matches_png_golden("k/player-kit/tests/golden/guide_window.png",
                                            dovavu_zir::png::render_outputs(b.outputs, 640, 520)));
    // The frames above do not wait for the take; this lets the session become idle before the
    // state is destroyed.
    settle(state);
}

}  // namespace
