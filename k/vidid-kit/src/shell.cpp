/*
 * Supplies the captions, colours and window state that the window's own chrome needs, and lays out
 * the status footer as a bottom panel. The footer takes the theme from the context's Ui, lets the
 * status row fill the panel, then draws a border over its top edge.
 */
#include "vidid/shell.hpp"

#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "gui/style.hpp"
#include "vidid/text/kit_texts.hpp"
#include "vidid/theme.hpp"

namespace vidid {

WindowControlLabels window_control_labels(Language language) {
    return {kit_text(language, "window.close"), kit_text(language, "window.minimize"),
            kit_text(language, "window.maximize"), kit_text(language, "window.restore")};
}

TitleBarPalette title_bar_palette(gui::Context& ctx) {
    const std::shared_ptr<const gui::Style> style = gui::style(ctx);
    const gui::Visuals& v = style->visuals;
    return {v.panel_fill, v.text_color(), v.weak_text_color_or_default(), v.selection.bg_fill,
            v.widgets.noninteractive.bg_stroke.color};
}

std::pair<bool, bool> viewport_maximized_fullscreen(gui::Context& ctx) {
    const gui::ViewportInfo& viewport = ctx.viewport();
    return {viewport.maximized, viewport.fullscreen};
}

bool pointer_button_down(gui::Context& ctx, gui::PointerButton button) {
    return ctx.input().button_down(button);
}

StatusFooterResponse show_status_footer(const StatusFooter& footer, gui::Ui& ui) {
    gui::Context& ctx = ui.ctx();
    const KitTheme theme = theme_for_ui(ui);
    const auto [maximized, fullscreen] = viewport_maximized_fullscreen(ctx);
    gui::CornerRadius radius;
    // A maximized or fullscreen window gets square corners, whatever the footer asks for.
    if (footer.rounded_corners == 1 && !maximized && !fullscreen) {
        radius.sw = 10;
        radius.se = 10;
    }
    gui::Frame frame;
    frame.inner_margin = {14.0f, 12.0f, 0.0f, 0.0f};
    frame.corner_radius = radius;
    frame.fill = theme.surface;
    // Filled in by the panel's callback, so it is valid only after the panel call has returned.
    gui::Rect meta;
    const gui::Response panel = gui::show_top_bottom_panel(
        ctx, gui::Id::from_number(footer.line.id_salt), gui::PanelSide::Bottom, 29.0f,
        [&](gui::Ui& inner) {
            meta = status_footer_row_with_meta(inner, footer.line, theme).meta_region;
        },
        frame);
    const gui::Rect r = panel.rect;
    ctx.layer_painter(panel.layer)
        .line_segment({r.min.x, r.min.y + 0.5f}, {r.max.x, r.min.y + 0.5f}, {1.0f, theme.border});
    return {panel, meta};
}

}  // namespace vidid
