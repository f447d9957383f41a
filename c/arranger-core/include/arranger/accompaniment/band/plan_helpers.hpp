#pragma once
// Small tests on a plan shared by band composition, section arrangement and
// the plan validation.
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// True when the plan's options, or the options of any of its section settings,
// ask for slow-practice generation: the plan was composed section by section.
bool accompaniment_is_sectioned(const AccompanimentPlan& plan);

}  // namespace arranger
