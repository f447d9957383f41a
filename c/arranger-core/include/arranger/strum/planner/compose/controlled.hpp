#pragma once
// The performed guitar of a song whose comping instructions steer it: the
// captured catalog sources are assembled as if the song had none, the
// instructions are resolved against that guitar, the harmony is rebuilt under
// them and the attacks are put back; everywhere else the guitar plays what
// was captured. Nothing is invented: an attack an instruction needs comes
// from the captured strum over that chord or, with the template fallback,
// from the captured chord itself.
#include <expected>
#include <span>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// The performed guitar of `song` under its comping instructions, from the
// captured sources (key order) and the occurrences (performed order), with
// the loop flag (its end leads back into its start) and the template-fallback
// flag. Verified, its witness stored and its admission checked. A chord
// without a complete captured strum fails with ControlledTemplate unless the
// fallback is set.
std::expected<GuitarScore, GuitarCaptureError> compose_controlled_guitar(
    const sequencer::Song& song, const CapturedSourceScores& sources,
    std::span<const sequencer::PerformedPart> occurrences, bool looping, bool template_fallback);

}  // namespace arranger
