/*
 * Chooses the colours of a control from the theme and paints its surface. A variant, the selected
 * flag and an optional tint decide fill, hover fill, stroke and text colour. Painting then takes
 * one of three ways: flat when a style bit is set, a shaded raised plate when the look has a tint,
 * or otherwise a rounded rectangle with a thin outline. Nothing is kept between calls.
 */
#include "vidid/look.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "gui/shape.hpp"
#include "vidid/solid_uv.hpp"

namespace vidid {
namespace {

using gui::Color32;

constexpr Color32 kBlack = Color32::opaque(0, 0, 0);
constexpr Color32 kWhite = Color32::opaque(255, 255, 255);

// Needed before the size comparisons, because a comparison with NaN is false and such a rectangle
// would pass them as non-empty.
bool finite_rect(gui::Rect r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) &&
           std::isfinite(r.max.y);
}

// Weighs the stored channel bytes directly, without undoing gamma, and ignores alpha. The weights
// sum to 1, so black gives 0 and white gives 1.
float luminance(Color32 c) {
    return (0.299f * static_cast<float>(c.r) + 0.587f * static_cast<float>(c.g) +
            0.114f * static_cast<float>(c.b)) /
           255.0f;
}

}  // namespace

// Moves each channel by the share x towards 0 or 255. For an opaque colour with x = 0.08, a
// channel of 200 becomes 184 towards black and 204 towards white.
Color32 shade_toward(Color32 c, bool toward_black, float x) {
    if (c.a == 0) return Color32::transparent();
    const float target = toward_black ? 0.0f : 255.0f;
    const auto ch = [&](std::uint8_t v) {
        return base::round_sat<std::uint8_t>(static_cast<float>(v) * (1.0f - x) + target * x);
    };
    const std::uint8_t r = ch(c.r);
    const std::uint8_t g = ch(c.g);
    const std::uint8_t b = ch(c.b);
    if (c.a == 255) return Color32::opaque(r, g, b);
    return Color32::from_unmultiplied(r, g, b, c.a);
}

// The order of the cases sets precedence: for Secondary and Quiet a tint wins over the plain
// selected look. The other variants ignore both, so a selected Primary looks like an unselected
// one.
ControlVisuals control_visuals(const KitTheme& theme, ButtonVariant variant, bool selected,
                               std::optional<Color32> tint) {
    const bool dark = theme.dark;
    ControlVisuals v;
    const bool plain = variant == ButtonVariant::Secondary || variant == ButtonVariant::Quiet;
    if (plain && tint) {
        Color32 base = mix_color(theme.raised, theme.text, dark ? 0.045f : 0.012f);
        if (selected) base = mix_color(base, *tint, dark ? 0.14f : 0.09f);
        v.fill = base;
        // Mixed from the base after the selected step, so hovering a selected control still adds a
        // visible change.
        v.hover_fill = mix_color(base, *tint, dark ? 0.125f : 0.065f);
        v.has_stroke = true;
        v.stroke = scale_color(theme.border, 0.69f);
        v.text_color = selected ? *tint : theme.text;
        return v;
    }
    if (plain && selected) {
        v.fill = theme.accent_wash;
        v.hover_fill = mix_color(theme.accent_wash, theme.strong_accent, 0.07f);
        v.has_stroke = true;
        v.stroke = scale_color(theme.strong_accent, 0.24f);
        v.text_color = theme.strong_accent;
        return v;
    }
    switch (variant) {
        case ButtonVariant::Primary:
            v.fill = theme.accent;
            // Hover moves away from the label's brightness: a light label darkens the fill and a
            // dark one lightens it, so contrast does not drop.
            v.hover_fill = shade_toward(theme.accent, luminance(theme.on_accent) > 0.5f, 0.08f);
            v.text_color = theme.on_accent;
            break;
        case ButtonVariant::Secondary:
            v.hover_fill = mix_color(theme.subtle_fill, theme.text, 0.055f);
            v.text_color = theme.text;
            // A dark theme sets the button off by a lighter fill, a light theme by a border around
            // the raised colour.
            if (dark) {
                v.fill = mix_color(theme.raised, theme.text, 0.048f);
            } else {
                v.fill = theme.raised;
                v.has_stroke = true;
                v.stroke = theme.border;
            }
            break;
        case ButtonVariant::Quiet:
            v.fill = Color32::transparent();
            v.hover_fill = theme.subtle_fill;
            v.text_color = theme.text;
            break;
        case ButtonVariant::SoftDanger:
            v.fill = mix_color(theme.raised, theme.red, dark ? 0.14f : 0.08f);
            v.hover_fill = mix_color(theme.raised, theme.red, dark ? 0.22f : 0.14f);
            v.text_color = theme.red;
            break;
        case ButtonVariant::Danger:
            v.fill = dark ? Color32::opaque(0xC4, 0x26, 0x22) : theme.red;
            // Derived from the fill just chosen, so this must stay after it.
            v.hover_fill = shade_toward(v.fill, true, 0.08f);
            v.text_color = kWhite;
            break;
    }
    return v;
}

void paint_control_surface(gui::Context& ctx, const gui::Painter& painter, gui::Rect rect,
                           std::uint8_t radius, Color32 fill, std::optional<Color32> stroke,
                           const ControlLook& look, bool pressed) {
    if (!finite_rect(rect) || rect.max.x <= rect.min.x || rect.max.y <= rect.min.y) return;
    const gui::CornerRadius corners = gui::CornerRadius::same(radius);
    // The flat style is tested first and so overrides a tint. Here a stroke is drawn even when the
    // fill is transparent, unlike in the ordinary path below.
    if ((control_style(ctx) & 1u) != 0) {
        if (fill.a != 0) painter.rect_filled(rect, corners, fill);
        if (stroke) {
            painter.rect_stroke(rect, corners, gui::Stroke{1.0f, scale_color(*stroke, 0.62f)},
                                gui::StrokeKind::Inside);
        }
        return;
    }
    if (look.tint) {
        // The plate has its own shape and edges, so radius, stroke and variant have no effect on
        // it.
        paint_raised_plate(fill, *look.tint, look.lit, painter, rect, pressed);
        return;
    }
    if (fill.a == 0) return;
    std::optional<Color32> outline = stroke;
    if (!outline) {
        switch (look.variant) {
            case ButtonVariant::Primary:
            case ButtonVariant::Danger:
                // Premultiplied values: black at 22/255 darkens the edge by about 9 percent, while
                // 16 in all four channels is white at about 6 percent and lightens it.
                outline = Color32::premultiplied(0, 0, 0, 22);
                break;
            case ButtonVariant::Secondary:
                outline = Color32::premultiplied(16, 16, 16, 16);
                break;
            case ButtonVariant::Quiet:
            case ButtonVariant::SoftDanger:
                break;
        }
    }
    Color32 color = Color32::transparent();
    if (outline) color = pressed ? scale_color(*outline, 0.55f) : *outline;
    painter.add(
        gui::RectShape{rect, corners, fill, gui::Stroke{1.0f, color}, gui::StrokeKind::Inside});
}

void paint_raised_plate(Color32 fill, Color32 tint, std::uint8_t lit, const gui::Painter& painter,
                        gui::Rect rect, bool pressed) {
    if (!std::isfinite(rect.min.x) || !std::isfinite(rect.min.y)) return;
    if (!std::isfinite(rect.max.x) || !std::isfinite(rect.max.y)) return;
    const float w = rect.width();
    const float h = rect.height();
    // The row offsets are fixed, so a low plate would fold over itself: at height 9 the fourth
    // row, at 2.7, would lie above the third, at 3.2.
    if (!(std::min(w, h) >= 10.0f)) return;
    const float p = pressed ? 1.0f : 0.0f;
    const gui::Painter clipped = painter.with_clip(rect);

    // This dark base stays visible as a rim, because the mesh is inset by 1 at the sides and at
    // least 1 at the top, and by 1.5 at the bottom.
    clipped.rect_filled(rect, gui::CornerRadius::same(2), Color32::opaque(0x06, 0x09, 0x0C));

    struct Row {
        float y;
        Color32 color;
    };
    const float top = rect.min.y;
    // Pressing moves the first six rows down by about 1.6 while the last stays put, so the front
    // lip shrinks from 2.8 to 1.25. Rows must stay in order of y.
    const Row rows[7] = {
        {top + (1.0f + 1.6f * p), lerp_color(fill, kWhite, 0.55f)},
        {top + (2.0f + 1.6f * p), lerp_color(fill, kWhite, 0.17f)},
        {top + (3.2f + 1.6f * p), lerp_color(fill, kWhite, 0.05f)},
        {top + (h - 6.3f + 1.55f * p), lerp_color(fill, kBlack, 0.045f)},
        {top + (h - 5.2f + 1.55f * p), lerp_color(fill, kWhite, 0.09f)},
        {top + (h - 4.3f + 1.55f * p), lerp_color(fill, kBlack, 0.3f)},
        {top + (h - 1.5f), lerp_color(fill, kBlack, 0.5f)},
    };
    const float xs[4] = {rect.min.x + 1.0f, rect.min.x + 2.5f, rect.max.x - 2.5f,
                         rect.max.x - 1.0f};
    // One amount per column: the left edge is shaded less than the right, and pressing darkens all
    // columns by a further 0.12.
    const float darken[4] = {0.17f, 0.0f, 0.0f, 0.29f};
    const gui::Vec2 uv = solid_uv();
    gui::Mesh mesh;
    mesh.vertices.reserve(28);
    mesh.indices.reserve(108);
    for (const Row& row : rows) {
        for (int c = 0; c < 4; ++c) {
            mesh.vertices.push_back(
                {{xs[c], row.y}, uv, lerp_color(row.color, kBlack, darken[c] + 0.12f * p)});
        }
    }
    // Each cell between two rows and two columns becomes two triangles. For r = 1 and c = 2 the
    // corners are 6, 7, 10 and 11, giving 6-7-10 and 7-11-10. Six by three cells give the 108
    // indices reserved.
    for (std::uint32_t r = 0; r + 1 < 7; ++r) {
        for (std::uint32_t c = 0; c < 3; ++c) {
            const std::uint32_t a = r * 4 + c;
            const std::uint32_t b = a + 1;
            const std::uint32_t d = a + 4;
            const std::uint32_t e = d + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, d, b, e, d});
        }
    }
    clipped.mesh(std::move(mesh));

    if (lit == 2) return;
    const float cx = (rect.min.x + rect.max.x) * 0.5f;
    // The mark grows with the plate up to a half length of 6: width 30 gives 4.76, width 40 would
    // give 6.46 and is capped.
    const float half = std::clamp((w - 2.0f) * 0.17f, 1.0f, 6.0f);
    const float y = top + (h - 5.65f + 1.55f * p);
    const auto line = [&](float at, float width, Color32 color) {
        clipped.line_segment({cx - half, at}, {cx + half, at}, gui::Stroke{width, color});
    };
    // The dark groove goes first so the lamp lies on top. When lit, a wide faint glow comes before
    // the thin solid line; otherwise a dim line sits slightly lower in the groove.
    line(y, 1.9f, lerp_color(fill, kBlack, 0.7f));
    if (lit == 1) {
        line(y, 4.0f, scale_color(tint, 0.22f));
        line(y, 1.15f, tint);
    } else {
        line(y + 0.3f, 0.75f, scale_color(tint, 0.36f));
    }
}

}  // namespace vidid
