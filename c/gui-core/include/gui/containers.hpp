#pragma once
// Things that hold uis: frames, floating areas, popups anchored to a
// widget, hover tooltips and fixed-height top and bottom panels.
#include <functional>
#include <optional>
#include <string_view>

#include "gui/interact.hpp"
#include "gui/ui.hpp"

namespace gui {

// A rectangle behind contents: fill, stroke, margins, corner radii, shadow.
struct Frame {
    Margin inner_margin;
    Margin outer_margin;
    CornerRadius corner_radius;
    Shadow shadow;
    Color32 fill;
    Stroke stroke;

    static Frame none() { return {}; }
    // The frame of a panel: its fill and a small margin.
    static Frame side_top_panel(const Style& style);
    static Frame popup(const Style& style);
    static Frame menu(const Style& style);
    static Frame window(const Style& style);

    // Draws `add_contents` in a child inside the margins, then the frame
    // behind it. Returns the response of the outer rectangle.
    Response show(Ui& ui, const std::function<void(Ui&)>& add_contents) const;
    // Paints the frame for an outer rectangle (margins included).
    void paint(const Painter& painter, Rect outer) const;
};

// A floating region on its own layer. The first time it is shown it lays
// out invisibly (a sizing pass) and asks for the pass to be discarded, so it
// shows at its right size in the same frame.
class Area {
  public:
    Area(Id id, Order order = Order::Middle) : id_(id), order_(order) {}
    Area& fixed_pos(Vec2 pos) {
        pos_ = pos;
        return *this;
    }
    // Keeps the area inside the viewport.
    Area& constrain(bool on) {
        constrain_ = on;
        return *this;
    }
    Area& kind(ScopeKind k) {
        kind_ = k;
        return *this;
    }
    LayerId layer() const { return {order_, id_}; }
    // `parent` gives the style and scope chain; the area is not laid out in it.
    Response show(Context& ctx, const Ui* parent, const std::function<void(Ui&)>& add_contents);

  private:
    Id id_;
    Order order_;
    Vec2 pos_;
    bool constrain_ = true;
    ScopeKind kind_ = ScopeKind::Area;
};

// What a popup's call does to its open state first.
enum class PopupCommand : std::uint8_t { None, Open, Close, Toggle };

// The identifier of the popup of a widget.
inline Id popup_id_of(Id widget) {
    return widget.with("popup");
}

// The layer popups and menus are shown on.
inline LayerId popup_layer_id(Id popup) {
    return {Order::Foreground, popup};
}

// The name of the scope tag that holds the id of a popup or submenu area;
// `close_enclosing_menu` follows these tags outwards.
inline constexpr std::string_view kPopupAreaTag = "gui-popup-area";

// Everything a popup shows from: the toolkit's one popup description.
struct PopupRequest {
    Id id = Id::root();
    // The widget the popup belongs to: placed at its bottom-left corner.
    Response anchor;
    // What happens to the open state first.
    PopupCommand command = PopupCommand::None;
    PopupCloseBehavior close = PopupCloseBehavior::CloseOnClickOutside;
    // Shown as open in this pass whatever the popup memory says, without
    // opening it there.
    bool force_open = false;
    // The kind of the popup's scope.
    ScopeKind kind = ScopeKind::Popup;
    // A menu: its style modifier is applied, the configuration tags the
    // popup's scope, the menu is marked shown and drawn in a menu frame.
    std::optional<MenuConfig> menu;
};

// Applies the request's command; when the popup is open (or forced open)
// shows an area on the foreground layer at the anchor's bottom-left corner
// (above the anchor when there is no room below, then kept inside the
// viewport), runs the contents once in its frame and then applies the close
// behaviour. Returns whether it was shown; a popup that is not open runs no
// contents.
bool show_popup(Ui& ui, const PopupRequest& request, const std::function<void(Ui&)>& add_contents);

// Shows the popup `popup` below the anchor response when it is open, after
// applying `command`. Returns whether it was shown.
bool show_popup(Ui& ui, Id popup, const Response& anchor, PopupCommand command,
                const std::function<void(Ui&)>& add_contents,
                PopupCloseBehavior close = PopupCloseBehavior::CloseOnClickOutside);

// A menu drawn in a popup of the anchor: marked shown in this pass, with the
// menu configuration tag set to a drop-down menu.
bool show_menu_popup(Ui& ui, Id popup, const Response& anchor, PopupCommand command,
                     const std::function<void(Ui&)>& add_contents);

// Shows the submenu `submenu` of a menu row beside the row, opening and
// closing it by the menu rules:
// - the row's hover zone is its rectangle grown by half the item spacing;
// - it opens at once when the enabled row is clicked (keyboard activation
//   counts), or hovered while no sibling submenu of the same menu is open (nor
//   was closed in this pass); opening one closes the others of that menu;
// - it is placed with its top-left corner at the row's top-right corner, the
//   row grown vertically by half the frame's vertical margins (so its first
//   item lines up with the row) and moved right by half the frame's
//   horizontal margins plus 2; with no room there, to the left of the parent
//   menu at the same gap; then kept inside the viewport;
// - a click on its row raises it; it stays above its parent menu;
// - it closes when the pointer hovers another part of the parent menu, off
//   the row and the submenu, without moving towards the submenu (the pointer
//   inside the triangle of its previous position and the submenu's two near
//   corners); while it moves towards it a repaint is requested;
// - a click outside it and its parent menu closes it when it is the deepest
//   open submenu; with `CloseOnClick` a click inside it (not on a submenu
//   row) closes it too.
// The pointer rules act in the first pass of a frame (the one with events).
// Returns whether the submenu was shown (its contents ran).
bool show_submenu(Ui& row_ui, const Response& row, Id submenu, const MenuConfig& config,
                  const std::function<void(Ui&)>& add_contents);

// The close request of a menu item: inside a popup or submenu chain, closes
// the whole chain (the viewport's popup and the menu state of every menu of
// the chain); outside any it does nothing.
void close_enclosing_menu(const Ui& ui);

// A menu bar: a left-to-right, vertically centred scope of kind `Menu`
// across the available width, as high as the style's interaction height
// (after the configuration's style modifier), tagged with the configuration
// (its bar flag set). The scope's id is the bar id.
Response menu_bar(Ui& ui, const MenuConfig& config, const std::function<void(Ui&)>& add_contents);

// Shows a tooltip for a widget once the pointer has hovered it for the
// style's delay; asks for a repaint when the delay is still running.
bool show_tooltip_for(Context& ctx, const Response& response,
                      const std::function<void(Ui&)>& add_contents);

// A panel across the whole width of what is left of the viewport, at its
// top or bottom, of a fixed height. Later panels and the root ui get the room
// that is left.
enum class PanelSide : std::uint8_t { Top, Bottom };
Response show_top_bottom_panel(Context& ctx, Id id, PanelSide side, float height,
                               const std::function<void(Ui&)>& add_contents,
                               std::optional<Frame> frame = std::nullopt);
// What the panels have left of the viewport in this pass.
Rect available_rect(Context& ctx);

}  // namespace gui
