#pragma once
// The guitar of a source whose chords are all explicit "N.C.": an admitted
// score that plays nothing and says so with contiguous silence spans, the
// test that recognises one, and whether any captured source plays to a chart
// pulse.
#include <cstdint>
#include <expected>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// The silent score of a song covered from tick 0 to its end by contiguous
// "N.C." chords, verified and with its witness stored; or the first refusal
// (input capacity, song validation, "harmonic silence requires contiguous
// explicit N.C. coverage", "harmonic silence must cover the complete
// source", then the admission).
std::expected<GuitarScore, GuitarCaptureError> plan_silent_guitar(const sequencer::Song& song,
                                                                  std::uint32_t policy_revision,
                                                                  std::uint8_t looping);

// True for a score without roles, notes, gestures and entries whose spans are
// all "N.C." silences running contiguously from tick 0 to its length (no
// spans only for a length of 0).
bool is_silent_guitar_score(const GuitarScore& score) noexcept;

// Whether some enabled source, in key order, has a role with a chart pulse.
bool any_source_uses_chart_pulse(const CapturedSourceScores& sources) noexcept;

}  // namespace arranger
