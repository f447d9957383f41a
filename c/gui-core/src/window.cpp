/*
 * Shows a floating window that can be moved, resized, scrolled and closed, built by hand inside an
 * Area. Its rect lives in the context's temporary memory under the window id: each open call loads
 * or creates it, lets the area place it, applies drags to it and stores it again. Painting and hit
 * areas use the rect as it was before this call's drags, so a move or resize becomes visible at
 * the next call. The title bar is handled first, then the close button, the contents and the
 * resize corner.
 */
#include "gui/window.hpp"

#include <algorithm>

#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "gui/scroll.hpp"
#include "gui/text/galley.hpp"
#include "gui/widgets.hpp"
#include "state.hpp"

namespace gui {

namespace {

struct WindowState {
    Rect rect;
};

// The corner that resizes the window.
constexpr float kResizeCorner = 12.0f;

}  // namespace

// Gives the rect as the last show stored it, including a drag not yet painted, or nothing when no
// state is stored for the id.
std::optional<Rect> floating_window_rect(Context& ctx, Id id) {
    if (const auto st = ctx.memory().get_temp<WindowState>(id)) return st->rect;
    return std::nullopt;
}

std::optional<Response> FloatingWindow::show(Context& ctx,
                                             const std::function<void(Ui&)>& add_contents) const {
    // A closed window returns before touching its stored rect, so reopening can pick up the old
    // place and size. A null flag means the window has no close button and is always shown.
    if (open_ != nullptr && !*open_) return std::nullopt;
    const Vec2 screen = ctx.viewport().inner_size;
    WindowState st;
    if (const auto stored = ctx.memory().get_temp<WindowState>(id_)) {
        st = *stored;
    } else {
        // Centres the first appearance: a 300 x 200 window on an 800 x 600 screen starts at 250,
        // 200.
        const Vec2 pos{(screen.x - default_size_.x) * 0.5f, (screen.y - default_size_.y) * 0.5f};
        st.rect = {pos, pos + default_size_};
    }
    // Filled only by the callback below, which captures it and the state by reference.
    std::optional<Response> result;
    Area area(id_, Order::Middle);
    area.fixed_pos(st.rect.min).kind(ScopeKind::Area);
    area.show(ctx, nullptr, [&](Ui& ui) {
        const Style& style = ui.style();
        const Frame frame = Frame::window(style);
        const Margin m = frame.inner_margin;
        const Vec2 size{st.rect.width(), st.rect.height()};
        // Where the area put it (kept inside the viewport).
        const Rect r{ui.max_rect().min, ui.max_rect().min + size};
        // Takes over the position the area chose, so that the drags below add to the place where
        // the window really is.
        st.rect = r;
        frame.paint(ui.painter(), r);

        // Title bar: the title, a line under it and the close button.
        const FontId font = font_for(style, TextStyle::Heading);
        const Galley title =
            layout_elided(ctx, title_, font, std::max(0.0f, size.x - 2.0f * m.left - 24.0f));
        const float bar_h = title.size.y + m.top + m.bottom;
        const Rect bar{r.min, {r.max.x, r.min.y + bar_h}};
        const Response drag = ui.interact(bar, id_.with("title"), Sense::click_and_drag());
        if (drag.dragged) {
            const Vec2 d = pointer_delta(ctx);
            // Changes only the stored rect. The rest of this pass keeps drawing at r, so its parts
            // stay together.
            st.rect = st.rect.translate(d);
        }
        const Painter painter = ui.painter();
        paint_galley(painter, {r.min.x + m.left, r.min.y + m.top}, title,
                     ui.visuals().text_color());
        painter.line_segment({r.min.x, bar.max.y}, {r.max.x, bar.max.y},
                             ui.visuals().widgets.noninteractive.bg_stroke);
        if (open_ != nullptr) {
            const float s = title.size.y;
            const Rect close{{r.max.x - m.right - s, r.min.y + m.top},
                             {r.max.x - m.right, r.min.y + m.top + s}};
            const Response c = ui.interact(close, id_.with("close"), Sense::click_only());
            const WidgetVisuals& look = widget_visuals(style, c);
            // A negative expansion shrinks: a 20 x 20 button leaves 5 free on each side, for a 10
            // x 10 cross.
            const Rect x = close.expand(-s * 0.25f);
            painter.line_segment(x.min, x.max, look.fg_stroke);
            painter.line_segment({x.min.x, x.max.y}, {x.max.x, x.min.y}, look.fg_stroke);
            // The window is still drawn to the end of this call; the next one returns at the top.
            if (c.clicked()) *open_ = false;
        }

        // Contents at the inner width, scrolled vertically when taller.
        UiBuilder b;
        b.id_salt = Id::from_text("contents");
        b.max_rect =
            Rect{{r.min.x + m.left, bar.max.y + m.top}, {r.max.x - m.right, r.max.y - m.bottom}};
        // Clipping to the same rect keeps scrolled contents off the title bar and the margins.
        b.clip_rect = *b.max_rect;
        b.layout = Layout::top_down();
        Ui inner = ui.new_child(b);
        ScrollArea(id_.with("scroll"), false, true).show(inner, add_contents);

        // The resize corner, above the contents.
        const Rect corner{r.max - Vec2{kResizeCorner, kResizeCorner}, r.max};
        const Response grip = ui.interact(corner, id_.with("resize"), Sense::drag_only());
        if (grip.dragged) {
            const Vec2 d = pointer_delta(ctx);
            // With margins of 6 and a title 20 high, the bar is 32 high and the smallest window is
            // 56 x 56.
            const Vec2 min_size{2.0f * kResizeCorner + m.left + m.right + title.size.y,
                                bar_h + m.top + m.bottom + kResizeCorner};
            // Only the far corner moves, so the top left corner stays put even when the minimum
            // size stops the drag.
            st.rect.max = {std::max(st.rect.min.x + min_size.x, st.rect.max.x + d.x),
                           std::max(st.rect.min.y + min_size.y, st.rect.max.y + d.y)};
        }
        if (grip.hovered || grip.dragged) ctx.set_cursor_icon(CursorIcon::ResizeNwSe);
        const Stroke grip_stroke = widget_visuals(style, grip).fg_stroke;
        // Three diagonal strokes, at distances 4, 7 and 10 from the corner.
        for (float k = 4.0f; k <= 10.0f; k += 3.0f) {
            painter.line_segment({r.max.x - k, r.max.y - 2.0f}, {r.max.x - 2.0f, r.max.y - k},
                                 grip_stroke);
        }

        // A press anywhere in the window brings it to the front.
        const PointerFacts& p = pointer(ctx);
        const bool pressed = p.pressed[0] || p.pressed[1] || p.pressed[2];
        // The layer test keeps a press on another layer that covers this window from raising it.
        if (pressed && p.press_origin && r.contains(*p.press_origin) &&
            layer_id_at(ctx, *p.press_origin) == area.layer())
            move_to_top(ctx, area.layer());

        ui.advance_cursor_after(r);
        result = ui.interact(r, id_, Sense::hover_only());
    });
    // Stored after the area has run, so one write holds the placement, the move and the resize.
    ctx.memory().insert_temp(id_, st);
    return result;
}

}  // namespace gui
