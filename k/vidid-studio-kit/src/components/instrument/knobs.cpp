// Knobs, faders, toggle switches and the keyboard adjustment of a control.
#include <algorithm>
#include <array>
#include <vector>

#include "geometry.hpp"
#include "gui/interact.hpp"
#include "gui/ui.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace vidid_studio {

using detail::disc;
using detail::line;
using detail::rgb;
using detail::rgba;

// Draws the ring of marks, then the cap with its pointer at the value. Marks and pointer share one
// angle formula, so the pointer meets the mark of its value. The value is not clamped here;
// outside 0 to 1 the pointer leaves the scale.
void paint_knob_with_scale(const gui::Painter& painter, gui::Rect rect, CapKind cap,
                           const ControlFace& face, bool show_value, float diameter, float value) {
    const float cx = (rect.min.x + rect.max.x) / 2.0f;
    const float cy = (rect.min.y + rect.max.y) / 2.0f;
    // The counts are odd so that a middle mark exists: (n - 1) / 2 is 10, 4 or 5.
    const int n = cap == 3 || cap == 6 ? 21 : (diameter < 34.0f ? 9 : 11);
    const float ring = 4.1f + diameter / 2.0f;
    const gui::Color32 major_tone = panel_scale(face.scale_color, 0.96f);
    const gui::Color32 minor_tone = panel_scale(face.scale_color, 0.68f);
    for (int i = 0; i < n; ++i) {
        const float share = static_cast<float>(i) / static_cast<float>(n - 1);
        // The scale sweeps 270 degrees clockwise on screen: share 0 is at 0.75 pi, lower left; 0.5
        // at 1.5 pi, straight up; 1 at 2.25 pi, lower right.
        const float phi = (share * 1.5f + 0.75f) * detail::kPi;
        const float ux = detail::cos_f(phi);
        const float uy = detail::sin_f(phi);
        const gui::Vec2 at{cx + ring * ux, cy + ring * uy};
        const bool major = i == 0 || i == (n - 1) / 2 || i == n - 1;
        const auto radial = [&](float half, float width, gui::Color32 tone) {
            line(painter, {at.x - half * ux, at.y - half * uy},
                 {at.x + half * ux, at.y + half * uy}, width, tone);
        };
        if (cap == 1 || cap == 5 || cap == 8) {
            disc(painter, at.x, at.y, major ? 1.55f : 0.92f, major ? major_tone : minor_tone);
        } else if (cap == 6) {
            // The marks act as a bar of lamps up to the value. With 21 marks and a value of 0.5,
            // marks 0 to 10 light up; at 0 the first one is still lit.
            const bool on = show_value && value >= share;
            radial(1.5f, 1.85f, on ? face.accent_color : panel_scale(face.scale_color, 0.35f));
        } else if (major) {
            radial(2.3f, 1.55f, major_tone);
        } else {
            radial(1.25f, 0.9f, minor_tone);
        }
    }
    const float phi = (value * 1.5f + 0.75f) * detail::kPi;
    paint_knob_cap(painter, cap, face.accent_color, cx, cy, diameter / 2.0f, detail::cos_f(phi),
                   detail::sin_f(phi));
}

// Layers the shadows, a dark body, the cached picture and last the pointer. The picture is never
// turned, so its highlights stay put while the knob moves, and only the pointer shows the angle.
// The cosine and sine give its direction, with y growing downwards.
void paint_knob_cap(const gui::Painter& painter, CapKind cap, gui::Color32 accent, float x, float y,
                    float radius, float pointer_cos, float pointer_sin) {
    const float d = radius;
    struct Shadow {
        float offset, scale;
        int alpha;
    };
    // From the widest and faintest disc to the smallest and darkest, so the overlaps build up a
    // soft edge below the cap.
    for (const Shadow s : {Shadow{0.24f, 1.18f, 25}, Shadow{0.2f, 1.11f, 36},
                           Shadow{0.15f, 1.045f, 70}, Shadow{0.1f, 1.0f, 165}}) {
        disc(painter, x + 0.055f * d, y + s.offset * d, s.scale * d, rgba(0, 0, 0, s.alpha));
    }
    disc(painter, x, y + 0.09f * d, 0.99f * d, rgb(18, 17, 17));

    gui::Context& ctx = painter.context();
    const auto print = cap_texture(painter, cap);
    gui::Mesh mesh;
    // The ratio of the picture's 136 pixels to its drawn width: a radius of 17 gives 4. The radius
    // must not be zero.
    mesh.texture = vidid::print_texture(*print, ctx, 136.0f / (2.0f * d));
    const gui::Color32 white = rgb(255, 255, 255);
    mesh.vertices = {{{x - d, y - d}, {0.0f, 0.0f}, white},
                     {{x + d, y - d}, {1.0f, 0.0f}, white},
                     {{x - d, y + d}, {0.0f, 1.0f}, white},
                     {{x + d, y + d}, {1.0f, 1.0f}, white}};
    // Two triangles that share the diagonal from upper right to lower left.
    mesh.indices = {0, 1, 2, 2, 1, 3};
    painter.mesh(std::move(mesh));

    // No angle has both cosine and sine at zero, so the pair (0, 0) is free to mean a cap without
    // a pointer, as paint_knob asks for.
    if (pointer_cos == 0.0f && pointer_sin == 0.0f) return;
    const float e = pointer_cos * d;
    const float f = pointer_sin * d;
    // Along the pointer by t radii, across it by q radii.
    const auto at = [&](float t, float q = 0.0f) {
        // (-f, e) is the pointer turned by a quarter, so a positive q lies to the right of a
        // pointer that points up. A t above 1 reaches past the edge of the cap.
        return gui::Vec2{x + t * e + q * -f, y + t * f + q * e};
    };
    const float width = std::clamp(0.13f * d, 1.7f, 3.6f);
    switch (cap) {
        case 0:
        case 1:
        case 8:
            line(painter, at(0.28f), at(0.87f), width, rgb(255, 245, 219));
            break;
        case 2:
            // A wedge whose tip, at 1.12, overhangs the cap.
            painter.convex_polygon({at(0.48f, -0.16f), at(1.12f), at(0.48f, 0.16f)},
                                   rgb(251, 237, 207), gui::Stroke{0.85f, rgb(33, 28, 20)});
            line(painter, at(0.1f), at(0.85f), 1.8f, rgb(56, 46, 34));
            break;
        case 6: {
            const gui::Vec2 dot = at(0.61f);
            // The larger dark dot leaves a thin ring around the accent dot.
            disc(painter, dot.x, dot.y, 0.119f * d, rgb(20, 23, 26));
            disc(painter, dot.x, dot.y, 0.08f * d, accent);
            break;
        }
        case 7:
            // The line changes tone where the background does: this face ends at 0.62, so the dark
            // part stops at 0.58 on the silver and the light part starts at 0.65 on the black
            // skirt.
            line(painter, at(0.12f), at(0.58f), width, rgb(24, 22, 22));
            line(painter, at(0.65f), at(1.0f), 1.8f, rgb(255, 248, 222));
            break;
        // This empty case is needed: without it the cap would fall to the default and get a dark
        // line.
        case 9:
            break;
        case 10:
            // A bar handle across the whole cap, narrow at the pointing end and widest at t = -0.5
            // behind the centre. The two lines over it are an edge highlight and the pointer mark.
            painter.convex_polygon({at(1.08f, 0.095f), at(1.08f, -0.095f), at(-0.5f, -0.32f),
                                    at(-1.07f, -0.26f), at(-1.07f, 0.26f), at(-0.5f, 0.32f)},
                                   rgb(23, 23, 25), gui::Stroke{1.0f, rgb(7, 6, 6)});
            line(painter, at(0.98f, 0.07f), at(-0.58f, 0.27f), 1.4f, rgb(84, 83, 88));
            line(painter, at(0.13f), at(1.02f), 2.5f, rgb(255, 237, 210));
            break;
        case 11:
        case 12:
        case 14: {
            // The mark contrasts with the cap: dark on the off-white kind 14, light on the teal
            // and burgundy ones.
            const gui::Color32 tone = cap == 14 ? rgb(40, 38, 42) : rgb(255, 243, 224);
            line(painter, at(0.44f), at(0.97f), std::max(0.15f * d, 1.6f), tone);
            const gui::Vec2 dot = at(0.25f);
            disc(painter, dot.x, dot.y, 0.087f * d, tone);
            break;
        }
        case 13:
        case 15: {
            line(painter, at(-0.14f), at(0.66f), 1.8f, rgb(43, 19, 13));
            const gui::Vec2 dot = at(0.8f);
            disc(painter, dot.x, dot.y, 0.11f * d, rgb(43, 19, 13));
            break;
        }
        // Kinds 3, 4 and 5 arrive here, whose gold, silver and cream faces need a dark line.
        default:
            line(painter, at(0.28f), at(0.87f), width, rgb(24, 22, 22));
            break;
    }
}

// Draws a knob with its mounting hardware from the panel upwards: shadow, washer, nut, shaft and
// then the cap, which is smaller than the nut so that the metal shows around it.
void paint_knob(const gui::Painter& painter, bool high_cap, CapKind cap, float x, float y,
                float radius) {
    const float r = radius;
    disc(painter, x + 1.0f, y + 3.0f, 1.27f * r, rgba(0, 0, 0, 80));
    disc(painter, x, y, 1.21f * r, rgb(41, 40, 39));
    painter.circle_stroke({x, y}, 1.16f * r, gui::Stroke{1.4f, rgb(145, 142, 137)});
    paint_knob_nut(painter, x, y, r);
    disc(painter, x, y, 0.63f * r, rgb(82, 86, 90));
    const std::array<GradientStop, 5> sheen = {{{0.0f, rgb(67, 64, 66)},
                                                {0.19f, rgb(215, 215, 215)},
                                                {0.41f, rgb(82, 84, 88)},
                                                {0.88f, rgb(248, 244, 240)},
                                                {1.0f, rgb(18, 18, 18)}}};
    paint_gradient_rect(painter, detail::centred({x, y}, 1.23f * r, 0.73f * r), true, sheen);
    const float lift = high_cap ? 1.0f : 0.2f * r;
    const float size = cap == 3 ? 0.79f : (cap == 7 ? 0.88f : 0.69f);
    // The zero direction leaves out the pointer, and with it the only use of the accent, so the
    // white passed here is never seen. At radius 20 most caps get a radius of 0.69 * 20 = 13.8.
    paint_knob_cap(painter, cap, rgb(255, 255, 255), x, y - lift, r * size, 0.0f, 0.0f);
}

void paint_knob_nut(const gui::Painter& painter, float x, float y, float radius) {
    std::vector<gui::Vec2> corners;
    for (int k = 0; k < 6; ++k) {
        // Corners at 30, 90, 150 degrees and so on put a point at the top and bottom and flat
        // sides left and right.
        const float a = (30.0f + 60.0f * static_cast<float>(k)) * detail::kPi / 180.0f;
        corners.push_back({x + radius * detail::cos_f(a), y + radius * detail::sin_f(a)});
    }
    painter.convex_polygon(corners, rgb(38, 38, 38), gui::Stroke{1.0f, rgb(13, 12, 11)});
    const std::array<gui::Color32, 6> facets = {rgb(87, 90, 97),    rgb(226, 227, 228),
                                                rgb(119, 121, 131), rgb(223, 220, 212),
                                                rgb(254, 251, 248), rgb(132, 135, 147)};
    for (std::size_t k = 0; k < 6; ++k) {
        // Each facet is a triangle from the centre to two neighbouring corners; the remainder
        // joins corner 5 back to corner 0.
        painter.convex_polygon({{x, y}, corners[k], corners[(k + 1) % 6]}, facets[k],
                               gui::Stroke{});
    }
    // Hides the middle of the facets. The flats lie at 0.866 of the radius, so a narrow band of
    // metal remains there and more at the corners.
    disc(painter, x, y, 0.78f * radius, rgb(23, 23, 24));
    painter.circle_stroke({x, y}, 0.8f * radius, gui::Stroke{1.1f, rgb(160, 158, 150)});
}

// A value of 0 sits at the bottom of the slot and 1 at the top; travel is the length of the slot,
// centred in the rectangle. The value is used unclamped, so the caller keeps it within 0 to 1.
void paint_fader(const gui::Painter& painter, gui::Rect rect, std::uint8_t cap_style,
                 const ControlFace& face, float travel, float value) {
    const float cx = (rect.min.x + rect.max.x) / 2.0f;
    const float cy = (rect.min.y + rect.max.y) / 2.0f;
    const float w = rect.width();
    const float bottom = cy + travel / 2.0f;
    const float top = cy - travel / 2.0f;
    for (int i = 0; i <= 12; ++i) {
        const float y = bottom - static_cast<float>(i) * travel / 12.0f;
        float half = std::min(0.27f * w, 25.0f);
        gui::Color32 tone = panel_scale(face.scale_color, 0.27f);
        // The middle mark is tested before the multiples of 3, because 6 is one of them and would
        // otherwise get the weaker tone.
        if (i == 6) {
            half = std::min(0.36f * w, 25.0f);
            tone = panel_scale(face.scale_color, 0.85f);
        } else if (i % 3 == 0) {
            half = std::min(0.36f * w, 25.0f);
            tone = panel_scale(face.scale_color, 0.56f);
        }
        line(painter, {cx - half, y}, {cx + half, y}, 0.95f, tone);
    }
    painter.rect_filled(detail::rect_xyxy(cx - 3.5f, top - 1.0f, cx + 3.5f, bottom + 1.0f),
                        detail::corners(0), rgba(58, 58, 58, 58));
    painter.rect_filled(detail::rect_xyxy(cx - 2.5f, top, cx + 2.5f, bottom), detail::corners(0),
                        rgb(16, 18, 20));

    // With the centre at 100 and a travel of 80 the bottom is 140, and a value of 0.25 puts the
    // cap at 120. At either end half of the cap extends past the slot, so the rectangle needs that
    // room.
    const float yc = bottom - value * travel;
    const float hw = cap_style == 0 ? 13.5f : 12.5f;
    const float hh = cap_style == 0 ? 10.5f : 6.5f;
    const gui::Rect cap = detail::rect_xyxy(cx - hw, yc - hh, cx + hw, yc + hh);
    painter.rect_filled(cap.translate({1.0f, 2.0f}).expand(1.0f), detail::corners(1),
                        rgba(0, 0, 0, 110));
    painter.rect_filled(cap.expand(0.8f), detail::corners(1), rgb(21, 22, 25));
    if (cap_style == 0) {
        const std::array<GradientStop, 4> grey = {{{0.0f, rgb(250, 245, 232)},
                                                   {0.36f, rgb(156, 155, 152)},
                                                   {0.75f, rgb(224, 223, 221)},
                                                   {1.0f, rgb(120, 117, 120)}}};
        paint_gradient_rect(painter, cap, false, grey);
        line(painter, {cx - hw, yc}, {cx + hw, yc}, 2.0f, face.trim_color);
    } else {
        const std::array<GradientStop, 2> dark = {
            {{0.0f, rgb(103, 111, 116)}, {1.0f, rgb(38, 42, 48)}}};
        paint_gradient_rect(painter, cap, false, dark);
        // Every style but 0 carries a lit lamp. Its insets turn the 25 by 13 cap into a strip 19
        // wide and 3 high.
        paint_indicator_lamp(
            painter,
            detail::rect_xyxy(cx - hw + 3.0f, yc - hh + 5.0f, cx + hw - 3.0f, yc + hh - 5.0f),
            face.accent_color, true);
    }
}

void paint_toggle_switch(const gui::Painter& painter, bool up, bool short_lever, float x, float y) {
    const float length = short_lever ? 8.5f : 12.0f;
    // Up is negative because y grows downwards.
    const float reach = up ? -length : length;
    disc(painter, x + 0.4f, y + 1.6f, 10.2f, rgba(0, 0, 0, 114));
    paint_knob_nut(painter, x, y, 10.0f);
    disc(painter, x, y, 5.7f, rgb(22, 21, 19));
    line(painter, {x, y}, {x + 1.0f, y + reach + 2.0f}, 7.0f, rgba(0, 0, 0, 112));
    const std::array<GradientStop, 4> lever = {{{0.0f, rgb(97, 89, 88)},
                                                {0.36f, rgb(255, 251, 242)},
                                                {0.62f, rgb(156, 146, 136)},
                                                {1.0f, rgb(48, 44, 43)}}};
    paint_gradient_rect(
        painter,
        detail::rect_xyxy(x - 3.5f, std::min(y, y + reach), x + 3.5f, std::max(y, y + reach)), true,
        lever);
    // Three shrinking discs, each moved further up and to the left, make the ball at the end look
    // lit from that side.
    disc(painter, x, y + reach, 4.3f, rgb(69, 67, 68));
    disc(painter, x - 0.5f, y + reach - 0.8f, 3.6f, rgb(205, 207, 205));
    disc(painter, x - 1.0f, y + reach - 2.0f, 1.5f, rgb(255, 249, 239));
}

// Returns the change a key press asks for, or 0, and leaves adding and clamping to the caller. It
// does not check that the control has focus, so call it only for the one that does, or it takes
// keys meant for another.
float arrow_key_value_delta(gui::Ui& ui, const gui::Response& response) {
    gui::Context& ctx = ui.ctx();
    gui::EventFilter filter;
    filter.horizontal_arrows = true;
    filter.vertical_arrows = true;
    // Set before the modifier check, so the arrows stay reserved for this control even in a call
    // that returns early.
    gui::set_focus_lock_filter(ctx, response.id, filter);
    gui::InputState& input = ctx.input();
    const gui::Modifiers held = input.modifiers();
    if (held.alt || held.ctrl || held.command) return 0.0f;
    // Shift makes the arrows five times finer; the steps of the page keys, Home and End stay the
    // same.
    const float step = held.shift ? 0.002f : 0.01f;
    gui::Modifiers with_shift;
    // The held Shift goes into the pattern given to consume_key, so the request carries the
    // modifier actually held.
    with_shift.shift = held.shift;
    struct Binding {
        gui::Key key;
        float delta;
    };
    const std::array<Binding, 8> bindings = {{{gui::Key::ArrowUp, step},
                                              {gui::Key::ArrowRight, step},
                                              {gui::Key::ArrowDown, -step},
                                              {gui::Key::ArrowLeft, -step},
                                              {gui::Key::PageUp, 0.05f},
                                              {gui::Key::PageDown, -0.05f},
                                              {gui::Key::Home, -1.0f},
                                              {gui::Key::End, 1.0f}}};
    // The first key found ends the loop, so one call reports a single change even if several keys
    // were pressed; earlier entries take precedence.
    for (const Binding& b : bindings) {
        if (input.consume_key(with_shift, b.key)) {
            // The key changed the value; it must not also move focus.
            gui::cancel_focus_move(ctx);
            return b.delta;
        }
    }
    return 0.0f;
}

}  // namespace vidid_studio
