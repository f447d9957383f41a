/*
 * Draws two status widgets: a meter, which is a caption and value over a progress bar, and a
 * footer row with a message on the left and secondary text on the right. Small lookups turn the
 * numeric kind or tone into theme colours and an icon, with muted text for unknown numbers. In
 * both widgets the right-hand text is measured first and the left-hand text is shortened to what
 * remains. Full texts still go to accessibility or a tooltip when the painted ones are cut.
 */
#include "vidid/status.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "base/numeric.hpp"
#include "gui/containers.hpp"
#include "gui/text/galley.hpp"
#include "vidid/fonts.hpp"
#include "vidid/icons.hpp"
#include "vidid/progress.hpp"
#include "vidid/text/languages.hpp"
#include "widget_text.hpp"

namespace vidid {
namespace {

using gui::Color32;
using gui::Rect;
using gui::Vec2;

constexpr std::string_view kMetaSeparator = " \xC2\xB7 ";

Color32 meter_colour(const KitTheme& theme, std::uint8_t kind) {
    switch (kind) {
        case 1:
            return theme.accent;
        case 2:
            return theme.green;
        case 3:
            return theme.amber;
        case 4:
            return theme.red;
        default:
            return theme.muted_text;
    }
}

// The two mix values say how far the message text moves from the theme's text colour towards this
// colour, in a dark and in a light theme.
struct Tone {
    Color32 colour;
    float mix_dark = 0.35f;
    float mix_light = 0.35f;
    IconKind icon = IconKind::Info;
};

// The numbered cases must match the 1 to 4 range that the footer row tests for; outside it the row
// paints a dot, and the default's icon is not used.
Tone tone_of(const KitTheme& theme, std::uint8_t tone) {
    switch (tone) {
        case 1:
            return {theme.strong_accent, 0.35f, 0.65f, IconKind::Info};
        case 2:
            return {theme.green, 0.32f, 0.62f, IconKind::CheckCircle};
        case 3:
            return {theme.amber, 0.38f, 0.68f, IconKind::Warning};
        case 4:
            return {theme.red, 0.36f, 0.72f, IconKind::Alert};
        default:
            return {theme.muted_text, 0.35f, 0.35f, IconKind::Info};
    }
}

// Every channel times `factor`, rounded and clamped.
Color32 scale_rounded(Color32 c, float factor) {
    // Alpha shrinks with the colours, so the result is a fainter tint and still premultiplied: at
    // factor 0.14 an opaque channel of 200 becomes 28 with alpha 36.
    const auto ch = [&](std::uint8_t v) {
        return static_cast<std::uint8_t>(
            std::clamp(base::round_sat<int>(static_cast<float>(v) * factor), 0, 255));
    };
    return Color32::premultiplied(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

// A ready-made text wins over the parts. Otherwise the separator goes between parts only, with
// none before the first or after the last.
std::string meta_text(const StatusLine& line) {
    if (line.meta) return std::string(*line.meta);
    std::string out;
    for (std::size_t i = 0; i < line.meta_parts.size(); ++i) {
        if (i > 0) out += kMetaSeparator;
        out += line.meta_parts[i];
    }
    return out;
}

void attach_tooltip(const gui::Response& response, std::string text) {
    // The callback holds a reference to the local text, so it has to run before on_hover_ui
    // returns.
    response.on_hover_ui([&text](gui::Ui& tip) { detail::tooltip_text(tip, text); });
}

}  // namespace

gui::Id id_with_text(gui::Id parent, std::string_view text) {
    return parent.with(text);
}

// Mixing in the parent keeps meters with the same id apart when they sit in different parents.
gui::Id hash_id_pair(gui::Id parent, gui::Id child) {
    return parent.with(child.value());
}

gui::Response show_status_meter(const StatusMeter& meter, gui::Ui& ui) {
    const KitTheme theme = theme_for_ui(ui);
    const gui::Id id = hash_id_pair(ui.id(), meter.id);
    const Color32 colour = meter_colour(theme, meter.kind);

    gui::UiBuilder builder;
    // The style is copied before the spacing is changed, so the change ends with the scope.
    auto style = std::make_shared<gui::Style>(ui.style());
    style->spacing.item_spacing.y = 5.0f;
    builder.style = std::move(style);
    return ui.scope(builder, [&](gui::Ui& inner) {
        gui::Context& ctx = inner.ctx();
        const ProgressBar bar{meter.value, meter.busy != 0, meter.label};
        std::optional<std::string> value_text;
        // A text given by the caller is shown even while busy. A computed percentage needs
        // show_percent and a meter that is not busy, since a busy bar has none.
        if (meter.value_text) {
            value_text = std::string(*meter.value_text);
        } else if (meter.show_percent != 0 && meter.busy == 0) {
            Language language = active_language(ctx);
            if (language == Language::None) language = Language::English;
            value_text = format_percent(language, progress_percent(bar).value_or(0));
        }

        // With neither text, no row is allocated and the bar takes its place at the top.
        if (meter.caption || value_text) {
            const float width = std::max(inner.available_size().x, 0.0f);
            const gui::Response row =
                inner.allocate_exact_size({width, 16.0f}, gui::Sense::hover_only());
            const Rect r = row.rect;
            if (inner.is_rect_visible(r) && r.width() > 0.0f && r.height() > 0.0f) {
                const gui::Painter painter = inner.painter();
                const float cy = (r.min.y + r.max.y) * 0.5f;
                // Room for the caption: in a row 200 wide, a value 30 wide leaves 200 - 30 - 8 =
                // 162. Below 12 the caption is dropped and the value stays.
                float left = r.width();
                if (value_text) {
                    const gui::Galley value = gui::layout_single_line(
                        ctx, *value_text, {11.5f, gui::FontFamily::monospace()});
                    detail::paint_label_galley(inner, id.with("value"), painter,
                                               {r.max.x - value.size.x, cy - value.size.y * 0.5f},
                                               value, theme.muted_text, *value_text);
                    left -= value.size.x + 8.0f;
                }
                if (meter.caption && left >= 12.0f) {
                    const gui::Galley caption = gui::layout_elided(ctx, std::string(*meter.caption),
                                                                   ui_font_id(inner, 12.0f), left);
                    detail::paint_label_galley(inner, id.with("caption"), painter,
                                               {r.min.x, cy - caption.size.y * 0.5f}, caption,
                                               theme.text, *meter.caption);
                }
            }
        }

        const float width = std::max(inner.available_size().x, 0.0f);
        // The comparison also turns a NaN height into 0, which std::max would not do reliably.
        const float height = meter.height > 0.0f ? meter.height : 0.0f;
        const gui::Response bar_response =
            inner.allocate_exact_size({width, height}, gui::Sense::hover_only());
        // The bar reports itself even when it is not painted.
        const Rect bar_rect = inner.is_rect_visible(bar_response.rect) ? bar_response.rect : Rect{};
        paint_progress_bar(bar, inner, bar_rect, id, theme, colour);
    });
}

// Lays out the right side first, because its width decides where the message must end. Returns the
// row's response along with the region of the right-hand text, so a caller can place something
// over it.
StatusRow status_footer_row_with_meta(gui::Ui& ui, const StatusLine& line, const KitTheme& theme) {
    gui::Context& ctx = ui.ctx();
    const Vec2 avail = ui.available_size();
    const float row_height = std::max(std::min(avail.y, 29.0f), 0.0f);
    const gui::Response row =
        ui.allocate_exact_size({std::max(avail.x, 0.0f), row_height}, gui::Sense::hover_only());
    // Recorded before the visibility test and with the whole message, so clipping or shortening
    // does not affect what accessibility reads.
    detail::record_label(ui, row.id, line.message);
    const Rect r = row.rect;
    const std::string message(line.message);
    // Reads the detail without a check, so it may be called only where line.detail is set.
    const auto two_lines = [&] { return message + "\n" + std::string(*line.detail); };
    if (!ui.is_rect_visible(r)) {
        if (line.detail) attach_tooltip(row, two_lines());
        // A hidden row still returns a usable region: zero wide, at the right edge.
        return {row, Rect{{r.max.x, r.min.y}, r.max}};
    }
    const float x0 = r.min.x;
    const float x1 = r.max.x;
    const float width = r.width();
    const float cy = (r.min.y + r.max.y) * 0.5f;

    // The right side.
    const gui::Galley meta = gui::layout_single_line(ctx, meta_text(line), ui_font_id(ui, 11.0f));
    // The right text gets at most half the row. In a row 300 wide, a text of 180 is cut to 150 and
    // the gap is 8; with no text the gap goes as well, leaving the message the full width.
    const float p = std::max(std::min(width * 0.5f, meta.size.x), 0.0f);
    const float gap = p > 0.0f ? std::min(width - p, 8.0f) : 0.0f;
    const Rect meta_region{{x1 - p, r.min.y}, {x1, r.max.y}};
    {
        gui::UiBuilder b;
        b.id_salt = id_with_text(gui::Id::from_number(line.id_salt), "performance");
        b.max_rect = meta_region;
        // Clipping the child to its region keeps the text from running over the message.
        b.clip_rect = meta_region;
        gui::Ui meta_ui = ui.new_child(b);
        if (p > 0.0f) {
            const gui::Galley shown =
                meta.size.x > p ? gui::layout_elided(ctx, meta.text, meta.font, p) : meta;
            const gui::Response label =
                meta_ui.allocate_exact_size({p, row_height}, gui::Sense::hover_only());
            detail::paint_label_galley(meta_ui, label.id, meta_ui.painter(),
                                       {meta_region.min.x, cy - shown.size.y * 0.5f}, shown,
                                       theme.muted_text, meta.text);
        }
    }

    // The left side.
    const Tone tone = tone_of(theme, line.tone);
    const bool with_tone = line.tone >= 1 && line.tone <= 4;
    // With a row from 0 to 300, p = 100 and a gap of 8, right is 192. A toned message then runs
    // from 26 to 184, which is 158 of room; a plain one runs from 14 to 192, which is 178.
    float right = x1 - p - gap;
    float m = 0.0f;
    if (with_tone) {
        m = x0 + 26.0f;
        right = std::min(x1, right) - 8.0f;
    } else {
        m = x0 + 14.0f;
        right = std::min(x1, right);
    }
    const float room = std::max(right - m, 0.0f);
    const Color32 message_colour =
        with_tone ? mix_color(theme.text, tone.colour, theme.dark ? tone.mix_dark : tone.mix_light)
                  : mix_color(theme.text, theme.muted_text, 0.35f);
    const gui::FontId message_font = ui_font_id(ui, 11.5f);
    const gui::Galley natural = gui::layout_single_line(ctx, message, message_font);
    const float mw = natural.size.x;

    const gui::Painter painter = ui.painter();
    if (with_tone) {
        // 34 is the 26 before the text plus 8 after it, so a message 50 wide gets a pill of 84.
        // The second limit stops the pill short of the right-hand text, and at 20 or less neither
        // pill nor icon is painted.
        const float w = std::min(34.0f + std::min(mw, room), std::max(x1 - p - gap - x0, 0.0f));
        if (w > 20.0f) {
            const Rect pill{{x0, cy - 10.5f}, {x0 + w, cy + 10.5f}};
            const gui::CornerRadius radius =
                detail::is_square(ui.style()) ? gui::CornerRadius{} : gui::CornerRadius::same(6);
            painter.rect_filled(pill, radius,
                                scale_rounded(tone.colour, theme.dark ? 0.14f : 0.11f));
            painter.rect_stroke(pill, radius,
                                {1.0f, scale_rounded(tone.colour, theme.dark ? 0.36f : 0.32f)},
                                gui::StrokeKind::Inside);
            paint_icon(tone.icon, painter, detail::centred_rect({x0 + 13.0f, cy}, {13.0f, 13.0f}),
                       tone.colour);
        }
    } else {
        painter.circle_filled({x0 + 3.5f, cy}, 3.2f, theme.muted_text);
    }
    if (room > 4.0f) {
        const gui::Galley shown = gui::layout_elided(ctx, message, message_font, room);
        // The clip guards against a shortened text that is still wider than its room.
        const Rect left_region{{x0, r.min.y}, {right, r.max.y}};
        gui::paint_galley(painter.with_clip(left_region), {m, cy - shown.size.y * 0.5f}, shown,
                          message_colour);
    }

    // A detail brings a tooltip in every case; without one, the message gets it only when it was
    // cut. The half point of slack keeps rounding in the text width from counting as a cut.
    if (line.detail) {
        attach_tooltip(row, two_lines());
    } else if (mw > room + 0.5f) {
        attach_tooltip(row, message);
    }
    return {row, meta_region};
}

// For callers that have no use for the right-hand region.
gui::Response status_footer_row(gui::Ui& ui, const StatusLine& line, const KitTheme& theme) {
    return status_footer_row_with_meta(ui, line, theme).response;
}

}  // namespace vidid
