#pragma once
// The shared look of the kit's push controls: colours per variant and the
// flat or raised surface painter (a key-cap plate for tinted controls).
#include <cstdint>
#include <optional>

#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "vidid/theme.hpp"

namespace vidid {

enum class ButtonVariant : std::uint8_t {
    Primary = 0,
    Secondary = 1,
    Quiet = 2,
    SoftDanger = 3,
    Danger = 4
};

struct ControlVisuals {
    bool has_stroke = false;
    gui::Color32 stroke;
    gui::Color32 fill;
    gui::Color32 hover_fill;
    gui::Color32 text_color;
    friend bool operator==(const ControlVisuals&, const ControlVisuals&) = default;
};

struct ControlLook {
    // 1 the indicator is lit, 0 dim, 2 no indicator.
    std::uint8_t lit = 2;
    ButtonVariant variant = ButtonVariant::Secondary;
    std::optional<gui::Color32> tint;
    friend bool operator==(const ControlLook&, const ControlLook&) = default;
};

ControlVisuals control_visuals(const KitTheme& theme, ButtonVariant variant, bool selected,
                               std::optional<gui::Color32> tint);

// Red, green and blue moved toward black (or white) by x, rounded.
gui::Color32 shade_toward(gui::Color32 color, bool toward_black, float x);

// The control's background, flat or raised after the context's control-style
// byte (read from `ctx`).
void paint_control_surface(gui::Context& ctx, const gui::Painter& painter, gui::Rect rect,
                           std::uint8_t radius, gui::Color32 fill,
                           std::optional<gui::Color32> stroke, const ControlLook& look,
                           bool pressed);

// The key-cap plate: bezel, seven-band gradient and the tint indicator.
void paint_raised_plate(gui::Color32 fill, gui::Color32 tint, std::uint8_t lit,
                        const gui::Painter& painter, gui::Rect rect, bool pressed);

}  // namespace vidid
