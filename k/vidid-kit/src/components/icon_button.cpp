/*
 * Draws a button that holds a glyph instead of text, with an optional status dot, and reports its
 * response. It shares paint_button_surface and tone_color with the text button, so hover, held and
 * focus states look alike in both. The rectangle and access node come before the visibility check,
 * while activation keys and the tooltip are handled after it, whether or not anything was painted.
 */
#include "vidid/components/icon_button.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/interact.hpp"
#include "vidid/components/text_label.hpp"
#include "vidid/icons.hpp"

namespace vidid {

IconButtonMetrics icon_button_metrics(std::uint8_t size, const KitTheme& theme) {
    switch (size) {
        case 1:
            return {24.0f, 24.0f, 14.0f, 5};
        case 2:
            return {28.0f, 28.0f, 16.0f, 6};
        case 3:
            return {30.0f, 26.0f, 15.5f, 5};
        case 4:
            return {34.0f, 34.0f, 17.5f, 8};
        // Sizes other than 1 to 4 follow the theme; a comfortable one gets the numbers of size 2.
        default:
            break;
    }
    return theme.comfortable ? IconButtonMetrics{28.0f, 28.0f, 16.0f, 6}
                             : IconButtonMetrics{24.0f, 24.0f, 14.5f, 6};
}

gui::Response icon_button(gui::Ui& ui, const IconButtonOptions& o) {
    gui::Context& ctx = ui.ctx();
    const KitTheme theme = theme_for_ui(ui);
    const IconButtonMetrics m = icon_button_metrics(o.size, theme);
    // NaN stands for no minimum. It needs its own test because std::max with NaN as its first
    // argument returns NaN, which would become the width.
    const float width = std::isnan(o.min_width) ? m.width : std::max(o.min_width, m.width);
    const gui::Response r = ui.allocate_exact_size({width, m.height}, gui::Sense::click_only());
    gui::AccessNode node;
    node.id = r.id;
    node.role = gui::AccessRole::Button;
    node.label = o.label;
    node.enabled = ui.is_enabled();
    gui::record_access_node(ctx, std::move(node));

    if (ui.is_rect_visible(r.rect)) {
        ButtonLook look;
        look.tint = o.tint;
        look.fill_override = o.fill_override;
        look.selected = o.selected;
        look.icon_button = true;
        look.variant = o.variant;
        const ContentVisuals cv = paint_button_surface(ui, look, theme, r, r.rect, m.radius);
        // A tinted button has a larger glyph, kept at least 3 below the height: 14 grows to 16.52
        // in a height of 24.
        const float side = o.tint ? std::min(m.glyph * 1.18f, m.height - 3.0f) : m.glyph;
        const gui::Vec2 c{(r.rect.min.x + r.rect.max.x) * 0.5f,
                          (r.rect.min.y + r.rect.max.y) * 0.5f + cv.dy};
        const gui::Rect box{{c.x - side * 0.5f, c.y - side * 0.5f},
                            {c.x + side * 0.5f, c.y + side * 0.5f}};
        const gui::Painter p = ui.painter();
        const gui::Color32 colour = o.icon_color.value_or(cv.text_color);
        if (const auto* painter = std::get_if<GlyphPainter>(&o.glyph)) {
            // An empty callback draws nothing, as calling an empty std::function would throw.
            if (*painter) (*painter)(p, box, colour);
        } else {
            paint_icon(std::get<std::uint8_t>(o.glyph), p, box, colour);
        }
        if (o.dot != kNoDot) {
            // Sits at the glyph's upper right corner, held 4 inside the edges so that the outer
            // circle isn't cut off.
            const gui::Vec2 d{std::min(r.rect.max.x - 4.0f, box.max.x + 0.5f),
                              std::max(r.rect.min.y + 4.0f, box.min.y + 0.5f)};
            // The larger circle goes first and leaves a 1.25 wide ring of surface colour between
            // dot and glyph.
            p.circle_filled(d, 4.0f, theme.surface);
            p.circle_filled(d, 2.75f, tone_color(theme, o.dot));
        }
    }
    consume_activation_keys(ui, r);
    if (!o.label.empty()) {
        r.on_hover_ui([&](gui::Ui& tip) { text_label(tip, o.label, 12.0f, theme.text, false); });
    }
    return r;
}

}  // namespace vidid
