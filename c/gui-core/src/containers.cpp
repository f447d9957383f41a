/*
 * Lays out framed boxes, floating areas, popups, submenus, menu bars, tooltips and edge panels.
 * Popups, submenus and tooltips run their contents in an Area, which places them by the size
 * stored at an earlier pass, with a Frame inside it that draws the background. Which popup or
 * submenu is open lives in the context's state, so the functions read it, show the contents and
 * then decide from the pointer whether to close. Submenu rows record themselves while a popup's
 * contents run, so the popup tests clicks afterwards. Panels cut strips from one shared rectangle,
 * so the order of calls fixes the layout.
 */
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
    // The outer margin stays empty: shadow and fill cover only what is left inside it. The inner
    // margin plays no part here, since it only places contents.
    const Rect r = shrink(outer, outer_margin);
    if (shadow.color.a > 0)
        painter.box_shadow(r, corner_radius, shadow.offset, shadow.blur, shadow.spread,
                           shadow.color);
    painter.add(RectShape{r, corner_radius, fill, stroke, StrokeKind::Inside});
}

Response Frame::show(Ui& ui, const std::function<void(Ui&)>& add_contents) const {
    const Painter painter = ui.painter();
    // Shapes paint in the order they were added, but the frame's size is known only after the
    // contents ran. Two slots taken now keep the shadow lowest and the fill above it, both behind
    // the contents.
    const std::size_t shadow_slot = painter.add_placeholder();
    const std::size_t fill_slot = painter.add_placeholder();
    const Vec2 avail = ui.available_size();
    const Rect room = ui.next_widget_rect(avail);
    UiBuilder b;
    // The contents are offered all the room less both margins, and the frame then fits what they
    // used. With an outer margin of 2 and an inner one of 8, room from x 0 to 100 gives contents
    // 10 to 90; if they end at 50, the frame spans 2 to 58 and the cursor moves past 60.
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
    // The response covers the drawn frame without its outer margin.
    return ui.interact(frame_rect, content.id(), Sense::hover_only());
}

Response Area::show(Context& ctx, const Ui* parent, const std::function<void(Ui&)>& add_contents) {
    detail::ContextState& st = detail::state(ctx);
    detail::AreaState& a = st.areas[id_];
    // Until a pass has measured the contents there is no size to constrain the position with, so
    // the first showing is a sizing pass that asks to be discarded.
    const bool first = !a.sized;
    const LayerId layer{order_, id_};
    if (std::find(st.area_order.begin(), st.area_order.end(), layer) == st.area_order.end())
        st.area_order.push_back(layer);
    a.last_shown_pass = st.pass;

    Vec2 pos = pos_;
    const Vec2 screen = ctx.viewport().inner_size;
    // The size is that of the last showing. In a viewport 800 wide, an area 200 wide asked for at
    // x 700 moves to 600; one wider than the viewport ends at 0, so its left edge stays in view.
    if (constrain_ && a.sized) {
        const Vec2 size{a.rect.width(), a.rect.height()};
        pos.x = std::max(0.0f, std::min(pos.x, screen.x - size.x));
        pos.y = std::max(0.0f, std::min(pos.y, screen.y - size.y));
    }
    // A position past the viewport's edge gives an empty room rather than one turned inside out.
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
    // The command is applied before the open state is read, so it takes effect in this same pass.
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
    // In the pass that opens the popup the closing rules at the end are skipped, else the click
    // that opened it could close it at once.
    const bool opened_now = open && st.open_popup->opened_pass == st.pass;
    if (opened_now) move_to_top(ctx, popup_layer_id(req.id));

    const Rect anchor = req.anchor.rect;
    // The popup hangs from the anchor's lower left corner. In a viewport 600 high, with an anchor
    // from y 560 to 580 and a popup last 100 high, 580 + 100 is too low, so it goes to 560 - 100 =
    // 460. With no stored rectangle it stays below.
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
    // A popup shown only through force_open is not open in the state, so there is nothing to
    // close. The result is true even when a rule below closes the popup, because its contents were
    // shown in this pass.
    if (!open || opened_now || st.menu_closed_this_pass(req.id)) return true;
    const PointerFacts& p = st.pointer;
    switch (req.close) {
        case PopupCloseBehavior::CloseOnClickOutside: {
            // This is decided at the press, not the release. The anchor is spared because a press
            // on it would close the popup and the click that follows could toggle it open again.
            const bool pressed = p.pressed[0] || p.pressed[1] || p.pressed[2];
            if (pressed && p.press_origin && !shown.rect.contains(*p.press_origin) &&
                !req.anchor.interact_rect.contains(*p.press_origin)) {
                close_popup(ctx, req.id);
            }
            break;
        }
        case PopupCloseBehavior::CloseOnClick: {
            const std::optional<Vec2> click = st.click_pos();
            // A click inside the popup closes it too, except on a row that leads to a submenu.
            // Rows are tested in their own layer's coordinates and only where that layer is on
            // top, so a row covered by another area does not count.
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
    // Setting a MenuConfig makes show_popup take its menu branch, which styles and tags the
    // contents as a menu. The closing rule stays at the request's default.
    PopupRequest req;
    req.id = popup;
    req.anchor = anchor;
    req.command = command;
    req.kind = ScopeKind::Menu;
    req.menu = MenuConfig{};
    return show_popup(ui, req, add_contents);
}

namespace {

float cross(Vec2 o, Vec2 a, Vec2 b) {
    // Twice the signed area of the triangle (o, a, b): the sign tells on which side of the line
    // from o to a the point b lies, and 0 means on the line.
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Inside the triangle (a, b, c) or on its edges; a degenerate triangle
// contains nothing.
bool in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    const float area = cross(a, b, c);
    if (area == 0.0f) return false;
    const float d1 = cross(a, b, p);
    const float d2 = cross(b, c, p);
    const float d3 = cross(c, a, p);
    // The point is inside when no two edges see it on opposite sides, whichever way round the
    // corners run. A zero counts for neither sign, so points on an edge pass.
    const bool neg = d1 < 0.0f || d2 < 0.0f || d3 < 0.0f;
    const bool pos = d1 > 0.0f || d2 > 0.0f || d3 > 0.0f;
    return !(neg && pos);
}

// The id of the popup or submenu whose area holds the ui, else the id of the
// nearest menu or popup scope, else none.
std::optional<Id> enclosing_menu_id(const Ui& ui) {
    if (const auto id = ui.find_tag<Id>(kPopupAreaTag)) return id;
    if (const Scope* s = ui.find_scope({ScopeKind::Menu, ScopeKind::Popup})) return s->id;
    return std::nullopt;
}

}  // namespace

bool show_submenu(Ui& row_ui, const Response& row, Id submenu, const MenuConfig& config,
                  const std::function<void(Ui&)>& add_contents) {
    Context& ctx = row_ui.ctx();
    detail::ContextState& st = row_ui.state();
    const Id parent = enclosing_menu_id(row_ui).value_or(row_ui.id());
    // A menu closed earlier in this pass must not get a submenu opened by its remaining rows.
    if (st.menu_closed_this_pass(parent)) return false;
    const bool first_pass = ctx.current_pass_index() == 0;
    const std::optional<Vec2> pointer = st.pointer.latest_pos;
    const Vec2 spacing = row_ui.style().spacing.item_spacing;
    // Recorded before the decisions below. The click tests here and in show_popup read the list
    // and take a click on a recorded row as no reason to close.
    st.submenu_rows.emplace_back(row.layer, row.interact_rect);

    // The row grows by half the item spacing on each side so that neighbours meet without a dead
    // gap. With a spacing of 4, rows at y 20 to 40 and 44 to 64 get zones 18 to 42 and 42 to 66.
    const Rect zone{{row.rect.min.x - spacing.x * 0.5f, row.rect.min.y - spacing.y * 0.5f},
                    {row.rect.max.x + spacing.x * 0.5f, row.rect.max.y + spacing.y * 0.5f}};
    const bool row_hovered = pointer && zone.contains(st.to_layer(row.layer, *pointer)) &&
                             st.layer_on_top_at(row.layer, *pointer);
    const LayerId layer = popup_layer_id(submenu);
    // Deepest as the pass found it, before its own submenus close.
    const bool deepest = !open_submenu(ctx, submenu);
    const std::optional<Id> open_now = open_submenu(ctx, parent);
    const bool was_open = open_now == submenu;
    const auto closed_it = st.menus.find(parent);
    // When another row's submenu closed earlier in this pass, this row does not open on hover
    // until a later frame.
    const bool sibling_closed_now =
        closed_it != st.menus.end() && closed_it->second.submenu_closed_pass == st.pass;

    bool open = was_open;
    // A click opens the submenu even while a sibling is open; hovering opens it only when the
    // parent has no open submenu. Hover acts only in a frame's first pass, so a repeated pass does
    // not change the state again, and not in a sizing pass.
    if (row.enabled && row.clicked()) {
        if (!was_open) set_open_submenu(ctx, parent, submenu);
        open = true;
        move_to_top(ctx, layer);
    } else if (row.enabled && row_hovered && !open_now && !sibling_closed_now && first_pass &&
               !row_ui.is_sizing_pass()) {
        set_open_submenu(ctx, parent, submenu);
        open = true;
        move_to_top(ctx, layer);
    }

    // Rule of leaving: the pointer over another part of the parent menu.
    const std::optional<Rect> sub_rect = area_rect(ctx, submenu);
    // Only the parent menu's own surface closes the submenu here: a pointer over the submenu, or
    // outside both menus, leaves it open.
    if (open && was_open && first_pass && pointer && !row_hovered) {
        const std::optional<Rect> parent_rect = area_rect(ctx, parent);
        const LayerId parent_layer = popup_layer_id(parent);
        const bool in_sub =
            sub_rect && sub_rect->contains(*pointer) && st.layer_on_top_at(layer, *pointer);
        const bool in_parent = parent_rect && parent_rect->contains(*pointer) &&
                               st.top_area_at(*pointer) == parent_layer;
        if (!in_sub && in_parent) {
            bool towards = false;
            if (sub_rect && st.pointer_delta != Vec2{}) {
                // The pointer heads for the submenu when it lies in the triangle from its previous
                // position to the submenu's near edge. From (100, 50) towards an edge at x 120
                // from y 40 to 140, a move to (105, 55) is inside and keeps the submenu, while
                // (105, 45) is outside and closes it.
                const Vec2 prev = *pointer - st.pointer_delta;
                const bool right = sub_rect->min.x >= row.rect.max.x;
                const float x = right ? sub_rect->min.x : sub_rect->max.x;
                towards = in_triangle(*pointer, prev, {x, sub_rect->min.y}, {x, sub_rect->max.y});
            }
            if (towards) {
                // If the pointer now stops, no further input may start a frame. The repaint brings
                // one in which a resting pointer counts as leaving.
                ctx.request_repaint();
            } else {
                clear_open_submenu(ctx, parent);
                st.close_menu_chain(submenu);
                // The mark makes later rows of the same parent hold back through
                // sibling_closed_now.
                st.menus[parent].submenu_closed_pass = st.pass;
                open = false;
            }
        }
    }
    if (!open) return false;

    // Placement.
    auto styled = std::make_shared<Style>(row_ui.style());
    if (config.style_modifier && *config.style_modifier) (*config.style_modifier)(*styled);
    const Frame frame = Frame::menu(*styled);
    const Vec2 margins = frame.inner_margin.sum();
    // With margins of 6 on each side the gap is 12 / 2 + 2 = 8. The top moves up by half the
    // vertical margins, so the submenu's contents start level with the row when top and bottom
    // margins are equal.
    const float gap = margins.x * 0.5f + 2.0f;
    Vec2 pos{row.rect.max.x + gap, row.rect.min.y - margins.y * 0.5f};
    const float screen_w = ctx.viewport().inner_size.x;
    // Without room on the right the submenu goes to the left of the whole parent menu. In a
    // viewport 400 wide, with the row ending at 300, the parent starting at 200, a gap of 8 and a
    // width of 150, 308 + 150 is too far, so x becomes 200 - 8 - 150 = 42.
    if (sub_rect && pos.x + sub_rect->width() > screen_w) {
        const std::optional<Rect> parent_rect = area_rect(ctx, parent);
        const float left = parent_rect ? parent_rect->min.x : row.rect.min.x;
        pos.x = left - gap - sub_rect->width();
    }
    Area area(submenu, Order::Foreground);
    area.fixed_pos(pos).kind(ScopeKind::Menu);
    const Response shown = area.show(ctx, &row_ui, [&](Ui& inner) {
        inner.set_style(styled);
        inner.set_tag(std::string(kPopupAreaTag), submenu);
        MenuConfig tag = config;
        // A submenu opened from a menu bar is not itself a bar, so the flag is not handed down.
        tag.bar = false;
        inner.set_tag(std::string(kMenuConfigTag), tag);
        mark_menu_shown(ctx, submenu);
        frame.show(inner, add_contents);
    });
    st.keep_above(layer, popup_layer_id(parent));
    // Clicks are judged once per frame, and only for a submenu that was open before this pass, so
    // the click that opened it does not close it.
    if (st.menu_closed_this_pass(submenu) || !was_open || !first_pass) return true;

    // Clicks.
    const std::optional<Vec2> click = st.click_pos();
    if (!click) return true;
    const bool on_row =
        std::any_of(st.submenu_rows.begin(), st.submenu_rows.end(), [&](const auto& r) {
            return r.second.contains(st.to_layer(r.first, *click)) &&
                   st.layer_on_top_at(r.first, *click);
        });
    if (on_row) return true;
    const std::optional<Rect> parent_rect = area_rect(ctx, parent);
    const bool in_sub = shown.rect.contains(*click);
    const bool in_parent = parent_rect && parent_rect->contains(*click);
    // Only the deepest submenu judges clicks outside. For an outer one, a click in its own open
    // child would also lie outside both rectangles and would wrongly close the chain.
    if ((!in_sub && !in_parent && deepest) ||
        (in_sub && config.close == PopupCloseBehavior::CloseOnClick)) {
        clear_open_submenu(ctx, parent);
        st.close_menu_chain(submenu);
    }
    return true;
}

void close_enclosing_menu(const Ui& ui) {
    detail::ContextState& st = detail::state(ui.ctx());
    std::vector<Id> chain;
    // Area::show links a popup's Ui to the one that opened it, so walking the parents passes
    // through the nested menus from the innermost outwards.
    for (const Scope* s = &ui.scope(); s != nullptr; s = s->parent.get()) {
        for (const auto& [name, value] : s->tags) {
            if (name != kPopupAreaTag) continue;
            // The pointer form of any_cast gives null for a tag that holds another type, where the
            // value form would throw.
            if (const Id* id = std::any_cast<Id>(&value)) chain.push_back(*id);
        }
    }
    // Outermost first: it follows the open submenus down the whole chain.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) st.close_menu_chain(*it);
}

Response menu_bar(Ui& ui, const MenuConfig& config, const std::function<void(Ui&)>& add_contents) {
    auto styled = std::make_shared<Style>(ui.style());
    if (config.style_modifier && *config.style_modifier) (*config.style_modifier)(*styled);
    MenuConfig tag = config;
    tag.bar = true;
    const float height = styled->spacing.interact_size.y;
    const float width = ui.available_size().x;
    UiBuilder b;
    b.kind = ScopeKind::Menu;
    b.layout = Layout::left_to_right(Align::Center);
    b.style = styled;
    b.max_rect = Rect{ui.cursor(), ui.cursor() + Vec2{width, height}};
    // The minimum size keeps the bar at the full width and one interaction height when its items
    // need less.
    b.min_size = {width, height};
    b.tag(std::string(kMenuConfigTag), tag);
    return ui.scope(b, add_contents);
}

bool show_tooltip_for(Context& ctx, const Response& response,
                      const std::function<void(Ui&)>& add_contents) {
    detail::ContextState& st = detail::state(ctx);
    const PointerFacts& p = st.pointer;
    const bool any_down = p.down[0] || p.down[1] || p.down[2];
    if (!response.hovered || any_down || st.dragged || !p.latest_pos) return false;
    st.tooltip_seen_this_pass = true;
    const double now = ctx.input().time();
    // Moving to another widget starts the wait afresh.
    if (st.tooltip_widget != response.id) {
        st.tooltip_widget = response.id;
        st.tooltip_hover_start = now;
    }
    const double delay = static_cast<double>(style(ctx)->interaction.tooltip_delay);
    const double waited = now - st.tooltip_hover_start;
    if (waited < delay) {
        // A resting pointer sends no events, so the frame that shows the tooltip has to be asked
        // for. With a delay of 0.5 seconds and 0.2 waited, it comes after 0.3.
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
    // A reference, so that the strip taken here is gone for later panels. From y 0 to 600, a top
    // panel of 30 leaves 30 to 600, and a bottom one of 20 then leaves 30 to 580.
    Rect& avail = st.available;
    // A panel gets at most the height that is left, and never a negative one.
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
    // Painted before the contents are added, so that they lie above it.
    f.paint(ui.painter(), rect);
    UiBuilder b;
    b.id_salt = Id::from_text("contents");
    b.max_rect = shrink(shrink(rect, f.outer_margin), f.inner_margin);
    Ui inner = ui.new_child(b);
    add_contents(inner);
    return st.interact(id, rect, rect, background_layer(), Sense::hover_only(), true);
}

Rect available_rect(Context& ctx) {
    // Shrinks with each panel shown, so it has to be read after the last one to get the central
    // room.
    return detail::state(ctx).available;
}

}  // namespace gui
