#pragma once
// The catalog groove score: every measure of the catalog clock drummed with
// the style's recipe, one or two variation strokes at the end of phrases,
// the strokes assembled into drum events and cleared of hits one drummer
// cannot play at once. Pure functions: safe from any thread.
#include <cstdint>
#include <expected>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/catalog_composition/bar_voices.hpp"
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/catalog_composition/recipes.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// Most strokes a catalog drum score holds.
inline constexpr std::uint64_t kMaxCatalogStrokes = 262144;

// How many variation strokes a measure gets (0, 1 or 2) under the drum
// variation option: none unless it closes a bar; then every fourth bar
// (variation 0) or every odd bar (variation 1) and the final measure get
// one, and variation 2 gives every bar two.
std::uint8_t catalog_variation_level(std::uint8_t drum_variation,
                                     const CatalogMeasure& measure) noexcept;

// True when no two consecutive cymbal steps lie within two steps (a step
// below its predecessor counts as no distance); fewer than two steps are
// sparse.
bool catalog_cymbal_is_sparse(const CatalogGrooveRecipe& recipe) noexcept;

// Adds the variation strokes of one measure at level `level`: the phrase's
// call step (level 1), then its answer step (level 2). With a sparse cymbal
// a ghost stroke is added; with a dense one a plain stroke on an even step
// replaces the nearest plain off-pulse cymbal stroke within a quarter pulse.
void add_catalog_variation_strokes(CatalogStrokeMap& strokes, const CatalogGrooveRecipe& recipe,
                                   std::uint8_t style_kind, const CatalogMeasure& measure,
                                   std::uint64_t song_length, std::uint64_t drum_seed,
                                   std::uint8_t level);

// The score on the song's uniform catalog clock.
std::expected<std::vector<DrumEvent>, BandError> catalog_groove_score(
    const sequencer::Song& song, const GrooveSettings& settings,
    const GenerationOptions& drum_options);

// The score on a given clock. Fails with "catalog composition supports at
// most 262144 drum notes" when the strokes outgrow the limit.
std::expected<std::vector<DrumEvent>, BandError> score_catalog_drums(
    const sequencer::Song& song, const GrooveSettings& settings,
    const GenerationOptions& drum_options, const CatalogClock& clock);

}  // namespace arranger
