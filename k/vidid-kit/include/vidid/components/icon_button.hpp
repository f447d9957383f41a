#pragma once
// A square (or slightly wide) button showing one icon or a caller-drawn
// glyph on the kit's button surface, with an optional corner dot.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/response.hpp"
#include "gui/ui.hpp"
#include "vidid/components/button.hpp"
#include "vidid/look.hpp"

namespace vidid {

// Draws a glyph into its box in a colour.
using GlyphPainter = std::function<void(const gui::Painter&, gui::Rect, gui::Color32)>;

struct IconButtonOptions {
    // Also draws the glyph 18 % larger (at most the height - 3).
    std::optional<gui::Color32> tint;
    std::optional<gui::Color32> fill_override;
    std::optional<gui::Color32> icon_color;
    // Accessible name, and tooltip when not empty.
    std::string label;
    // A caller's painter or an icon kind.
    std::variant<GlyphPainter, std::uint8_t> glyph = std::uint8_t{kNoIcon};
    float min_width = 0.0f;
    bool selected = false;
    ButtonVariant variant = ButtonVariant::Quiet;
    // 0 to 4 (see the table in icon_button.cpp).
    std::uint8_t size = 0;
    std::uint8_t dot = kNoDot;
};

struct IconButtonMetrics {
    float width = 24.0f;
    float height = 24.0f;
    float glyph = 14.5f;
    std::uint8_t radius = 6;
};
IconButtonMetrics icon_button_metrics(std::uint8_t size, const KitTheme& theme);

gui::Response icon_button(gui::Ui& ui, const IconButtonOptions& options);

}  // namespace vidid
