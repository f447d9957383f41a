#pragma once
// The eight-piece drum kit seen from above, drawn procedurally into the
// stage; it decides which piece a contact hits and lights the pieces with
// the score and the last audition. Interface thread only.
#include "gui/color.hpp"
#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "player_kit/stage/stage.hpp"

namespace player_kit {

// A chromed tube from `from` to `to`, `width` wide: five parallel strokes.
void paint_tube(const gui::Painter& painter, gui::Vec2 from, gui::Vec2 to, float width);
// A round bolt head of radius `radius`.
void paint_bolt(const gui::Painter& painter, gui::Vec2 center, float radius);
// A lit dot with three halo rings and a highlight.
void paint_glow_dot(const gui::Painter& painter, gui::Color32 color, gui::Vec2 center,
                    float radius);

// The kit's width in `rect`: min(width, 3.23 x height).
float drum_kit_width(gui::Rect rect);

// Draws the kit (and the pulse band beside it) and writes the hit of the
// contact, when it lies on a piece, into `contact`.
void draw_drum_kit(const gui::Painter& painter, gui::Rect rect, const StageInput& input,
                   StageContact& contact);

}  // namespace player_kit
