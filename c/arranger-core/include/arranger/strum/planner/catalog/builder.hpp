#pragma once
// The catalog road's conductor: inputs checked, the planning tempo fixed at
// the role's ceiling, strokes planned on the bar grid (merged with a control
// lane's strikes), voicings chosen at the strokes' anchors, strokes realized
// against the hand, notes placed and the whole score verified. Also the
// entry that first projects comping controls into a lane.
#include <cstdint>
#include <expected>
#include <optional>

#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/strum/planner/catalog/controls/lane.hpp"
#include "arranger/strum/planner/configuration.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "arranger/style/manifest.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// The admitted catalog score of the song (the lane's song when a lane is
// given), with the song's own chord identities. `time_mode` is 0 normal,
// 1 half or 2 double time; the chart pulse is stored in the role as given.
std::expected<GuitarScore, GuitarCaptureError> build_catalog_guitar_score(
    const sequencer::Song& song, const StyleManifest& manifest,
    const GuitarConfiguration& configuration, std::uint8_t time_mode, const ControlLane* lane,
    const std::optional<ChartPulse>& chart_pulse);

// The catalog score in normal time: over a control lane when the song holds a
// comping instruction other than Silence, else over the song itself.
std::expected<GuitarScore, GuitarCaptureError> plan_catalog_guitar(
    const sequencer::Song& song, const StyleManifest& manifest,
    const GuitarConfiguration& configuration, const std::optional<ChartPulse>& chart_pulse);

}  // namespace arranger
