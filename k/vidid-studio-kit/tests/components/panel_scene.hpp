/*
 * Draws one fixed scene by calling the painters from back to front on a single painter, so the
 * plate has to come first and the controls land on top of it. Positions, colours and levels are
 * constants, which lets the result be compared with a stored picture. The fonts must be installed
 * on the context before the first frame that paints the scene, because the knob labels are laid
 * out in the face's label family.
 */
#pragma once
// A drum panel built from the instrument painters: plate, screws, a digit
// display, the level meter, LEDs, lamps, a toggle switch, a fader and eight
// knobs with their labels. Shared by the panel golden and its benchmark.
#include <array>
#include <string_view>

#include "gui/context.hpp"
#include "gui/ui.hpp"
#include "vidid/fonts.hpp"
#include "vidid_studio/components/instrument.hpp"
#include "vidid_studio/label_fonts.hpp"

namespace studio_scene {

// The golden test hands 520 and 250 to the renderer as literals, so a change of size here has to
// be made there as well.
inline constexpr float kPanelWidth = 520.0f;
inline constexpr float kPanelHeight = 250.0f;

// The fonts the player draws its panels with: the kit's, then the eight
// label families (the knob labels are in "barlow").
inline void install_panel_fonts(gui::Context& ctx) {
    vidid::install_kit_fonts(ctx);
    vidid_studio::install_studio_label_fonts(ctx);
}

inline vidid_studio::ControlFace panel_face() {
    vidid_studio::ControlFace face;
    face.label_family = "barlow";
    face.plate_color = gui::Color32::opaque(113, 53, 39);
    face.scale_color = gui::Color32::opaque(244, 230, 199);
    face.trim_color = gui::Color32::opaque(255, 180, 75);
    face.accent_color = gui::Color32::opaque(255, 180, 75);
    face.knob_kind = 3;
    return face;
}

inline void paint_panel(gui::Context& ctx, const gui::Painter& p) {
    using gui::Color32;
    const vidid_studio::ControlFace face = panel_face();
    // The style carries both the plate colour and the material number, here 1.
    vidid_studio::paint_hardware_plate(vidid_studio::plate_style(face.plate_color, 1), p,
                                       {{0, 0}, {kPanelWidth, kPanelHeight}});
    vidid_studio::paint_screw(p, 10, 10, 0.3f);
    vidid_studio::paint_screw(p, kPanelWidth - 10, 10, 1.1f);
    vidid_studio::paint_screw(p, 10, kPanelHeight - 10, 2.0f);
    vidid_studio::paint_screw(p, kPanelWidth - 10, kPanelHeight - 10, 0.7f);

    // Tempo display.
    const Color32 red = Color32::opaque(255, 70, 40);
    vidid_studio::paint_screen_bezel(p, {{26, 34}, {146, 84}}, red);
    constexpr std::string_view kDigits = "+128";
    // The centres step by 25 points, at 48, 73, 98 and 123, inside the bezel's 26 to 146; y = 59
    // is halfway between its edges 34 and 84.
    for (std::size_t i = 0; i < kDigits.size(); ++i) {
        vidid_studio::paint_seven_segment_glyph(p, static_cast<char32_t>(kDigits[i]), red,
                                                48.0f + 25.0f * static_cast<float>(i), 59.0f,
                                                12.0f);
    }
    vidid_studio::paint_vu_meter(p, {{160, 28}, {330, 122}}, true, 0.5f);

    // The third LED and the second lamp are off, so the picture covers both states of each.
    vidid_studio::paint_led(p, Color32::opaque(255, 180, 75), true, 352, 42, 3.5f);
    vidid_studio::paint_led(p, Color32::opaque(60, 230, 110), true, 372, 42, 3.5f);
    vidid_studio::paint_led(p, Color32::opaque(255, 60, 50), false, 392, 42, 3.5f);
    vidid_studio::paint_indicator_lamp(p, {{346, 60}, {370, 70}}, face.accent_color, true);
    vidid_studio::paint_indicator_lamp(p, {{378, 60}, {402, 70}}, face.accent_color, false);
    vidid_studio::paint_toggle_switch(p, true, true, 440, 56);
    vidid_studio::paint_fader(p, {{450, 100}, {500, 240}}, 0, face, 110, 0.7f);

    const gui::Ui ui = gui::Ui::root(ctx);
    constexpr std::array<std::uint8_t, 8> kCaps = {0, 1, 2, 3, 6, 8, 10, 13};
    constexpr std::array<std::string_view, 8> kNames = {"KICK", "SNARE", "HATS", "TOMS",
                                                        "RIDE", "CRASH", "ROOM", "DRIVE"};
    // Knob k is centred at 40 + 50k, from 40 to 390, which stays clear of the fader at 450. The
    // value k / 7 runs from 0 to 1, so the row shows the whole travel. kNames is indexed by the
    // same k and needs an entry for each cap.
    for (std::size_t k = 0; k < kCaps.size(); ++k) {
        const float x = 40.0f + 50.0f * static_cast<float>(k);
        const float value = static_cast<float>(k) / 7.0f;
        vidid_studio::paint_knob_with_scale(p, {{x - 20, 160}, {x + 20, 200}}, kCaps[k], face, true,
                                            30.0f, value);
        const vidid_studio::LabelFontChoice font =
            vidid_studio::label_font_for_text(ui, face.label_family, kNames[k], 11.0f, false);
        // The box is 48 wide and the knobs are 50 apart, so neighbouring label boxes keep a gap of
        // 2 points.
        vidid_studio::paint_fitted_label(p, {{x - 24, 210}, {x + 24, 226}}, kNames[k],
                                         gui::FontId{font.size, font.family}, face.scale_color);
    }
}

}  // namespace studio_scene
