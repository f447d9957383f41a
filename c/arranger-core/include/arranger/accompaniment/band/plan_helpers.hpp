#pragma once
// Small tests on a plan shared by band composition, section arrangement and
// the plan validation.
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// True when the plan's options, or the options of any of its section settings,
// ask for slow-practice generation: the plan was composed section by section.
bool accompaniment_is_sectioned(const AccompanimentPlan& plan);

// Removes the plan's keyboard before the band is finished again: the keyboard
// map goes (its recorded schema becomes the plan's), and in the plan's options
// and every section's options the keyboard controls are cleared, its seed
// offset becomes 0, its lock is released, its level mode becomes 1 (keep) and
// the keyboard is disabled.
void strip_plan_controls(AccompanimentPlan& plan);

// The keyboard part of `strip_plan_controls` on one set of options.
void strip_keyboard_options(GenerationOptions& options);

}  // namespace arranger
