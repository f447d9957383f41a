#pragma once
// The drum lane of the rhythm controls: a strike replays the first coherent
// entry of its bar and section at its tick, holds are refused, stops cut what
// is ringing, and captured hits inside instruction spans are left out (chokes
// stay outside stops).
#include <expected>
#include <span>
#include <vector>

#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/accompaniment/rhythm_controls/controls.hpp"
#include "arranger/accompaniment/rhythm_controls/error.hpp"

namespace arranger {

// `drums` are the drum-lane instructions in timeline order, possibly none:
// then every captured hit is kept as it is.
std::expected<std::vector<PerformedDrumEvent>, RhythmControlError> perform_drum_controls(
    const RhythmControlSource& source, std::span<const sequencer::PlaybackInstruction> drums);

}  // namespace arranger
