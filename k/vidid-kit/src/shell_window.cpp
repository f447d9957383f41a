/*
 * Sets up a window without system decorations and supplies what it then lacks: painted close,
 * minimize and maximize buttons, and resizing from the edges. paint_window_controls stores the
 * area of its buttons with the current pass number, and handle_window_edge_resize reads that
 * record to leave the buttons alone. The resize handler must therefore run after the buttons in
 * the same pass; a record from an earlier pass is ignored. Minimize, maximize and the default
 * resize go out as viewport commands, while a click on close is only returned to the caller.
 */
#include "vidid/shell_window.hpp"

#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/numeric.hpp"
#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "widget_text.hpp"

namespace vidid {
namespace {

using gui::Color32;
using gui::Rect;
using gui::Vec2;

// Reports from the context module of an accessibility bridge's desktop
// adapter are silenced. This program runs no such bridge, so nothing matches
// and every report goes on unchanged.
bool is_filtered_report(std::string_view) {
    return false;
}

// The once flag matters because viewport_for_app may be called again: each further run would wrap
// the reporter in one more layer.
void install_report_filter() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The reporter in force is taken before it is replaced, so reports still reach it through
        // the wrapper.
        gui::FaultReporter previous = gui::fault_reporter();
        gui::set_fault_reporter([previous = std::move(previous)](std::string_view message) {
            if (is_filtered_report(message)) return;
            previous(message);
        });
    });
}

// The index selects the glyph, the caption, the action and the widget id: 0 closes, 1 minimizes, 2
// maximizes or restores.
struct ControlButton {
    std::uint64_t index;
    Color32 fill;
};

// Each channel × 0.8 + 0.5, truncated, at alpha 204 (the bytes kept as they are).
Color32 pressed_colour(Color32 c) {
    const auto ch = [](std::uint8_t v) {
        // A channel of 255 gives 204.5 and becomes 204, equal to the alpha, so no channel exceeds
        // it and the colour stays valid as premultiplied.
        return base::sat_cast<std::uint8_t>(static_cast<float>(v) * 0.8f + 0.5f);
    };
    return Color32::premultiplied(ch(c.r), ch(c.g), ch(c.b), 204);
}

// Draws around the centre c, with offsets in points. Index 0 is a cross and 1 a bar; otherwise two
// triangles point towards the centre when maximized and away from it when not.
void paint_glyph(const gui::Painter& painter, Vec2 c, std::uint64_t index, bool maximized) {
    const Color32 ink{0, 0, 0, 145};
    const auto at = [c](float x, float y) { return Vec2{c.x + x, c.y + y}; };
    const auto triangle = [&](Vec2 a, Vec2 b, Vec2 d) {
        painter.convex_polygon({a, b, d}, ink, gui::Stroke{});
    };
    switch (index) {
        case 0:
            painter.line_segment(at(-2.25f, -2.25f), at(2.25f, 2.25f), {1.1f, ink});
            painter.line_segment(at(-2.25f, 2.25f), at(2.25f, -2.25f), {1.1f, ink});
            break;
        case 1:
            painter.line_segment(at(-2.65f, 0.0f), at(2.65f, 0.0f), {1.2f, ink});
            break;
        default:
            if (maximized) {
                triangle(at(-0.55f, -2.45f), at(-0.55f, -0.55f), at(-2.45f, -0.55f));
                triangle(at(0.55f, 2.45f), at(0.55f, 0.55f), at(2.45f, 0.55f));
            } else {
                triangle(at(-2.45f, -0.55f), at(-2.45f, -2.45f), at(-0.55f, -2.45f));
                triangle(at(2.45f, 0.55f), at(2.45f, 2.45f), at(0.55f, 2.45f));
            }
            break;
    }
}

// Snaps to steps of 1/32, which removes tiny fractions from a size: 100.01 x 32 rounds to 3200 and
// gives 100.
float round_to_32nd(float v) {
    return std::round(v * 32.0f) / 32.0f;
}

}  // namespace

gui::WindowOptions viewport_for_app(std::string_view title) {
    install_report_filter();
    gui::WindowOptions options;
    options.title = std::string(title);
    options.transparent = true;
    options.decorations = false;
    return options;
}

// The one key under which the painter stores the buttons' area and the resize code looks it up, so
// both must go through this function.
gui::Id window_controls_record_id() {
    return gui::Id::from_text("tarsel-window-controls-rect");
}

bool paint_window_controls(gui::Ui& ui, const TitleBarPalette& palette, bool maximized,
                           bool window_focused, const WindowControlLabels& labels) {
    gui::Context& ctx = ui.ctx();
    // The circles are centred at 6.5, 27.5 and 48.5 with a radius of 6.5, so the last one ends
    // exactly at 55.
    const gui::Response strip = ui.allocate_exact_size({55.0f, 26.0f}, gui::Sense::hover_only());
    const float x0 = strip.rect.min.x;
    const float cy = (strip.rect.min.y + strip.rect.max.y) * 0.5f;
    const gui::Painter painter = ui.painter();
    const bool window_has_keys = gui::window_has_focus(ctx);

    const Color32 grey = Color32::opaque(0x55, 0x55, 0x5C);
    // The array order is the order on screen, left to right: minimize, maximize, close. Without
    // window focus all three turn grey.
    const ControlButton buttons[3] = {
        {1, window_focused ? Color32::opaque(0xFE, 0xBC, 0x2E) : grey},
        {2, window_focused ? Color32::opaque(0x28, 0xC8, 0x40) : grey},
        {0, window_focused ? Color32::opaque(0xFF, 0x5F, 0x57) : grey},
    };
    bool close = false;
    std::optional<Rect> controls;
    for (int t = 0; t < 3; ++t) {
        const ControlButton& button = buttons[t];
        const Vec2 c{x0 + 21.0f * static_cast<float>(t) + 6.5f, cy};
        // Hit areas are 20 wide on centres 21 apart, so they do not overlap. The outer two reach
        // 3.5 points beyond the strip on either side.
        const Rect hit{{c.x - 10.0f, c.y - 13.0f}, {c.x + 10.0f, c.y + 13.0f}};
        controls =
            controls
                ? Rect{{std::min(controls->min.x, hit.min.x), std::min(controls->min.y, hit.min.y)},
                       {std::max(controls->max.x, hit.max.x), std::max(controls->max.y, hit.max.y)}}
                : hit;
        std::string_view caption = labels.close;
        if (button.index == 1) caption = labels.minimize;
        if (button.index == 2) caption = maximized ? labels.restore : labels.maximize;

        // Built from the root id and not from the Ui's, so a button keeps its identity when the
        // strip moves to another place in the layout.
        const gui::Id id = gui::Id::root().with_all("tarsel-window-control", button.index);
        const gui::Response r = ui.interact(hit, id, gui::Sense::click_only());
        gui::AccessNode node;
        node.id = id;
        node.role = gui::AccessRole::Button;
        node.label = std::string(caption);
        node.enabled = true;
        gui::record_access_node(ctx, std::move(node));

        const bool keyboard_focus = window_has_keys && r.has_focus;
        const Color32 fill =
            r.is_pointer_button_down_on ? pressed_colour(button.fill) : button.fill;
        painter.circle_filled(c, 6.5f, fill);
        painter.circle_stroke(
            c, 6.5f,
            {0.75f, Color32{0, 0, 0, static_cast<std::uint8_t>(window_focused ? 36 : 24)}});
        if (keyboard_focus) painter.circle_stroke(c, 5.5f, {1.5f, palette.accent});
        // Hovering anywhere on the strip shows the glyphs of all three buttons; keyboard focus
        // shows just the focused one's.
        if (r.hovered || strip.hovered || keyboard_focus) {
            paint_glyph(painter, c, button.index, maximized);
        }

        if (r.clicked()) {
            if (button.index == 0) {
                close = true;
            } else if (button.index == 1) {
                ctx.send_viewport_command(gui::ViewportCommand::Minimize);
            } else {
                // Asks for the opposite of the state passed in, so `maximized` has to be the
                // window's current state.
                ctx.send_viewport_command(gui::ViewportCommand::set_maximized(!maximized));
            }
        }
        r.on_hover_ui([caption](gui::Ui& tip) { detail::tooltip_text(tip, caption); });
    }
    // The loop has run three times, so the union is set. The pass number lets the reader tell this
    // pass's area from a stale one.
    ctx.memory().insert_temp(window_controls_record_id(),
                             WindowControlsRecord{*controls, ctx.cumulative_pass_nr()});
    return close;
}

void handle_window_edge_resize(gui::Context& ctx, const ResizeHandler& resize_handler) {
    const gui::PointerFacts& facts = gui::pointer(ctx);
    const std::optional<Vec2> pos = gui::latest_pointer_pos(ctx);
    const auto [maximized, fullscreen] = viewport_maximized_fullscreen(ctx);
    const bool pressed = facts.pressed[static_cast<int>(gui::PointerButton::Primary)];
    if (maximized || fullscreen || !pos) return;
    // While something is being dragged, the cursor and direction are left alone. A new press still
    // goes on, since the widget beneath may have claimed it already in this pass.
    if (!pressed && gui::dragged_id(ctx)) return;
    // The buttons' hit areas can overlap the resize margins near a window corner; there the
    // buttons win.
    if (const auto record =
            ctx.memory().get_temp<WindowControlsRecord>(window_controls_record_id());
        record && record->pass == ctx.cumulative_pass_nr() &&
        detail::contains_inclusive(record->rect, *pos)) {
        return;
    }
    const Vec2 size = ctx.viewport().inner_size;
    const Rect r{{0.0f, 0.0f}, {round_to_32nd(size.x), round_to_32nd(size.y)}};
    const float x = pos->x;
    const float y = pos->y;
    using gui::ResizeDirection;
    // Corners are tried first, in a band of 12 points, then edges within 7. In an 800 x 600
    // window, (10, 5) is north-west and (5, 300) is west. At (10, 300) the point lies in the
    // corner band's x range but near no corner, and beyond 7 from the edge, so nothing happens.
    std::optional<ResizeDirection> direction;
    if (x <= r.min.x + 12.0f) {
        if (y <= r.min.y + 12.0f) {
            direction = ResizeDirection::NorthWest;
        } else if (y >= r.max.y - 12.0f) {
            direction = ResizeDirection::SouthWest;
        }
    } else if (x >= r.max.x - 12.0f) {
        if (y <= r.min.y + 12.0f) {
            direction = ResizeDirection::NorthEast;
        } else if (y >= r.max.y - 12.0f) {
            direction = ResizeDirection::SouthEast;
        }
    }
    if (!direction) {
        if (x <= r.min.x + 7.0f) {
            direction = ResizeDirection::West;
        } else if (x >= r.max.x - 7.0f) {
            direction = ResizeDirection::East;
        } else if (y <= r.min.y + 7.0f) {
            direction = ResizeDirection::North;
        } else if (y >= r.max.y - 7.0f) {
            direction = ResizeDirection::South;
        } else {
            return;
        }
    }
    // The cursor changes on plain hovering too; the resize itself waits for the press.
    switch (*direction) {
        case ResizeDirection::East:
        case ResizeDirection::West:
            ctx.set_cursor_icon(gui::CursorIcon::ResizeHorizontal);
            break;
        case ResizeDirection::North:
        case ResizeDirection::South:
            ctx.set_cursor_icon(gui::CursorIcon::ResizeVertical);
            break;
        case ResizeDirection::NorthWest:
        case ResizeDirection::SouthEast:
            ctx.set_cursor_icon(gui::CursorIcon::ResizeNwSe);
            break;
        case ResizeDirection::NorthEast:
        case ResizeDirection::SouthWest:
            ctx.set_cursor_icon(gui::CursorIcon::ResizeNeSw);
            break;
    }
    if (pressed) {
        // Releases any drag that the same press began on a widget, so that it does not run along
        // with the resize.
        gui::stop_dragging(ctx);
        // A handler given by the caller replaces the viewport command; the two are not both used.
        if (resize_handler) {
            resize_handler(*direction);
        } else {
            ctx.send_viewport_command(gui::ViewportCommand::begin_resize(*direction));
        }
    }
}

}  // namespace vidid
