#pragma once
// The pulse band beside the drum kit: four sixteen-step screens (snare,
// kick, hi-hat, cymbals) of the current bar, the running step lit while
// playing; tapping a step with a hit auditions it. Interface thread only.
#include "gui/context.hpp"
#include "gui/geometry.hpp"
#include "player_kit/stage/stage.hpp"

namespace player_kit {

// Draws nothing when the room beside a kit `kit_width` wide is too small
// (a panel under 74 wide).
void draw_pulse_band(const gui::Painter& painter, gui::Rect rect, const StageInput& input,
                     StageContact& contact, float kit_width);

}  // namespace player_kit
