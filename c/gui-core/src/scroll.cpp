/*
 * Shows contents larger than their room through a clipped window, moved by the wheel or by
 * dragging bars. Each call reads the offset and content size kept under the area's id, applies the
 * wheel, lays out the contents at the shifted place, measures them, handles the bars and stores
 * the result. The size that limits the wheel is therefore the one measured by the call before,
 * while the bars use the fresh one.
 */
#include "gui/scroll.hpp"

#include <algorithm>
#include <variant>

#include "base/numeric.hpp"
#include "gui/interact.hpp"
#include "gui/ui.hpp"
#include "gui/widgets.hpp"
#include "state.hpp"

namespace gui {

namespace {

// Lives in temporary memory between calls. It starts as zeros, so an area shown for the first time
// has no known content size and ignores the wheel.
struct ScrollState {
    Vec2 offset;
    Vec2 content_size;
};

float clamp_axis(float offset, float content, float room) {
    // The lower bound of 0 matters when the contents fit: content 80 in room 100 would give -20,
    // and std::clamp needs its upper limit not below its lower one.
    const float max = std::max(0.0f, content - room);
    return std::clamp(offset, 0.0f, max);
}

// One bar along an axis (0 = horizontal, 1 = vertical): the handle's
// rectangle for the offset, and the drag that moves the offset.
struct Bar {
    Rect track;
    Rect handle;
    float scale = 1.0f;  // content points per track point
};

// Needs a content length above zero, which show() ensures by asking only when the contents exceed
// the room. With room and track 100, content 400 and a minimum handle of 20, the handle is 25 long
// and travels 75 for 300 points of offset. Offset 150 puts it at 37.5, and the scale is 4.
Bar bar_for(int axis, Rect inner, Vec2 content, Vec2 offset, const ScrollStyle& s) {
    const float room = axis == 0 ? inner.width() : inner.height();
    const float len = axis == 0 ? content.x : content.y;
    const float off = axis == 0 ? offset.x : offset.y;
    const float w = s.bar_width;
    Bar b;
    if (axis == 0) {
        b.track = {{inner.min.x, inner.max.y - w - s.bar_outer_margin},
                   {inner.max.x, inner.max.y - s.bar_outer_margin}};
    } else {
        b.track = {{inner.max.x - w - s.bar_outer_margin, inner.min.y},
                   {inner.max.x - s.bar_outer_margin, inner.max.y}};
    }
    const float track_len = axis == 0 ? b.track.width() : b.track.height();
    // The minimum keeps the handle large enough to grab in long contents, and the outer limit
    // keeps it within a track shorter than that minimum.
    const float handle_len =
        std::min(track_len, std::max(s.handle_min_length, track_len * room / len));
    const float travel = track_len - handle_len;
    const float max_off = len - room;
    const float at = max_off > 0.0f ? travel * off / max_off : 0.0f;
    // A handle that fills its track has no travel; scale 0 avoids the division and makes a drag do
    // nothing.
    b.scale = travel > 0.0f ? max_off / travel : 0.0f;
    if (axis == 0) {
        b.handle = {{b.track.min.x + at, b.track.min.y},
                    {b.track.min.x + at + handle_len, b.track.max.y}};
    } else {
        b.handle = {{b.track.min.x, b.track.min.y + at},
                    {b.track.max.x, b.track.min.y + at + handle_len}};
    }
    return b;
}

}  // namespace

// Gives the offset stored by the last show() for this id, or nothing when none is stored.
std::optional<Vec2> scroll_offset(Context& ctx, Id id) {
    if (const auto st = ctx.memory().get_temp<ScrollState>(id)) return st->offset;
    return std::nullopt;
}

ScrollAreaOutput ScrollArea::show(Ui& ui, const std::function<void(Ui&)>& add_contents) const {
    Context& ctx = ui.ctx();
    detail::ContextState& cs = ui.state();
    const Rect inner = ui.next_widget_rect(ui.available_size());
    ScrollState st = ctx.memory().get_temp<ScrollState>(id_).value_or(ScrollState{});
    const ScrollStyle& bar_style = ui.style().spacing.scroll;
    const bool can[2] = {horizontal_, vertical_};
    const float rooms[2] = {inner.width(), inner.height()};

    // The wheel over the area (events reach the first pass only).
    const std::optional<Vec2> pointer = cs.pointer.latest_pos;
    const bool over = pointer && ui.is_visible() && ui.is_enabled() &&
                      inner.contains(cs.to_layer(ui.layer_id(), *pointer)) &&
                      cs.layer_on_top_at(ui.layer_id(), *pointer) &&
                      ui.clip_rect().contains(cs.to_layer(ui.layer_id(), *pointer));
    // Only an area that can move takes the wheel (an outer one gets it otherwise).
    const bool movable = (horizontal_ && st.content_size.x > rooms[0]) ||
                         (vertical_ && st.content_size.y > rooms[1]);
    if (over && movable) {
        std::vector<Event>& events = ctx.input().events_mut();
        for (auto it = events.begin(); it != events.end();) {
            const auto* w = std::get_if<WheelEvent>(&*it);
            if (w == nullptr) {
                ++it;
                continue;
            }
            const float unit = w->unit == WheelUnit::Lines ? kWheelLinePoints : 1.0f;
            Vec2 d{w->delta.x * unit, w->delta.y * unit};
            // A wheel without a horizontal axis scrolls an area that only
            // scrolls sideways.
            if (horizontal_ && !vertical_ && d.x == 0.0f) d = {d.y, 0.0f};
            if (horizontal_) st.offset.x -= d.x;
            if (vertical_) st.offset.y -= d.y;
            // Taking the event out of the input keeps later readers in this frame from scrolling
            // by it again.
            it = events.erase(it);
        }
    }

    // Clamped before layout, so the contents are never placed at an offset beyond the last known
    // size.
    st.offset = {horizontal_ ? clamp_axis(st.offset.x, st.content_size.x, rooms[0]) : 0.0f,
                 vertical_ ? clamp_axis(st.offset.y, st.content_size.y, rooms[1]) : 0.0f};

    UiBuilder b;
    b.id_salt = id_;
    // Scrolling is only this shift of the child's rectangle; the clip stays at the fixed window.
    b.max_rect = inner.translate({-st.offset.x, -st.offset.y});
    b.clip_rect = inner;
    Ui content = ui.new_child(b);
    add_contents(content);
    const Rect used = content.min_rect();
    // Measuring from the shifted origin cancels the offset: with the window at 10 and offset 30
    // the origin is -20, so a right edge at 280 means a width of 300.
    const Vec2 origin = b.max_rect->min;
    st.content_size = {std::max(0.0f, used.max.x - origin.x),
                       std::max(0.0f, used.max.y - origin.y)};
    const auto clamp_all = [&] {
        st.offset = {horizontal_ ? clamp_axis(st.offset.x, st.content_size.x, rooms[0]) : 0.0f,
                     vertical_ ? clamp_axis(st.offset.y, st.content_size.y, rooms[1]) : 0.0f};
    };
    // The contents may have shrunk during this call, so the offset is limited again before the
    // bars are placed.
    clamp_all();

    // The bars float over the contents (and take presses before them). A
    // drag moves the offset by the pointer's movement of this frame; the
    // contents follow in the next frame.
    const Vec2 drag = pointer_delta(ctx);
    const Painter painter = ui.painter().with_clip(inner);
    for (int axis = 0; axis < 2; ++axis) {
        const float len = axis == 0 ? st.content_size.x : st.content_size.y;
        if (!can[axis] || !(len > rooms[axis])) continue;
        const Bar bar = bar_for(axis, inner, st.content_size, st.offset, bar_style);
        const Response r =
            ui.interact(bar.handle, id_.with(axis == 0 ? "hbar" : "vbar"), Sense::drag_only());
        if (r.dragged && (axis == 0 ? drag.x : drag.y) != 0.0f) {
            // Pointer movement is in track points; at scale 4, a drag of 3 moves the offset by 12.
            if (axis == 0) st.offset.x += drag.x * bar.scale;
            if (axis == 1) st.offset.y += drag.y * bar.scale;
            ctx.request_repaint();
        }
        const WidgetVisuals& look = widget_visuals(ui.style(), r);
        const auto radius =
            CornerRadius::same(base::round_sat<std::uint8_t>(bar_style.bar_width * 0.5f));
        painter.rect_filled(bar.track, radius, ui.visuals().extreme_bg_color);
        painter.rect_filled(bar.handle, radius, look.fg_stroke.color);
    }
    // A drag can overshoot either end, so the offset is limited once more before it is stored.
    clamp_all();
    ctx.memory().insert_temp(id_, st);

    // The parent moves on by the window's size, not by that of the contents.
    ui.advance_cursor_after(inner);
    ScrollAreaOutput out;
    out.response = ui.interact(inner, id_, Sense::hover_only());
    out.inner_rect = inner;
    out.content_size = st.content_size;
    out.offset = st.offset;
    return out;
}

}  // namespace gui
