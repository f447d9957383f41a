/*
 * Builds a notice as one framed row: an optional icon tile, a column with title and body, and an
 * optional close button at the right. The column's width is worked out before anything is laid
 * out, because the text has to wrap short of the button that is added after it. The close button
 * is an ordinary icon_button, and its click reaches the caller through dismissed.
 */
#include "vidid/components/notice.hpp"

#include <algorithm>

#include "gui/containers.hpp"
#include "vidid/components/icon_button.hpp"
#include "vidid/components/text_field.hpp"
#include "vidid/components/text_label.hpp"
#include "vidid/icons.hpp"

namespace vidid {

namespace {

struct TileColours {
    gui::Color32 icon;
    gui::Color32 fill;
    gui::Color32 border;
};

// Tone 0 is neutral and takes its colours from the surface and border. The others blend their own
// colour into both, more strongly in a dark theme, and a tone above 3 counts as red.
TileColours tile_colours(const KitTheme& t, std::uint8_t tone) {
    if (tone == 0) {
        return {t.muted_text, t.dark ? mix_color(t.surface, t.raised, 0.55f) : t.surface, t.border};
    }
    const gui::Color32 icon = tone == 1   ? t.strong_accent
                              : tone == 2 ? t.green
                              : tone == 3 ? t.amber
                                          : t.red;
    return {icon, mix_color(t.surface, icon, t.dark ? 0.15f : 0.09f),
            mix_color(t.border, icon, t.dark ? 0.34f : 0.24f)};
}

}  // namespace

gui::Response notice_panel(gui::Ui& ui, const KitTheme& theme, const Notice& notice,
                           bool& dismissed, float width) {
    const bool square = is_square_style(ui);
    gui::Frame frame;
    frame.fill = theme.dark ? mix_color(theme.raised, theme.surface, 0.24f) : theme.raised;
    frame.inner_margin = gui::Margin{20.0f, 16.0f, 15.0f, 13.0f};
    frame.corner_radius = square ? gui::CornerRadius{} : gui::CornerRadius{12, 12, 0, 0};
    // Tone 5 means no tile, so tile_colours isn't reached with it.
    const bool tile = notice.tone != 5;
    const float s = ui.spacing().interact_size.x;
    const float a = notice.dismissible ? 30.0f + s : 0.0f;
    const float t = tile ? 2.0f * s + 44.0f : 0.0f;
    const float content = std::max(width - 36.0f, 40.0f);
    // Takes the frame's 20 + 16 margin and the shares set aside for button and tile off the width.
    // At width 400 with s = 40 that is 400 - 36 - 70 - 124 = 170. The minimum of 32 keeps a narrow
    // panel from handing the text a zero or negative width.
    const float column = std::max(32.0f, width - 36.0f - a - t);
    return frame.show(ui, [&](gui::Ui& inner) {
        gui::UiBuilder row;
        row.layout = gui::Layout::left_to_right(gui::Align::Min);
        // The huge maximum leaves the height open, so the row grows with the wrapped text.
        row.max_size = gui::Vec2{content, 1.0e9f};
        row.min_size = gui::Vec2{content, 0.0f};
        inner.scope(row, [&](gui::Ui& line) {
            if (tile) {
                // Space is taken even when the tile is out of view, so the text column doesn't
                // shift.
                const gui::Response cell =
                    line.allocate_exact_size({34.0f, 34.0f}, gui::Sense::hover_only());
                if (line.is_rect_visible(cell.rect)) {
                    const TileColours c = tile_colours(theme, notice.tone);
                    const gui::Painter p = line.painter();
                    // The square style shows the bare icon, without fill or border.
                    if (!square) {
                        p.rect_filled(cell.rect, gui::CornerRadius::same(8), c.fill);
                        p.rect_stroke(cell.rect, gui::CornerRadius::same(8),
                                      gui::Stroke{1.0f, c.border}, gui::StrokeKind::Inside);
                    }
                    const gui::Vec2 m{(cell.rect.min.x + cell.rect.max.x) * 0.5f,
                                      (cell.rect.min.y + cell.rect.max.y) * 0.5f};
                    paint_icon(notice.icon, p,
                               {{m.x - 8.25f, m.y - 8.25f}, {m.x + 8.25f, m.y + 8.25f}}, c.icon);
                }
                line.add_space(8.0f);
            }
            gui::UiBuilder col;
            col.layout = gui::Layout::top_down();
            col.max_size = gui::Vec2{column, 1.0e9f};
            col.min_size = gui::Vec2{column, 0.0f};
            line.scope(col, [&](gui::Ui& text) {
                text.style_mut().spacing.item_spacing.y = 2.0f;
                text_label(text, notice.title, 15.5f, theme.text, true);
                if (notice.body) text_label(text, *notice.body, 12.0f, theme.muted_text, true);
            });
            if (notice.dismissible) {
                gui::UiBuilder end;
                // Laying out from the right puts the button against the row's end, whatever width
                // the text used.
                end.layout = gui::Layout::right_to_left(gui::Align::Min);
                line.scope(end, [&](gui::Ui& right) {
                    IconButtonOptions close;
                    close.glyph = static_cast<std::uint8_t>(IconKind::Close);
                    close.label = notice.dismiss_label;
                    close.variant = ButtonVariant::Quiet;
                    close.size = 2;
                    close.dot = kNoDot;
                    const gui::Response r = icon_button(right, close);
                    // Only ever set to true here, so the caller has to clear it before showing the
                    // notice again.
                    if (r.fake_primary_click || r.clicked_by[0]) dismissed = true;
                });
            }
        });
    });
}

}  // namespace vidid
