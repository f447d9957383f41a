#pragma once
// The player's menu bar: File, Edit, Performance, Settings and Help with the
// Style and Language submenus, then the drum-mixer drawer toggle; and the
// four shortcuts that work without opening a menu. The menus only write the
// pass's pending action; the bar parks it in the state's menu action slot.
// Interface thread only.
#include <cstdint>
#include <optional>

#include "gui/context.hpp"
#include "gui/shortcut.hpp"
#include "gui/ui.hpp"
#include "player/parts/score.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/menus/style.hpp"
#include "player_kit/text.hpp"
#include "vidid/menu/behavior_state.hpp"
#include "vidid/text/kit_texts.hpp"

namespace player_kit {

// A run of beats [first, end).
struct BeatRange {
    std::uint16_t first = 0;
    std::uint16_t end = 0;
    bool operator==(const BeatRange&) const = default;
};

// What the menus show, gathered from the state once per pass, and the
// pass's pending action.
struct MenuBarInputs {
    vidid::TextCatalog catalog = player_text_catalog(vidid::Language::English);
    // Written by the row clicked in this pass (or a shortcut).
    std::optional<PlayerAction> pending;
    // No file job runs and no take is being prepared.
    bool ready = false;
    bool undo_available = false;
    bool redo_available = false;
    std::optional<BeatRange> selection;
    BeatRange ending;
    std::uint16_t beat_count = 0;
    std::uint8_t take_slot = 0;  // 0 take A, 1 take B
    bool playing = false;
    bool follow_host = false;
    std::uint8_t hosting_kind = 0;
    std::uint8_t current_style = kAutomaticStyle;
    player::Role part = player::Role::drums;
};

// Quarter notes of the prepared score (its length in ticks over its ticks
// per quarter, at most 65,535); 0 without one.
std::uint16_t score_beat_count(const player::Score* score) noexcept;
// The last two beats of `beat_count` beats: (max(n - 2, 0), n).
BeatRange ending_range(std::uint16_t beat_count) noexcept;

// The menus' values for this pass from the state.
MenuBarInputs menu_bar_inputs(const PlayerState& state, const vidid::TextCatalog& catalog);

// The menu bodies, each inside the menus' keyboard protocol; a chosen row
// writes `inputs.pending` and closes its menu.
void file_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& inputs);
void edit_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& inputs);
void performance_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& inputs);
void settings_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& inputs);
void help_menu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& inputs);
void style_submenu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& inputs);
void language_submenu(gui::Ui& ui, const vidid::MenuScope& scope, MenuBarInputs& inputs);

// The bar's buttons and the drawer toggle, run by the kit's bar pass.
void draw_player_menus(gui::Ui& bar, MenuBarInputs& inputs);

// The toolkit's menu bar in `ui` in the kit's control style, running the
// kit's bar pass around `draw_player_menus`.
void show_player_menu_bar(gui::Ui& ui, MenuBarInputs& inputs);

// When the shortcut's presses are in this pass's input: removes them, makes
// `candidate` the pending action and returns true.
bool consume_menu_shortcut(gui::Context& ctx, const gui::KeyboardShortcut& shortcut,
                           const PlayerAction& candidate, std::optional<PlayerAction>& pending);

// One pass of the bar in `ui` (the title bar's or the in-host menus
// panel's): the menus, then, unless a widget holds keyboard focus or the
// guide window is open, the shortcuts; a pending action goes into
// `state.menu_action`.
void show_menu_bar(PlayerState& state, gui::Ui& ui);

}  // namespace player_kit
