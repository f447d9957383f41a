/*
 * Covers an editor's area with a waiting screen: a thin busy bar along the top edge, and an icon
 * above a line of text in the middle. Nothing is kept here between calls.
 */
#include "vidid/editor_connecting.hpp"

#include <string>

#include "gui/text/galley.hpp"
#include "vidid/icons.hpp"
#include "vidid/status.hpp"
#include "widget_text.hpp"

namespace vidid {

void paint_editor_connecting_status(gui::Ui& ui, gui::Rect rect, gui::CornerRadius corner_radius,
                                    const KitTheme& theme, std::uint8_t icon,
                                    std::string_view text) {
    if (!ui.is_rect_visible(rect)) return;
    const gui::Painter painter = ui.painter();
    painter.rect_filled(rect, corner_radius, theme.background);

    // The strip is both the bounds and the clip of a child ui, so the meter cannot paint beyond
    // these 3 units or take space in the parent's layout.
    const gui::Rect strip{rect.min, {rect.max.x, rect.min.y + 3.0f}};
    gui::UiBuilder b;
    b.id_salt = gui::Id::from_text("editor-connecting");
    b.max_rect = strip;
    b.clip_rect = strip;
    gui::Ui strip_ui = ui.new_child(b);
    StatusMeter meter;
    meter.label = text;
    meter.id = gui::Id::from_text("connection");
    meter.value = 0.0f;
    meter.height = 3.0f;
    meter.kind = 1;
    // There is no progress to report, so the meter runs as busy, with value 0 and the percentage
    // hidden.
    meter.busy = 1;
    meter.show_percent = 0;
    show_status_meter(meter, strip_ui);

    // Icon and text are placed around the centre: the icon spans 23 to 3 above it, and the text is
    // centred 14 below.
    const gui::Vec2 c = detail::center_of(rect);
    paint_icon(icon, painter, detail::centred_rect({c.x, c.y - 13.0f}, {20.0f, 20.0f}),
               theme.strong_accent);
    const gui::Galley galley = gui::layout_single_line(ui.ctx(), std::string(text),
                                                       {12.5f, gui::FontFamily::proportional()});
    detail::paint_label_galley(ui, ui.id().with("editor-connecting-text"), painter,
                               {c.x - galley.size.x * 0.5f, c.y + 14.0f - galley.size.y * 0.5f},
                               galley, theme.muted_text, text);
}

}  // namespace vidid
