#pragma once
// Small pieces the instrument-panel controls share: colours, text lookup and
// measuring, the pass's pointer movement in layer units, hover texts,
// accessibility nodes and the rule of when a control may take keys.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/interact.hpp"
#include "gui/output.hpp"
#include "gui/response.hpp"
#include "gui/style.hpp"
#include "gui/text/galley.hpp"
#include "gui/ui.hpp"
#include "player_kit/panel/context.hpp"
#include "vidid/text/kit_texts.hpp"

namespace player_kit::panel_detail {

inline constexpr gui::Color32 rgb(std::uint32_t hex) {
    return gui::Color32::opaque(static_cast<std::uint8_t>(hex >> 16),
                                static_cast<std::uint8_t>(hex >> 8),
                                static_cast<std::uint8_t>(hex));
}

inline constexpr gui::Color32 kCream = rgb(0xF4E6C7);
inline constexpr gui::Color32 kAmber = rgb(0xFFB44B);
inline constexpr gui::Color32 kMint = rgb(0x7CF4BE);
inline constexpr gui::Color32 kDivider = rgb(0x333C4D);

// The descriptor's accent colour, drawn opaque.
inline gui::Color32 accent_of(const PanelContext& context) {
    const auto& a = context.descriptor.accent;
    return gui::Color32::opaque(a[0], a[1], a[2]);
}

inline std::string_view text(const PanelContext& context, std::string_view key) {
    return vidid::lookup_text(context.catalog, key);
}

inline gui::FontId proportional(float size) {
    return gui::FontId{size, gui::FontFamily::proportional()};
}

// The width of the text laid out on one line.
inline float text_width(gui::Context& ctx, std::string_view text, const gui::FontId& font) {
    return gui::layout_single_line(ctx, std::string(text), font).size.x;
}

inline gui::Rect rect(float x0, float y0, float x1, float y1) {
    return gui::Rect{{x0, y0}, {x1, y1}};
}

inline gui::Vec2 center(gui::Rect r) {
    return {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f};
}

inline float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The frame's pointer movement in the ui's layer units: the toolkit's delta
// (first pass only) divided by the layer's scaling.
inline gui::Vec2 layer_pointer_delta(const gui::Ui& ui) {
    gui::Vec2 d = gui::pointer_delta(ui.ctx());
    if (const auto t = gui::layer_transform(ui.ctx(), ui.layer_id()); t && t->scaling > 0.0f) {
        d = {d.x / t->scaling, d.y / t->scaling};
    }
    return d;
}

// A pointer position of a response in the ui's layer units.
inline gui::Vec2 layer_point(const gui::Ui& ui, gui::Vec2 screen) {
    if (const auto t = gui::layer_transform(ui.ctx(), ui.layer_id()); t && t->scaling > 0.0f) {
        return t->invert(screen);
    }
    return screen;
}

// Keys are taken from the pass's input only where they act: never in a
// sizing pass, an invisible ui or a pass that will be discarded.
inline bool keys_usable(const gui::Ui& ui) {
    return ui.is_visible() && !ui.is_sizing_pass() && !ui.ctx().will_discard();
}

inline void describe(const gui::Response& response, gui::AccessRole role, std::string label,
                     bool selected = false, std::optional<std::string> value = std::nullopt) {
    gui::AccessNode node;
    node.id = response.id;
    node.role = role;
    node.label = std::move(label);
    node.enabled = response.enabled;
    node.selected = selected;
    node.value = std::move(value);
    gui::record_access_node(*response.ctx, std::move(node));
}

void show_hover_text(const gui::Response& response, std::string text);

inline void hover_cursor(const gui::Response& response, gui::CursorIcon icon) {
    if (response.hovered) response.ctx->set_cursor_icon(icon);
}

// A filled disc standing for a dot drawn with a round pen of this width.
inline void dot(const gui::Painter& painter, gui::Vec2 at, float pen, gui::Color32 color) {
    painter.circle_filled(at, pen * 0.5f, color);
}

}  // namespace player_kit::panel_detail
