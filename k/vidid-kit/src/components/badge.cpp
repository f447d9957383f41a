/*
 * Draws a small rounded label whose text, outline and faint fill share one tone's colour. The text
 * is laid out first because its size decides the space requested from the Ui. The label is
 * recorded under the returned id before the visibility check, so a hidden badge skips just its
 * painting.
 */
#include "vidid/components/badge.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "../widget_text.hpp"
#include "gui/text/galley.hpp"
#include "vidid/fonts.hpp"
#include "vidid/theme.hpp"

namespace vidid {

gui::Response badge(gui::Ui& ui, const BadgeOptions& options) {
    const KitTheme theme = theme_for_ui(ui);
    gui::Color32 c = theme.muted_text;
    switch (options.tone) {
        case 1:
            c = theme.strong_accent;
            break;
        case 2:
            c = theme.green;
            break;
        case 3:
            c = theme.amber;
            break;
        case 4:
            c = theme.red;
            break;
        default:
            break;
    }
    const gui::Galley galley =
        gui::layout_single_line(ui.ctx(), std::string(options.text), ui_font_id(ui, 11.0f));
    // Text of 31.2 by 13 gives 46 by 20: the width rounds up from 45.2 and the height of 19 is
    // lifted to the minimum.
    const gui::Vec2 size{std::ceil(galley.size.x + 14.0f),
                         std::max(std::ceil(galley.size.y + 6.0f), 20.0f)};
    const gui::Response r = ui.allocate_exact_size(size, gui::Sense::hover_only());
    detail::record_label(ui, r.id, options.text);
    if (!ui.is_rect_visible(r.rect)) return r;

    const gui::Painter painter = ui.painter();
    const gui::CornerRadius radius =
        detail::is_square(ui.style()) ? gui::CornerRadius{} : gui::CornerRadius::same(6);
    // The low alphas below apply to plain channels, so the premultiplied form is undone first.
    const gui::Color32 u = c.to_unmultiplied();
    painter.rect_filled(r.rect, radius, gui::Color32::from_unmultiplied(u.r, u.g, u.b, 20));
    painter.rect_stroke(r.rect, radius, {1.0f, gui::Color32::from_unmultiplied(u.r, u.g, u.b, 44)},
                        gui::StrokeKind::Inside);

    const gui::Vec2 centre = detail::center_of(r.rect);
    // Centres the ink rather than the line box: height 14 with ink from 3 to 12 gives 7 - 7.5 =
    // -0.5.
    const float ink_centre = (galley.ink.min.y + galley.ink.max.y) * 0.5f;
    const float nudge = std::clamp(galley.size.y * 0.5f - ink_centre, -1.5f, 1.5f);
    gui::paint_galley(painter,
                      {centre.x - galley.size.x * 0.5f, centre.y - galley.size.y * 0.5f + nudge},
                      galley, c);
    return r;
}

}  // namespace vidid
