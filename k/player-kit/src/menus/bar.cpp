/*
 * Draws the menu bar and turns clicks and shortcuts into at most one pending action. The entry
 * point reads the player state into an inputs record, draws the menus from it, checks the
 * shortcuts and then stores the pending action in the state; nothing here carries the action out.
 * The inputs are passed by reference through the nested menus, so their rows share one pending
 * slot. Each menu's rows are drawn between a begin and an end call that the keyboard handling
 * needs.
 */
#include "player_kit/menus/bar.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "gui/widgets.hpp"
#include "player/session/worker.hpp"
#include "player_kit/history.hpp"
#include "player_kit/panel/mixer.hpp"
#include "player_kit/text.hpp"
#include "vidid/menu/behavior_bar.hpp"
#include "vidid/menu/behavior_keyboard.hpp"
#include "vidid/menu/button.hpp"
#include "vidid/menu/row.hpp"
#include "vidid/text/languages.hpp"
#include "vidid/theme.hpp"

namespace player_kit {

namespace {

// The toolkit numbers the letter keys A to Z in a row.
constexpr gui::Key letter(char c) {
    // Takes capitals only: 'C' gives the key two after A.
    return static_cast<gui::Key>(static_cast<int>(gui::Key::A) + (c - 'A'));
}

constexpr gui::KeyboardShortcut command_key(char key, bool shift = false) {
    gui::KeyboardShortcut s;
    s.modifiers.command = true;
    s.modifiers.shift = shift;
    s.key = letter(key);
    return s;
}

constexpr gui::KeyboardShortcut kOpenShortcut = command_key('O');
constexpr gui::KeyboardShortcut kSaveShortcut = command_key('S');
constexpr gui::KeyboardShortcut kUndoShortcut = command_key('Z');
constexpr gui::KeyboardShortcut kRedoShortcut = command_key('Z', true);

// The kit's texts are looked up in the active language; none reads as English.
vidid::Language kit_language(gui::Context& ctx) {
    const vidid::Language language = vidid::active_language(ctx);
    return language == vidid::Language::None ? vidid::Language::English : language;
}

vidid::MenuRow row(std::string_view label, std::uint8_t icon, bool enabled = true,
                   bool ticked = false) {
    vidid::MenuRow r = vidid::new_menu_row(std::string(label));
    r.icon = icon;
    r.enabled = enabled;
    r.ticked = ticked;
    return r;
}

vidid::MenuRow text_row(const MenuBarInputs& in, std::string_view key, std::uint8_t icon,
                        bool enabled = true, bool ticked = false) {
    return row(vidid::lookup_text(in.catalog, key), icon, enabled, ticked);
}

void item(gui::Ui& ui, const vidid::MenuRow& r, PlayerActionTag tag, MenuBarInputs& in) {
    vidid::menu_item(ui, r, PlayerAction::plain(tag), in.pending);
}

// Runs `rows` inside the keyboard protocol of the menu `scope`.
template <class Rows>
void protocol(gui::Ui& ui, const vidid::MenuScope& scope, Rows&& rows) {
    // The end call needs the width and hint returned here, so the rows must run between the two.
    const vidid::MenuPassStart start = vidid::begin_menu_pass(ui, scope);
    rows();
    vidid::end_menu_pass(ui, scope, start.previous_width, start.hint);
}

// No range gives a default selection, which the row for all beats sends; a range sets the leading
// field to 1.
PlayerAction select_beats(std::optional<BeatRange> range) {
    BeatSelection s;
    if (range) s = {1, range->first, range->end};
    return PlayerAction::select_beats(s);
}

}  // namespace

// Counts whole quarter notes only: 2000 ticks at 480 per quarter give 4. The zero test prevents a
// division by zero, and the cap at 65535 is applied before the narrowing cast.
std::uint16_t score_beat_count(const player::Score* score) noexcept {
    if (score == nullptr || score->ticks_per_quarter == 0) return 0;
    return static_cast<std::uint16_t>(
        std::min<std::uint64_t>(score->length_ticks / score->ticks_per_quarter, 65535));
}

// The last two beats: a count of 8 gives 6 to 8, while 1 has too few and gives 0 to 1.
BeatRange ending_range(std::uint16_t beat_count) noexcept {
    return {static_cast<std::uint16_t>(beat_count >= 2 ? beat_count - 2 : 0), beat_count};
}

// Copies what the menus need, so that a whole pass draws from one reading of the state.
MenuBarInputs menu_bar_inputs(const PlayerState& state, const vidid::TextCatalog& catalog) {
    const player::SessionSnapshot snapshot = player::snapshot_session(state.session);
    MenuBarInputs in;
    in.catalog = catalog;
    // A running file job or a busy session blocks saving, exports, undo and redo; the new and open
    // rows ignore it.
    in.ready = !state.file_job && !snapshot.busy;
    in.undo_available = in.ready && can_undo(state.history);
    in.redo_available = in.ready && can_redo(state.history);
    if (state.take.selection.present())
        in.selection = BeatRange{state.take.selection.first, state.take.selection.end};
    in.beat_count = score_beat_count(state.session.prepared_score().get());
    in.ending = ending_range(in.beat_count);
    in.take_slot = state.take.slot;
    // Without an output the player counts as stopped.
    in.playing = state.output && state.output->playing.load() != 0;
    in.follow_host = state.document.follow;
    in.hosting_kind = state.hosting_kind;
    in.current_style = current_style_index(state.take.settings);
    in.part = snapshot.role;
    return in;
}

void file_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& in) {
    protocol(ui, scope, [&] {
        item(ui, text_row(in, "new", 55), PlayerActionTag::NewPerformance, in);
        vidid::MenuRow open = text_row(in, "open", 51);
        open.shortcut = kOpenShortcut;
        item(ui, open, PlayerActionTag::Open, in);
        vidid::MenuRow save = text_row(in, "save", 65, in.ready);
        save.shortcut = kSaveShortcut;
        item(ui, save, PlayerActionTag::Save, in);
        gui::separator(ui);
        item(ui, text_row(in, "wav", 57, in.ready), PlayerActionTag::ExportWav, in);
        item(ui, text_row(in, "midi", 115, in.ready), PlayerActionTag::ExportMidi, in);
    });
}

void edit_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& in) {
    const vidid::Language language = kit_language(ui.ctx());
    protocol(ui, scope, [&] {
        vidid::MenuRow undo = row(vidid::kit_text(language, "action.undo"), 77, in.undo_available);
        undo.shortcut = kUndoShortcut;
        item(ui, undo, PlayerActionTag::Undo, in);
        vidid::MenuRow redo = row(vidid::kit_text(language, "action.redo"), 78, in.redo_available);
        redo.shortcut = kRedoShortcut;
        item(ui, redo, PlayerActionTag::Redo, in);
        gui::separator(ui);
        item(ui, text_row(in, "copy", 79, in.ready), PlayerActionTag::CopyTake, in);
        // Switches between two takes: slot 0 selects 1, any other slot selects 0.
        vidid::menu_item(ui, text_row(in, "compare", 93, in.ready),
                         PlayerAction::select_take(in.take_slot == 0 ? 1 : 0), in.pending);
        item(ui, text_row(in, "reset", 77), PlayerActionTag::ResetSettings, in);
    });
}

void performance_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& in) {
    protocol(ui, scope, [&] {
        // The submenu body captures the inputs by reference, so its rows write to the same pending
        // slot.
        vidid::menu_button(
            ui, vidid::lookup_text(in.catalog, "notch"),
            [&in](gui::Ui& inner, const vidid::MenuScope& s) { style_submenu(inner, s, in); });
        gui::separator(ui);
        // Both labels send the same toggle; just the text and icon follow the playing state.
        item(ui, in.playing ? text_row(in, "stop", 106) : text_row(in, "play", 104),
             PlayerActionTag::TogglePlayback, in);
        // Shown only for a nonzero hosting kind, while the retry row in the settings menu needs
        // kind zero.
        if (in.hosting_kind != 0) {
            item(ui, text_row(in, "host", 198, true, in.follow_host),
                 PlayerActionTag::ToggleFollowHost, in);
        }
        gui::separator(ui);
        // Ticked when no beats are selected, since no selection stands for the whole score.
        vidid::menu_item(ui, text_row(in, "all", 115, true, !in.selection),
                         select_beats(std::nullopt), in.pending);
        // Ticked only when the selection equals the ending range exactly; an empty selection never
        // equals a range. Scores under two beats disable the row.
        vidid::menu_item(ui,
                         text_row(in, "ending", 113, in.beat_count >= 2, in.selection == in.ending),
                         select_beats(in.ending), in.pending);
        item(ui, text_row(in, "take", 114), PlayerActionTag::NewTake, in);
    });
}

void settings_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& in) {
    protocol(ui, scope, [&] {
        if (in.hosting_kind == 0) {
            item(ui, text_row(in, "retry", 121), PlayerActionTag::RetryAudio, in);
            gui::separator(ui);
        }
        item(ui, text_row(in, "finish", 98), PlayerActionTag::ToggleFinish, in);
        vidid::menu_button(
            ui, vidid::lookup_text(in.catalog, "language"),
            [&in](gui::Ui& inner, const vidid::MenuScope& s) { language_submenu(inner, s, in); });
    });
}

void help_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& in) {
    protocol(ui, scope,
             [&] { item(ui, text_row(in, "guide", 141), PlayerActionTag::ShowGuide, in); });
}

void style_submenu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& in) {
    protocol(ui, scope, [&] { auto_style_submenu(ui, in.catalog, in.current_style, in.pending); });
}

void language_submenu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& in) {
    protocol(ui, scope, [&] {
        // The loop byte is what the action carries, and the row is ticked when the catalog has
        // that byte's language active.
        for (std::uint8_t b = 0; b < vidid::kLanguageCount; ++b) {
            const vidid::Language language = vidid::language_from_byte(b);
            vidid::menu_item(ui,
                             row(vidid::language_display_name(language), 196, true,
                                 in.catalog.active == language),
                             PlayerAction::set_language(b), in.pending);
        }
    });
}

void draw_player_menus(gui::Ui& bar, MenuBarInputs& in) {
    const vidid::Language language = kit_language(bar.ctx());
    using Body = void (*)(gui::Ui&, const vidid::MenuScope&, MenuBarInputs&);
    // Pairs each title with its drawing function; the array order is the order on the bar.
    const struct {
        std::string_view label;
        Body body;
    } menus[] = {
        {vidid::kit_text(language, "menu.file"), file_menu},
        {vidid::kit_text(language, "menu.edit"), edit_menu},
        {vidid::lookup_text(in.catalog, "session"), performance_menu},
        {vidid::lookup_text(in.catalog, "settings"), settings_menu},
        {vidid::kit_text(language, "menu.help"), help_menu},
    };
    for (const auto& m : menus) {
        // The body pointer is copied into the closure, while the inputs are shared by reference.
        vidid::menu_button(bar, m.label,
                           [&in, body = m.body](gui::Ui& inner, const vidid::MenuScope& scope) {
                               body(inner, scope, in);
                           });
    }
    draw_rack_toggle(bar, in.part, in.catalog);
}

// Returns false and leaves the pending action alone when the shortcut wasn't pressed. Otherwise it
// replaces whatever is pending.
bool consume_menu_shortcut(gui::Context& ctx, const gui::KeyboardShortcut& shortcut,
                           const PlayerAction& candidate, std::optional<PlayerAction>& pending) {
    if (!vidid::consume_shortcut_events(ctx.input(), shortcut)) return false;
    pending = candidate;
    return true;
}

void show_player_menu_bar(gui::Ui& ui, MenuBarInputs& in) {
    const vidid::KitTheme theme = vidid::theme_for_ui(ui);
    gui::MenuConfig config;
    config.bar = true;
    // The theme is captured by value, so the shared function stays valid if the menu code keeps it
    // after this call.
    config.style_modifier = std::make_shared<const std::function<void(gui::Style&)>>(
        [theme](gui::Style& style) { vidid::apply_control_style(style, theme); });
    gui::menu_bar(ui, config, [&](gui::Ui& bar) {
        vidid::menu_bar_contents(bar, [&](gui::Ui& inner) { draw_player_menus(inner, in); });
    });
}

// The bar is drawn before the shortcuts are checked, so a shortcut wins over a click made in the
// same pass.
void show_menu_bar(PlayerState& state, gui::Ui& ui) {
    gui::Context& ctx = ui.ctx();
    MenuBarInputs in = menu_bar_inputs(state, player_text_catalog(ctx));
    show_player_menu_bar(ui, in);

    // Shortcuts rest while any widget has focus, so typing in a field can't trigger them, and
    // while the guide is open.
    if (!gui::focused_id(ctx) && !state.guide_open) {
        // Redo stands before undo: both use Z, so the one that also asks for shift gets the first
        // chance at the event.
        const struct {
            gui::KeyboardShortcut shortcut;
            PlayerActionTag tag;
            bool enabled;
        } shortcuts[] = {
            {kRedoShortcut, PlayerActionTag::Redo, in.redo_available},
            {kUndoShortcut, PlayerActionTag::Undo, in.undo_available},
            {kSaveShortcut, PlayerActionTag::Save, in.ready},
            {kOpenShortcut, PlayerActionTag::Open, true},
        };
        // If two shortcuts arrive together, the later one in the table wins.
        for (const auto& s : shortcuts) {
            // A disabled shortcut isn't consumed, so its event stays in the input.
            if (s.enabled)
                consume_menu_shortcut(ctx, s.shortcut, PlayerAction::plain(s.tag), in.pending);
        }
    }
    // An action stored earlier is kept when this pass produced none.
    if (in.pending) state.menu_action = in.pending;
}

}  // namespace player_kit
