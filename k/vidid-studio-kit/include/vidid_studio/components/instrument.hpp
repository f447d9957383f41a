#pragma once
// The hardware look of the instrument panels: gradient-shaded plates with a
// material, display wells, bezels, screws, LEDs, lamps, seven-segment digits,
// the analog level meter and labels that shrink to fit; knobs, faders and
// toggle switches. Every painter draws from its arguments alone and keeps no
// state; colours are premultiplied. Interface thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "gui/response.hpp"
#include "gui/style.hpp"
#include "vidid_studio/components/instrument/caps.hpp"
#include "vidid_studio/components/instrument/texture.hpp"

namespace gui {
class Ui;
}

namespace vidid_studio {

// ---- colour operations of the panel painters --------------------------------

// All four channels times k, rounded to the nearest integer.
gui::Color32 panel_scale(gui::Color32 c, float k);
// c + (d - c) x t on all four channels, rounded to the nearest integer.
gui::Color32 panel_mix(gui::Color32 c, gui::Color32 d, float t);

// ---- surfaces, lamps and displays ---------------------------------------------

struct GradientStop {
    // 0 at the start edge, 1 at the end edge (neither sorted nor clamped).
    float position = 0.0f;
    gui::Color32 color;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A multi-stop gradient as one mesh: left to right when `across`, else top to
// bottom.
void paint_gradient_rect(const gui::Painter& painter, gui::Rect rect, bool across,
                         std::span<const GradientStop> stops);

// A display well sunk into the panel.
void paint_recessed_well(const gui::Painter& painter, gui::Rect rect, gui::Color32 fill);

// A dark rounded frame.
void paint_dark_frame(const gui::Painter& painter, gui::Rect rect);

// A screen surround with dimmed tinted glass; nothing for a rectangle with a
// side under 6 or a corner that is not finite.
void paint_screen_bezel(const gui::Painter& painter, gui::Rect rect, gui::Color32 tint);

// The plate style as one value: the colour's bytes r, g, b, a from the lowest
// byte up, then the material kind.
std::uint64_t plate_style(gui::Color32 color, MaterialKind material);

// A face plate: fill, material, shading and bevel lines, clipped to the
// rectangle; nothing for an empty, inverted or not finite rectangle.
void paint_hardware_plate(std::uint64_t style, const gui::Painter& painter, gui::Rect rect);

// A screw head with a cross slot turned by `angle` radians.
void paint_screw(const gui::Painter& painter, float x, float y, float angle);

// A round LED, glowing when lit.
void paint_led(const gui::Painter& painter, gui::Color32 color, bool lit, float x, float y,
               float radius);

// A rectangular lamp, glowing when lit.
void paint_indicator_lamp(const gui::Painter& painter, gui::Rect rect, gui::Color32 color,
                          bool lit);

// The lit-segment mask of a character: bit i for segment i in the order top,
// upper right, lower right, bottom, lower left, upper left, middle. Digits,
// '-' and '+' light segments; any other character lights none.
std::uint8_t seven_segment_mask(char32_t ch);

// One seven-segment character leaning slightly right, centred at (cx, cy),
// `size` being half its height.
void paint_seven_segment_glyph(const gui::Painter& painter, char32_t ch, gui::Color32 color,
                               float cx, float cy, float size);

// The analog meter's needle position (0 at -36 dB, 1 at 0 dB) for a linear
// amplitude; an unlit meter or a level that is not finite reads -60 dB.
float vu_needle_position(bool lit, float level);

// An analog level meter with a scale from -36 to 0 dB; the needle follows
// `level` (a linear amplitude) on each call.
void paint_vu_meter(const gui::Painter& painter, gui::Rect rect, bool lit, float level);

// Text centred in the box, shrunk (never below 6 points) or, in a box at least
// 21 high, wrapped to fit; clipped 0.75 outside the box. Nothing for a box
// under 2 wide or 3 high, or an empty text.
void paint_fitted_label(const gui::Painter& painter, gui::Rect rect, std::string_view text,
                        const gui::FontId& font, gui::Color32 color);

// The keyboard-focus outline of a control, or the hover corner at its lower left.
void paint_focus_marker(const gui::Painter& painter, gui::Rect rect, const gui::Response& response,
                        gui::Color32 color);

// ---- knobs, faders and switches -----------------------------------------------

// The caller's description of a control's face. The painters read the scale,
// trim and accent colours.
struct ControlFace {
    std::string label_family;
    gui::Color32 plate_color;
    // Ticks and scale lines.
    gui::Color32 scale_color;
    // The fader cap's centre line.
    gui::Color32 trim_color;
    // Value ticks, the dot of cap kind 6 and the fader lamp.
    gui::Color32 accent_color;
    std::uint8_t knob_kind = 0;
    std::uint8_t detail = 4;
    friend bool operator==(const ControlFace&, const ControlFace&) = default;
};

// Tick scale of 270 degrees around the rectangle's centre for a knob of
// diameter `diameter`, then the cap with its pointer at `value` (0..1).
void paint_knob_with_scale(const gui::Painter& painter, gui::Rect rect, CapKind cap,
                           const ControlFace& face, bool show_value, float diameter, float value);

// Shadows, the textured cap of radius `radius` and, unless the direction is
// (0, 0), its pointer.
void paint_knob_cap(const gui::Painter& painter, CapKind cap, gui::Color32 accent, float x, float y,
                    float radius, float pointer_cos, float pointer_sin);

// A large knob on a hexagon nut; its cap has no pointer.
void paint_knob(const gui::Painter& painter, bool high_cap, CapKind cap, float x, float y,
                float radius);

// A hexagon nut with shaded facets.
void paint_knob_nut(const gui::Painter& painter, float x, float y, float radius);

// A fader: 13-line scale, slot and cap at `value` (0 bottom, 1 top) of the
// travel; cap style 0 is the grey cap, any other the dark cap with a lamp.
void paint_fader(const gui::Painter& painter, gui::Rect rect, std::uint8_t cap_style,
                 const ControlFace& face, float travel, float value);

// A bat-handle toggle lever on a nut, up or down, short or long.
void paint_toggle_switch(const gui::Painter& painter, bool up, bool short_lever, float x, float y);

// The value change the keyboard asks of the focused control in this frame:
// arrows 0.01 (0.002 with Shift), Page keys 0.05, Home -1, End +1; 0 with
// Alt, Ctrl or Command. The arrow keys stay with the control while it has
// focus; at most one key press is consumed.
float arrow_key_value_delta(gui::Ui& ui, const gui::Response& response);

}  // namespace vidid_studio
