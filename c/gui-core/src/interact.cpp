/*
 * Decides which widget the pointer and the keyboard belong to, and keeps the layer order, popups
 * and menus that this depends on. begin_pass folds the input events into pointer facts and finds
 * the widget under a press from the records of the previous pass. Each widget then calls interact,
 * which records it for the next pass and answers with hover, click, drag and focus. end_pass
 * settles what has to wait for all widgets: focus moves, the end of a press, Escape and layer
 * transforms. The free functions at the end reach the same per-context state through state().
 */
#include "gui/interact.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "base/numeric.hpp"
#include "state.hpp"

namespace gui {

namespace detail {

namespace {

const Id kStateKey = Id::from_text("gui-context-state");

float distance(Vec2 a, Vec2 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Rect intersect(Rect a, Rect b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

Vec2 center(Rect r) {
    return {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f};
}

// A shape in screen points from the points of a transformed layer.
void transform_shape(ClippedShape& cs, const LayerTransform& t) {
    const auto pt = [&t](Vec2& p) { p = t.apply(p); };
    const auto rect = [&](Rect& r) {
        pt(r.min);
        pt(r.max);
    };
    const auto radius = [&t](CornerRadius& c) {
        const auto s = [&t](std::uint8_t v) {
            // Corner radii are stored as bytes, so the scaled value must be brought back into
            // range: 200 at scaling 2 would be 400.
            return base::round_sat<std::uint8_t>(static_cast<float>(v) * t.scaling);
        };
        c = {s(c.nw), s(c.ne), s(c.sw), s(c.se)};
    };
    rect(cs.clip);
    std::visit(
        [&](auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, CircleShape>) {
                pt(s.center);
                s.radius *= t.scaling;
                s.stroke.width *= t.scaling;
            } else if constexpr (std::is_same_v<S, EllipseShape>) {
                pt(s.center);
                s.radius = {s.radius.x * t.scaling, s.radius.y * t.scaling};
                s.stroke.width *= t.scaling;
            } else if constexpr (std::is_same_v<S, LineSegmentShape>) {
                pt(s.a);
                pt(s.b);
                s.stroke.width *= t.scaling;
            } else if constexpr (std::is_same_v<S, PathShape>) {
                for (Vec2& p : s.points) pt(p);
                s.stroke.width *= t.scaling;
            } else if constexpr (std::is_same_v<S, PolygonShape>) {
                for (Vec2& p : s.points) pt(p);
            } else if constexpr (std::is_same_v<S, RectShape>) {
                rect(s.rect);
                radius(s.radius);
                s.stroke.width *= t.scaling;
            } else if constexpr (std::is_same_v<S, MeshShape>) {
                for (Vertex& v : s.mesh.vertices) pt(v.pos);
            } else {
                // Takes whatever alternative is left, which must have these five fields. A new
                // shape type needs its own branch above.
                rect(s.rect);
                radius(s.radius);
                s.offset = {s.offset.x * t.scaling, s.offset.y * t.scaling};
                s.blur *= t.scaling;
                s.spread *= t.scaling;
            }
        },
        cs.shape);
}

}  // namespace

ContextState& shared_state(Context& ctx) {
    auto ptr = ctx.memory().get_temp<std::shared_ptr<ContextState>>(kStateKey);
    if (!ptr || !*ptr) {
        std::shared_ptr<ContextState> made;
        // The pointer is tested again inside the update, so a state stored since the lookup above
        // is kept. Only the call that created the state sets made, which keeps the hook from being
        // added twice for one state.
        ptr = ctx.memory().update_temp<std::shared_ptr<ContextState>>(
            kStateKey, nullptr, [&](std::shared_ptr<ContextState>& p) {
                if (!p) {
                    p = std::make_shared<ContextState>(ctx);
                    made = p;
                }
            });
        if (made) {
            // A state dropped with the temporary memory ends its hook too.
            ctx.add_pass_end_hook([weak = std::weak_ptr<ContextState>(made)](Context&) {
                if (const auto st = weak.lock()) {
                    st->sync();
                    st->end_pass();
                }
            });
        }
    }
    return **ptr;
}

// Outside a pass nothing is synced, and callers read the values as they were left.
ContextState& state(Context& ctx) {
    ContextState& st = shared_state(ctx);
    if (ctx.in_pass()) st.sync();
    return st;
}

void ContextState::begin_pass() {
    pass = ctx->cumulative_pass_nr();
    begun = true;
    // Swap first, then clear: the records of the last pass become previous_widgets, and the older
    // list is emptied for reuse. The other order would lose the records that press targeting
    // needs.
    previous_widgets.swap(widgets);
    widgets.clear();
    access.clear();
    submenu_rows.clear();
    closed_menus.clear();
    const Vec2 size = ctx->viewport().inner_size;
    available = {{0.0f, 0.0f}, {std::max(0.0f, size.x), std::max(0.0f, size.y)}};
    tooltip_seen_this_pass = false;
    focus_requested_this_pass.reset();
    drag_started_this_pass = false;
    drag_stopped.reset();
    pressed_this_pass = false;
    // focused_before lags by one pass, so a move made in end_pass is still reported. If focus goes
    // from A to B at the end of pass 5, pass 6 has focused_before A and reports the gain and the
    // loss; in pass 7 it is B and both reports stop.
    focused_before = focus_at_begin;
    focus_at_begin = focused;
    focused_seen_last_pass = focused_seen_this_pass;
    focused_seen_this_pass = false;

    // Interaction constants of the style in force.
    Interaction rules;
    {
        // The constants are copied out so that the lock is not held while the events are worked
        // through.
        std::lock_guard lock(style_mutex);
        rules = (theme_locked() == Theme::Dark ? dark_style : light_style)->interaction;
    }

    // The pointer.
    PointerFacts& p = pointer;
    const InputState& in = ctx->input();
    for (int b = 0; b < kPointerButtonCount; ++b) {
        p.pressed[b] = false;
        p.released[b] = false;
        p.release_pos[b].reset();
    }
    p.moved = false;
    // Taken before the events are read, so that pointer_delta spans all moves of the pass.
    const std::optional<Vec2> pos_before = p.latest_pos;
    const double now = in.time();
    pending_move.reset();
    activation_key = false;
    press_target.reset();
    bool any_press = false;
    for (const Event& e : in.events()) {
        if (const auto* m = std::get_if<PointerMovedEvent>(&e)) {
            p.latest_pos = m->pos;
            p.moved = true;
            // Stays set until the next press: a pointer that strays too far and returns to its
            // origin no longer makes a click.
            if (p.press_origin && distance(m->pos, *p.press_origin) > rules.click_max_distance)
                p.moved_too_much_for_click = true;
        } else if (const auto* b = std::get_if<PointerButtonEvent>(&e)) {
            const int i = static_cast<int>(b->button);
            p.latest_pos = b->pos;
            if (b->pressed) {
                p.pressed[i] = true;
                any_press = true;
                // Compares with the previous press, so it must run before last_press_time and
                // last_press_pos are overwritten. With a delay limit of 0.3, nearby presses at
                // 1.0, 1.2 and 2.0 count 1, 2 and 1.
                const bool near =
                    last_press_pos && distance(*last_press_pos, b->pos) <= rules.click_max_distance;
                click_count = (near && now - last_press_time <= rules.double_click_max_delay)
                                  ? click_count + 1
                                  : 1;
                last_press_time = now;
                last_press_pos = b->pos;
                p.press_origin = b->pos;
                p.press_start_time = now;
                p.moved_too_much_for_click = false;
            } else {
                p.released[i] = true;
                p.release_pos[i] = b->pos;
                // Checked here as well, since a release can bring a new position without a move
                // event before it.
                if (p.press_origin && distance(b->pos, *p.press_origin) > rules.click_max_distance)
                    p.moved_too_much_for_click = true;
            }
        } else if (std::holds_alternative<PointerGoneEvent>(e)) {
            p.latest_pos.reset();
        } else if (const auto* k = std::get_if<KeyEvent>(&e)) {
            if (!k->pressed) continue;
            const Modifiers& mods = k->modifiers;
            // Shift is allowed because it picks the direction. The first navigation key of the
            // pass wins, and the move waits until end_pass so that widgets can still cancel it or
            // keep the key.
            if (k->key == Key::Tab && !mods.ctrl && !mods.alt && !mods.command) {
                if (!pending_move)
                    pending_move = mods.shift ? FocusDirection::Previous : FocusDirection::Next;
            } else if (mods.none() && !pending_move) {
                switch (k->key) {
                    case Key::ArrowUp:
                        pending_move = FocusDirection::Up;
                        break;
                    case Key::ArrowDown:
                        pending_move = FocusDirection::Down;
                        break;
                    case Key::ArrowLeft:
                        pending_move = FocusDirection::Left;
                        break;
                    case Key::ArrowRight:
                        pending_move = FocusDirection::Right;
                        break;
                    default:
                        break;
                }
            }
            // Only notes that such a press exists. The event stays in the list until the focused
            // widget consumes it in interact.
            if (mods.none() && (k->key == Key::Space || k->key == Key::Enter))
                activation_key = true;
        }
    }
    // Read after all events as the final state. A button pressed and released within one pass has
    // pressed and released set but down false.
    for (int b = 0; b < kPointerButtonCount; ++b)
        p.down[b] = in.button_down(static_cast<PointerButton>(b));
    pointer_delta = {};
    // Only the first pass of a frame reports movement; a repeated pass would otherwise apply the
    // same drag distance again. It is also zero when the pointer has just appeared or has gone.
    if (ctx->current_pass_index() == 0 && pos_before && p.latest_pos)
        pointer_delta = *p.latest_pos - *pos_before;
    p.press_count = click_count;

    // The widget a press lands on: the last interactive one under it on the
    // topmost layer in the previous pass.
    if (any_press && p.press_origin) {
        // This pass has no records yet, hence the previous list. There is no break, so a later
        // record replaces an earlier one. If nothing matches, press_target stays empty and
        // interact gives the press to the first interactive widget under the pointer.
        for (const WidgetRecord& w : previous_widgets) {
            if (!w.enabled || !w.sense.interactive()) continue;
            const Vec2 local = to_layer(w.layer, *p.press_origin);
            if (w.rect.contains(local) && layer_on_top_at(w.layer, *p.press_origin))
                press_target = w.id;
        }
    }

    // The state of a menu (open submenu, pass last shown) is dropped when it
    // was last shown (or its submenu set) before the previous pass.
    for (auto it = menus.begin(); it != menus.end();) {
        // In pass 10 a menu whose two marks are at most 8 is dropped, while a mark of 9 keeps it:
        // it may yet be shown in this pass.
        if (it->second.last_shown_pass + 1 < pass && it->second.set_pass + 1 < pass)
            it = menus.erase(it);
        else
            ++it;
    }

    // Areas shown recently paint in their order, raised ones on top.
    std::vector<LayerId> ordered = area_order;
    // The sort has to be stable, because the sequence within one order is what raise changes.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](LayerId a, LayerId b) { return a.order < b.order; });
    for (const LayerId& l : ordered) {
        const auto it = areas.find(l.id);
        if (it != areas.end() && it->second.last_shown_pass + 1 >= pass) ctx->reserve_layer(l);
    }
}

// Closes a menu and every submenu open below it: if A has B open and B has C, all three are
// recorded and their states erased. The check against closed_menus also ends the walk if the links
// form a loop. A menu without state is still recorded as closed.
void ContextState::close_menu_chain(Id menu) {
    if (open_popup && open_popup->id == menu) open_popup.reset();
    std::optional<Id> next = menu;
    while (next && !menu_closed_this_pass(*next)) {
        closed_menus.push_back(*next);
        const auto it = menus.find(*next);
        if (it == menus.end()) break;
        // Must be read before the erase, which destroys the entry.
        next = it->second.open_submenu;
        menus.erase(it);
    }
}

bool ContextState::menu_closed_this_pass(Id menu) const {
    return std::find(closed_menus.begin(), closed_menus.end(), menu) != closed_menus.end();
}

// Tells where a click happened regardless of which widget got it. With several buttons released in
// one pass, the lowest index wins.
std::optional<Vec2> ContextState::click_pos() const {
    if (pointer.moved_too_much_for_click) return std::nullopt;
    for (int b = 0; b < 3; ++b) {
        if (pointer.released[b] && pointer.release_pos[b]) return pointer.release_pos[b];
    }
    return std::nullopt;
}

void ContextState::end_pass() {
    // Keyboard focus: a widget gone for two passes loses it; then the
    // pending move, unless cancelled or kept by the widget.
    if (focused && !focused_seen_this_pass && !focused_seen_last_pass &&
        focus_requested_this_pass != focused) {
        focused.reset();
    }
    if (pending_move) {
        const FocusDirection dir = *pending_move;
        const bool horizontal = dir == FocusDirection::Left || dir == FocusDirection::Right;
        const bool vertical = dir == FocusDirection::Up || dir == FocusDirection::Down;
        const bool tab = dir == FocusDirection::Next || dir == FocusDirection::Previous;
        // The filter counts only if the widget that set it still has focus; one left behind by
        // another widget is ignored.
        const bool kept = focused && focus_filter_id == focused &&
                          ((horizontal && focus_filter.horizontal_arrows) ||
                           (vertical && focus_filter.vertical_arrows) || (tab && focus_filter.tab));
        if (!kept) {
            const std::optional<Id> before = focused;
            move_focus(dir);
            // The widgets see the move in the next pass.
            if (focused != before) ctx->request_repaint();
        }
        pending_move.reset();
    }

    // The pointer: a release ends the press and the drag.
    const int b = pressed_button;
    // This waits until the end so that widgets called later in the pass still see the press and
    // the drag. The test of down covers a button let go without a release event, as on loss of
    // window focus.
    if (pointer.released[b] || !pointer.down[b]) {
        pressed_widget.reset();
        dragged.reset();
    }

    // Popups: an Escape no widget took closes the open one.
    if (open_popup && (!focused || focus_filter_id != focused || !focus_filter.escape)) {
        if (ctx->input().consume_key(Modifiers{}, Key::Escape)) open_popup.reset();
    }
    if (!tooltip_seen_this_pass) tooltip_widget.reset();

    // Done last because shapes are added in layer coordinates during the whole pass. Hit tests use
    // the inverse, in to_layer.
    for (const auto& [layer, t] : transforms) {
        ctx->map_layer_shapes(layer, [&t](ClippedShape& s) { transform_shape(s, t); });
    }
}

// Moves focus among the enabled, focusable widgets of this pass, in the order they called
// interact. A widget recorded twice counts once, at its first place, so that Tab does not stop on
// it twice.
void ContextState::move_focus(FocusDirection dir) {
    std::vector<const WidgetRecord*> candidates;
    for (const WidgetRecord& w : widgets) {
        if (!w.enabled || !w.sense.focusable) continue;
        if (std::any_of(candidates.begin(), candidates.end(),
                        [&w](const WidgetRecord* c) { return c->id == w.id; }))
            continue;
        candidates.push_back(&w);
    }
    if (candidates.empty()) return;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (focused && candidates[i]->id == *focused) current = i;
    }
    const std::size_t n = candidates.size();
    if (dir == FocusDirection::Next) {
        // Wraps around: with three candidates, index 2 goes on to 0. Without a current one, Tab
        // starts at the first and Shift+Tab at the last.
        focused = candidates[current ? (*current + 1) % n : 0]->id;
        return;
    }
    if (dir == FocusDirection::Previous) {
        // n is added before subtracting because the index is unsigned: from 0 of 3, (0 + 3 - 1) %
        // 3 gives 2.
        focused = candidates[current ? (*current + n - 1) % n : n - 1]->id;
        return;
    }
    // Arrows need a starting point, so without a focused candidate they do nothing.
    if (!current) return;
    // Arrows: the nearest widget whose centre lies that way; off-axis
    // distance counts double.
    const Vec2 from = center(candidates[*current]->rect);
    std::optional<std::size_t> best;
    float best_cost = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == *current) continue;
        const Vec2 to = center(candidates[i]->rect);
        float along = 0.0f;
        float across = 0.0f;
        switch (dir) {
            case FocusDirection::Up:
                along = from.y - to.y;
                across = to.x - from.x;
                break;
            case FocusDirection::Down:
                along = to.y - from.y;
                across = to.x - from.x;
                break;
            case FocusDirection::Left:
                along = from.x - to.x;
                across = to.y - from.y;
                break;
            default:
                along = to.x - from.x;
                across = to.y - from.y;
                break;
        }
        if (!(along > 0.0f)) continue;
        // A widget 30 along and 10 across costs 50 and loses to one 45 straight ahead. On equal
        // cost the earlier candidate stays.
        const float cost = along + 2.0f * std::fabs(across);
        if (!best || cost < best_cost) {
            best = i;
            best_cost = cost;
        }
    }
    if (best) focused = candidates[*best]->id;
}

// Records the widget and works out its response for this pass. The steps build on each other:
// focus, hover, taking a press, drag or click, then keyboard activation. pressed_widget and
// dragged outlive the call, so a press taken in one pass is continued by the same id in later
// ones.
Response ContextState::interact(Id id, Rect rect, Rect clip, LayerId layer, Sense sense,
                                bool enabled) {
    Response r;
    r.ctx = ctx;
    r.id = id;
    r.rect = rect;
    r.interact_rect = intersect(rect, clip);
    r.layer = layer;
    r.sense = sense;
    r.enabled = enabled;
    // Recorded before the early return below, so that disabled widgets are listed too; readers
    // check the enabled flag. The rectangle is the clipped one, so hidden parts take no press.
    widgets.push_back({id, layer, r.interact_rect, sense, enabled});

    if (pointer.latest_pos) {
        const Vec2 local = to_layer(layer, *pointer.latest_pos);
        r.contains_pointer =
            r.interact_rect.contains(local) && layer_on_top_at(layer, *pointer.latest_pos);
    }
    if (focused == id) {
        focused_seen_this_pass = true;
        // A disabled widget gives focus up.
        if (!enabled) focused.reset();
    }
    r.has_focus = focused == id;
    r.gained_focus = r.has_focus && focused_before != id;
    r.lost_focus = !r.has_focus && focused_before == id;
    if (!enabled) {
        r.hovered = r.contains_pointer && !dragged;
        return r;
    }
    // During a drag only the dragged widget can be hovered, so others do not light up as the
    // pointer crosses them.
    r.hovered = r.contains_pointer && (!dragged || *dragged == id);

    if (sense.interactive()) {
        for (int b = 0; b < kPointerButtonCount; ++b) {
            // One widget takes the press. When press_target is known, a widget lying underneath is
            // refused even if it calls first.
            if (pointer.pressed[b] && r.contains_pointer && !pressed_this_pass &&
                (!press_target || *press_target == id)) {
                pressed_widget = id;
                pressed_button = b;
                pressed_this_pass = true;
                pressed_pass = pass;
                r.interact_pointer_pos = pointer.press_origin;
            }
        }
    }
    const bool mine = pressed_widget == id;
    const int b = pressed_button;
    if (mine) {
        // Still true in the pass of the release, when down is already false.
        r.is_pointer_button_down_on = pointer.down[b] || pointer.released[b];
        // A drag starts only once the pointer has left the click distance, so a press that hardly
        // moves remains a click.
        if (sense.drag && !dragged && pointer.moved_too_much_for_click &&
            (pointer.down[b] || pointer.released[b])) {
            dragged = id;
            drag_started_this_pass = true;
            drag_started_id = id;
        }
        if (pointer.released[b]) {
            r.interact_pointer_pos = pointer.release_pos[b];
            if (dragged == id) {
                drag_stopped = id;
            } else if (sense.click && !pointer.moved_too_much_for_click && pointer.release_pos[b] &&
                       r.interact_rect.contains(to_layer(layer, *pointer.release_pos[b]))) {
                r.clicked_by[b] = true;
                // Exactly two: a third quick press has count 3 and is a plain click again.
                r.double_clicked_by[b] = pointer.press_count == 2;
            }
        }
    }
    r.drag_stopped = drag_stopped == id;
    // In the pass of the release drag_stopped replaces dragged. A drag that starts and ends within
    // one pass therefore reports only drag_stopped.
    r.dragged = dragged == id && !r.drag_stopped;
    r.drag_started = r.dragged && drag_started_this_pass && drag_started_id == id;
    if (r.dragged) r.interact_pointer_pos = pointer.latest_pos;

    if (r.has_focus && sense.click && activation_key) {
        InputState& in = ctx->input();
        // One call takes one press, Space before Enter. The recount keeps the flag set while
        // presses remain, so a further interact call can use them.
        if (in.consume_key(Modifiers{}, Key::Space) || in.consume_key(Modifiers{}, Key::Enter)) {
            r.fake_primary_click = true;
            activation_key = in.count_presses(Key::Space) + in.count_presses(Key::Enter) > 0;
        }
    }
    return r;
}

// Tells whether nothing covers the layer at this point. An area other than the topmost one is
// covered. A layer without an area entry has no rectangle to test, so it is compared by order
// alone.
bool ContextState::layer_on_top_at(LayerId layer, Vec2 pos) const {
    const LayerId top = top_area_at(pos);
    if (top == layer) return true;
    const bool is_area = areas.contains(layer.id) && layer.id != background_layer().id;
    if (is_area) return false;
    // Not an area: above every area of a lower order.
    return top == background_layer() || top.order < layer.order;
}

LayerId ContextState::top_area_at(Vec2 pos) const {
    std::optional<LayerId> best;
    std::size_t best_rank = 0;
    for (std::size_t i = 0; i < area_order.size(); ++i) {
        const LayerId& l = area_order[i];
        const auto it = areas.find(l.id);
        // Skips areas whose size is not known yet and those not shown in this or the previous
        // pass, which would otherwise block the pointer while invisible.
        if (it == areas.end() || !it->second.sized || it->second.last_shown_pass + 1 < pass)
            continue;
        if (!it->second.rect.contains(to_layer(l, pos))) continue;
        // Higher orders paint above; within one order later ones do.
        if (!best || l.order > best->order || (l.order == best->order && i > best_rank)) {
            best = l;
            best_rank = i;
        }
    }
    return best ? *best : background_layer();
}

// Moves the layer behind all others in the list, or adds it if absent. Hit tests follow at once;
// the layers are reserved in the new sequence at the next begin_pass.
void ContextState::raise(LayerId layer) {
    const auto it = std::find(area_order.begin(), area_order.end(), layer);
    if (it != area_order.end()) area_order.erase(it);
    area_order.push_back(layer);
}

void ContextState::keep_above(LayerId layer, LayerId below) {
    const auto l = std::find(area_order.begin(), area_order.end(), layer);
    const auto b = std::find(area_order.begin(), area_order.end(), below);
    // Raises only when the layer currently lies under the other one, so an order that already fits
    // is left alone.
    if (l != area_order.end() && b != area_order.end() && b > l) raise(layer);
}

// Converts a screen position into the layer's own coordinates, in which widget and area rectangles
// are kept. Without a transform the two are the same.
Vec2 ContextState::to_layer(LayerId layer, Vec2 pos) const {
    for (const auto& [l, t] : transforms) {
        if (l == layer) return t.invert(pos);
    }
    return pos;
}

}  // namespace detail

using detail::state;

const PointerFacts& pointer(Context& ctx) {
    return state(ctx).pointer;
}
std::optional<Vec2> latest_pointer_pos(Context& ctx) {
    return state(ctx).pointer.latest_pos;
}
Vec2 pointer_delta(Context& ctx) {
    return state(ctx).pointer_delta;
}
bool widget_was_hovered(Context& ctx, Id id) {
    detail::ContextState& st = state(ctx);
    const std::optional<Vec2> pos = st.pointer.latest_pos;
    if (!pos) return false;
    const auto find = [id](const std::vector<detail::WidgetRecord>& list) {
        const detail::WidgetRecord* found = nullptr;
        for (const detail::WidgetRecord& w : list) {
            if (w.id == id) found = &w;
        }
        return found;
    };
    const detail::WidgetRecord* w = find(st.widgets);
    // Falls back to the previous pass, so the question can be asked before the widget is placed in
    // this one.
    if (w == nullptr) w = find(st.previous_widgets);
    if (w == nullptr) return false;
    return w->rect.contains(st.to_layer(w->layer, *pos)) && st.layer_on_top_at(w->layer, *pos);
}
std::optional<Id> dragged_id(Context& ctx) {
    return state(ctx).dragged;
}
bool is_being_dragged(Context& ctx, Id id) {
    return state(ctx).dragged == id;
}
void stop_dragging(Context& ctx) {
    detail::ContextState& st = state(ctx);
    st.dragged.reset();
    // The press has to go too: with the button still down and the distance exceeded, the next
    // interact call would start the drag again.
    st.pressed_widget.reset();
}

std::optional<Id> focused_id(Context& ctx) {
    return state(ctx).focused;
}
bool has_focus(Context& ctx, Id id) {
    return state(ctx).focused == id;
}
void request_focus(Context& ctx, Id id) {
    detail::ContextState& st = state(ctx);
    st.focused = id;
    // Keeps end_pass from dropping the focus of a widget that is not shown until later.
    st.focus_requested_this_pass = id;
}
void surrender_focus(Context& ctx, Id id) {
    detail::ContextState& st = state(ctx);
    if (st.focused == id) st.focused.reset();
}
// Ignored unless the widget has focus, so it has to be set after focus is gained.
void set_focus_lock_filter(Context& ctx, Id id, EventFilter filter) {
    detail::ContextState& st = state(ctx);
    if (st.focused != id) return;
    st.focus_filter_id = id;
    st.focus_filter = filter;
}
std::optional<FocusDirection> pending_focus_move(Context& ctx) {
    return state(ctx).pending_move;
}
void cancel_focus_move(Context& ctx) {
    state(ctx).pending_move.reset();
}
bool window_has_focus(Context& ctx) {
    return ctx.viewport().focused;
}

LayerId background_layer() {
    return {Order::Background, Id::from_text("background")};
}
void move_to_top(Context& ctx, LayerId layer) {
    state(ctx).raise(layer);
}
LayerId layer_id_at(Context& ctx, Vec2 pos) {
    return state(ctx).top_area_at(pos);
}
// Lists the areas from bottom to top, leaving out those not sized or not shown lately.
std::vector<LayerId> area_layers_in_order(Context& ctx) {
    detail::ContextState& st = state(ctx);
    std::vector<LayerId> out;
    for (const LayerId& l : st.area_order) {
        const auto it = st.areas.find(l.id);
        if (it != st.areas.end() && it->second.sized && it->second.last_shown_pass + 1 >= st.pass)
            out.push_back(l);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](LayerId a, LayerId b) { return a.order < b.order; });
    return out;
}
// Returns the last known rectangle even if the area has not been shown for a while.
std::optional<Rect> area_rect(Context& ctx, Id area) {
    detail::ContextState& st = state(ctx);
    const auto it = st.areas.find(area);
    if (it == st.areas.end() || !it->second.sized) return std::nullopt;
    return it->second.rect;
}
// Stays in force until replaced. It applies at the end of the pass, so it also covers shapes
// already added to the layer.
void set_transform_layer(Context& ctx, LayerId layer, LayerTransform transform) {
    detail::ContextState& st = state(ctx);
    for (auto& [l, t] : st.transforms) {
        if (l == layer) {
            t = transform;
            return;
        }
    }
    st.transforms.emplace_back(layer, transform);
}
std::optional<LayerTransform> layer_transform(Context& ctx, LayerId layer) {
    for (const auto& [l, t] : state(ctx).transforms) {
        if (l == layer) return t;
    }
    return std::nullopt;
}

bool is_popup_open(Context& ctx, Id popup) {
    const auto& open = state(ctx).open_popup;
    return open && open->id == popup;
}
bool any_popup_open(Context& ctx) {
    return state(ctx).open_popup.has_value();
}
void open_popup(Context& ctx, Id popup) {
    detail::ContextState& st = state(ctx);
    // Opening the popup that is already open keeps its original pass. Any other popup is replaced,
    // since only one can be open.
    if (st.open_popup && st.open_popup->id == popup) return;
    st.open_popup = detail::OpenPopup{popup, st.pass};
}
void close_popup(Context& ctx, Id popup) {
    detail::ContextState& st = state(ctx);
    if (st.open_popup && st.open_popup->id == popup) st.open_popup.reset();
}
void toggle_popup(Context& ctx, Id popup) {
    if (is_popup_open(ctx, popup)) {
        close_popup(ctx, popup);
    } else {
        open_popup(ctx, popup);
    }
}
void close_all_popups(Context& ctx) {
    state(ctx).open_popup.reset();
}

void mark_menu_shown(Context& ctx, Id menu) {
    detail::ContextState& st = state(ctx);
    // Creates the state if needed. Without this call in each pass the menu counts as no longer
    // shown.
    st.menus[menu].last_shown_pass = st.pass;
}
void set_open_submenu(Context& ctx, Id menu, Id submenu) {
    detail::ContextState& st = state(ctx);
    detail::MenuState& m = st.menus[menu];
    m.open_submenu = submenu;
    // The mark keeps the submenu alive until it has had a chance to be shown.
    m.set_pass = st.pass;
}
void clear_open_submenu(Context& ctx, Id menu) {
    detail::ContextState& st = state(ctx);
    const auto it = st.menus.find(menu);
    if (it != st.menus.end()) it->second.open_submenu.reset();
}
std::optional<Id> open_submenu(Context& ctx, Id menu) {
    // A menu not shown lately has no state any more (see begin_pass); a
    // submenu not shown lately is closed here.
    detail::ContextState& st = state(ctx);
    const auto it = st.menus.find(menu);
    if (it == st.menus.end() || !it->second.open_submenu) return std::nullopt;
    detail::MenuState& m = it->second;
    const auto sub = st.menus.find(*m.open_submenu);
    // The later of the two marks counts. A submenu set in pass 10 and not shown yet is still open
    // in pass 11; if it is still unshown in pass 12, 10 + 1 < 12 closes it.
    const std::uint64_t sub_last =
        std::max(m.set_pass, sub == st.menus.end() ? 0 : sub->second.last_shown_pass);
    if (sub_last + 1 < st.pass) {
        m.open_submenu.reset();
        return std::nullopt;
    }
    return m.open_submenu;
}

void record_access_node(Context& ctx, AccessNode node) {
    state(ctx).access.push_back(std::move(node));
}
// Returns a copy of what has been recorded so far; begin_pass empties the list.
std::vector<AccessNode> access_nodes(Context& ctx) {
    return state(ctx).access;
}

}  // namespace gui
