/*
 * Draws two horizontal faders and turns pointer and arrow-key input into values from 0 to 1 inside
 * the caller's settings. Each pass of the loop handles the input of one row and then paints that
 * row from the resulting value, so the cap moves in the same frame. Within a row the order is
 * pointer, label click, arrow keys, double-click, and a later step works on the result of the
 * earlier ones. The rows share one changed flag; after the loop it leads to a single ApplySettings
 * request, and a frame without change leaves action alone.
 */
#include "player_kit/panel/phrasing.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/display.hpp"
#include "controls.hpp"
#include "gui/ui.hpp"
#include "player_kit/panel/gesture.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

namespace {

// One row of the panel. The value pointer refers straight into the caller's settings, so a write
// through it is already the edit and nothing is copied back later. The left key names the 0 end of
// the travel and the right key the 1 end.
struct Fader {
    std::uint64_t row;
    float* value;
    float reset;
    gui::Color32 lamp;
    std::string_view left_key;
    std::string_view right_key;
};

}  // namespace

void show_phrasing_panel(gui::Ui& ui, gui::Rect r, const PanelContext& context,
                         player::Settings& settings, std::optional<PlayerAction>& action) {
    gui::Context& ctx = ui.ctx();
    const float l = r.min.x + 11.0f;
    const float rr = r.max.x - 11.0f;
    const float t = r.min.y + 7.0f;
    const float b = r.max.y - 7.0f;
    paint_panel_header(ui, rect(l, t, rr, t + 26.0f), text(context, "strike"), accent_of(context),
                       context.dark_visuals);
    const gui::Color32 label_color =
        context.dark_visuals ? kCream : gui::Color32::opaque(37, 37, 30);
    // The header and its gap take 29 and the two rows share the rest. With t at 7 and b at 167,
    // each row is (167 - 36) / 2 = 65.5 high.
    const float h = (b - (t + 29.0f)) / 2.0f;
    const float a = l + 17.0f;
    // Travel between the two ends, inset 17 on each side: a panel 256 wide leaves 256 - 22 - 34 =
    // 200.
    const float n = (rr - 17.0f) - a;
    const float mid = (l + rr) / 2.0f;

    const Fader faders[] = {
        {0, &settings.shaping.balance, 0.5f, accent_of(context), "skins", "cymbals"},
        {1, &settings.shaping.ring, 1.0f, kAmber, "heel", "wash"},
    };
    bool changed = false;
    for (const Fader& f : faders) {
        const float top = t + 29.0f + static_cast<float>(f.row) * h;
        const float strip_top = top + h - 21.0f;
        const float strip_bottom = top + h - 1.0f;
        const float yc = (top + 1.0f + strip_top) / 2.0f;
        const float start = *f.value;
        const gui::Response resp =
            ui.interact(rect(l + 3.0f, top + 1.0f, rr - 3.0f, top + h - 1.0f),
                        ui.id().with_all("phrasing", f.row), gui::Sense::click_and_drag());
        if (resp.interact_pointer_pos &&
            (resp.clicked_by[0] || resp.dragged || resp.is_pointer_button_down_on)) {
            const gui::Vec2 at = layer_point(ui, *resp.interact_pointer_pos);
            // A fader without travel (a panel 56 wide or less) cannot map
            // the pointer: the value stays.
            if (n > 0.0f) *f.value = clamp01((at.x - a) / n);
            // A click in the label strip jumps to the end on that side and replaces the position
            // just mapped from the pointer. Higher up in the row the mapped position stands.
            if (resp.clicked_by[0] && at.y >= strip_top) *f.value = at.x > mid ? 1.0f : 0.0f;
            resp.request_focus();
        }
        if (gui::window_has_focus(ctx) && resp.has_focus && keys_usable(ui)) {
            gui::EventFilter filter;
            filter.horizontal_arrows = true;
            gui::set_focus_lock_filter(ctx, resp.id, filter);
            gui::Modifiers held;
            // Shift is the one modifier copied, so the loops below look for the arrow alone or
            // with Shift, for coarse and fine steps.
            held.shift = ctx.input().modifiers().shift;
            const float step = held.shift ? 0.01f : 0.05f;
            // Repeats until no press is left, so two presses in one frame move two steps.
            while (ctx.input().consume_key(held, gui::Key::ArrowLeft)) {
                *f.value = clamp01(*f.value - step);
                gui::cancel_focus_move(ctx);
            }
            while (ctx.input().consume_key(held, gui::Key::ArrowRight)) {
                *f.value = clamp01(*f.value + step);
                gui::cancel_focus_move(ctx);
            }
        }
        // Has to come after the pointer code, which may have moved the value to the pointer on
        // this same click.
        if (resp.double_clicked()) *f.value = f.reset;
        hover_cursor(resp, gui::CursorIcon::ResizeHorizontal);
        const std::string_view left = text(context, f.left_key);
        const std::string_view right = text(context, f.right_key);
        describe(resp, gui::AccessRole::Slider, fmt::format("{} · {}", left, right), false,
                 base::display_float(*f.value));
        // Compares the final value with the one at the start of the row. At 1.0 a right arrow
        // clamps back to 1.0 and so requests nothing.
        if (!(*f.value == start)) changed = true;

        const gui::Painter p = ui.painter().with_clip(rect(l, top, rr, top + h));
        const gui::Rect slot = rect(a - 4.0f, yc - 3.0f, a + n + 4.0f, yc + 3.0f);
        p.rect_filled(slot.translate({0.0f, 1.2f}), gui::CornerRadius::same(3),
                      gui::Color32::premultiplied(90, 90, 90, 90));
        p.rect_filled(slot.expand(0.4f), gui::CornerRadius::same(3),
                      gui::Color32::opaque(10, 13, 14));
        // 25 ticks with every sixth one long, which puts long marks at 0, 0.25, 0.5, 0.75 and 1 of
        // the travel.
        for (int k = 0; k <= 24; ++k) {
            const bool major = k % 6 == 0;
            const float length = major ? 6.0f : 2.5f;
            const gui::Stroke stroke{1.0f,
                                     vidid_studio::panel_scale(label_color, major ? 0.9f : 0.57f)};
            const float x = a + static_cast<float>(k) * n / 24.0f;
            p.line_segment({x, yc - 6.0f}, {x, yc - 6.0f - length}, stroke);
            p.line_segment({x, yc + 6.0f}, {x, yc + 6.0f + length}, stroke);
        }
        // The cap fills the space above the label strip within limits: a row 65.5 high leaves
        // 43.5, so the cap stops at 35.
        const float hk = std::clamp(strip_top - (top + 1.0f), 22.0f, 35.0f);
        const float kx = a + *f.value * n;
        const gui::Rect knob = rect(kx - 10.5f, yc - hk / 2.0f, kx + 10.5f, yc + hk / 2.0f);
        p.rect_filled(
            rect(knob.min.x - 1.0f, knob.min.y - 1.0f, knob.max.x + 3.0f, knob.max.y + 3.0f),
            gui::CornerRadius::same(3), gui::Color32::premultiplied(0, 0, 0, 157));
        const vidid_studio::GradientStop face[] = {
            {0.0f, gui::Color32::opaque(32, 32, 32)},
            {0.14f, gui::Color32::opaque(145, 139, 124)},
            {0.23f, gui::Color32::opaque(225, 215, 191)},
            {0.34f, gui::Color32::opaque(65, 66, 65)},
            {0.65f, gui::Color32::opaque(40, 43, 43)},
            {0.75f, gui::Color32::opaque(216, 209, 191)},
            {0.84f, gui::Color32::opaque(119, 114, 108)},
            {1.0f, gui::Color32::opaque(21, 22, 22)},
        };
        vidid_studio::paint_gradient_rect(p, knob, true, face);
        vidid_studio::paint_indicator_lamp(
            p, rect(kx - 1.5f, yc - (hk - 4.0f) / 2.0f, kx + 1.5f, yc + (hk - 4.0f) / 2.0f), f.lamp,
            true);
        if (resp.hovered || resp.has_focus) {
            dot(p, {kx, yc}, 3.25f, gui::Color32::opaque(255, 255, 255));
        }
        const gui::FontId font = proportional(12.5f);
        vidid_studio::paint_fitted_label(p, rect(l + 3.0f, strip_top, mid - 3.5f, strip_bottom),
                                         left, font, label_color);
        vidid_studio::paint_fitted_label(p, rect(mid + 3.5f, strip_top, rr - 3.0f, strip_bottom),
                                         right, font, label_color);
    }
    if (changed) action = PlayerAction::plain(PlayerActionTag::ApplySettings);
}

}  // namespace player_kit
