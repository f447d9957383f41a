/*
 * Draws a single menu row with its icon, label and shortcut, and handles shortcut keys and the
 * popup request of a clicked button. menu_row settles whether the row is enabled and passes it to
 * the drawing step, which measures, allocates, registers and then paints. The measured width and
 * the row's id go to the state of the enclosing menu, which uses them for its width and for arrow
 * keys. The shortcut helpers work on the input queue and need no row to be drawn.
 */
#include "vidid/menu/row.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <variant>

#include "base/numeric.hpp"
#include "gui/interact.hpp"
#include "gui/text/galley.hpp"
#include "vidid/animation/transition.hpp"
#include "vidid/menu/behavior_state.hpp"
#include "vidid/theme.hpp"

namespace vidid {

namespace {

using gui::Color32;

constexpr float kLabelSize = 13.0f;
constexpr float kShortcutSize = 12.0f;

bool ends_with(std::string_view s, std::string_view end) {
    // The length is compared first because the subtraction would wrap for a shorter string.
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

void draw_row(gui::Ui& ui, const MenuRow& row, gui::Response& out) {
    gui::Context& ctx = ui.ctx();
    const KitTheme theme = theme_for_ui(ui);
    const gui::FontId label_font{kLabelSize, gui::FontFamily::proportional()};
    const gui::FontId shortcut_font{kShortcutSize, gui::FontFamily::proportional()};
    const gui::Galley measured = gui::layout_single_line(ctx, row.label, label_font);
    const gui::Galley shortcut = gui::layout_single_line(
        ctx, row.shortcut ? shortcut_text(ctx, *row.shortcut) : std::string(), shortcut_font);
    // The label starts 30 from the left and the shortcut ends 9 from the right, so the 64 leaves
    // at least 25 between them. A label of 80 and a shortcut of 30 ask for 174, which is raised to
    // the minimum if that is larger.
    float width = measured.size.x + shortcut.size.x + 64.0f;
    // Has to come before std::max, which would return a NaN first argument unchanged.
    if (std::isnan(width)) width = kMenuRowMinWidth;
    width = std::max(width, kMenuRowMinWidth);
    // Reports what the content needs, not the width the row is given below; otherwise a menu that
    // was once wide would keep itself wide.
    report_menu_row_width(ui, width);

    const float layout_width = ui.available_size().x;
    const float w = std::isnan(layout_width) ? width : std::max(width, layout_width);
    const gui::Response r = ui.allocate_exact_size({w, kMenuRowHeight}, gui::Sense::click_only());
    out = r;
    // Registration and the access node come before the visibility test, so a row scrolled out of
    // sight can still be reached by arrow keys and assistive tools.
    register_menu_row(ui, r);
    const bool enabled = ui.is_enabled();
    gui::AccessNode node;
    node.id = r.id;
    node.role = gui::AccessRole::Button;
    node.label = row.label;
    node.enabled = enabled;
    node.selected = row.ticked;
    gui::record_access_node(ctx, std::move(node));
    if (!ui.is_rect_visible(r.rect)) return;

    const bool keyboard_focus = gui::window_has_focus(ctx) && r.has_focus;
    const float target = r.hovered || keyboard_focus ? 1.0f : 0.0f;
    const float t = animate_transition(Easing::EaseOut, ctx, r.id.with("hover"),
                                       theme.reduced_motion, true, 0.1f, target)
                        .value;
    const gui::Painter p = ui.painter();
    const gui::Rect rect = r.rect;
    if (t > 0.0f) {
        Color32 wash;
        if (row.emphasised) {
            // The wash fades in through its alpha: 17 at half way and 34 at the end.
            const auto a = base::sat_cast<std::uint8_t>(t * 34.0f);
            wash = Color32::from_unmultiplied(0xF5, 0x9E, 0x0B, a);
        } else {
            wash = scale_color(theme.accent_wash, t);
        }
        // Half a point is left free above and below, so the washes of adjoining rows do not touch.
        p.rect_filled({{rect.min.x, rect.min.y + 0.5f}, {rect.max.x, rect.max.y - 0.5f}},
                      gui::CornerRadius::same(3), wash);
    }
    if (keyboard_focus) {
        p.rect_stroke(rect.expand(-0.5f), gui::CornerRadius::same(4),
                      gui::Stroke{1.0f, theme.accent}, gui::StrokeKind::Inside);
    }
    Color32 label_colour = theme.text;
    // The order sets the priority: disabled wins over destructive, and destructive over
    // emphasised.
    if (!enabled) {
        label_colour = scale_color(theme.muted_text, 0.5f);
    } else if (row.destructive) {
        label_colour = theme.red;
    } else if (row.emphasised) {
        label_colour =
            theme.dark ? Color32::opaque(0xFB, 0x92, 0x3C) : Color32::opaque(0xC2, 0x41, 0x0C);
    }
    // A tick takes the place of the row's own icon, as both would stand in the same spot.
    const std::uint8_t kind = row.ticked ? static_cast<std::uint8_t>(IconKind::Check) : row.icon;
    Color32 icon_colour = label_colour;
    if (row.ticked) {
        if (enabled) icon_colour = theme.strong_accent;
    } else if (enabled && !row.destructive && !row.emphasised) {
        // Only plain enabled rows brighten their icon with the hover; the others keep the label's
        // colour.
        icon_colour = lerp_color(theme.muted_text, theme.text, t);
    }
    const float cy = (rect.min.y + rect.max.y) * 0.5f;
    const float ix = rect.min.x + 15.0f;
    // A square of 16 centred 15 from the left edge covers 7 to 23, clear of the label at 30.
    paint_icon(kind, p, {{ix - 8.0f, cy - 8.0f}, {ix + 8.0f, cy + 8.0f}}, icon_colour);
    const gui::Galley label = gui::layout_single_line(ctx, row.label, label_font);
    gui::paint_galley(p, {rect.min.x + 30.0f, cy - label.size.y * 0.5f}, label, label_colour);
    if (!shortcut.text.empty()) {
        gui::paint_galley(p, {rect.max.x - shortcut.size.x - 9.0f, cy - shortcut.size.y * 0.5f},
                          shortcut,
                          enabled ? theme.muted_text : scale_color(theme.muted_text, 0.5f));
    }
}

// Alt and Shift must agree exactly. A Command shortcut also accepts Ctrl, so Command+S fires on
// Ctrl+S. A shortcut with neither demands that both are up, so a plain S does not fire on Ctrl+S.
bool matches(const gui::KeyEvent& e, const gui::KeyboardShortcut& s) {
    if (!e.pressed || e.key != s.key) return false;
    const gui::Modifiers& em = e.modifiers;
    const gui::Modifiers& sm = s.modifiers;
    if (em.alt != sm.alt || em.shift != sm.shift) return false;
    if (sm.ctrl) return em.ctrl;
    if (sm.command) return em.ctrl || em.command;
    return !em.ctrl && !em.command;
}

}  // namespace

MenuRow new_menu_row(std::string label) {
    MenuRow row;
    row.label = std::move(label);
    return row;
}

gui::Response menu_row(gui::Ui& ui, bool enabled, const MenuRow& row) {
    gui::Response out;
    // A `ui` that is already disabled is drawn as it is, because the branch at the end would leave
    // it enabled. The drawing step takes its enabled look from `ui`, not from the row.
    if ((enabled && row.enabled) || !ui.is_enabled()) {
        if (row.enabled) {
            draw_row(ui, row, out);
        } else {
            MenuRow copy = row;
            copy.enabled = true;
            draw_row(ui, copy, out);
        }
        return out;
    }
    // Drawn once inside a disabled ui, which then is enabled again.
    MenuRow copy = row;
    copy.enabled = true;
    ui.disable();
    draw_row(ui, copy, out);
    ui.set_enabled(true);
    return out;
}

// Replaces the key's name at the end of gui's text with a symbol and leaves the modifiers in front
// alone. If the text were "Ctrl+Up" for a key named "Up", the last two bytes would be cut and the
// result would be "Ctrl+↑".
std::string shortcut_text(gui::Context& /*ctx*/, const gui::KeyboardShortcut& shortcut) {
    const std::string text = gui::shortcut_text(shortcut);
    std::string_view symbol;
    switch (shortcut.key) {
        case gui::Key::ArrowDown:
            symbol = "\xE2\x86\x93";
            break;
        case gui::Key::ArrowLeft:
            symbol = "\xE2\x86\x90";
            break;
        case gui::Key::ArrowRight:
            symbol = "\xE2\x86\x92";
            break;
        case gui::Key::ArrowUp:
            symbol = "\xE2\x86\x91";
            break;
        default:
            symbol = gui::key_symbol_or_name(shortcut.key);
            break;
    }
    const std::string_view name = gui::key_name(shortcut.key);
    if (symbol == name) return text;
    std::string_view ending;
    if (ends_with(text, name)) {
        ending = name;
    } else if (ends_with(text, gui::key_symbol_or_name(shortcut.key))) {
        ending = gui::key_symbol_or_name(shortcut.key);
    } else {
        // A text that ends in neither form is returned unchanged, since there is no telling which
        // part to cut.
        return text;
    }
    return text.substr(0, text.size() - ending.size()) + std::string(symbol);
}

// A click becomes a toggle and overrides `command`. A pointer click counts when button 0 was
// released in this pass, while a fake primary click counts even without a context. The popup's
// layer is raised when it is open or about to be toggled.
gui::PopupRequest popup_from_response(const gui::Response& response, gui::Id popup,
                                      gui::PopupCommand command) {
    bool clicked = response.fake_primary_click;
    if (response.ctx != nullptr) {
        gui::Context& ctx = *response.ctx;
        clicked = clicked || (response.clicked_by[0] && gui::pointer(ctx).released[0]);
        if (clicked || gui::is_popup_open(ctx, popup))
            gui::move_to_top(ctx, gui::popup_layer_id(popup));
    }
    gui::PopupRequest request;
    request.id = popup;
    request.anchor = response;
    request.command = clicked ? gui::PopupCommand::Toggle : command;
    return request;
}

// Matching presses are removed even when they are repeats that may not fire, so a held key does
// not reach other widgets. With one press and two repeats all three go, and `fired` is set by the
// press. It is never cleared here, so the caller must start it at false.
void consume_matching_key_events(std::vector<gui::Event>& events,
                                 const gui::KeyboardShortcut& shortcut, bool& fired,
                                 bool allow_repeat) {
    std::vector<gui::Event> kept;
    kept.reserve(events.size());
    for (gui::Event& e : events) {
        const auto* k = std::get_if<gui::KeyEvent>(&e);
        if (k != nullptr && matches(*k, shortcut)) {
            if (allow_repeat || !k->repeat) fired = true;
            continue;
        }
        kept.push_back(std::move(e));
    }
    events = std::move(kept);
}

bool consume_shortcut_events(gui::InputState& input, const gui::KeyboardShortcut& shortcut) {
    bool fired = false;
    // Repeats are refused, so holding the keys down triggers the shortcut once.
    consume_matching_key_events(input.events_mut(), shortcut, fired, false);
    return fired;
}

}  // namespace vidid
