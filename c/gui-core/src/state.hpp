#pragma once
// The interaction state of one context, kept between passes.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "gui/interact.hpp"
#include "gui/response.hpp"
#include "gui/style.hpp"

namespace gui::detail {

struct WidgetRecord {
    Id id;
    LayerId layer;
    Rect rect;
    Sense sense;
    bool enabled = true;
};

struct AreaState {
    Rect rect;
    // Set once the area was laid out (its size is known).
    bool sized = false;
    std::uint64_t last_shown_pass = 0;
};

struct MenuState {
    std::optional<Id> open_submenu;
    std::uint64_t last_shown_pass = 0;
    // The pass the open submenu was set in.
    std::uint64_t set_pass = 0;
    // The pass in which a submenu of this menu was last closed by the pointer.
    std::optional<std::uint64_t> submenu_closed_pass;
};

struct OpenPopup {
    Id id;
    std::uint64_t opened_pass = 0;
};

struct ContextState {
    explicit ContextState(Context& c) : ctx(&c) {}
    Context* ctx;

    // ---- styles ----
    std::mutex style_mutex;
    std::shared_ptr<const Style> dark_style = std::make_shared<const Style>(Style::dark());
    std::shared_ptr<const Style> light_style = std::make_shared<const Style>(Style::light());
    ThemePreference preference = ThemePreference::System;
    Theme system = Theme::Dark;
    Theme theme_locked() const {
        switch (preference) {
            case ThemePreference::Dark:
                return Theme::Dark;
            case ThemePreference::Light:
                return Theme::Light;
            case ThemePreference::System:
                break;
        }
        return system;
    }

    // ---- pass ----
    // The cumulative pass the state was last begun for.
    std::uint64_t pass = 0;
    bool begun = false;
    Rect available;

    // ---- pointer ----
    PointerFacts pointer;
    // The pointer's movement by this pass's events (first pass only).
    Vec2 pointer_delta;
    std::optional<Vec2> press_pos;
    double last_press_time = -1.0e9;
    std::optional<Vec2> last_press_pos;
    std::uint32_t click_count = 0;
    // The widget a button went down on, and the button.
    std::optional<Id> pressed_widget;
    int pressed_button = 0;
    bool pressed_this_pass = false;
    std::uint64_t pressed_pass = 0;
    // The widget a press of this pass lands on, from the previous pass.
    std::optional<Id> press_target;
    std::optional<Id> dragged;
    bool drag_started_this_pass = false;
    std::optional<Id> drag_started_id;
    // The widget whose drag stopped in this pass.
    std::optional<Id> drag_stopped;

    // ---- widgets ----
    std::vector<WidgetRecord> widgets;
    std::vector<WidgetRecord> previous_widgets;

    // ---- focus ----
    std::optional<Id> focused;
    // Focus at the end of the previous pass.
    std::optional<Id> focused_before;
    std::optional<Id> focus_at_begin;
    std::optional<Id> focus_requested_this_pass;
    std::optional<Id> focus_filter_id;
    EventFilter focus_filter;
    std::optional<FocusDirection> pending_move;
    bool focused_seen_last_pass = true;
    bool focused_seen_this_pass = true;
    // Space or Enter pressed in this pass (not yet used).
    bool activation_key = false;

    // ---- layers ----
    std::map<Id, AreaState> areas;
    // Areas of each order from bottom to top.
    std::vector<LayerId> area_order;
    std::vector<std::pair<LayerId, LayerTransform>> transforms;

    // ---- popups and menus ----
    std::optional<OpenPopup> open_popup;
    // The popup shown in this pass and its rectangle.
    std::map<Id, MenuState> menus;
    // The submenu rows laid out in this pass (their layer and interaction
    // rectangle): a click on one does not close a close-on-click popup.
    std::vector<std::pair<LayerId, Rect>> submenu_rows;
    // Menus whose chain was closed in this pass: they are not opened again
    // or marked shown before the pass ends.
    std::vector<Id> closed_menus;
    // Tooltips: the widget hovered and since when.
    std::optional<Id> tooltip_widget;
    double tooltip_hover_start = 0.0;
    bool tooltip_seen_this_pass = false;

    // ---- accessibility ----
    std::vector<AccessNode> access;

    // Closes the popup `menu` when it is the open one and drops the menu
    // state of it and of every submenu open below it.
    void close_menu_chain(Id menu);
    bool menu_closed_this_pass(Id menu) const;
    // A pointer click (a release close to its press) in this pass, and where.
    std::optional<Vec2> click_pos() const;

    void begin_pass();
    void end_pass();
    // Begins the pass when the context moved on to another one.
    void sync() {
        const std::uint64_t now = ctx->cumulative_pass_nr();
        if (!begun || pass != now) begin_pass();
    }
    Response interact(Id id, Rect rect, Rect clip, LayerId layer, Sense sense, bool enabled);
    bool layer_on_top_at(LayerId layer, Vec2 pos) const;
    LayerId top_area_at(Vec2 pos) const;
    void move_focus(FocusDirection dir);
    void raise(LayerId layer);
    // Raises `layer` when `below` is painted above it.
    void keep_above(LayerId layer, LayerId below);
    Vec2 to_layer(LayerId layer, Vec2 pos) const;
};

// The state of a context, made on first use; it lives in the context's
// temporary memory. Any thread, for the styles under their lock.
ContextState& shared_state(Context& ctx);
// The same on the interface thread, brought up to date with the pass.
ContextState& state(Context& ctx);

}  // namespace gui::detail
