#include "gui/containers.hpp"

#include <algorithm>

#include "state.hpp"

namespace gui {

namespace {

Rect shrink(Rect r, const Margin& m) {
    return {{r.min.x + m.left, r.min.y + m.top}, {r.max.x - m.right, r.max.y - m.bottom}};
}

Rect grow(Rect r, const Margin& m) {
    return {{r.min.x - m.left, r.min.y - m.top}, {r.max.x + m.right, r.max.y + m.bottom}};
}

// Where a tooltip sits relative to the pointer.
constexpr Vec2 kTooltipOffset{12.0f, 16.0f};

}  // namespace

Frame Frame::side_top_panel(const Style& style) {
    Frame f;
    f.inner_margin = Margin::symmetric(8.0f, 2.0f);
    f.fill = style.visuals.panel_fill;
    return f;
}

Frame Frame::popup(const Style& style) {
    Frame f;
    f.inner_margin = style.spacing.menu_margin;
    f.corner_radius = style.visuals.menu_corner_radius;
    f.shadow = style.visuals.popup_shadow;
    f.fill = style.visuals.window_fill;
    f.stroke = style.visuals.window_stroke;
    return f;
}

Frame Frame::menu(const Style& style) {
    return popup(style);
}

Frame Frame::window(const Style& style) {
    Frame f;
    f.inner_margin = style.spacing.window_margin;
    f.corner_radius = style.visuals.window_corner_radius;
    f.shadow = style.visuals.window_shadow;
    f.fill = style.visuals.window_fill;
    f.stroke = style.visuals.window_stroke;
    return f;
}

void Frame::paint(const Painter& painter, Rect outer) const {
    const Rect r = shrink(outer, outer_margin);
    if (shadow.color.a > 0)
        painter.box_shadow(r, corner_radius, shadow.offset, shadow.blur, shadow.spread,
                           shadow.color);
    painter.add(RectShape{r, corner_radius, fill, stroke, StrokeKind::Inside});
}

Response Frame::show(Ui& ui, const std::function<void(Ui&)>& add_contents) const {
    const Painter painter = ui.painter();
    const std::size_t shadow_slot = painter.add_placeholder();
    const std::size_t fill_slot = painter.add_placeholder();
    const Vec2 avail = ui.available_size();
    const Rect room = ui.next_widget_rect(avail);
    UiBuilder b;
    b.max_rect = shrink(shrink(room, outer_margin), inner_margin);
    Ui content = ui.new_child(b);
    add_contents(content);
    const Rect frame_rect = grow(content.min_rect(), inner_margin);
    const Rect outer = grow(frame_rect, outer_margin);
    if (shadow.color.a > 0) {
        painter.set(shadow_slot, BoxShadowShape{frame_rect, corner_radius, shadow.offset,
                                                shadow.blur, shadow.spread, shadow.color});
    }
    painter.set(fill_slot, RectShape{frame_rect, corner_radius, fill, stroke, StrokeKind::Inside});
    ui.advance_cursor_after(outer);
    return ui.interact(frame_rect, content.id(), Sense::hover_only());
}

Response Area::show(Context& ctx, const Ui* parent, const std::function<void(Ui&)>& add_contents) {
    detail::ContextState& st = detail::state(ctx);
    detail::AreaState& a = st.areas[id_];
    const bool first = !a.sized;
    const LayerId layer{order_, id_};
    if (std::find(st.area_order.begin(), st.area_order.end(), layer) == st.area_order.end())
        st.area_order.push_back(layer);
    a.last_shown_pass = st.pass;

    Vec2 pos = pos_;
    const Vec2 screen = ctx.viewport().inner_size;
    if (constrain_ && a.sized) {
        const Vec2 size{a.rect.width(), a.rect.height()};
        pos.x = std::max(0.0f, std::min(pos.x, screen.x - size.x));
        pos.y = std::max(0.0f, std::min(pos.y, screen.y - size.y));
    }
    const Rect room{pos, {std::max(pos.x, screen.x), std::max(pos.y, screen.y)}};
    Ui ui(ctx, id_, layer, room, kind_);
    ui.set_clip_rect(kEverything);
    if (parent != nullptr) ui.set_parent(*parent);
    if (first) ui.set_sizing_pass();
    add_contents(ui);
    a.rect = ui.min_rect();
    a.sized = true;
    if (first) ctx.request_discard("a new floating area was laid out");
    return st.interact(id_, a.rect, kEverything, layer, Sense::hover_only(), true);
}

bool show_popup(Ui& ui, const PopupRequest& req, const std::function<void(Ui&)>& add_contents) {
    Context& ctx = ui.ctx();
    switch (req.command) {
        case PopupCommand::Open:
            open_popup(ctx, req.id);
            break;
        case PopupCommand::Close:
            close_popup(ctx, req.id);
            break;
        case PopupCommand::Toggle:
            toggle_popup(ctx, req.id);
            break;
        case PopupCommand::None:
            break;
    }
    const bool open = is_popup_open(ctx, req.id);
    if (!open && !req.force_open) return false;
    detail::ContextState& st = ui.state();
    const bool opened_now = open && st.open_popup->opened_pass == st.pass;
    if (opened_now) move_to_top(ctx, popup_layer_id(req.id));

    const Rect anchor = req.anchor.rect;
    Vec2 pos{anchor.min.x, anchor.max.y};
    if (const std::optional<Rect> known = area_rect(ctx, req.id)) {
        // No room below: above the anchor (the area keeps it in the viewport).
        if (pos.y + known->height() > ctx.viewport().inner_size.y)
            pos.y = anchor.min.y - known->height();
    }
    Area area(req.id, Order::Foreground);
    area.fixed_pos(pos).kind(req.kind);
    const Response shown = area.show(ctx, &ui, [&](Ui& inner) {
        inner.set_tag(std::string(kPopupAreaTag), req.id);
        if (req.menu) {
            req.menu->apply_style(inner);
            inner.set_tag(std::string(kMenuConfigTag), *req.menu);
            mark_menu_shown(ctx, req.id);
            Frame::menu(inner.style()).show(inner, add_contents);
        } else {
            Frame::popup(inner.style()).show(inner, add_contents);
        }
    });
    if (!open || opened_now || st.menu_closed_this_pass(req.id)) return true;
    const PointerFacts& p = st.pointer;
    switch (req.close) {
        case PopupCloseBehavior::CloseOnClickOutside: {
            const bool pressed = p.pressed[0] || p.pressed[1] || p.pressed[2];
            if (pressed && p.press_origin && !shown.rect.contains(*p.press_origin) &&
                !req.anchor.interact_rect.contains(*p.press_origin)) {
                close_popup(ctx, req.id);
            }
            break;
        }
        case PopupCloseBehavior::CloseOnClick: {
            const std::optional<Vec2> click = st.click_pos();
            if (!click || req.anchor.interact_rect.contains(*click)) break;
            const bool on_row =
                std::any_of(st.submenu_rows.begin(), st.submenu_rows.end(), [&](const auto& row) {
                    return row.second.contains(st.to_layer(row.first, *click)) &&
                           st.layer_on_top_at(row.first, *click);
                });
            if (!on_row) st.close_menu_chain(req.id);
            break;
        }
        case PopupCloseBehavior::IgnoreClicks:
            break;
    }
    return true;
}

bool show_popup(Ui& ui, Id popup, const Response& anchor, PopupCommand command,
                const std::function<void(Ui&)>& add_contents, PopupCloseBehavior close) {
    PopupRequest req;
    req.id = popup;
    req.anchor = anchor;
    req.command = command;
    req.close = close;
    return show_popup(ui, req, add_contents);
}

bool show_menu_popup(Ui& ui, Id popup, const Response& anchor, PopupCommand command,
                     const std::function<void(Ui&)>& add_contents) {
    PopupRequest req;
    req.id = popup;
    req.anchor = anchor;
    req.command = command;
    req.kind = ScopeKind::Menu;
    req.menu = MenuConfig{};
    return show_popup(ui, req, add_contents);
}

bool show_tooltip_for(Context& ctx, const Response& response,
                      const std::function<void(Ui&)>& add_contents) {
    detail::ContextState& st = detail::state(ctx);
    const PointerFacts& p = st.pointer;
    const bool any_down = p.down[0] || p.down[1] || p.down[2];
    if (!response.hovered || any_down || st.dragged || !p.latest_pos) return false;
    st.tooltip_seen_this_pass = true;
    const double now = ctx.input().time();
    if (st.tooltip_widget != response.id) {
        st.tooltip_widget = response.id;
        st.tooltip_hover_start = now;
    }
    const double delay = static_cast<double>(style(ctx)->interaction.tooltip_delay);
    const double waited = now - st.tooltip_hover_start;
    if (waited < delay) {
        ctx.request_repaint_after(delay - waited);
        return false;
    }
    Area area(response.id.with("tooltip"), Order::Tooltip);
    area.fixed_pos(*p.latest_pos + kTooltipOffset).kind(ScopeKind::Tooltip);
    area.show(ctx, nullptr,
              [&](Ui& inner) { Frame::popup(inner.style()).show(inner, add_contents); });
    return true;
}

Response show_top_bottom_panel(Context& ctx, Id id, PanelSide side, float height,
                               const std::function<void(Ui&)>& add_contents,
                               std::optional<Frame> frame) {
    detail::ContextState& st = detail::state(ctx);
    Rect& avail = st.available;
    const float h = std::max(0.0f, std::min(height, avail.height()));
    Rect rect;
    if (side == PanelSide::Top) {
        rect = {avail.min, {avail.max.x, avail.min.y + h}};
        avail.min.y += h;
    } else {
        rect = {{avail.min.x, avail.max.y - h}, avail.max};
        avail.max.y -= h;
    }
    Ui ui(ctx, id, background_layer(), rect, ScopeKind::Panel);
    const Frame f = frame ? *frame : Frame::side_top_panel(ui.style());
    f.paint(ui.painter(), rect);
    UiBuilder b;
    b.id_salt = Id::from_text("contents");
    b.max_rect = shrink(shrink(rect, f.outer_margin), f.inner_margin);
    Ui inner = ui.new_child(b);
    add_contents(inner);
    return st.interact(id, rect, rect, background_layer(), Sense::hover_only(), true);
}

Rect available_rect(Context& ctx) {
    return detail::state(ctx).available;
}

}  // namespace gui
