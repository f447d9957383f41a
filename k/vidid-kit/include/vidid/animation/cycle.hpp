#pragma once
// The phase of a repeating motion, started when its caller becomes active.
#include "gui/context.hpp"
#include "gui/id.hpp"

namespace vidid {

inline constexpr const char* kCycleKey = "vidid-cycle";

// Phase in [0, 1) of a cycle of `period` seconds; 0 (and the start time
// forgotten) while inactive, under reduced motion or for a period that is
// not a finite number above 0. Asks for the next frame 16 ms ahead.
float cycle_phase(gui::Context& ctx, gui::Id id, bool reduced_motion, bool active, double period);

}  // namespace vidid
