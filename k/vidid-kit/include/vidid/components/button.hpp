#pragma once
// The kit's push button: four sizes, a label shortened with "…" when it
// does not fit, an optional status dot, leading and trailing icons, a
// shortcut hint, a selected state and five colour variants.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "gui/color.hpp"
#include "gui/geometry.hpp"
#include "gui/response.hpp"
#include "gui/shortcut.hpp"
#include "gui/style.hpp"
#include "gui/text/galley.hpp"
#include "gui/ui.hpp"
#include "vidid/components/text_field.hpp"
#include "vidid/look.hpp"
#include "vidid/theme.hpp"

namespace vidid {

// No status dot.
inline constexpr std::uint8_t kNoDot = 5;

struct ButtonOptions {
    // Absent: the style's Button text family at the size's font size.
    std::optional<gui::FontId> font;
    // Absent: the text colour.
    std::optional<gui::Color32> icon_color;
    std::optional<gui::Color32> tint;
    std::string label;
    float min_width = 0.0f;
    float max_width = std::numeric_limits<float>::infinity();
    std::optional<gui::KeyboardShortcut> shortcut;
    bool selected = false;
    // Takes the ui's whole available width.
    bool fill = false;
    FieldSize size = FieldSize::Default;
    ButtonVariant variant = ButtonVariant::Secondary;
    // 0 muted, 1 accent, 2 green, 3 amber, 4 red, 5 none.
    std::uint8_t dot = kNoDot;
    std::uint8_t leading_icon = kNoIcon;
    std::uint8_t trailing_icon = kNoIcon;
    gui::Sense sense = gui::Sense::click_only();
};

// Padding, icon box, height and corner radius of a size.
struct ButtonMetrics {
    float padding = 9.0f;
    float icon = 14.5f;
    float height = 24.0f;
    std::uint8_t radius = 6;
};
ButtonMetrics button_metrics(FieldSize size, const KitTheme& theme);

gui::Response button(gui::Ui& ui, const ButtonOptions& options);

// The longest prefix of the label (whole characters) that fits in `room`
// with "…" after it; the whole label when it fits within half a point.
gui::Galley shorten_label(const gui::Painter& painter, const std::string& label,
                          const gui::FontId& font, float room);

// What the surface painter needs besides the variant colours.
struct ButtonLook {
    std::optional<gui::Color32> tint;
    std::optional<gui::Color32> fill_override;
    bool selected = false;
    bool icon_button = false;
    ButtonVariant variant = ButtonVariant::Secondary;
};

// The colour and vertical offset of the content on a painted surface.
struct ContentVisuals {
    gui::Color32 text_color;
    float dy = 0.0f;
    // The hover amount (0..1).
    float hover = 0.0f;
};

ContentVisuals paint_button_surface(const gui::Ui& ui, const ButtonLook& look,
                                    const KitTheme& theme, const gui::Response& response,
                                    gui::Rect rect, std::uint8_t radius);

// The colour of a status-dot tone (0..4).
gui::Color32 tone_color(const KitTheme& theme, std::uint8_t tone);

}  // namespace vidid
