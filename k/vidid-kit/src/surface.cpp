/*
 * Chooses the fill and outline colors of a surface and paints the finishing touches on top of it.
 * surface_state_colors turns a theme and the interaction state into a fill and a stroke, while
 * paint_surface_decoration adds the highlight, the focus ring and the tint outline in that order,
 * using paint_top_highlight for the first. No state is kept between calls, so the caller passes in
 * the theme and hover amount each time.
 */
#include "vidid/surface.hpp"

#include <algorithm>

#include "base/numeric.hpp"

namespace vidid {

using gui::Color32;

void paint_top_highlight(const gui::Painter& painter, gui::Rect rect, gui::CornerRadius radius,
                         Color32 color) {
    // The size tests are negated so that NaN dimensions also return here.
    if (color.a == 0 || !(rect.width() > 4.0f) || !(rect.height() > 3.0f)) return;
    // Each end is pulled in by its corner radius, or by 2 if that is larger, so the line stays on
    // the straight part of the edge.
    const float xa = rect.min.x + static_cast<float>(std::max<std::uint8_t>(radius.nw, 2));
    const float xb = rect.max.x - static_cast<float>(std::max<std::uint8_t>(radius.ne, 2));
    if (!(xb - xa > 2.0f)) return;
    const Color32 straight = color.to_unmultiplied();
    // Keeps 55% of the alpha: an input of 14 gives 7.7, which rounds to 8.
    std::uint8_t alpha = base::round_sat<std::uint8_t>(0.55f * static_cast<float>(color.a));
    if (alpha == 0) alpha = 1;
    const Color32 faded =
        alpha == 255 ? Color32::opaque(straight.r, straight.g, straight.b)
                     : Color32::from_unmultiplied(straight.r, straight.g, straight.b, alpha);
    const float y = rect.min.y + 1.0f;
    painter.line_segment({xa, y}, {xb, y}, gui::Stroke{1.0f, faded});
}

SurfaceColors surface_state_colors(const KitTheme& theme, bool raised, bool always_outlined,
                                   bool active, float hover) {
    const Color32 base = raised ? theme.raised : theme.surface;
    // Active takes precedence, so hover and always_outlined have no effect on this result.
    if (active) {
        return {mix_color(base, theme.accent_wash, theme.dark ? 0.65f : 0.52f),
                mix_color(theme.border, theme.accent, 0.78f)};
    }
    SurfaceColors c;
    if (hover > 0.0f) {
        c.fill = mix_color(base, theme.raised, 0.65f * hover);
        c.stroke = mix_color(theme.border, theme.accent, 0.45f * hover);
    } else {
        c.fill = base;
        c.stroke = mix_color(base, theme.border, theme.dark ? 0.42f : 0.34f);
    }
    // Without a permanent outline the stroke fades in with hover. All four premultiplied channels
    // scale together, so at hover 0 it is fully transparent.
    if (!always_outlined) {
        const auto ch = [&](std::uint8_t v) {
            return base::round_sat<std::uint8_t>(static_cast<float>(v) * hover);
        };
        c.stroke =
            Color32::premultiplied(ch(c.stroke.r), ch(c.stroke.g), ch(c.stroke.b), ch(c.stroke.a));
    }
    return c;
}

bool paint_surface_decoration(const gui::Ui& ui, gui::Rect rect, gui::CornerRadius radius,
                              const KitTheme& theme, bool raised, bool focused,
                              std::optional<Color32> tint) {
    if (!ui.is_rect_visible(rect)) return false;
    const gui::Painter painter = ui.painter();
    if (raised || theme.dark) {
        const std::uint8_t a = theme.dark ? 14 : 110;
        paint_top_highlight(painter, rect, radius, Color32::from_unmultiplied(255, 255, 255, a));
    }
    if (focused) {
        // Adding in int and capping at 255 keeps a radius of 254 from wrapping to 0.
        const auto grow = [](std::uint8_t r) {
            return static_cast<std::uint8_t>(std::min(255, static_cast<int>(r) + 2));
        };
        const gui::CornerRadius ring{grow(radius.nw), grow(radius.ne), grow(radius.sw),
                                     grow(radius.se)};
        const Color32 straight = theme.accent.to_unmultiplied();
        const Color32 color =
            Color32::from_unmultiplied(straight.r, straight.g, straight.b, theme.dark ? 36 : 26);
        painter.rect_stroke(rect.expand(1.5f), ring, gui::Stroke{2.5f, color},
                            gui::StrokeKind::Outside);
    }
    if (tint) {
        painter.rect_stroke(rect, radius,
                            gui::Stroke{1.0f, scale_color(*tint, theme.dark ? 0.42f : 0.34f)},
                            gui::StrokeKind::Inside);
    }
    return true;
}

}  // namespace vidid
