#pragma once
// Admission of the performed lanes against the player's limits: the bass on
// the fretboard hand model, the drums with the limb planner. Events they drop
// are listed by origin; an event an instruction required may not be dropped.
#include <expected>
#include <vector>

#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/accompaniment/rhythm_controls/controls.hpp"
#include "arranger/accompaniment/rhythm_controls/error.hpp"

namespace arranger {

// Maps the bass solver's answer onto the performed bass: each realized event
// takes the origin and the required flag of the performed event its position
// names; omitted events must not be required and their origins are listed.
// Replaces `bass` and records the reachability.
std::expected<void, RhythmControlError> apply_bass_admission(std::vector<PerformedBassEvent>& bass,
                                                             std::vector<BassEvent> realized,
                                                             BassReachability reachability,
                                                             RhythmControlAdmission& admission);

// Maps the limb plan onto the performed drums: omitted events must not be
// required and their origins are listed; the kept strokes, in the plan's
// order, replace `drums`. Records the plan.
std::expected<void, RhythmControlError> apply_drum_admission(std::vector<PerformedDrumEvent>& drums,
                                                             DrumKitPlan plan,
                                                             RhythmControlAdmission& admission);

// Admits the bass when `bass_lane` and the settings carry bass hand limits,
// the drums when `drum_lane` and the settings carry kit limits; both lists
// are replaced by what was admitted. On an error the lists may be partly
// replaced; the caller drops them.
std::expected<RhythmControlAdmission, RhythmControlError> admit_rhythm_controls(
    const sequencer::Song& song, const PlayabilityLimits& settings,
    std::vector<PerformedBassEvent>& bass, std::vector<PerformedDrumEvent>& drums, bool bass_lane,
    bool drum_lane);

}  // namespace arranger
