#pragma once
// What a context knows between passes about interaction: the pointer, the
// widget being dragged, keyboard focus, floating layers, the open popup,
// menu states and the accessibility nodes of the pass. Interface thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/input.hpp"
#include "gui/shape.hpp"

namespace gui {

// ---- pointer ---------------------------------------------------------------

// The pointer as this pass sees it.
struct PointerFacts {
    // Latest known position (none when the pointer left the window).
    std::optional<Vec2> latest_pos;
    // Where the primary button (or another, the last one pressed) went down.
    std::optional<Vec2> press_origin;
    double press_start_time = 0.0;
    bool pressed[kPointerButtonCount] = {false, false, false};
    bool released[kPointerButtonCount] = {false, false, false};
    bool down[kPointerButtonCount] = {false, false, false};
    // Where the last release of each button in this pass happened.
    std::optional<Vec2> release_pos[kPointerButtonCount];
    // Presses of the current click sequence (2 on the second press of a double click).
    std::uint32_t press_count = 0;
    // The pointer went further than the click distance since the press.
    bool moved_too_much_for_click = false;
    bool moved = false;
};

const PointerFacts& pointer(Context& ctx);
std::optional<Vec2> latest_pointer_pos(Context& ctx);
// How far the frame's events moved the pointer: its position after them
// minus its position before them, in the first pass of a frame only. Zero in
// later passes (so a drag applied in a discarded pass is not applied twice)
// and when either position is unknown.
Vec2 pointer_delta(Context& ctx);
// The widget, as last laid out (in this pass, else the previous one),
// contains the latest pointer position and its layer is the topmost there.
bool widget_was_hovered(Context& ctx, Id id);
// The widget being dragged, if any.
std::optional<Id> dragged_id(Context& ctx);
bool is_being_dragged(Context& ctx, Id id);
// Ends the drag at once: the widget stops being dragged and its release
// gives neither a click nor a drag stop.
void stop_dragging(Context& ctx);

// ---- keyboard focus ---------------------------------------------------------

// The keys a focused widget keeps for itself instead of moving focus.
struct EventFilter {
    bool tab = false;
    bool horizontal_arrows = false;
    bool vertical_arrows = false;
    bool escape = false;
    friend bool operator==(const EventFilter&, const EventFilter&) = default;
};

enum class FocusDirection : std::uint8_t { Next, Previous, Up, Down, Left, Right };

std::optional<Id> focused_id(Context& ctx);
bool has_focus(Context& ctx, Id id);
// Gives keyboard focus to `id`.
void request_focus(Context& ctx, Id id);
// Gives up focus if `id` holds it.
void surrender_focus(Context& ctx, Id id);
// Keys the focused widget keeps while it holds focus.
void set_focus_lock_filter(Context& ctx, Id id, EventFilter filter);
// The focus move that Tab, Shift+Tab or an arrow key asked for in this pass;
// it is carried out at the end of the pass unless cancelled.
std::optional<FocusDirection> pending_focus_move(Context& ctx);
void cancel_focus_move(Context& ctx);
// The viewport has keyboard focus (the window is focused).
bool window_has_focus(Context& ctx);

// ---- layers -------------------------------------------------------------------

// Scale, then translation.
struct LayerTransform {
    float scaling = 1.0f;
    Vec2 translation;
    Vec2 apply(Vec2 p) const {
        return {p.x * scaling + translation.x, p.y * scaling + translation.y};
    }
    Vec2 invert(Vec2 p) const {
        return {(p.x - translation.x) / scaling, (p.y - translation.y) / scaling};
    }
    friend bool operator==(const LayerTransform&, const LayerTransform&) = default;
};

// The layer of the root ui and its panels.
LayerId background_layer();
// Puts the layer of an area above every other area of its order.
void move_to_top(Context& ctx, LayerId layer);
// The topmost area under a point (in screen points), else the background layer.
LayerId layer_id_at(Context& ctx, Vec2 pos);
// Layers of shown areas from bottom to top.
std::vector<LayerId> area_layers_in_order(Context& ctx);
// The rectangle an area covered in its last pass shown.
std::optional<Rect> area_rect(Context& ctx, Id area);
void set_transform_layer(Context& ctx, LayerId layer, LayerTransform transform);
std::optional<LayerTransform> layer_transform(Context& ctx, LayerId layer);

// ---- popups ---------------------------------------------------------------------

bool is_popup_open(Context& ctx, Id popup);
bool any_popup_open(Context& ctx);
// Opens `popup` (closing any other: one popup per viewport is open).
void open_popup(Context& ctx, Id popup);
// Closes `popup` when it is the open one.
void close_popup(Context& ctx, Id popup);
void toggle_popup(Context& ctx, Id popup);
void close_all_popups(Context& ctx);

// ---- menus ------------------------------------------------------------------------

// Marks a menu as shown in this pass.
void mark_menu_shown(Context& ctx, Id menu);
void set_open_submenu(Context& ctx, Id menu, Id submenu);
void clear_open_submenu(Context& ctx, Id menu);
// The open submenu, dropped when the menu or the submenu was last shown
// more than one pass ago (last shown + 1 < current pass).
std::optional<Id> open_submenu(Context& ctx, Id menu);

// ---- accessibility -----------------------------------------------------------------

enum class AccessRole : std::uint8_t {
    Unknown,
    Label,
    Button,
    Checkbox,
    RadioButton,
    TextInput,
    Slider,
    Menu,
    MenuItem,
    MenuBar,
    Window,
    Dialog,
    Image,
    Link,
    ProgressBar,
    Group,
    ComboBox,
};

struct AccessNode {
    Id id = Id::root();
    AccessRole role = AccessRole::Unknown;
    std::string label;
    bool enabled = true;
    bool selected = false;
    std::optional<std::string> value;
    bool invalid = false;
    std::string description;
    friend bool operator==(const AccessNode&, const AccessNode&) = default;
};

void record_access_node(Context& ctx, AccessNode node);
// The nodes of the current pass (after `run`, of the pass shown), in order.
std::vector<AccessNode> access_nodes(Context& ctx);

}  // namespace gui
