#pragma once
// Generating one source section on its own: the section road (slow-practice
// tempo rules, the previous segment of locked tracks prepared, the engine's
// source generation) and the chart-meter road (the section composed under its
// written meters, locked tracks proven and copied, its chart capture
// attached).
#include <expected>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/manifest.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// The section generated at the style's minimum tempo when slow practice
// (revision 1) asks for it, or when a previous segment supplies both locked
// tracks; its plan records the section's own tempo and options (schema 4 under
// slow practice). Below the minimum without either: "below-style-minimum
// generation requires an explicit source slow-practice revision; old sources
// can only preserve both locked tracks". A locked track needs the previous
// segment's tempo bit for bit.
std::expected<AccompanimentPlan, BandError> plan_section(const sequencer::Song& source,
                                                         const StyleManifest& manifest,
                                                         const GenerationOptions& options,
                                                         const AccompanimentPlan* previous);

// The section composed under its written meters with the options' chart
// pulse (required), normal ALT TIME and no guitar; a previous segment must
// match the source's clock, capture and pulse policy, and its locked tracks
// are copied. The result carries the section's chart capture.
std::expected<AccompanimentPlan, BandError> plan_chart_meter_section(
    const sequencer::Song& source, const StyleManifest& manifest, const GenerationOptions& options,
    const AccompanimentPlan* previous);

}  // namespace arranger
