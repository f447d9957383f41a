#pragma once
// The entry of the ordinary strum road: a policy-1 source whose style the
// family policy admits, planned at the style's maximum tempo and returned
// verified with its witness stored.
#include <expected>

#include "arranger/strum/planner/configuration.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "arranger/style/manifest.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// Reason of a turnaround or pattern stroke that cannot keep its gate.
inline constexpr std::string_view kStrumGateOmission =
    "optional turnaround has no minimum gate before next gesture/preparation";

// The admitted strum score of the song, or the first refusal in this order:
// input capacity, song, manifest, configuration, an explicit playing mode,
// the family policy, the tempo range, the ordinary clock, the material
// search, the build, verification and the stored-admission check.
std::expected<GuitarScore, GuitarCaptureError> plan_strum_guitar(
    const sequencer::Song& song, const StyleManifest& manifest,
    const GuitarConfiguration& configuration);

}  // namespace arranger
