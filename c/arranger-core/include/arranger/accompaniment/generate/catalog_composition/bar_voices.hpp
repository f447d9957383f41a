#pragma once
// The catalog drums of one measure (the recipe's kick, snare, cymbal and
// extra strokes) gathered in a stroke map, and the map turned into drum
// events with felt ticks, lengths, levels and labels. Pure functions on the
// caller's values: safe from any thread.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/catalog_composition/recipes.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct CatalogDrumStroke {
    std::uint8_t accent = 0;
    std::uint8_t fill = 0;
    std::uint8_t articulation = 0;
    std::uint8_t piece = 0;

    bool operator==(const CatalogDrumStroke&) const = default;
};

// (tick, piece) to its stroke, in ascending (tick, piece) order; a later
// stroke of a piece at a tick replaces the earlier one.
using CatalogStrokeKey = std::pair<std::uint64_t, std::uint8_t>;
using CatalogStrokeMap = std::map<CatalogStrokeKey, CatalogDrumStroke>;

// Adds the strokes of one measure: the kick (its off-pulse onsets varied per
// phrase), the snare, the cymbal (off-pulse strokes only with drum variation
// or for kinds 21 and 22), touch ghost snares when `drum_touch` is 1, and
// the extra hits (ghosts only with drum variation or a soft backbone).
// Strokes at or after the song end are left out.
void compose_catalog_bar_voices(CatalogStrokeMap& strokes, const CatalogGrooveRecipe& recipe,
                                std::uint8_t style_kind, const CatalogMeasure& measure,
                                const sequencer::Song& song, const GenerationOptions& drum_policy);

// One drum event per stroke, in map order: the felt tick (kept before the
// song end), the chord, section and role labels there, the velocity from the
// piece's base level, ghost or fill share, the style's drum intensity, the
// section role and the intensity's accent spread, and a length of part of a
// step (half a pulse for ride and crash) shortened by the drum feel.
std::vector<DrumEvent> assemble_catalog_drum_events(
    const sequencer::Song& song, const GrooveSettings& settings, const CatalogClock& clock,
    std::uint8_t style_kind, const CatalogGrooveRecipe& recipe,
    const GenerationOptions& drum_policy, CatalogStrokeMap strokes);

}  // namespace arranger
