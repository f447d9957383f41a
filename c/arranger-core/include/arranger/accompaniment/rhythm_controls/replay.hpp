#pragma once
// Replaying a plan's rhythm-control capture: performing the controls again
// from exactly the captured inputs and requiring the same origin bindings,
// and first proving that the capture belongs to the song being played. The
// plan validation performs a plan's captured controls with the replay.
#include <expected>

#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/accompaniment/rhythm_controls/error.hpp"

namespace arranger {

// The performance of the capture with a copy of the capture attached. Fails
// with the source errors "unsupported rhythm playback capture schema" (schema
// other than 1, before anything is performed) and "captured rhythm
// control/origin binding differs" (no control performed, or other origins),
// or with the performance's own error.
std::expected<RhythmControlResult, RhythmControlError> replay_rhythm_control_capture(
    const RhythmControlCapture& capture);

// The song must equal the captured one apart from its name and schema, else
// the source error "captured rhythm harmony/sections/controls differ from
// current performed song"; then the capture must replay.
std::expected<void, RhythmControlError> check_and_replay_rhythm_capture(
    const RhythmControlCapture& capture, const sequencer::Song& song);

}  // namespace arranger
