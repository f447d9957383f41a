#pragma once
// What the kit keeps to work menus from the keyboard and to give all rows of
// a menu one width: a state per menu and one per menu bar in the context's
// temporary memory, the operations that read and update them, and the
// keyboard operations the menu buttons, bodies and bars call in every pass.
// Interface thread only; each read-modify-write is one memory update.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/input.hpp"
#include "gui/response.hpp"
#include "gui/ui.hpp"
#include "vidid/theme.hpp"

namespace vidid {

// One registered row or bar button.
struct MenuRowEntry {
    gui::Id id = gui::Id::root();
    bool enabled = true;
    friend bool operator==(const MenuRowEntry&, const MenuRowEntry&) = default;
};

enum class InitialSelection : std::uint8_t { First = 0, Last = 1, None = 2 };

// The least width of a menu's rows.
inline constexpr float kMenuMinWidth = 232.0f;

struct MenuNavigationState {
    // Registered during rows_pass, in drawing order, each once.
    std::vector<MenuRowEntry> rows;
    std::uint64_t rows_pass = 0;
    std::optional<gui::Id> bar;
    float measured_width = 0.0f;
    float settled_width = 0.0f;
    bool keyboard_open = false;
    bool left_by_keyboard = false;
    InitialSelection initial_selection = InitialSelection::None;
};

struct MenuBarNavigationState {
    std::vector<MenuRowEntry> buttons;
    std::optional<gui::Id> hovered_button;
    // 2 none; 1 newly entered another button while a menu was open; 0 stayed.
    std::uint8_t hover_switch = 2;
    std::uint64_t pass = 0;
    std::optional<gui::Id> open_target;
    std::optional<gui::Id> pending_popup;
    std::optional<gui::Id> pending_focus;
    std::optional<gui::Vec2> pointer;
};

// What a menu's popup routine hands to the body, leave_submenu and step_menu_bar.
struct MenuScope {
    gui::Id opener = gui::Id::root();
    gui::Id popup = gui::Id::root();
    std::optional<gui::Id> parent;
    std::optional<gui::Id> bar;
};

enum class SelectionMode : std::uint8_t { First = 0, Last = 1, Step = 2 };

// ---- identifiers ----
// The popup of a submenu row (a top-level button's is gui::popup_id_of).
gui::Id submenu_popup_id(gui::Id row);
gui::Id menu_navigation_key(gui::Id popup);
gui::Id root_heading_key(gui::Id popup);
gui::Id menu_bar_key(gui::Id bar);
gui::Id complete_bar_key(gui::Id bar_key);

// The menu enclosing a ui (the nearest popup or menu scope) when the ui is
// in a menu.
std::optional<gui::Id> enclosing_menu(const gui::Ui& ui);

// ---- state access ----
std::optional<MenuNavigationState> load_menu_navigation(gui::Context& ctx, gui::Id popup);
// The body's own store (begin of a pass, remembered selection).
void store_menu_navigation(gui::Context& ctx, gui::Id popup, MenuNavigationState state);
void mark_menu_opened(gui::Context& ctx, gui::Id key, InitialSelection initial);
void register_menu_row(const gui::Ui& ui, const gui::Response& response);
void report_menu_row_width(const gui::Ui& ui, float width);
float menu_row_width(gui::Context& ctx, gui::Id popup);
void mark_menu_left_by_keyboard(gui::Context& ctx, gui::Id popup);
std::optional<gui::Id> read_root_heading(gui::Context& ctx, gui::Id menu);
void store_root_heading(gui::Context& ctx, gui::Id menu, gui::Id heading);
std::optional<MenuBarNavigationState> read_menu_bar_navigation(gui::Context& ctx, gui::Id bar_key);
void store_menu_bar_navigation(gui::Context& ctx, gui::Id bar_key, MenuBarNavigationState state);
std::optional<std::vector<MenuRowEntry>> read_complete_bar_buttons(gui::Context& ctx,
                                                                   gui::Id bar_key);
void store_complete_bar_buttons(gui::Context& ctx, gui::Id bar_key,
                                std::vector<MenuRowEntry> buttons);
void set_bar_open_target(gui::Context& ctx, gui::Id bar_key, gui::Id target);

// ---- focus and keys ----
// Focuses `id` and cancels the pending focus move (arrow keys a menu
// handled do not also move the toolkit's focus).
void focus_widget(gui::Context& ctx, gui::Id id);
void focus_menu_item(gui::Context& ctx, gui::Id id);
// Removes every press of `key` with Ctrl and Command released (Alt and Shift
// may be held); true when one was removed.
bool consume_key(gui::Context& ctx, gui::Key key);
bool consume_menu_key(gui::Context& ctx, gui::Key key);
std::optional<gui::Id> step_menu_selection(std::span<const MenuRowEntry> rows,
                                           std::optional<gui::Id> current, SelectionMode mode,
                                           bool backward);

// ---- menu buttons and menus ----
// True (open at the last row) for ArrowUp on a focused top-level button;
// raises `opened` when an opening key was taken.
bool menu_button_open_keys(gui::Ui& ui, const gui::Response& response, bool in_menu, bool& opened);
void activate_menu_item_by_keyboard(gui::Ui& ui, const gui::Response& response, bool in_menu,
                                    gui::Id popup, bool opened);
void leave_submenu(gui::Ui& ui, const MenuScope& scope);
void keep_keyboard_submenu_open(gui::Ui& ui, gui::Id popup, bool activated, bool was_open);
void paint_menu_focus_ring(gui::Ui& ui, const gui::Response& response, const KitTheme& theme,
                           bool was_open);
void step_menu_bar(gui::Ui& ui, const MenuScope& scope, bool backward);
void keep_menu_chain_shown(gui::Context& ctx, gui::Id menu);
void set_open_submenu(gui::Ui& ui, gui::Id submenu);
void clear_open_submenu(gui::Context& ctx, gui::Id menu);
std::optional<gui::Id> read_open_submenu(gui::Context& ctx, gui::Id menu);

}  // namespace vidid
