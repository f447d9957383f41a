#pragma once
// The bass lane of the rhythm controls: strikes re-attack the harmony's
// captured bass note, sustained strikes and their hold continuations ring
// through their spans, stops cut the line, and captured notes inside
// instruction spans are left out. The result is monophonic.
#include <expected>
#include <span>
#include <vector>

#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/accompaniment/rhythm_controls/controls.hpp"
#include "arranger/accompaniment/rhythm_controls/error.hpp"

namespace arranger {

// `bass` are the bass-lane instructions by start (a validated timeline).
// The source has passed the captured-event checks.
std::expected<std::vector<PerformedBassEvent>, RhythmControlError> perform_bass_controls(
    const RhythmControlSource& source, std::span<const sequencer::PlaybackInstruction> bass);

}  // namespace arranger
