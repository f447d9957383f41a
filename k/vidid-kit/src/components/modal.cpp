/*
 * Supplies the timing, limits, dismissal test and painting that a modal window is assembled from.
 * modal_enter turns the time since the modal appeared into fades and an offset, and the painting
 * functions take such an amount from 0 to 1 to scale their opacity. modal_enter and
 * scrim_dismissed keep state in the context's temporary memory under the modal's id, so both rely
 * on being called in each frame while it is open.
 */
#include "vidid/components/modal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "../widget_text.hpp"
#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "gui/interact.hpp"
#include "vidid/shell.hpp"

namespace vidid {
namespace {

using gui::Color32;
using gui::Rect;
using gui::Vec2;

// The time the modal appeared and the last frame in which it was seen.
struct EnterRecord {
    double start = 0.0;
    std::uint64_t frame = 0;
};

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Starts fast and slows toward 1: halfway through the duration it is already 1 - 0.5³ = 0.875. The
// duration must not be 0.
double ease_out_cubic(double t, double duration) {
    const double u = 1.0 - clamp01(t / duration);
    return 1.0 - u * u * u;
}

Rect screen_rect(gui::Context& ctx) {
    return {{0.0f, 0.0f}, ctx.viewport().inner_size};
}

std::uint8_t alpha_byte(float v) {
    // The clamp has to precede the cast, or 300 would wrap to 44.
    return static_cast<std::uint8_t>(std::clamp(base::round_sat<int>(v), 0, 255));
}

// Unmultiplied components to the toolkit's colour: transparent at alpha 0,
// opaque at 255, premultiplied otherwise.
Color32 from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return Color32::transparent();
    if (a == 255) return Color32::opaque(r, g, b);
    return Color32::from_unmultiplied(r, g, b, a);
}

}  // namespace

ModalEnter modal_enter(gui::Context& ctx, gui::Id id, bool no_animation) {
    // Returns the end state at once, without a stored record or a repaint request.
    if (no_animation || theme_for_context(ctx).reduced_motion) return {1.0f, 1.0f, 1.0f, 0.0f};
    double now = ctx.input().time();
    // A NaN stored as the start would spoil the later frames too.
    if (!std::isfinite(now)) now = 0.0;
    const std::uint64_t frame = ctx.frame_nr();
    const gui::Id key = id.with("vidid-modal-enter");
    double start = now;
    // A record from this frame or the previous one continues the animation; an older one means the
    // modal was closed in between, so it starts again. A record of frame 41 still counts in frame
    // 42 but not in 43. The saturating add avoids a wrap at the largest frame number.
    if (const std::optional<EnterRecord> record = ctx.memory().get_temp<EnterRecord>(key);
        record && base::sat_add<std::uint64_t>(record->frame, 1) >= frame) {
        start = record->start;
    }
    ctx.memory().insert_temp(key, EnterRecord{start, frame});

    const double t = std::max(now - start, 0.0);
    // Keeps frames coming until the longest of the three curves has finished.
    if (t < 0.22) ctx.request_repaint();
    ModalEnter e;
    e.fade_slow = static_cast<float>(ease_out_cubic(t, 0.17));
    e.fade_fast = static_cast<float>(ease_out_cubic(t, 0.13));
    // A critically damped curve over 0.22 seconds. At h = 8 the raw value is about 0.99698, so the
    // division makes it end at 1 rather than just short. Halfway, h = 4 gives a settle of about
    // 0.911 and an offset of about 1.07 out of 12.
    const double h = 8.0 * clamp01(t / 0.22);
    const double settle = clamp01((1.0 - base::exp_f64(-h) * (1.0 + h)) / 0.99698085);
    e.settle = static_cast<float>(settle);
    e.offset = 12.0f * (1.0f - e.settle);
    return e;
}

Rect modal_bounds(gui::Context& ctx) {
    const Rect s = screen_rect(ctx);
    // Margins are a tenth of the screen up to 12 and 8, so 800 by 600 leaves 776 by 584. On a tiny
    // screen the 32 minimum wins, even if the bounds then pass its edge.
    const float mx = std::clamp(0.1f * s.width(), 0.0f, 12.0f);
    const float my = std::clamp(0.1f * s.height(), 0.0f, 8.0f);
    return {{s.min.x + mx, s.min.y + my},
            {std::max(s.max.x - mx, s.min.x + mx + 32.0f),
             std::max(s.max.y - my, s.min.y + my + 32.0f)}};
}

bool scrim_dismissed(gui::Context& ctx, gui::Id id, const gui::Response& scrim, Rect card) {
    const gui::PointerFacts& facts = gui::pointer(ctx);
    constexpr int kPrimary = static_cast<int>(gui::PointerButton::Primary);
    const bool pressed = facts.pressed[kPrimary];
    const bool released = facts.released[kPrimary];
    const std::optional<Vec2> pos = gui::latest_pointer_pos(ctx);
    const gui::Id armed_key = id.with("scrim-armed");

    const bool outside = pos && detail::contains_inclusive(screen_rect(ctx), *pos) &&
                         !detail::contains_inclusive(card, *pos);
    bool over_scrim = true;
    if (pos) {
        const gui::LayerId top = gui::layer_id_at(ctx, *pos);
        over_scrim = top.order == gui::Order::Background || top.order == gui::Order::Middle ||
                     top == scrim.layer;
    }
    // A press arms the dismissal only outside the card and with no higher layer under the pointer.
    // Dragging out of the card, say while selecting text, therefore doesn't close it. This runs
    // before the release test so that a press and release in one frame still work.
    if (pressed) ctx.memory().insert_temp(armed_key, outside && over_scrim);
    if (scrim.clicked() && (!pos || !detail::contains_inclusive(card, *pos))) {
        // Disarms on this path as well, so one click can't dismiss twice.
        ctx.memory().insert_temp(armed_key, false);
        return true;
    }
    if (released) {
        const bool armed = ctx.memory().get_temp<bool>(armed_key).value_or(false);
        ctx.memory().insert_temp(armed_key, false);
        return armed && outside;
    }
    return false;
}

void paint_scrim(gui::Context& ctx, gui::Ui& ui, bool dark, float amount) {
    const Rect rect = screen_rect(ctx);
    const auto [maximized, fullscreen] = viewport_maximized_fullscreen(ctx);
    // Follows the window's rounded corners, which are square when it is maximized or fullscreen.
    const gui::CornerRadius radius =
        maximized || fullscreen ? gui::CornerRadius{} : gui::CornerRadius::same(10);
    const float t = detail::clamp_unit(amount);
    if (t <= 0.002f || rect.width() <= 2.0f || rect.height() <= 2.0f) return;
    const Color32 colour = dark ? from_unmultiplied(8, 10, 14, alpha_byte(128.0f * t))
                                : from_unmultiplied(15, 20, 30, alpha_byte(52.0f * t));
    ui.painter().rect_filled(rect, radius, colour);
}

gui::Shape modal_card_shadow(Rect card, gui::CornerRadius corner_radius, bool dark, float amount) {
    const float t = detail::clamp_unit(amount);
    if (t <= 0.01f) return gui::PathShape{};
    const float b = dark ? 10.0f : 8.0f;
    gui::BoxShadowShape shadow;
    shadow.rect = card;
    shadow.radius = corner_radius;
    // The shadow drops further as the card appears, in a dark theme from about 5 to 10.
    shadow.offset = {0.0f, static_cast<float>(
                               std::clamp(base::round_sat<int>(b * (0.5f + 0.5f * t)), -128, 127))};
    shadow.blur = dark ? 28.0f : 24.0f;
    shadow.spread = 0.0f;
    shadow.color = Color32{0, 0, 0, alpha_byte(dark ? 96.0f * t : 24.0f * t)};
    return shadow;
}

void paint_modal_card_edge(const gui::Painter& painter, Rect card, gui::CornerRadius corner_radius,
                           const KitTheme& theme, float amount) {
    const float t = detail::clamp_unit(amount);
    if (t <= 0.01f) return;
    const Color32 base_edge = theme.dark
                                  ? mix_color(theme.border, Color32::opaque(255, 255, 255), 0.07f)
                                  : Color32::from_unmultiplied(15, 23, 42, 24);
    // Fades the edge by scaling alpha alone: the light edge's 24 becomes 12 at half amount.
    const Color32 u = base_edge.to_unmultiplied();
    const Color32 edge = from_unmultiplied(u.r, u.g, u.b, alpha_byte(static_cast<float>(u.a) * t));
    painter.rect_stroke(card, corner_radius, {1.0f, edge}, gui::StrokeKind::Inside);
    if (!theme.dark) return;
    const float r = std::max<float>(std::max(corner_radius.nw, corner_radius.ne), 10.0f);
    // The top highlight runs between the rounded corners and is left out when under 8 of it would
    // remain. With radius 12 the card must be wider than 32.
    if (card.width() > 2.0f * r + 8.0f) {
        const std::uint8_t a = alpha_byte(16.0f * t);
        painter.line_segment({card.min.x + r, card.min.y + 1.0f},
                             {card.max.x - r, card.min.y + 1.0f}, {1.0f, Color32{a, a, a, a}});
    }
}

}  // namespace vidid
