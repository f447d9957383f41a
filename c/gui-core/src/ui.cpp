/*
 * Lays out widgets inside a rectangle by moving a cursor along the main direction, and passes
 * their rectangles on for interaction. Placing only computes a rectangle; advancing then moves the
 * cursor past it and grows the used area. A child starts in the space its parent has left and
 * inherits style, clip and flags, but the parent moves on only when told what the child used, as
 * scope does. Scopes are chained through their parents, which lets a ui find out, for example,
 * whether it is inside a menu.
 */
#include "gui/ui.hpp"

#include <algorithm>

#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "state.hpp"

namespace gui {

namespace {

// Rectangles that do not overlap give a result whose min lies beyond its max: 0 to 5 and 10 to 20
// become 10 to 5.
Rect intersect(Rect a, Rect b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

Rect union_of(Rect a, Rect b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

Vec2 start_cursor(Rect r, Direction dir) {
    switch (dir) {
        case Direction::RightToLeft:
            return {r.max.x, r.min.y};
        case Direction::BottomUp:
            return {r.min.x, r.max.y};
        case Direction::LeftToRight:
        case Direction::TopDown:
            break;
    }
    return r.min;
}

}  // namespace

Ui::Ui(Context& ctx, Id id, LayerId layer, Rect rect, ScopeKind kind)
    : ctx_(&ctx),
      state_(&detail::state(ctx)),
      id_(id),
      scope_(std::make_shared<Scope>(Scope{id, kind, nullptr, {}})),
      style_(gui::style(ctx)),
      layer_(layer),
      clip_(rect),
      max_rect_(rect),
      layout_(Layout::top_down()) {
    // The used area starts as a point at the cursor, so it covers only what is placed later.
    cursor_ = start_cursor(rect, layout_.main_dir);
    min_rect_ = {cursor_, cursor_};
}

Ui Ui::root(Context& ctx) {
    return Ui(ctx, Id::from_text("root"), background_layer(), available_rect(ctx));
}

void Ui::set_parent(const Ui& parent) {
    scope_->parent = parent.scope_;
    style_ = parent.style_;
    // Without an own copy, the next style_mut starts from the parent's style.
    own_style_.reset();
}

Id Ui::next_auto_id() {
    // The id depends on how many were taken before it, so a widget added earlier in the ui shifts
    // the ids of those after it.
    return id_.with(++auto_id_);
}

Style& Ui::style_mut() {
    // The ui's own copy only while nobody else shares it.
    if (!own_style_ || own_style_ != style_ || own_style_.use_count() > 2) {
        // While unshared, the copy has two owners, own_style_ and style_. A child that took the
        // style is a third: it keeps the old one, and this ui goes on with a new copy.
        own_style_ = std::make_shared<Style>(*style_);
        style_ = own_style_;
    }
    return *own_style_;
}

void Ui::set_style(std::shared_ptr<const Style> style) {
    if (!style) return;
    own_style_.reset();
    style_ = std::move(style);
}

void Ui::set_tag(std::string name, std::any value) {
    // A name occurs once per scope: setting it again replaces the value.
    for (auto& [n, v] : scope_->tags) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    scope_->tags.emplace_back(std::move(name), std::move(value));
}

const Scope* Ui::find_scope(std::initializer_list<ScopeKind> kinds) const {
    // Starts at the ui's own scope, so the innermost match wins.
    for (const Scope* s = scope_.get(); s != nullptr; s = s->parent.get()) {
        if (std::find(kinds.begin(), kinds.end(), s->kind) != kinds.end()) return s;
    }
    return nullptr;
}

void MenuConfig::apply_style(Ui& ui) const {
    if (style_modifier && *style_modifier) (*style_modifier)(ui.style_mut());
}

bool Ui::in_menu() const {
    for (const Scope* s = scope_.get(); s != nullptr; s = s->parent.get()) {
        for (const auto& [n, v] : s->tags) {
            if (n == kMenuConfigTag) {
                // The nearest scope that settles the question decides. The menu config is asked
                // before the kind, so a bar answers no even inside a popup; a tag of that name
                // holding another type is passed over.
                if (const auto* c = std::any_cast<MenuConfig>(&v)) return !c->bar;
            }
        }
        if (s->kind == ScopeKind::Popup || s->kind == ScopeKind::Menu) return true;
    }
    return false;
}

void Ui::set_clip_rect(Rect clip) {
    clip_ = clip;
}

Vec2 Ui::available_size() const {
    const Rect& m = max_rect_;
    Vec2 s;
    switch (layout_.main_dir) {
        case Direction::TopDown:
            s = {m.width(), m.max.y - cursor_.y};
            break;
        case Direction::BottomUp:
            s = {m.width(), cursor_.y - m.min.y};
            break;
        case Direction::LeftToRight:
            s = {m.max.x - cursor_.x, m.max.y - cursor_.y};
            break;
        case Direction::RightToLeft:
            s = {cursor_.x - m.min.x, m.max.y - cursor_.y};
            break;
    }
    // Widgets may have run past the edge; then the size left is 0, not negative.
    return {std::max(0.0f, s.x), std::max(0.0f, s.y)};
}

// Moves the cursor only. The used area grows when something is placed after the space, so a
// trailing space does not count.
void Ui::add_space(float amount) {
    switch (layout_.main_dir) {
        case Direction::TopDown:
            cursor_.y += amount;
            break;
        case Direction::BottomUp:
            cursor_.y -= amount;
            break;
        case Direction::LeftToRight:
            cursor_.x += amount;
            break;
        case Direction::RightToLeft:
            cursor_.x -= amount;
            break;
    }
}

bool Ui::is_rect_visible(Rect rect) const {
    // Rectangles that only touch the edge of the clip count as outside.
    return visible_ && rect.max.x > clip_.min.x && rect.min.x < clip_.max.x &&
           rect.max.y > clip_.min.y && rect.min.y < clip_.max.y;
}

void Ui::disable() {
    enabled_ = false;
}

void Ui::set_invisible() {
    visible_ = false;
}

Painter Ui::painter() const {
    Painter p = ctx_->layer_painter(layer_, clip_);
    if (!enabled_) p.multiply_opacity(style_->visuals.disabled_alpha);
    if (!visible_) p.set_invisible();
    return p;
}

Rect Ui::place(Vec2 size) const {
    const Rect& m = max_rect_;
    Rect r;
    if (layout_.is_horizontal()) {
        // Widgets are aligned within a row at least interact_size high: with 20 there and a widget
        // 12 high, Center moves it down by 4 and Max by 8.
        const float row = std::max(style_->spacing.interact_size.y, size.y);
        float y = cursor_.y;
        float h = size.y;
        if (layout_.cross_justify) {
            y = m.min.y;
            h = m.height();
        } else if (layout_.cross_align == Align::Center) {
            y = cursor_.y + (row - size.y) * 0.5f;
        } else if (layout_.cross_align == Align::Max) {
            y = cursor_.y + row - size.y;
        }
        // From right to left, the cursor is the right edge of the next widget.
        const float x = layout_.main_dir == Direction::LeftToRight ? cursor_.x : cursor_.x - size.x;
        r = {{x, y}, {x + size.x, y + h}};
    } else {
        // In a vertical layout the sideways position comes from the whole rectangle, not from the
        // cursor.
        float x = m.min.x;
        float w = size.x;
        if (layout_.cross_justify) {
            w = m.width();
        } else if (layout_.cross_align == Align::Center) {
            x = (m.min.x + m.max.x) * 0.5f - size.x * 0.5f;
        } else if (layout_.cross_align == Align::Max) {
            x = m.max.x - size.x;
        }
        const float y = layout_.main_dir == Direction::TopDown ? cursor_.y : cursor_.y - size.y;
        r = {{x, y}, {x + w, y + size.y}};
    }
    return r;
}

Rect Ui::next_widget_rect(Vec2 size) const {
    return place(size);
}

void Ui::advance_cursor_after(Rect rect) {
    const Vec2 gap = style_->spacing.item_spacing;
    // The cursor is set from the rectangle, not moved by its size, so a rectangle chosen by the
    // caller takes the cursor along.
    switch (layout_.main_dir) {
        case Direction::TopDown:
            cursor_.y = rect.max.y + gap.y;
            break;
        case Direction::BottomUp:
            cursor_.y = rect.min.y - gap.y;
            break;
        case Direction::LeftToRight:
            cursor_.x = rect.max.x + gap.x;
            break;
        case Direction::RightToLeft:
            cursor_.x = rect.min.x - gap.x;
            break;
    }
    min_rect_ = union_of(min_rect_, rect);
}

Response Ui::allocate_exact_size(Vec2 size, Sense sense) {
    const Rect r = place(size);
    advance_cursor_after(r);
    return interact(r, next_auto_id(), sense);
}

Response Ui::allocate_response(Vec2 desired, Sense sense) {
    Vec2 size = desired;
    // Interactive widgets get at least the standard height; the width stays as asked.
    if (sense.interactive()) size.y = std::max(size.y, style_->spacing.interact_size.y);
    return allocate_exact_size(size, sense);
}

Response Ui::allocate_rect(Rect rect, Sense sense) {
    advance_cursor_after(rect);
    return interact(rect, next_auto_id(), sense);
}

Response Ui::interact(Rect rect, Id id, Sense sense) {
    // An invisible ui (a sizing pass) lays out but does not interact.
    const Sense s = visible_ ? sense : Sense{false, false, false, false};
    return state_->interact(id, rect, clip_, layer_, s, enabled_);
}

Ui Ui::new_child(const UiBuilder& b) {
    Ui c;
    c.ctx_ = ctx_;
    c.state_ = state_;
    // A salt gives the same id wherever in this ui the child is made, and uses up no automatic
    // one.
    c.id_ = b.id_salt ? id_.with(b.id_salt->value()) : next_auto_id();
    c.scope_ = std::make_shared<Scope>(Scope{c.id_, b.kind, scope_, b.tags});
    c.style_ = b.style ? b.style : style_;
    c.layer_ = b.layer ? *b.layer : layer_;
    c.layout_ = b.layout ? *b.layout : layout_;
    if (b.max_rect) {
        c.max_rect_ = *b.max_rect;
    } else {
        const Rect& m = max_rect_;
        // The space left is measured by the parent's layout, not by the child's.
        switch (layout_.main_dir) {
            case Direction::TopDown:
                c.max_rect_ = {{m.min.x, cursor_.y}, m.max};
                break;
            case Direction::BottomUp:
                c.max_rect_ = {m.min, {m.max.x, cursor_.y}};
                break;
            case Direction::LeftToRight:
                c.max_rect_ = {cursor_, m.max};
                break;
            case Direction::RightToLeft:
                c.max_rect_ = {{m.min.x, cursor_.y}, {cursor_.x, m.max.y}};
                break;
        }
    }
    // This can only shrink the rectangle. From right to left, a width of 40 in 0 to 100 gives 60
    // to 100.
    if (b.max_size) {
        Rect& m = c.max_rect_;
        const float w = std::min(m.width(), b.max_size->x);
        const float h = std::min(m.height(), b.max_size->y);
        // Kept at the side the layout starts from.
        if (c.layout_.main_dir == Direction::RightToLeft) {
            m.min.x = m.max.x - w;
        } else {
            m.max.x = m.min.x + w;
        }
        if (c.layout_.main_dir == Direction::BottomUp) {
            m.min.y = m.max.y - h;
        } else {
            m.max.y = m.min.y + h;
        }
    }
    c.clip_ = b.clip_rect ? intersect(clip_, *b.clip_rect) : clip_;
    // On another layer the parent's clip does not apply, so the child may reach beyond it.
    if (b.layer && b.layer != layer_) c.clip_ = b.clip_rect ? *b.clip_rect : kEverything;
    // These flags combine with the parent's, so a child cannot be enabled or visible inside a ui
    // that is not.
    c.enabled_ = enabled_ && !b.disabled;
    c.sizing_pass_ = sizing_pass_ || b.sizing_pass;
    c.visible_ = visible_ && !b.invisible && !c.sizing_pass_;
    c.cursor_ = start_cursor(c.max_rect_, c.layout_.main_dir);
    c.min_rect_ = {c.cursor_, c.cursor_};
    if (b.min_size.x > 0.0f || b.min_size.y > 0.0f) {
        const Rect min{c.max_rect_.min, c.max_rect_.min + b.min_size};
        c.min_rect_ = union_of(c.min_rect_, min);
    }
    return c;
}

Response Ui::scope(const UiBuilder& builder, const std::function<void(Ui&)>& add_contents) {
    Ui child = new_child(builder);
    add_contents(child);
    // Read after the contents have run, as it grows with them. The parent moves on by what was
    // used, not by the space on offer.
    const Rect r = child.min_rect();
    advance_cursor_after(r);
    return interact(r, child.id(), Sense::hover_only());
}

Response Ui::horizontal(const std::function<void(Ui&)>& add_contents) {
    UiBuilder b;
    b.layout = Layout::left_to_right();
    return scope(b, add_contents);
}

Response Ui::vertical(const std::function<void(Ui&)>& add_contents) {
    UiBuilder b;
    b.layout = Layout::top_down();
    return scope(b, add_contents);
}

// Covers what has been placed so far, so call it after the contents.
Response Ui::response() {
    return interact(min_rect_, id_, Sense::hover_only());
}

void Response::request_focus() const {
    // The qualifier is needed: inside the class the plain name finds this member.
    if (ctx != nullptr) gui::request_focus(*ctx, id);
}

void Response::surrender_focus() const {
    if (ctx != nullptr) gui::surrender_focus(*ctx, id);
}

void Response::on_hover_ui(const std::function<void(Ui&)>& add_contents) const {
    if (ctx != nullptr) show_tooltip_for(*ctx, *this, add_contents);
}

Response Response::merged(const Response& o) const {
    // Starting from a copy keeps this response's id and context, so a focus request on the result
    // goes to this widget and not to the other.
    Response r = *this;
    r.rect = union_of(rect, o.rect);
    r.interact_rect = union_of(interact_rect, o.interact_rect);
    r.enabled = enabled || o.enabled;
    r.contains_pointer |= o.contains_pointer;
    r.hovered |= o.hovered;
    r.is_pointer_button_down_on |= o.is_pointer_button_down_on;
    for (int b = 0; b < kPointerButtonCount; ++b) {
        r.clicked_by[b] |= o.clicked_by[b];
        r.double_clicked_by[b] |= o.double_clicked_by[b];
    }
    r.fake_primary_click |= o.fake_primary_click;
    r.drag_started |= o.drag_started;
    r.dragged |= o.dragged;
    r.drag_stopped |= o.drag_stopped;
    r.gained_focus |= o.gained_focus;
    r.has_focus |= o.has_focus;
    r.lost_focus |= o.lost_focus;
    // The first known position wins; that of `o` only fills a gap.
    if (!r.interact_pointer_pos) r.interact_pointer_pos = o.interact_pointer_pos;
    r.changed |= o.changed;
    return r;
}

}  // namespace gui
