#pragma once
// Playing the bass and drum lanes' playback instructions over parts composed
// the ordinary way: the checks of the source and the settings, the two lanes
// and their admission against the player's limits.
#include <expected>

#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/accompaniment/rhythm_controls/error.hpp"

namespace arranger {

// The settings the controls accept: a finite tempo ceiling of at most 320
// BPM that covers the song's tempo and at most 32 ms preparation, else the
// source error "control admission needs the actual tempo ceiling and at
// most32ms preparation"; present bass hand limits must validate (Fretboard).
std::expected<void, RhythmControlError> check_rhythm_control_settings(
    const PlayabilityLimits& settings, const RhythmControlSource& source);

// The captured parts: a valid song, at most 65,536 events per lane
// (Admission), and every event nonempty, inside the song, at most velocity
// and pitch 127; a drum velocity of 0 only on a choke.
std::expected<void, RhythmControlError> check_captured_rhythm_events(
    const RhythmControlSource& source);

// Performs the song's bass and drum instructions over the captured parts and
// admits the lanes that had instructions. Without such instructions the
// captured parts come back unchanged with origins 0, 1, 2, ... and nothing is
// checked beyond the song, the settings and the instruction timeline. The
// result carries no capture.
std::expected<RhythmControlResult, RhythmControlError> perform_rhythm_controls(
    const RhythmControlSource& source, const PlayabilityLimits& settings);

}  // namespace arranger
