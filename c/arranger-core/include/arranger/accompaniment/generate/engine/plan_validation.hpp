#pragma once
// The proof every generation road ends with: a plan is used only when its
// keyboard map, schema, clock, options, captures, seeds, style identity,
// events and section mapping are exactly what the generation rules produce.
#include <expected>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// Runs the plan's checks in their fixed order and gives the first failure:
// keyboard configuration and source map, schema, tempo, practice ceiling,
// guitar, meter, timeline, options, chart capture, rhythm capture (its
// rebuilt source validated by this same function), sampled seeds, sampled
// revision and laws, style identity, event bounds, then the section mapping.
// Only reads.
std::expected<void, BandError> validate_accompaniment_plan(const AccompanimentPlan& plan);

}  // namespace arranger
