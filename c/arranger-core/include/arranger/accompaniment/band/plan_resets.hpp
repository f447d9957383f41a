#pragma once
// The plan resets of the band finishing pass: what a previous plan keeps
// when it is finished again or rebuilt from its captured parts.
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// The source of a rebuild: a copy without rhythm capture, keyboard (see
// strip_plan_controls) or captured guitar, with no guitar configured or
// locked anywhere. Schema 6 with a chart capture, else 4 for a practice plan
// or one with sampled seeds, else 2 with occurrences, else 1.
AccompanimentPlan reset_plan_for_rebuild(const AccompanimentPlan& plan);

// A previous plan without rhythm capture made ready to be finished again: a
// copy without keyboard or captured guitar, with no guitar configured or
// locked anywhere. Schema 6 with a chart capture, 5 with a rhythm capture, 4
// for a practice plan or one with sampled seeds; otherwise a schema of 3
// becomes 2 with occurrences and 1 without, and any other value stays.
AccompanimentPlan reset_uncaptured_plan(const AccompanimentPlan& plan);

}  // namespace arranger
