#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "gui/input.hpp"
#include "gui/shape.hpp"

namespace gui {

class Context;
class Ui;

// What a widget wants to sense.
struct Sense {
    bool hover = true;
    bool click = false;
    bool drag = false;
    bool focusable = false;

    static constexpr Sense hover_only() { return {}; }
    static constexpr Sense click_only() { return {true, true, false, true}; }
    static constexpr Sense drag_only() { return {true, false, true, true}; }
    static constexpr Sense click_and_drag() { return {true, true, true, true}; }
    static constexpr Sense focusable_only() { return {true, false, false, true}; }
    bool interactive() const { return click || drag; }
    friend bool operator==(const Sense&, const Sense&) = default;
};

// What happened to one widget in this pass.
struct Response {
    Context* ctx = nullptr;
    Id id = Id::root();
    Rect rect;
    // Where it senses the pointer (the rectangle, clipped).
    Rect interact_rect;
    LayerId layer;
    Sense sense;
    bool enabled = true;

    bool contains_pointer = false;
    bool hovered = false;
    // A pointer button went down on it and is still down.
    bool is_pointer_button_down_on = false;
    bool clicked_by[kPointerButtonCount] = {false, false, false};
    bool double_clicked_by[kPointerButtonCount] = {false, false, false};
    // Space or Enter on the focused widget: a primary click without the pointer.
    bool fake_primary_click = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    bool gained_focus = false;
    bool has_focus = false;
    bool lost_focus = false;
    // The pointer where the interaction happened (press, drag, release).
    std::optional<Vec2> interact_pointer_pos;
    bool changed = false;

    bool clicked() const { return clicked_by[0] || fake_primary_click; }
    bool secondary_clicked() const { return clicked_by[1]; }
    bool middle_clicked() const { return clicked_by[2]; }
    bool double_clicked() const { return double_clicked_by[0]; }
    void mark_changed() { changed = true; }

    void request_focus() const;
    void surrender_focus() const;
    // Shows a tooltip after the pointer has rested on the widget for the
    // style's tooltip delay.
    void on_hover_ui(const std::function<void(Ui&)>& add_contents) const;

    // A response covering both (a widget built of parts).
    Response merged(const Response& other) const;
};

}  // namespace gui
