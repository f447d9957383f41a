#pragma once
// The catalog bass reference: a catalog style's bass must be written the
// same at every tempo and stay playable up to the fastest tempo the style
// allows. The plan's bass is held to the bass composed at that reference
// tempo, admitted on the fretboard there and realized at the song's tempo.
#include <expected>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/manifest.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// The reference tempo: the larger of the song's tempo and min(320 / ALT
// TIME factor, maximum tempo); a maximum that is not a number counts as
// 320 / factor.
float catalog_bass_reference_tempo(float song_tempo, std::uint8_t alt_time,
                                   float maximum_bpm) noexcept;

// Changes the plan in place: for a catalog plan whose bass is not locked,
// the realized bass of the admission, then bass touch and the validation;
// for any other plan bass touch only. On failure the plan keeps what the
// earlier steps changed; callers drop it.
std::expected<void, BandError> apply_catalog_bass_reference(const sequencer::Song& song,
                                                            AccompanimentPlan& plan,
                                                            const StyleManifest& manifest);

}  // namespace arranger
