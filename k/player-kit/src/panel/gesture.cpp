/*
 * Draws a pad whose puck sets density from left to right and effort from bottom to top, together
 * with the panel header above it. show_gesture_panel first works out the layout, then lets
 * pointer, arrow keys and double click write straight into the settings, and paints last so that
 * the puck shows this frame's values. The values found on entry are compared once after all input,
 * and a difference asks for ApplySettings. Pointer input and painting use the same travel limits,
 * which keeps the puck under the pointer.
 */
#include "player_kit/panel/gesture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/fmath.hpp"
#include "controls.hpp"
#include "gui/ui.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

namespace {

constexpr gui::Color32 kDarkInk = gui::Color32::opaque(35, 41, 37);

// The value must lie within a byte's range, as the cast checks nothing; the caller below passes 8
// down to 4.
std::uint8_t radius_byte(float r) {
    return static_cast<std::uint8_t>(r);
}

}  // namespace

void paint_panel_header(gui::Ui& ui, gui::Rect r, std::string_view title, gui::Color32 accent,
                        bool dark) {
    const gui::Painter p = ui.painter().with_clip(r);
    const gui::Color32 color = dark ? kCream : kDarkInk;
    const gui::FontId font = proportional(14.0f);
    // Holding back 35 leaves each rule at least 9.5 long after its gap of 8, even beside a title
    // that takes all the room.
    const float room = r.width() - 35.0f;
    float width = std::min(text_width(ui.ctx(), title, font), room);
    // With NaN as its first argument std::min returns NaN, which would then spread into every
    // position below.
    if (std::isnan(width)) width = room;
    const float cx = (r.min.x + r.max.x) / 2.0f;
    const float cy = (r.min.y + r.max.y) / 2.0f;
    vidid_studio::paint_fitted_label(
        p, rect(cx - width / 2.0f, r.min.y, cx + width / 2.0f, r.max.y), title, font, color);
    const gui::Color32 hairline = vidid_studio::panel_scale(color, 0.4f);
    const gui::Color32 dot_color = dark ? accent : kDarkInk;
    // For a header from 0 to 200 with a title 60 wide, the rules run from 0 to 62 and from 138 to
    // 200, with dots at 31 and 169.
    const float spans[2][2] = {{r.min.x, cx - width / 2.0f - 8.0f},
                               {cx + width / 2.0f + 8.0f, r.max.x}};
    for (const auto& span : spans) {
        p.line_segment({span[0], cy}, {span[1], cy}, gui::Stroke{1.0f, hairline});
        p.circle_filled({(span[0] + span[1]) / 2.0f, cy}, 1.5f, dot_color);
    }
}

// Both pairs name the low end first, matching the direction in which density and effort grow. The
// pad uses this as its accessibility label.
std::string gesture_pad_label(const PanelContext& context) {
    return fmt::format("{}   {} ↔ {}   {} ↔ {}", text(context, "sticks"), text(context, "space"),
                       text(context, "busy"), text(context, "gentle"), text(context, "strong"));
}

void show_gesture_panel(gui::Ui& ui, gui::Rect r, const PanelContext& context,
                        player::Settings& settings, std::optional<PlayerAction>& action) {
    gui::Context& ctx = ui.ctx();
    const float density0 = settings.density;
    const float effort0 = settings.effort;
    const float l = r.min.x + 11.0f;
    const float rr = r.max.x - 11.0f;
    const float t = r.min.y + 7.0f;
    const float b = r.max.y - 7.0f;
    const float w = rr - l;
    const gui::Color32 accent = accent_of(context);
    paint_panel_header(ui, rect(l, t, rr, t + 26.0f), text(context, "sticks"), accent,
                       context.dark_visuals);

    const float t2 = t + 31.0f;
    const float b2 = b - 2.0f;
    // Below a height of 113 the labels and insets shrink together, leaving more of it to the pad.
    const bool small = b2 - t2 < 113.0f;
    const float label_size = small ? 11.5f : 12.5f;
    const float label_height = small ? 16.0f : 19.0f;
    const float inset = small ? 18.0f : 22.0f;
    const gui::FontId label_font = proportional(label_size);
    const std::string_view space = text(context, "space");
    const std::string_view busy = text(context, "busy");
    // The side space is a share of the width within bounds, but never less than either label needs
    // plus 6.
    const float side =
        std::max({std::clamp(0.185f * w, 36.0f, 59.0f), text_width(ctx, space, label_font) + 6.0f,
                  text_width(ctx, busy, label_font) + 6.0f});
    // The sides give way before the pad drops under 94: with w 180 and side 50 the margin is 43
    // and the pad exactly 94 wide. Below 94 the margin is zero and the pad takes the whole width.
    const float margin = std::min(std::max(w - 94.0f, 0.0f) / 2.0f, side);
    const gui::Rect pad = rect(l + margin, t2 + inset, rr - margin, b2 - inset);
    const float hw = pad.width() / 2.0f;
    const float hh = pad.height() / 2.0f;
    const gui::Vec2 pc = center(pad);
    // The puck's radius follows the pad's height, from 8 to 14. Its centre stays that radius plus
    // 1.5 away from the edges, so a pad 60 high has a radius of 10.2 and an inset of 11.7.
    const float k = std::clamp(0.17f * pad.height(), 8.0f, 14.0f);
    const float e = k + 1.5f;
    const float xa = pad.min.x + e;
    const float xb = pad.max.x - e;
    const float ya = pad.min.y + e;
    const float yb = pad.max.y - e;

    // The touch area also covers the labels around the pad; a press there is clamped to the
    // nearest end of the travel.
    const gui::Response resp = ui.interact(rect(l, t2 + 1.0f, rr, b2 - 1.0f), ui.id().with("touch"),
                                           gui::Sense::click_and_drag());
    // Testing for the held button as well moves the puck on the press itself, before it counts as
    // a click or a drag. Taking focus lets the arrow keys carry on from there.
    if (resp.interact_pointer_pos &&
        (resp.clicked() || resp.dragged || resp.is_pointer_button_down_on)) {
        resp.request_focus();
        const gui::Vec2 at = layer_point(ui, *resp.interact_pointer_pos);
        // A pad smaller than its puck has no travel: the pointer leaves the
        // value of that direction alone.
        if (xb - xa > 0.0f) settings.density = clamp01((at.x - xa) / (xb - xa));
        // Screen positions grow downwards, so the difference is taken from the bottom to make up
        // mean more effort.
        if (yb - ya > 0.0f) settings.effort = clamp01((yb - at.y) / (yb - ya));
    }
    if (gui::window_has_focus(ctx) && resp.has_focus && keys_usable(ui)) {
        gui::EventFilter filter;
        // The filter claims the arrows for the pad while it has focus; otherwise they would move
        // the focus to another control.
        filter.horizontal_arrows = true;
        filter.vertical_arrows = true;
        gui::set_focus_lock_filter(ctx, resp.id, filter);
        gui::Modifiers held;
        // The shift state is part of the key match, so arrows are still found with shift held, and
        // then step by 0.01 instead of 0.05.
        held.shift = ctx.input().modifiers().shift;
        const float step = held.shift ? 0.01f : 0.05f;
        struct Binding {
            gui::Key key;
            float* value;
            float sign;
        };
        const Binding bindings[] = {{gui::Key::ArrowLeft, &settings.density, -1.0f},
                                    {gui::Key::ArrowRight, &settings.density, 1.0f},
                                    {gui::Key::ArrowUp, &settings.effort, 1.0f},
                                    {gui::Key::ArrowDown, &settings.effort, -1.0f}};
        for (const Binding& binding : bindings) {
            // Each press waiting in the input counts, so three presses in one pass move the value
            // by 0.15, up to the limits.
            while (ctx.input().consume_key(held, binding.key)) {
                *binding.value = clamp01(*binding.value + binding.sign * step);
                gui::cancel_focus_move(ctx);
            }
        }
    }
    // This comes after the pointer code because the same click has just moved the puck, and the
    // reset must win. A scene number above 2 uses the third row, so the profile needs at least
    // three.
    if (resp.double_clicked()) {
        const auto& row = context.profile.scenes[std::min<std::size_t>(settings.scene, 2)];
        settings.density = row.density;
        settings.effort = row.effort;
    }
    if (resp.dragged) {
        ctx.set_cursor_icon(gui::CursorIcon::Grabbing);
    } else {
        hover_cursor(resp, gui::CursorIcon::Grab);
    }
    describe(resp, gui::AccessRole::Unknown, gesture_pad_label(context));
    // Only the outcome counts: input that ends on the values from before asks for nothing.
    if (!(settings.density == density0) || !(settings.effort == effort0)) {
        action = PlayerAction::plain(PlayerActionTag::ApplySettings);
    }

    // Drawing, with this frame's values.
    const gui::Painter p = ui.painter().with_clip(rect(l, t2, rr, b2));
    const gui::Color32 label_color =
        context.dark_visuals ? kCream : gui::Color32::opaque(36, 41, 35);
    vidid_studio::paint_fitted_label(p, rect(l + 2.0f, t2, pad.min.x - 2.0f, b2), space, label_font,
                                     label_color);
    vidid_studio::paint_fitted_label(p, rect(pad.max.x + 2.0f, t2, rr - 2.0f, b2), busy, label_font,
                                     label_color);
    vidid_studio::paint_fitted_label(p, rect(pad.min.x, t2, pad.max.x, t2 + label_height),
                                     text(context, "strong"), label_font, label_color);
    vidid_studio::paint_fitted_label(p, rect(pad.min.x, b2 - label_height, pad.max.x, b2),
                                     text(context, "gentle"), label_font, label_color);

    // Three layers make the frame: a shadow shifted down, a dark base slightly larger than the
    // pad, and a plate-coloured face that leaves 2.3 of the base showing as a rim.
    p.rect_filled(pad.translate({0.0f, 1.7f}), gui::CornerRadius::same(10),
                  gui::Color32::premultiplied(154, 154, 154, 154));
    p.rect_filled(pad.expand(0.8f), gui::CornerRadius::same(10), gui::Color32::opaque(17, 23, 23));
    p.rect_filled(pad.expand(-1.5f), gui::CornerRadius::same(8),
                  instrument_panel_style(context).plate_color);

    // Eight rings at equal steps of the radius; each dark line is painted over a light one
    // slightly lower, which makes it look engraved.
    for (int j = 1; j <= 8; ++j) {
        const float f = static_cast<float>(j) / 8.0f;
        const gui::Vec2 radius{(hw - 5.0f) * f, (hh - 4.0f) * f};
        p.ellipse_stroke({pc.x, pc.y + 0.75f}, radius,
                         gui::Stroke{0.7f, gui::Color32::premultiplied(38, 38, 38, 38)});
        p.ellipse_stroke(pc, radius, gui::Stroke{0.8f, gui::Color32::premultiplied(0, 0, 0, 61)});
    }
    const std::uint8_t shadow_alpha[] = {70, 57, 44, 31, 18};
    // Five nested outlines, each one unit further in, fainter and with a smaller corner, form a
    // soft shadow inside the edge.
    for (int i = 0; i < 5; ++i) {
        const float in = 2.0f + static_cast<float>(i);
        p.rect_stroke(pad.expand(-in),
                      gui::CornerRadius::same(radius_byte(8.0f - static_cast<float>(i))),
                      gui::Stroke{1.1f, gui::Color32::premultiplied(0, 0, 0, shadow_alpha[i])},
                      gui::StrokeKind::Middle);
    }

    for (int j = 0; j <= 8; ++j) {
        const bool major = j == 0 || j == 4 || j == 8;
        const float opacity = major ? 0.8f : 0.38f;
        const float length = major ? 3.8f : 1.6f;
        const gui::Color32 ivory = (gui::Rgba{0.905f, 0.791f, 0.571f, 1.0f} * opacity).to_color32();
        const gui::Stroke stroke{1.0f, ivory};
        const float f = static_cast<float>(j) / 8.0f;
        // The marks span the puck's travel, not the pad's full width, so mark j stands at the
        // value j/8 and the fourth is exactly one half.
        const float x = xa + f * (xb - xa);
        const float y = yb - f * (yb - ya);
        p.line_segment({x, pad.min.y + 3.0f}, {x, pad.min.y + 3.0f + length}, stroke);
        p.line_segment({x, pad.max.y - 3.0f}, {x, pad.max.y - 3.0f - length}, stroke);
        // The left and right edges get only the even marks, five on each.
        if (j % 2 == 0) {
            p.line_segment({pad.min.x + 3.0f, y}, {pad.min.x + 3.0f + length, y}, stroke);
            p.line_segment({pad.max.x - 3.0f, y}, {pad.max.x - 3.0f - length, y}, stroke);
        }
    }

    // This is the reverse of the pointer mapping: with xa 20 and xb 120, a density of 0.25 puts
    // the puck at 45. The two dots repeat its position on the bottom and left edges.
    const gui::Vec2 puck{xa + settings.density * (xb - xa), yb - settings.effort * (yb - ya)};
    const gui::Color32 mark = gui::Color32::opaque(255, 180, 69);
    dot(p, {puck.x, pad.max.y - 4.0f}, 1.7f, mark);
    dot(p, {pad.min.x + 4.0f, puck.y}, 1.7f, mark);

    // The discs overlap, so the faint black adds up towards the middle and fades out over the last
    // 4 units.
    for (int i = 4; i >= 0; --i) {
        p.circle_filled({puck.x + 1.0f, puck.y + 2.7f}, k + static_cast<float>(i),
                        gui::Color32::premultiplied(0, 0, 0, 42));
    }
    p.circle_filled(puck, k, gui::Color32::opaque(23, 27, 25));
    p.circle_filled(puck, k - 1.0f, gui::Color32::opaque(164, 145, 112));
    for (int i = 0; i < 32; ++i) {
        const double a = 2.0 * std::numbers::pi * static_cast<double>(i) / 32.0;
        const float cs = static_cast<float>(base::cos_f64(a));
        const float sn = static_cast<float>(base::sin_f64(a));
        // The brightness depends on the angle: strokes at the upper left come out near 0.93 and
        // those at the lower right are held at 0.1, as if lit from above.
        const float v = std::clamp(0.49f - 0.38f * cs - 0.22f * sn, 0.1f, 1.0f);
        p.line_segment({puck.x + (k - 2.6f) * cs, puck.y + (k - 2.6f) * sn},
                       {puck.x + (k - 0.8f) * cs, puck.y + (k - 0.8f) * sn},
                       gui::Stroke{1.15f, vidid_studio::panel_scale(kCream, v)});
    }
    const gui::Vec2 cap{puck.x - 0.4f, puck.y - 1.0f};
    p.circle_filled(cap, k - 2.4f, gui::Color32::opaque(249, 237, 207));
    p.circle_stroke(cap, k - 3.0f, gui::Stroke{1.0f, gui::Color32::opaque(255, 255, 255)});
    p.circle_filled({cap.x, cap.y + 0.7f}, 0.4f * k, gui::Color32::opaque(255, 249, 234));
    p.circle_filled(cap, 0.4f * k, gui::Color32::opaque(192, 173, 138));
    p.circle_filled({cap.x + 0.3f, cap.y + 0.8f}, 0.33f * k, gui::Color32::opaque(226, 208, 174));

    // Focus draws the same outline as hovering, so keyboard users can see where the arrows act; it
    // takes the accent colour while the button is held.
    if (resp.hovered || resp.has_focus) {
        p.rect_stroke(pad.expand(1.0f), gui::CornerRadius::same(10),
                      gui::Stroke{1.3f, resp.is_pointer_button_down_on ? accent : label_color},
                      gui::StrokeKind::Middle);
    }
}

}  // namespace player_kit
