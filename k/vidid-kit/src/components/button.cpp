/*
 * Lays out and paints a text button, and supplies the surface, metrics, tone colours and label
 * shortening that it is built from. button measures its parts, drops or shortens them until they
 * fit the width, and only then allocates the rectangle. The resulting response feeds
 * paint_button_surface, which returns the text colour and vertical shift that the icons, label and
 * shortcut are drawn with. Hover progress is kept in the context under the response's id, so that
 * id must stay stable between frames.
 */
#include "vidid/components/button.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/interact.hpp"
#include "gui/shape.hpp"
#include "vidid/animation/transition.hpp"
#include "vidid/components/text_label.hpp"
#include "vidid/fonts.hpp"
#include "vidid/icons.hpp"
#include "vidid/menu/row.hpp"

namespace vidid {

namespace {

using gui::Color32;
using gui::Rect;
using gui::Vec2;

constexpr const char* kEllipsis = "\xE2\x80\xA6";

Rect centred_box(Vec2 centre, float side) {
    const float h = side * 0.5f;
    return {{centre.x - h, centre.y - h}, {centre.x + h, centre.y + h}};
}

bool strong_variant(ButtonVariant v) {
    return v == ButtonVariant::Primary || v == ButtonVariant::Danger;
}

// Byte offsets of the first n characters, for n = 0..count.
std::vector<std::size_t> char_ends(const std::string& s) {
    // Entry 0 is the empty prefix and the last entry is s.size(), so cutting at an entry never
    // splits a valid UTF-8 sequence. For "aé" the result is 0, 1, 3.
    std::vector<std::size_t> ends{0};
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A broken sequence counts byte by byte.
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0u) != 0x80u) {
                len = 1;
                break;
            }
        }
        i += len;
        ends.push_back(i);
    }
    return ends;
}

}  // namespace

ButtonMetrics button_metrics(FieldSize size, const KitTheme& theme) {
    switch (size) {
        case FieldSize::Small:
            return {9.0f, 14.0f, 24.0f, 5};
        case FieldSize::Medium:
            return {12.0f, 16.0f, 28.0f, 6};
        case FieldSize::Large:
            return {15.0f, 17.0f, 34.0f, 8};
        // Default is the one size that follows the theme: a comfortable theme gets the Medium
        // numbers.
        case FieldSize::Default:
            break;
    }
    return theme.comfortable ? ButtonMetrics{12.0f, 16.0f, 28.0f, 6}
                             : ButtonMetrics{9.0f, 14.5f, 24.0f, 6};
}

// Tone 0 and values above 4 fall back to the muted text colour.
Color32 tone_color(const KitTheme& theme, std::uint8_t tone) {
    switch (tone) {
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

gui::Galley shorten_label(const gui::Painter& painter, const std::string& label,
                          const gui::FontId& font, float room) {
    gui::Context& ctx = painter.context();
    gui::Galley whole = gui::layout_single_line(ctx, label, font);
    if (whole.size.x <= room + 0.5f) return whole;
    gui::Galley dots = gui::layout_single_line(ctx, kEllipsis, font);
    // Here the result can be wider than room, so the caller has to measure it again. Past this
    // point the bare ellipsis fits and serves as the answer for zero characters.
    if (dots.size.x > room) return dots;
    const std::vector<std::size_t> ends = char_ends(label);
    // The largest n whose first n characters and "…" fit.
    std::size_t lo = 0;
    std::size_t hi = ends.size() - 1;
    gui::Galley best = std::move(dots);
    while (lo < hi) {
        // The prefix of lo characters always fits and those beyond hi are ruled out. Rounding mid
        // up is what ends the loop: with lo 3 and hi 4, rounding down would try 3 forever. With
        // five characters of which three fit, mid is 3 (fits), then 4 (too wide), and the search
        // stops at 3.
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        gui::Galley g = gui::layout_single_line(ctx, label.substr(0, ends[mid]) + kEllipsis, font);
        if (g.size.x <= room + 0.5f) {
            lo = mid;
            best = std::move(g);
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

ContentVisuals paint_button_surface(const gui::Ui& ui, const ButtonLook& look,
                                    const KitTheme& theme, const gui::Response& response, Rect rect,
                                    std::uint8_t radius) {
    gui::Context& ctx = ui.ctx();
    if (is_square_style(ui)) radius = 0;
    const bool enabled = ui.is_enabled() && response.enabled;
    ContentVisuals out;
    // Keyboard focus drives the same progress as the pointer, so a focused button looks hovered. A
    // disabled one heads back to 0.
    out.hover = animate_transition(
                    Easing::EaseOut, ctx, response.id.with("hover"), theme.reduced_motion, true,
                    0.10f, enabled && (response.hovered || response.has_focus) ? 1.0f : 0.0f)
                    .value;
    const float h = out.hover;
    ControlVisuals v = control_visuals(theme, look.variant, look.selected, look.tint);
    if (look.fill_override) {
        v.fill = *look.fill_override;
        v.hover_fill = mix_color(*look.fill_override, Color32::opaque(255, 255, 255), 0.17f);
    }
    Color32 text = v.text_color;
    if (look.icon_button && look.variant == ButtonVariant::Quiet && !look.selected) {
        // The weight runs from 0.18 at rest to 1 at full hover. This must be settled before the
        // fill, since the held branch reads the text colour.
        text = mix_color(theme.muted_text, theme.text, 0.18f + 0.82f * h);
    }
    const bool held = response.is_pointer_button_down_on;
    Color32 fill;
    if (!enabled && strong_variant(look.variant)) {
        fill = theme.raised;
        text = theme.muted_text;
    } else if (held) {
        if (strong_variant(look.variant)) {
            // Weighs the text's channels into a brightness from 0 to 1 and shifts the held fill
            // the opposite way, which preserves contrast: white text gives 1, so the fill moves
            // toward black.
            const float lum =
                (0.299f * static_cast<float>(text.r) + 0.587f * static_cast<float>(text.g) +
                 0.114f * static_cast<float>(text.b)) /
                255.0f;
            const Color32 toward =
                lum > 0.5f ? Color32::opaque(0, 0, 0) : Color32::opaque(255, 255, 255);
            fill = mix_color(v.hover_fill, toward, 0.09f);
        } else {
            fill = mix_color(v.hover_fill, theme.text, 0.08f);
        }
    } else {
        fill = lerp_color(v.fill, v.hover_fill, h);
    }
    const gui::Painter painter = ui.painter();
    ControlLook cl;
    cl.lit = look.selected ? 1 : 0;
    cl.variant = look.variant;
    cl.tint = look.tint;
    paint_control_surface(ctx, painter, rect, radius, fill,
                          v.has_stroke ? std::optional<Color32>(v.stroke) : std::nullopt, cl, held);
    if (enabled && response.has_focus) {
        // One less than the outer radius, to match the rectangle shrunk by 1. The test stops a
        // radius of 0 from wrapping to 255 in the unsigned byte.
        const std::uint8_t r = radius > 0 ? static_cast<std::uint8_t>(radius - 1) : 0;
        painter.rect_stroke(
            rect.expand(-1.0f), gui::CornerRadius::same(r),
            gui::Stroke{1.5f, strong_variant(look.variant) ? text : theme.strong_accent},
            gui::StrokeKind::Inside);
    }
    out.text_color = text;
    const bool flat = (control_style(ctx) & 1u) != 0;
    // A tinted button that isn't flat lifts its content by 0.7 and drops it to 0.75 below centre
    // while held, a travel of 1.45.
    out.dy = look.tint && !flat ? (held ? 0.75f : -0.7f) : 0.0f;
    return out;
}

gui::Response button(gui::Ui& ui, const ButtonOptions& o) {
    gui::Context& ctx = ui.ctx();
    const KitTheme theme = theme_for_ui(ui);
    const ButtonMetrics m = button_metrics(o.size, theme);
    gui::FontId font;
    if (o.font) {
        font = *o.font;
    } else {
        font.size = field_font_size(o.size, theme);
        const auto& styles = ui.style().text_styles;
        if (const auto it = styles.find(gui::TextStyle::Button); it != styles.end())
            font.family = it->second.family;
    }
    gui::Galley label = gui::layout_single_line(ctx, o.label, font);
    const float lw = label.size.x;
    const float gap = o.label.empty() ? 0.0f : 6.5f;
    const float icon_slot = m.icon + gap;

    std::optional<gui::Galley> hint;
    float hint_slot = 0.0f;
    if (o.shortcut) {
        hint = gui::layout_single_line(ctx, shortcut_text(ctx, *o.shortcut), ui_font_id(ui, 11.0f));
        hint_slot = hint->size.x + 12.0f;
    }
    float dot = o.dot != kNoDot ? 13.0f : 0.0f;
    const float lead = o.leading_icon != kNoIcon ? icon_slot : 0.0f;
    float trail = o.trailing_icon != kNoIcon ? icon_slot : 0.0f;

    float pl = m.padding;
    float pt = m.padding;
    // The side that carries an icon gets 2 less padding, but at least 6. With padding 9, icon 14
    // and a label 40 wide, a leading icon takes 14 + 6.5 = 20.5 and the content is 40 + 20.5 + 7 +
    // 9 = 76.5.
    const float reduced = std::max(m.padding - 2.0f, 6.0f);
    if (lead > 0.0f && !o.label.empty()) {
        pl = reduced;
        if (trail > 0.0f) pt = reduced;
    } else if (lead == 0.0f && !o.label.empty() && trail > 0.0f) {
        pt = reduced;
    }

    const float content = lw + dot + lead + hint_slot + trail + pl + pt;
    float width = std::max(o.min_width, content);
    const float avail = ui.available_size().x;
    // In a layout of unbounded width, fill has nothing finite to take, so the content width
    // stands.
    if (o.fill && std::isfinite(avail)) width = avail;
    width = std::min(o.max_width, width);
    // Applied last, so the button is at least as wide as it is high even when max_width is
    // smaller.
    width = std::max(width, m.height);

    float room = width - pl - pt - dot - lead - trail - hint_slot;
    // The shortcut is the first part to go when the label lacks room, and its slot is handed to
    // the label.
    if (lw > room && hint) {
        room += hint_slot;
        hint.reset();
        hint_slot = 0.0f;
    }
    // Next go the trailing icon, the dot and most of the padding, once less than 28 of the label
    // (or all of a shorter one) would show. Cutting the 76.5 example to 60 leaves 23.5, so the
    // padding falls to 5 a side and room becomes 60 - 10 - 20.5 = 29.5.
    if (std::min(lw, 28.0f) > room) {
        trail = 0.0f;
        dot = 0.0f;
        pl = 5.0f;
        pt = 5.0f;
        room = width - 10.0f - lead;
        // Under 14 beside a leading icon the label is given up, leaving the icon alone.
        if (lead > 0.0f && room < 14.0f) room = 0.0f;
    }
    bool shortened = false;
    if (lw > room + 0.5f) {
        label = shorten_label(ui.painter(), o.label, font, room);
        if (label.size.x > room + 0.5f) {
            label = gui::layout_single_line(ctx, std::string(), font);
        } else {
            shortened = true;
        }
    }
    const float label_w = label.size.x;
    // Spare width is split evenly to centre the content. A filled button with a trailing icon or
    // shortcut keeps its padding instead, so the label stays at the left and those parts at the
    // right edge.
    if (!(o.fill && (trail > 0.0f || hint))) {
        const float free = width - dot - lead - label_w - trail - hint_slot;
        pl = std::min(free, std::max(pl, free / 2.0f));
        pt = std::min(free, std::max(pt, free / 2.0f));
    }

    const gui::Response r = ui.allocate_exact_size({width, m.height}, o.sense);
    gui::AccessNode node;
    node.id = r.id;
    node.role = gui::AccessRole::Button;
    // Carries the full label even when the painted one is shortened or empty.
    node.label = o.label;
    node.enabled = ui.is_enabled();
    gui::record_access_node(ctx, std::move(node));
    consume_activation_keys(ui, r);

    if (ui.is_rect_visible(r.rect)) {
        ButtonLook look;
        look.tint = o.tint;
        look.selected = o.selected;
        look.variant = o.variant;
        const ContentVisuals cv = paint_button_surface(ui, look, theme, r, r.rect, m.radius);
        const gui::Painter p = ui.painter();
        const float cy = (r.rect.min.y + r.rect.max.y) * 0.5f + cv.dy;
        float x = r.rect.min.x + pl;
        if (dot > 0.0f) {
            // On the other variants the dot takes the text colour, which is chosen to go with
            // their fill.
            const bool toned = o.variant == ButtonVariant::Secondary ||
                               o.variant == ButtonVariant::Quiet ||
                               o.variant == ButtonVariant::SoftDanger;
            p.circle_filled({x + 3.5f, cy}, 3.2f, toned ? tone_color(theme, o.dot) : cv.text_color);
            x += 13.0f;
        }
        if (lead > 0.0f) {
            paint_icon(o.leading_icon, p, centred_box({x + m.icon * 0.5f, cy}, m.icon),
                       o.icon_color.value_or(cv.text_color));
            x += lead;
        }
        gui::paint_galley(p, {x, cy - label.size.y * 0.5f}, label, cv.text_color);
        const float xr = r.rect.max.x - pt;
        if (trail > 0.0f) {
            paint_icon(o.trailing_icon, p, centred_box({xr - m.icon * 0.5f, cy}, m.icon),
                       cv.text_color);
        }
        if (hint) {
            gui::paint_galley(p, {xr - trail - hint->size.x, cy - hint->size.y * 0.5f}, *hint,
                              scale_color(cv.text_color, 0.78f));
        }
    }
    if (shortened) {
        r.on_hover_ui([&](gui::Ui& tip) { text_label(tip, o.label, 12.0f, theme.text, false); });
    }
    return r;
}

}  // namespace vidid
