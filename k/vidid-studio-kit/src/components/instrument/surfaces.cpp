// Plates, wells, bezels, screws, LEDs and lamps.
#include <algorithm>
#include <array>

#include "base/numeric.hpp"
#include "geometry.hpp"
#include "vidid/solid_uv.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace vidid_studio {

using detail::disc;
using detail::line;
using detail::rgb;
using detail::rgba;

// Scales alpha together with the colour channels, so the result stays a valid premultiplied colour
// and a factor below 1 fades the paint instead of just darkening it. Scaling (200, 100, 0, 255) by
// 0.2 gives (40, 20, 0, 51), a film that lets four fifths of what lies below show through.
gui::Color32 panel_scale(gui::Color32 c, float k) {
    const auto ch = [k](std::uint8_t x) {
        return base::round_sat<std::uint8_t>(static_cast<float>(x) * k);
    };
    return gui::Color32::premultiplied(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

// Moves each channel, alpha included, linearly from c at t = 0 to d at t = 1. A channel of 27
// mixed towards 255 at 0.17 gives 27 + 228 * 0.17 = 65.76, rounded to 66. Mixing a translucent
// colour with an opaque one therefore also makes it more opaque.
gui::Color32 panel_mix(gui::Color32 c, gui::Color32 d, float t) {
    const auto ch = [t](std::uint8_t x, std::uint8_t y) {
        const auto fx = static_cast<float>(x);
        return base::round_sat<std::uint8_t>(fx + (static_cast<float>(y) - fx) * t);
    };
    return gui::Color32::premultiplied(ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), ch(c.a, d.a));
}

// Adds a pair of vertices on opposite edges for each stop and joins neighbouring pairs with two
// triangles, so the blend between stops comes from vertex colour interpolation. Stops must be
// sorted by position or the strips fold over each other. Positions are fractions of the rectangle
// and are not clamped. Fewer than two stops produce no triangles.
void paint_gradient_rect(const gui::Painter& painter, gui::Rect rect, bool across,
                         std::span<const GradientStop> stops) {
    gui::Mesh mesh;
    // All vertices share one texture coordinate, so the texture cannot vary over the mesh and the
    // gradient comes from the vertex colours alone.
    const gui::Vec2 uv = vidid::solid_uv();
    const float w = rect.width();
    const float h = rect.height();
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const float t = stops[i].position;
        const gui::Color32 c = stops[i].color;
        if (across) {
            const float x = rect.min.x + t * w;
            mesh.vertices.push_back({{x, rect.min.y}, uv, c});
            mesh.vertices.push_back({{x, rect.max.y}, uv, c});
        } else {
            const float y = rect.min.y + t * h;
            mesh.vertices.push_back({{rect.min.x, y}, uv, c});
            mesh.vertices.push_back({{rect.max.x, y}, uv, c});
        }
        if (i > 0) {
            const auto k = static_cast<std::uint32_t>(i);
            // Stop k owns vertices 2k and 2k + 1, so this strip reaches back to the pair before
            // it. For k = 1 the triangles are 0, 1, 2 and 2, 1, 3.
            for (const std::uint32_t index :
                 {2 * k - 2, 2 * k - 1, 2 * k, 2 * k, 2 * k - 1, 2 * k + 1}) {
                mesh.indices.push_back(index);
            }
        }
    }
    painter.mesh(std::move(mesh));
}

// Builds the depth by overlap. The first rectangle reaches 1.8 + 1.5 = 3.3 units below the well
// and the dark rim covers 2.0 of them, leaving a 1.3 unit strip visible along the bottom. Nothing
// is clipped here, so the caller has to leave that much room around the rectangle.
void paint_recessed_well(const gui::Painter& painter, gui::Rect rect, gui::Color32 fill) {
    painter.rect_filled(rect.expand(1.8f).translate({0.0f, 1.5f}), detail::corners(1),
                        rgba(100, 100, 100, 100));
    painter.rect_filled(rect.expand(2.0f), detail::corners(1), rgb(13, 16, 19));
    painter.rect_filled(rect, detail::corners(0), fill);
    painter.rect_stroke(rect, detail::corners(0), gui::Stroke{1.0f, rgba(0, 0, 0, 146)},
                        gui::StrokeKind::Inside);
}

void paint_dark_frame(const gui::Painter& painter, gui::Rect rect) {
    painter.rect_filled(rect, detail::corners(4), rgb(12, 17, 27));
    painter.rect_stroke(rect, detail::corners(4), gui::Stroke{1.0f, rgb(48, 59, 77)},
                        gui::StrokeKind::Outside);
}

void paint_screen_bezel(const gui::Painter& painter, gui::Rect rect, gui::Color32 tint) {
    if (!detail::finite_rect(rect)) return;
    // The glass is inset by 2 on each side, so a side of 6 leaves 2 units of it; smaller bezels
    // are skipped.
    if (!(std::min(rect.width(), rect.height()) >= 6.0f)) return;
    const gui::Painter p = painter.with_clip(rect);
    const gui::Color32 black = rgb(0, 0, 0);
    p.rect_filled(rect, detail::corners(2), rgb(5, 6, 7));
    line(p, {rect.min.x + 2.0f, rect.max.y - 0.5f}, {rect.max.x - 2.0f, rect.max.y - 0.5f}, 1.0f,
         rgba(75, 75, 75, 75));
    p.rect_stroke(rect.expand(-1.5f), detail::corners(1), gui::Stroke{1.0f, rgba(19, 19, 19, 19)},
                  gui::StrokeKind::Inside);
    // The tint keeps between 3.5 and 10 percent of its strength, strongest at the top. As black is
    // opaque, even a translucent tint ends up almost opaque.
    const std::array<GradientStop, 4> glass = {{
        {0.0f, panel_mix(tint, black, 0.9f)},
        {0.2f, panel_mix(tint, black, 0.93f)},
        {0.8f, panel_mix(tint, black, 0.965f)},
        {1.0f, panel_mix(tint, black, 0.94f)},
    }};
    paint_gradient_rect(p, rect.expand(-2.0f), false, glass);
    // Has to follow the glass, which starts at 2 units and would cover this line, spanning 2.5 to
    // 3.5 units below the top.
    line(p, {rect.min.x + 2.0f, rect.min.y + 3.0f}, {rect.max.x - 2.0f, rect.min.y + 3.0f}, 1.0f,
         rgba(17, 17, 17, 17));
}

// Packs a plate's look into one integer: red in the lowest byte, then green, blue and alpha, with
// the material from bit 32 up. Colour (1, 2, 3, 255) with material 4 becomes 0x4FF030201.
// paint_hardware_plate unpacks the same layout, so the two must change together.
std::uint64_t plate_style(gui::Color32 color, MaterialKind material) {
    return static_cast<std::uint64_t>(color.r) | (static_cast<std::uint64_t>(color.g) << 8) |
           (static_cast<std::uint64_t>(color.b) << 16) |
           (static_cast<std::uint64_t>(color.a) << 24) |
           (static_cast<std::uint64_t>(material) << 32);
}

// Layers the plate from the bottom up: flat colour, material texture, translucent shading, edge
// lines. The texture must go between the flat fill and the shading, since the fill would hide it
// and the shading is meant to tint it. Empty, inverted or non-finite rectangles draw nothing.
void paint_hardware_plate(std::uint64_t style, const gui::Painter& painter, gui::Rect rect) {
    if (!detail::finite_rect(rect)) return;
    if (!(rect.min.x < rect.max.x && rect.min.y < rect.max.y)) return;
    const gui::Color32 c = gui::Color32::premultiplied(
        static_cast<std::uint8_t>(style), static_cast<std::uint8_t>(style >> 8),
        static_cast<std::uint8_t>(style >> 16), static_cast<std::uint8_t>(style >> 24));
    const auto material = static_cast<MaterialKind>(style >> 32);
    const gui::Painter p = painter.with_clip(rect);
    p.rect_filled(rect, detail::corners(0), c);
    paint_material_texture(material, p, rect);
    const gui::Color32 white = rgb(255, 255, 255);
    const gui::Color32 black = rgb(0, 0, 0);
    // The scale factors lower alpha as well, so for an opaque plate the second stop has alpha 255
    // * 0.55, about 140, and the texture below stays visible.
    const std::array<GradientStop, 4> shading = {{
        {0.0f, panel_scale(panel_mix(c, white, 0.115f), 0.65f)},
        {0.18f, panel_scale(c, 0.55f)},
        {0.8f, panel_scale(c, 0.52f)},
        {1.0f, panel_scale(panel_mix(c, black, 0.3f), 0.53f)},
    }};
    paint_gradient_rect(p, rect, false, shading);
    const gui::Vec2 lo = rect.min;
    const gui::Vec2 hi = rect.max;
    // Half-unit offsets centre these one-unit lines inside the border rows and columns. Top and
    // left are lightened, bottom and right darkened, which raises the plate; the bottom gets two
    // rows, the outer one darker.
    line(p, {lo.x, lo.y + 0.5f}, {hi.x, lo.y + 0.5f}, 1.0f, rgba(57, 57, 57, 57));
    line(p, {lo.x, hi.y - 1.5f}, {hi.x, hi.y - 1.5f}, 1.0f, rgba(0, 0, 0, 65));
    line(p, {lo.x, hi.y - 0.5f}, {hi.x, hi.y - 0.5f}, 1.0f, rgba(0, 0, 0, 197));
    line(p, {lo.x + 0.5f, lo.y}, {lo.x + 0.5f, hi.y}, 1.0f, rgba(22, 22, 22, 22));
    line(p, {hi.x - 0.5f, lo.y}, {hi.x - 0.5f, hi.y}, 1.0f, rgba(0, 0, 0, 80));
}

// Stacks discs of shrinking radius with small offsets, so that slivers of the lower ones stay
// visible as shadow and bevel. The slot is a cross of two lines at right angles, which means
// turning the angle by a quarter gives the same picture.
void paint_screw(const gui::Painter& painter, float x, float y, float angle) {
    disc(painter, x, y + 0.8f, 4.6f, rgb(8, 9, 10));
    disc(painter, x, y, 4.0f, rgb(115, 116, 119));
    disc(painter, x - 0.4f, y - 0.65f, 3.4f, rgb(183, 186, 188));
    disc(painter, x, y + 0.7f, 2.9f, rgb(116, 117, 117));
    for (const float a : {angle, angle + detail::kPi / 2.0f}) {
        const float dx = 2.45f * detail::cos_f(a);
        const float dy = 2.45f * detail::sin_f(a);
        line(painter, {x - dx, y - dy}, {x + dx, y + dy}, 1.0f, rgb(28, 31, 35));
    }
}

// The socket discs extend past the lens by fixed amounts, while the glow grows with the radius: at
// radius 5 a lit lamp reaches 3.6 * 5 = 18 units from its centre, which the caller must leave
// free.
void paint_led(const gui::Painter& painter, gui::Color32 color, bool lit, float x, float y,
               float radius) {
    const float r = radius;
    disc(painter, x, y + 0.75f, r + 1.6f, rgba(80, 80, 80, 80));
    disc(painter, x, y, r + 1.3f, rgb(20, 17, 18));
    if (lit) {
        // The glow goes from the widest and faintest disc to the narrowest, so the layers add up
        // towards the lens, which is drawn last at full colour.
        disc(painter, x, y, 3.6f * r, panel_scale(color, 0.05f));
        disc(painter, x, y, 2.6f * r, panel_scale(color, 0.09f));
        disc(painter, x, y, 1.77f * r, panel_scale(color, 0.27f));
        disc(painter, x, y, 1.2f * r, panel_scale(color, 0.54f));
        disc(painter, x, y, r, color);
        disc(painter, x - 0.09f * r, y - 0.14f * r, 0.56f * r,
             panel_mix(color, rgb(255, 255, 255), 0.78f));
    } else {
        // Unlit glass keeps 17 percent of the lamp's colour, enough to tell a red lamp from a
        // green one.
        disc(painter, x, y, r, panel_mix(rgb(27, 24, 25), color, 0.17f));
    }
    disc(painter, x - 0.25f * r, y - 0.41f * r, 0.24f * r, rgba(150, 150, 150, 150));
}

void paint_indicator_lamp(const gui::Painter& painter, gui::Rect rect, gui::Color32 color,
                          bool lit) {
    painter.rect_filled(rect.expand(1.0f), detail::corners(0), rgb(16, 18, 20));
    std::array<GradientStop, 2> body{};
    if (lit) {
        // When lit, the glow is laid over the dark rim and extends 4 units beyond the rectangle;
        // unlit, the lamp stays within 1 unit of it.
        painter.rect_filled(rect.expand(4.0f), detail::corners(0), panel_scale(color, 0.07f));
        painter.rect_filled(rect.expand(2.0f), detail::corners(0), panel_scale(color, 0.17f));
        painter.rect_filled(rect.expand(1.0f), detail::corners(0), panel_scale(color, 0.32f));
        body = {{{0.0f, panel_mix(color, rgb(255, 255, 255), 0.67f)}, {1.0f, color}}};
    } else {
        body = {{{0.0f, rgb(38, 40, 42)}, {1.0f, panel_mix(color, rgb(0, 0, 0), 0.79f)}}};
    }
    paint_gradient_rect(painter, rect, false, body);
}

}  // namespace vidid_studio
