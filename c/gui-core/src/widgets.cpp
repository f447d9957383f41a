/*
 * Text, button and separator widgets that share one path: lay the text out into a galley, ask the
 * Ui for a rect of the resulting size, then paint only if that rect is visible. Text widgets and
 * buttons also hand the context an accessibility node, whether or not they were painted, so
 * content scrolled out of view is still described. Fonts and colours come from the style through
 * two lookup functions declared outside the anonymous namespace.
 */
#include "gui/widgets.hpp"

#include <algorithm>

#include "gui/interact.hpp"
#include "gui/text/galley.hpp"
#include "gui/ui.hpp"

namespace gui {

namespace {

constexpr float kSeparatorSpacing = 6.0f;

// Label, role and flags go into a node under the widget's own id. Call it after allocation, since
// the id comes from the response.
void record(Ui& ui, Id id, AccessRole role, const std::string& text, bool enabled,
            bool selected = false) {
    AccessNode node;
    node.id = id;
    node.role = role;
    node.label = text;
    node.enabled = enabled;
    node.selected = selected;
    record_access_node(ui.ctx(), std::move(node));
}

// The galley must already be laid out, because its size is the exact size allocated. Recording
// stays outside the visibility test on purpose.
Response text_widget(Ui& ui, Galley galley, AccessRole role, const std::string& text) {
    const Response r = ui.allocate_exact_size(galley.size, Sense::hover_only());
    if (ui.is_rect_visible(r.rect))
        paint_galley(ui.painter(), r.rect.min, galley, ui.visuals().text_color());
    record(ui, r.id, role, text, ui.is_enabled());
    return r;
}

}  // namespace

// A font override in the style wins outright. Otherwise a text style override replaces the
// requested one, and a style with no entry in the table falls back to a default FontId.
FontId font_for(const Style& style, TextStyle text_style) {
    if (style.override_font_id) return *style.override_font_id;
    const TextStyle ts = style.override_text_style.value_or(text_style);
    const auto it = style.text_styles.find(ts);
    return it != style.text_styles.end() ? it->second : FontId{};
}

// The order of the tests is the priority: a disabled widget looks noninteractive even while
// hovered, and a pressed, focused or dragged one looks active before hover is considered. The
// result refers into the style, so it must not outlive it.
const WidgetVisuals& widget_visuals(const Style& style, const Response& r) {
    const Widgets& w = style.visuals.widgets;
    if (!r.sense.interactive() || !r.enabled) return w.noninteractive;
    if (r.is_pointer_button_down_on || r.has_focus || r.dragged) return w.active;
    if (r.hovered) return w.hovered;
    return w.inactive;
}

Response Button::show(Ui& ui) const {
    const Style& style = ui.style();
    const FontId font = font_for(style, TextStyle::Button);
    Context& ctx = ui.ctx();
    const Galley text = layout_single_line(ctx, label, font);
    std::optional<Galley> right;
    if (!right_text.empty()) right = layout_single_line(ctx, right_text, font);
    const Vec2 pad = style.spacing.button_padding;
    // With a 40 x 14 text and padding 4 x 2 the size is 48 x 18. A right text 20 wide with item
    // spacing 8 makes it 76 wide.
    Vec2 size{text.size.x + 2.0f * pad.x, text.size.y + 2.0f * pad.y};
    if (right) {
        size.x += style.spacing.item_spacing.x + right->size.x;
        size.y = std::max(size.y, right->size.y + 2.0f * pad.y);
    }
    size.x = std::max(size.x, style.spacing.interact_size.x);
    const Response r = ui.allocate_response(size, Sense::click_only());
    record(ui, r.id, AccessRole::Button, label, r.enabled, selected);
    if (!ui.is_rect_visible(r.rect)) return r;

    // A copy, so that the selection colours below do not alter the shared style.
    WidgetVisuals look = widget_visuals(style, r);
    if (selected) {
        look.weak_bg_fill = style.visuals.selection.bg_fill;
        look.bg_fill = style.visuals.selection.bg_fill;
        look.bg_stroke = style.visuals.selection.stroke;
        look.fg_stroke = style.visuals.selection.stroke;
    }
    // An explicit fill wins even over the selection colour.
    const Color32 bg = fill.value_or(look.weak_bg_fill);
    const Painter painter = ui.painter();
    // Expansion grows only the painted frame. Layout and text positions keep using the allocated
    // rect.
    const Rect frame = r.rect.expand(look.expansion);
    painter.add(RectShape{frame, look.corner_radius, bg, look.bg_stroke, StrokeKind::Inside});
    const float cy = (r.rect.min.y + r.rect.max.y) * 0.5f;
    paint_galley(painter, {r.rect.min.x + pad.x, cy - text.size.y * 0.5f}, text,
                 look.fg_stroke.color);
    if (right) {
        paint_galley(painter, {r.rect.max.x - pad.x - right->size.x, cy - right->size.y * 0.5f},
                     *right, style.visuals.weak_text_color_or_default());
    }
    return r;
}

// Takes the full available width and centres the line in its height: a rect from y 0 to 6 gets its
// line at y 3.
Response separator(Ui& ui) {
    const float width = ui.available_size().x;
    const Response r = ui.allocate_exact_size({width, kSeparatorSpacing}, Sense::hover_only());
    if (ui.is_rect_visible(r.rect)) {
        const float y = (r.rect.min.y + r.rect.max.y) * 0.5f;
        ui.painter().line_segment({r.rect.min.x, y}, {r.rect.max.x, y},
                                  ui.visuals().widgets.noninteractive.bg_stroke);
    }
    return r;
}

Response label(Ui& ui, const std::string& text) {
    return text_widget(ui,
                       layout_single_line(ui.ctx(), text, font_for(ui.style(), TextStyle::Body)),
                       AccessRole::Label, text);
}

Response heading(Ui& ui, const std::string& text) {
    return text_widget(ui,
                       layout_single_line(ui.ctx(), text, font_for(ui.style(), TextStyle::Heading)),
                       AccessRole::Label, text);
}

Response wrapped_label(Ui& ui, const std::string& text) {
    // Keeps the wrap width positive when no room is left.
    const float width = std::max(1.0f, ui.available_size().x);
    return text_widget(ui,
                       layout_wrapped(ui.ctx(), text, font_for(ui.style(), TextStyle::Body), width),
                       AccessRole::Label, text);
}

}  // namespace gui
