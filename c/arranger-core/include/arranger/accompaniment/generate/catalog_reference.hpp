#pragma once
// The catalog bass reference: a catalog style's bass must be written the
// same at every tempo and stay playable up to the fastest tempo the style
// allows. The plan's bass is held to the bass composed at that reference
// tempo, admitted on the fretboard there and realized at the song's tempo.
#include <expected>
#include <optional>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/fretboard/reachability.hpp"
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

// The reference bass composed ahead, from the options and the bass
// instrument that the plan is expected to carry.
struct CatalogReferenceAhead {
    GenerationOptions options;
    BassInstrument instrument = BassInstrument::Finger;
    std::expected<std::vector<BassEvent>, BandError> bass;
};

// The reference bass of a plan with `options` and a bass `instrument` where
// it is composed at the reference tempo (locks off); none where the plan's
// own bass is the reference (a synth bass, or the reference tempo is the
// song's) or the style is not a catalog style.
std::optional<std::expected<std::vector<BassEvent>, BandError>> compose_catalog_reference_bass(
    const sequencer::Song& song, const GenerationOptions& options, BassInstrument instrument,
    const StyleManifest& manifest);

// apply_catalog_bass_reference taking over `ahead` where the plan's options
// and bass instrument are the ones it was composed for; otherwise, or without
// it, the reference is composed as usual.
std::expected<void, BandError> apply_catalog_bass_reference(
    const sequencer::Song& song, AccompanimentPlan& plan, const StyleManifest& manifest,
    std::optional<CatalogReferenceAhead> ahead);

}  // namespace arranger
