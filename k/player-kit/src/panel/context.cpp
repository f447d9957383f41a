#include "player_kit/panel/context.hpp"

namespace player_kit {

vidid_studio::ControlFace instrument_panel_style(const PanelContext& context) {
    // The player only ever has the drums part; any other part kind gets the
    // same face.
    const auto& accent = context.descriptor.accent;
    return vidid_studio::ControlFace{
        .label_family = "barlow",
        .plate_color = gui::Color32::opaque(0x71, 0x35, 0x27),
        .scale_color = gui::Color32::opaque(0xF4, 0xE6, 0xC7),
        .trim_color = gui::Color32::opaque(0xFF, 0xB4, 0x4B),
        .accent_color = gui::Color32::opaque(accent[0], accent[1], accent[2]),
        .knob_kind = 3,
        .detail = 4,
    };
}

}  // namespace player_kit
