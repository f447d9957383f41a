/*
 * Divides an area into two regions with a draggable handle between them. show_split_pane derives
 * the allowed range from the available space, registers the handle at the current position, and
 * lets drag_split_position turn the pointer's movement into a new one. The regions and the visible
 * handle are then placed from that result, so they follow the pointer within the same frame. The
 * caller owns the position, while the start of a drag lives in the context's temporary memory
 * under the handle's id.
 */
#include "vidid/components/split_pane.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "../widget_text.hpp"
#include "gui/interact.hpp"
#include "vidid/status.hpp"

namespace vidid {
namespace {

using gui::Rect;
using gui::Vec2;

// The press's coordinate along the split axis and the position then.
struct DragRecord {
    float coordinate = 0.0f;
    float position = 0.0f;
};

bool horizontal_split(const SplitPane& pane) {
    return pane.side == 0 || pane.side == 1;
}

float clamp_to(float v, SplitRange range) {
    // Unlike std::clamp this is defined for lo above hi, where lo wins. A NaN v also gives lo.
    return std::max(range.lo, std::min(v, range.hi));
}

// A point on the screen in the coordinates of the handle's layer.
Vec2 to_layer(gui::Context& ctx, const gui::Response& handle, Vec2 p) {
    if (const std::optional<gui::LayerTransform> t = gui::layer_transform(ctx, handle.layer)) {
        return t->invert(p);
    }
    return p;
}

// The three bands from the primary side: primary, handle, secondary.
struct Bands {
    Rect primary;
    Rect handle;
    Rect secondary;
};

// p is the primary's extent measured from its own side and h is the handle's thickness. For a
// width of 300 with p = 100 and h = 8, side 0 puts the handle at 100 to 108 and side 1 at 192 to
// 200. Neighbouring bands share an edge, so no gap opens.
Bands bands_of(const SplitPane& pane, Rect r, float p, float h) {
    switch (pane.side) {
        case 1:
            return {{{r.max.x - p, r.min.y}, r.max},
                    {{r.max.x - p - h, r.min.y}, {r.max.x - p, r.max.y}},
                    {r.min, {r.max.x - p - h, r.max.y}}};
        case 2:
            return {{r.min, {r.max.x, r.min.y + p}},
                    {{r.min.x, r.min.y + p}, {r.max.x, r.min.y + p + h}},
                    {{r.min.x, r.min.y + p + h}, r.max}};
        case 3:
            return {{{r.min.x, r.max.y - p}, r.max},
                    {{r.min.x, r.max.y - p - h}, {r.max.x, r.max.y - p}},
                    {r.min, {r.max.x, r.max.y - p - h}}};
        default:
            return {{r.min, {r.min.x + p, r.max.y}},
                    {{r.min.x + p, r.min.y}, {r.min.x + p + h, r.max.y}},
                    {{r.min.x + p + h, r.min.y}, r.max}};
    }
}

void run_region(gui::Ui& ui, gui::Id id, Rect region, const std::function<void(gui::Ui&)>& add) {
    gui::UiBuilder b;
    // A fixed id per region keeps its widgets' state apart from the other's while the split moves.
    b.id_salt = id;
    b.max_rect = region;
    b.clip_rect = region;
    b.min_size = {region.width(), region.height()};
    b.max_size = Vec2{region.width(), region.height()};
    gui::Ui child = ui.new_child(b);
    if (add) add(child);
}

}  // namespace

void show_split_pane(const SplitPane& pane, gui::Ui& ui, float& position,
                     const std::function<void(gui::Ui&)>& primary,
                     const std::function<void(gui::Ui&)>& secondary) {
    const KitTheme theme = theme_for_ui(ui);
    const gui::Id pane_id = hash_id_pair(ui.id(), gui::Id::from_value(pane.id));
    const Vec2 avail = ui.available_size();
    const gui::Response whole = ui.allocate_exact_size(
        {std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)}, gui::Sense::hover_only());
    const Rect r = whole.rect;
    const float total = horizontal_split(pane) ? r.width() : r.height();
    // An area thinner than 8 goes entirely to the handle, which leaves space at 0 rather than
    // negative.
    const float h = std::min(total, 8.0f);
    const float space = total - h;

    SplitRange range;
    const double minima =
        static_cast<double>(pane.min_primary) + static_cast<double>(pane.min_secondary);
    // When both minimums can't be met, they shrink in proportion and the handle is fixed in place.
    // Minimums of 200 and 100 with 150 to share give 200 * 150 / 300 = 100 as both ends of the
    // range. As space isn't negative, minima is above 0 here and the division is defined.
    if (static_cast<double>(space) < minima) {
        const auto share = static_cast<float>(static_cast<double>(pane.min_primary) *
                                              static_cast<double>(space) / minima);
        range = {share, share};
    } else {
        range = {pane.min_primary, std::max(pane.min_primary, space - pane.min_secondary)};
    }
    const float stored = std::isfinite(position) ? position : pane.default_position;
    // The clamped value isn't written back, so a pane squeezed by a small window returns to its
    // stored position when there is room again.
    const float p = clamp_to(stored, range);

    const Bands first = bands_of(pane, r, p, h);
    // Has to come before the drag is evaluated, which needs this response, so it uses the position
    // from before the movement.
    const gui::Response handle =
        ui.interact(first.handle, pane_id.with("handle"), gui::Sense::click_and_drag());
    const float p2 = drag_split_position(pane, ui, handle, position, range, p);

    const Bands bands = bands_of(pane, r, p2, h);
    run_region(ui, pane_id.with("primary"), bands.primary, primary);
    run_region(ui, pane_id.with("secondary"), bands.secondary, secondary);
    paint_split_handle(pane, ui, handle, bands.handle, theme);
}

float drag_split_position(const SplitPane& pane, gui::Ui& ui, const gui::Response& handle,
                          float& position, SplitRange range, float current) {
    // Written as a negation so that a NaN bound is turned away too.
    if (!(range.lo <= range.hi)) return current;
    gui::Context& ctx = ui.ctx();
    const gui::Id key = handle.id.with("resize");
    const gui::PointerFacts& facts = gui::pointer(ctx);
    constexpr int kPrimary = static_cast<int>(gui::PointerButton::Primary);
    const bool pressed = facts.pressed[kPrimary];
    const bool held = facts.down[kPrimary];
    const std::optional<Vec2> release = facts.release_pos[kPrimary];
    const bool horizontal = horizontal_split(pane);
    const auto along = [horizontal](Vec2 v) { return horizontal ? v.x : v.y; };

    // Losing focus or being disabled ends the drag for good; it takes a new press to start
    // another.
    if (!gui::window_has_focus(ctx) || !handle.enabled) {
        ctx.memory().remove_temp<DragRecord>(key);
        return current;
    }
    if (handle.is_pointer_button_down_on && pressed && facts.press_origin) {
        // Measured from where the press began, so that movement made before it counted as a drag
        // isn't lost.
        const Vec2 origin = to_layer(ctx, handle, *facts.press_origin);
        ctx.memory().insert_temp(key, DragRecord{along(origin), current});
    }
    // Copied before removal, because the frame of the release still needs it for the final
    // movement.
    const std::optional<DragRecord> record = ctx.memory().get_temp<DragRecord>(key);
    if (!held) ctx.memory().remove_temp<DragRecord>(key);

    if (handle.double_clicked()) {
        // Stores the unclamped default, so the full value applies once the range allows it.
        position = pane.default_position;
        return clamp_to(pane.default_position, range);
    }
    if (!record) return current;

    std::optional<Vec2> point;
    if (handle.dragged && held) {
        point = handle.interact_pointer_pos;
        if (!point) return current;
    } else {
        point = release;
        // Also ends here while the button is held but the movement doesn't count as a drag yet.
        if (!point) return current;
        // A plain click mustn't move the split by the pointer's small jitter.
        if (handle.clicked_by[kPrimary]) return current;
    }
    // Measured from the press and not added up frame by frame, so after overshooting a limit the
    // handle meets the pointer again where it left it.
    float delta = along(to_layer(ctx, handle, *point)) - record->coordinate;
    // On sides 1 and 3 the primary grows as the coordinate falls: pressed at 196 with position
    // 100, a pointer at 186 gives -10, turned to +10, hence 110.
    if (pane.side == 1 || pane.side == 3) delta = -delta;
    const float candidate = clamp_to(record->position + delta, range);
    // Leaves the caller's position untouched when nothing moved, including a stored value outside
    // the current range.
    if (candidate == current) return current;
    position = candidate;
    ctx.request_repaint();
    return candidate;
}

void paint_split_handle(const SplitPane& pane, gui::Ui& ui, const gui::Response& handle, Rect rect,
                        const KitTheme& theme) {
    const bool horizontal = horizontal_split(pane);
    const bool dragged = handle.dragged;
    const bool hovered = handle.hovered;
    if (hovered || dragged) {
        ui.ctx().set_cursor_icon(horizontal ? gui::CursorIcon::ResizeHorizontal
                                            : gui::CursorIcon::ResizeVertical);
    }
    if (!ui.is_rect_visible(rect)) return;
    // Clipping to the band keeps the grip off both regions when the area is shorter than it.
    const gui::Painter painter = ui.painter().with_clip(rect);

    float width = 1.0f;
    gui::Color32 line = theme.border;
    gui::Color32 grip = mix_color(theme.border, theme.muted_text, 0.35f);
    bool active = false;
    // Dragging is tested first, since the pointer can be over the handle at the same time.
    if (dragged) {
        width = 1.5f;
        line = theme.accent;
        grip = theme.accent;
        active = true;
    } else if (hovered) {
        width = 1.5f;
        line = mix_color(theme.border, theme.accent, 0.55f);
        grip = theme.accent;
        active = true;
    }
    const Vec2 c = detail::center_of(rect);
    if (horizontal) {
        painter.line_segment({c.x, rect.min.y}, {c.x, rect.max.y}, {width, line});
    } else {
        painter.line_segment({rect.min.x, c.y}, {rect.max.x, c.y}, {width, line});
    }
    const float length = active ? 26.0f : 14.0f;
    const float thickness = active ? 3.0f : 2.0f;
    const Vec2 size = horizontal ? Vec2{thickness, length} : Vec2{length, thickness};
    painter.rect_filled(detail::centred_rect(c, size), gui::CornerRadius::same(2), grip);
}

}  // namespace vidid
