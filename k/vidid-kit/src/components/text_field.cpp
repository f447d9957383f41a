/*
 * Draws a single-line input with optional icon, prefix, suffix, secret toggle and validation
 * message, in an immediate-mode ui where it is laid out again on each call. Control runs through
 * text_field: it allocates the box, reserves paint slots, splits the width into paddings and text,
 * runs the toolkit's editor, then the reveal toggle, and fills the slots last, once focus is
 * known. State that outlasts a call, namely the focus animation and the revealed flag, is keyed by
 * ids derived from field_id. The sizing helpers are separate functions of size and theme, so other
 * controls can match a field's look.
 */
#include "vidid/components/text_field.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "gui/shape.hpp"
#include "gui/text_edit.hpp"
#include "vidid/animation/transition.hpp"
#include "vidid/components/text_label.hpp"
#include "vidid/fonts.hpp"
#include "vidid/icons.hpp"
#include "vidid/text/kit_texts.hpp"
#include "vidid/text/languages.hpp"

namespace vidid {

namespace {

using gui::Color32;
using gui::Rect;
using gui::Vec2;

constexpr float kDefaultWidth = 260.0f;
constexpr float kMinimumWidth = 64.0f;

Rect centred_box(Vec2 centre, float side) {
    const float h = side * 0.5f;
    return {{centre.x - h, centre.y - h}, {centre.x + h, centre.y + h}};
}

bool flat_style(gui::Context& ctx) {
    // Only the lowest bit of the control style is read; other bits do not affect the answer.
    return (control_style(ctx) & 1u) != 0;
}

// The pointer lies over `rect` of this ui, not under a floating layer above it.
bool pointer_over(const gui::Ui& ui, Rect rect) {
    gui::Context& ctx = ui.ctx();
    const std::optional<Vec2> p = gui::latest_pointer_pos(ctx);
    // The clip test matters inside scrolling areas: a part of the box that is scrolled out of view
    // still contains the point geometrically but must not light up.
    if (!p || !rect.contains(*p) || !ui.clip_rect().contains(*p)) return false;
    const gui::LayerId top = gui::layer_id_at(ctx, *p);
    // A hit on the background layer also counts as being over this ui, so only some other layer on
    // top cancels the hover.
    return top == ui.layer_id() || top == gui::background_layer();
}

}  // namespace

float field_height(FieldSize size, const KitTheme& theme) {
    switch (size) {
        case FieldSize::Small:
            return 24.0f;
        case FieldSize::Medium:
            return 28.0f;
        case FieldSize::Large:
            return 34.0f;
        case FieldSize::Default:
            break;
    }
    // Default follows the theme's density: it equals Medium when comfortable and Small otherwise.
    // field_font_size makes the same choice, so height and text size stay in step.
    return theme.comfortable ? 28.0f : 24.0f;
}

float field_font_size(FieldSize size, const KitTheme& theme) {
    switch (size) {
        case FieldSize::Small:
            return 12.0f;
        case FieldSize::Medium:
            return 13.0f;
        case FieldSize::Large:
            return 13.5f;
        case FieldSize::Default:
            break;
    }
    return theme.comfortable ? 13.0f : 12.0f;
}

std::uint8_t field_corner_radius(FieldSize size) {
    switch (size) {
        case FieldSize::Small:
            return 5;
        case FieldSize::Large:
            return 8;
        case FieldSize::Default:
        case FieldSize::Medium:
            break;
    }
    return 6;
}

bool is_square_style(const gui::Ui& ui) {
    // The window radius stands in for the whole theme: when it equals a default-constructed
    // CornerRadius, text_field gives its box radius 0 instead of the size's own.
    return ui.visuals().window_corner_radius == gui::CornerRadius{};
}

gui::Id field_id(const gui::Ui& ui, std::uint64_t id_salt) {
    // The id depends on the parent ui and the salt, so two fields in one ui need different salts.
    // With equal salts they would share focus animation and revealed flag.
    return ui.id().with(id_salt);
}

float text_field_width(const gui::Ui& ui, float desired, float minimum) {
    float b = ui.available_size().x;
    if (ui.is_sizing_pass() && std::isfinite(desired)) {
        // A sizing pass may start with little space available, so the wish itself, capped by the
        // ui's maximum width, can widen the bound. With desired 260, a maximum of 400 and 50
        // available, the bound is 260 rather than 50.
        b = std::max(std::min(desired, ui.max_rect().width()), ui.available_size().x);
    }
    if (std::isfinite(b)) {
        b = std::max(b, 24.0f);
        if (std::isnan(desired)) return b;
        // The lower limit is cut down to the bound because std::clamp is undefined when low
        // exceeds high. With 40 available and a minimum of 64, the limits become 40 and 40, and
        // the result is 40. An infinite wish ends at the bound, which means "fill the space".
        return std::clamp(desired, std::min(minimum, b), b);
    }
    // With unbounded space there is nothing to fill, so an infinite or NaN wish falls back to a
    // fixed width.
    return std::isfinite(desired) ? std::max(desired, minimum) : 240.0f;
}

// Shapes paint in the order they were added, so these must be reserved before the editor draws.
// Filling them later then puts ring, fill and outline under the text, although their colours
// depend on focus that is known only after the editor has run.
FieldPaintSlot reserve_field_slot(const gui::Ui& ui) {
    const gui::Painter p = ui.painter();
    FieldPaintSlot s;
    s.ring = p.add_placeholder();
    s.fill = p.add_placeholder();
    s.outline = p.add_placeholder();
    return s;
}

// Fills the reserved slots and returns the focus amount, 0 to 1, so that the caller can tint the
// icon in step with the outline.
float paint_field_box(const gui::Ui& ui, const FieldPaintSlot& slot, Rect box,
                      const FieldState& state, const KitTheme& theme, gui::Id field, bool focused,
                      std::uint8_t radius) {
    gui::Context& ctx = ui.ctx();
    const bool enabled = ui.is_enabled();
    const bool on = enabled && focused;
    float f = animate_transition(Easing::EaseOut, ctx, field.with("focus"), theme.reduced_motion,
                                 true, 0.14f, on ? 1.0f : 0.0f)
                  .value;
    // Focus shows at once: the amount starts at 0.72 or more instead of fading up from 0. Losing
    // focus has no such floor and fades out through the transition.
    if (on) f = std::max(f, 0.72f);
    const bool flat = flat_style(ctx);

    Color32 fill;
    Color32 border;
    if (enabled) {
        fill = theme.dark ? mix_color(theme.background, theme.surface, 0.32f) : theme.raised;
        if (pointer_over(ui, box)) {
            border = mix_color(theme.border, theme.muted_text, 0.38f);
        } else {
            border = flat ? mix_color(fill, theme.border, 0.6f) : theme.border;
        }
    } else {
        fill = theme.surface;
        border = flat ? mix_color(theme.surface, theme.border, 0.6f) : theme.border;
    }
    gui::Stroke outline;
    switch (state.tag) {
        case FieldState::Tag::Warning:
            outline = {1.5f, theme.amber};
            break;
        case FieldState::Tag::Error:
            outline = {1.5f, theme.red};
            break;
        default:
            // Both width and colour follow the focus amount. At 0.72 the outline is 1.36 wide and
            // mostly accent. Warning and error skip this, so their colour stays put whether or not
            // the field is focused.
            outline = {1.0f + 0.5f * f, mix_color(border, theme.accent, f)};
            break;
    }
    const gui::CornerRadius r = gui::CornerRadius::same(radius);
    const gui::Painter p = ui.painter();
    // When this is skipped the ring slot simply stays a placeholder. The ring takes its colour
    // from the outline, so a focused field in error gets a red glow, not an accent one.
    if (!flat && enabled && f > 0.01f) {
        p.set(slot.ring, gui::RectShape{box, r, Color32::transparent(),
                                        gui::Stroke{2.0f, scale_color(outline.color, 0.16f * f)},
                                        gui::StrokeKind::Outside});
    }
    p.set(slot.fill, gui::RectShape{box, r, fill, {}, gui::StrokeKind::Inside});
    p.set(slot.outline,
          gui::RectShape{box, r, Color32::transparent(), outline, gui::StrokeKind::Inside});
    return f;
}

void paint_field_adornments(const gui::Ui& ui, Rect box, Rect text_rect,
                            const FieldPaddings& paddings, const FieldGalleys& galleys,
                            const KitTheme& theme, std::uint8_t icon, std::uint8_t radius,
                            const FieldPaintSlot& slot, const FieldState& state, gui::Id field,
                            bool focused) {
    // The box goes first because the icon colour below needs the focus amount it returns.
    const float f = paint_field_box(ui, slot, box, state, theme, field, focused, radius);
    const gui::Painter p = ui.painter();
    const float cy = (box.min.y + box.max.y) * 0.5f;
    if (icon != kNoIcon) {
        // A 14.5 icon centred 14 from the edge ends at 21.25, inside the 26 that text_field sets
        // aside on the left.
        paint_icon(icon, p, centred_box({box.min.x + 14.0f, cy}, 14.5f),
                   lerp_color(theme.muted_text, theme.strong_accent, f));
    }
    if (galleys.prefix) {
        const gui::Galley& g = *galleys.prefix;
        gui::paint_galley(p, {box.min.x + paddings.left, cy - g.size.y * 0.5f}, g,
                          theme.muted_text);
    }
    if (galleys.suffix) {
        const gui::Galley& g = *galleys.suffix;
        // The suffix sits left of the eye and check, but does not start before the text ends. In a
        // 260 box with a 20 wide suffix and neither mark, both terms give 232. In a very narrow
        // box the text edge wins.
        const float x =
            std::max(text_rect.max.x, box.max.x - paddings.eye - paddings.state - g.size.x - 8.0f);
        gui::paint_galley(p, {x, cy - g.size.y * 0.5f}, g, theme.muted_text);
    }
    if (paddings.state > 0.0f) {
        paint_icon(IconKind::Check, p, centred_box({box.max.x - 12.0f, cy}, 13.5f), theme.green);
    }
}

gui::Response secret_reveal_toggle(gui::Ui& ui, Rect box, gui::Id field, const KitTheme& theme,
                                   const std::string& show, const std::string& hide,
                                   bool& revealed) {
    gui::Context& ctx = ui.ctx();
    const float cy = (box.min.y + box.max.y) * 0.5f;
    // The 22 wide hit area spans from 25 to 3 short of the right edge, which fits the 26 reserved
    // as eye padding.
    const Rect rect = centred_box({box.max.x - 14.0f, cy}, 22.0f);
    const gui::Response r = ui.interact(rect, field.with("eye"), gui::Sense::click_only());
    // This binds a reference before the flip below, so the accessible name and the tooltip
    // describe the state in which the click arrived.
    const std::string& label = revealed ? hide : show;
    gui::AccessNode node;
    node.id = r.id;
    node.role = gui::AccessRole::Button;
    node.label = label;
    node.enabled = ui.is_enabled();
    gui::record_access_node(ctx, std::move(node));

    const bool was_revealed = revealed;
    // Both a pointer click and a synthetic one, such as keyboard activation, flip the flag. The
    // editor has already drawn by now, so the change is stored in memory and text_field picks it
    // up on its next call, under the same "reveal-secret" key.
    if (ui.is_enabled() && (r.fake_primary_click || r.clicked_by[0])) {
        consume_activation_keys(ui, r);
        revealed = !revealed;
        ctx.memory().insert_temp(field.with("reveal-secret"), revealed);
    }
    if (ui.is_rect_visible(rect)) {
        const gui::Painter p = ui.painter();
        if (r.hovered || r.has_focus) {
            p.rect_filled(rect, gui::CornerRadius::same(4), theme.subtle_fill);
        }
        // The icon uses the state from before the click, which matches the text already drawn in
        // this pass.
        paint_icon(was_revealed ? IconKind::EyeOff : IconKind::Eye, p,
                   centred_box({(rect.min.x + rect.max.x) * 0.5f, cy}, 14.5f),
                   r.hovered ? theme.text : theme.muted_text);
    }
    r.on_hover_ui([&](gui::Ui& tip) { text_label(tip, label, 12.0f, theme.text, false); });
    return r;
}

void show_field_message(gui::Ui& ui, const KitTheme& theme, const FieldState& state, float width) {
    const bool warning = state.tag == FieldState::Tag::Warning;
    // Only warnings and errors with text take up space; any other state adds no row, so the layout
    // below moves when a message appears.
    if ((!warning && state.tag != FieldState::Tag::Error) || state.message.empty()) return;
    const Color32 colour = warning ? theme.amber : theme.red;
    gui::UiBuilder b;
    b.layout = ui.layout().main_dir == gui::Direction::RightToLeft
                   ? gui::Layout::right_to_left(gui::Align::Min)
                   : gui::Layout::left_to_right(gui::Align::Min);
    // The height is practically unlimited so that a long message can wrap downwards within the
    // field's width.
    b.max_size = Vec2{width, 1.0e9f};
    ui.scope(b, [&](gui::Ui& row) {
        row.style_mut().spacing.item_spacing.x = 5.0f;
        const gui::Response cell =
            row.allocate_exact_size({14.0f, 14.0f}, gui::Sense::hover_only());
        if (row.is_rect_visible(cell.rect)) {
            paint_icon(warning ? IconKind::Warning : IconKind::Alert, row.painter(),
                       cell.rect.expand(-0.5f), colour);
        }
        text_label(row, state.message, 11.0f, colour, true);
    });
}

void consume_activation_keys(gui::Ui& ui, const gui::Response& response) {
    if (!response.has_focus || !(response.fake_primary_click || response.clicked_by[0])) return;
    gui::InputState& in = ui.ctx().input();
    // The loop removes repeated presses queued in the same frame, since one call takes one press.
    // Any left over could activate another control that reads the input later in the pass.
    while (in.consume_key(gui::Modifiers{}, gui::Key::Space)) {
    }
    while (in.consume_key(gui::Modifiers{}, gui::Key::Enter)) {
    }
}

gui::Response text_field(gui::Ui& ui, const TextFieldOptions& options) {
    gui::Context& ctx = ui.ctx();
    const KitTheme theme = theme_for_ui(ui);
    // The id comes from the outer ui, not from the scoped body below, so a caller can obtain the
    // same id through field_id.
    const gui::Id F = field_id(ui, options.id_salt);
    const float height = options.height.value_or(field_height(options.size, theme));
    const float font_size = options.font_size.value_or(field_font_size(options.size, theme));
    const std::uint8_t radius = is_square_style(ui) ? 0 : field_corner_radius(options.size);
    const float width = text_field_width(ui, options.width.value_or(kDefaultWidth), kMinimumWidth);

    gui::Response edit_response;
    gui::UiBuilder builder;
    builder.layout = gui::Layout::top_down();
    builder.max_size = Vec2{width, 1.0e9f};
    ui.scope(builder, [&](gui::Ui& body) {
        body.style_mut().spacing.item_spacing.y = 4.0f;
        const Rect box = body.allocate_exact_size({width, height}, gui::Sense::hover_only()).rect;
        const FieldPaintSlot slot = reserve_field_slot(body);
        const gui::Id reveal_key = F.with("reveal-secret");
        // The flag is read only for secret fields, so a leftover value cannot affect a plain field
        // that reuses the id.
        bool revealed = options.secret && ctx.memory().get_temp<bool>(reveal_key).value_or(false);

        FieldGalleys galleys;
        const gui::FontId small = ui_font_id(body, 12.0f);
        if (options.prefix && !options.prefix->empty())
            galleys.prefix = gui::layout_single_line(ctx, *options.prefix, small);
        if (options.suffix && !options.suffix->empty())
            galleys.suffix = gui::layout_single_line(ctx, *options.suffix, small);

        const float inset = options.inset.value_or(10.0f);
        FieldPaddings pads;
        pads.left = options.icon != kNoIcon ? 26.0f : inset;
        pads.eye = options.secret ? 26.0f : 0.0f;
        // The check and the eye share the right corner, so a secret field shows no check even when
        // its state is Valid.
        pads.state = !options.secret && options.state.tag == FieldState::Tag::Valid ? 20.0f : 0.0f;
        const float suffix_w = galleys.suffix ? galleys.suffix->size.x : 0.0f;
        // The reserved marks replace the plain inset rather than adding to it: a 20 wide suffix
        // with an eye needs 28 + 26 = 54, while a bare field keeps 10.
        const float right_pad =
            std::max(inset, (galleys.suffix ? suffix_w + 8.0f : 0.0f) + pads.eye + pads.state);
        const float prefix_w = galleys.prefix ? galleys.prefix->size.x + 3.0f : 0.0f;
        const float x0 = box.min.x;
        const float x1 = box.max.x;
        const float text_left = std::min(x0 + pads.left + prefix_w, x1 - 24.0f);
        // Text keeps 24 of width even when the paddings ask for more. In a 64 wide box with left
        // padding 10 and right padding 54, the right edge would fall at 10; this moves it to 34.
        const float text_right = std::min(x1, std::max(text_left + 24.0f, x1 - right_pad));
        const Rect text_rect{{text_left, box.min.y}, {text_right, box.max.y}};

        const float vmargin = theme.comfortable ? 4.0f : 2.0f;
        gui::TextEdit edit;
        edit.id = F.with("text");
        edit.font = options.monospace ? gui::FontId{font_size - 0.5f, gui::FontFamily::monospace()}
                                      : gui::FontId{font_size, gui::FontFamily::proportional()};
        edit.text_color = theme.text;
        edit.hint = options.placeholder;
        edit.hint_color = theme.muted_text;
        edit.margin = gui::Margin{0.0f, 0.0f, vmargin, vmargin};
        edit.desired_width = text_rect.width();
        edit.frame = false;
        edit.password = options.secret && !revealed;
        edit.interactive = body.is_enabled();
        edit.limit = gui::TextLimit::characters(options.char_limit);
        // Assistive tools need a name even when the caller gives none, so the placeholder steps
        // in.
        edit.label = options.accessible_label.value_or(options.placeholder);
        const bool warning = options.state.tag == FieldState::Tag::Warning;
        const bool error = options.state.tag == FieldState::Tag::Error;
        edit.invalid = error;
        if (warning || error) edit.description = options.state.message;

        // The edit sits centred in the text rectangle.
        const float edit_h = edit.font->size + 2.0f * vmargin;
        // With a 13 point font and margins of 4 the edit is 21 high, which leaves 3.5 above and
        // below it in a 28 high box.
        const float top = (box.min.y + box.max.y - edit_h) * 0.5f;
        gui::UiBuilder eb;
        eb.id_salt = F.with("field");
        eb.max_rect = Rect{{text_rect.min.x, top}, {text_rect.max.x, top + edit_h}};
        eb.layout = gui::Layout::top_down();
        gui::Ui edit_ui = body.new_child(eb);
        std::string scratch;
        // Without a caller's string the editor works on a local one, so whatever is typed is
        // dropped when the call ends.
        std::string& text = options.text != nullptr ? *options.text : scratch;
        edit_response = gui::show_text_edit(edit_ui, text, edit).response;

        if (options.secret) {
            std::string show;
            std::string hide;
            if (options.reveal_labels) {
                show = options.reveal_labels->first;
                hide = options.reveal_labels->second;
            } else {
                Language lang = active_language(ctx);
                // No language chosen means English, so the lookup below gets an actual language.
                if (lang == Language::None) lang = Language::English;
                show = std::string(kit_text(lang, "password.show"));
                hide = std::string(kit_text(lang, "password.hide"));
            }
            secret_reveal_toggle(body, box, F, theme, show, hide, revealed);
        }
        // The editor and toggle have run by now, so input still works for a box out of view; only
        // the painting is skipped.
        if (body.is_rect_visible(box)) {
            paint_field_adornments(body, box, text_rect, pads, galleys, theme, options.icon, radius,
                                   slot, options.state, F, edit_response.has_focus);
        }
        show_field_message(body, theme, options.state, width);
    });
    // Callers get the editor's response, so focus and change queries refer to the text, not to the
    // box or the eye button.
    return edit_response;
}

}  // namespace vidid
