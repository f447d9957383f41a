#pragma once
// The arrangement of one take: the take's settings turned into the
// arranger's generation options for the part that the program plays, and
// the band composed from them over the take's chart.
//
// Runs on the caller's thread (the session worker's); the only shared state
// is the process-wide style registry, read-only once built.
#include <expected>

#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/manifest.hpp"
#include "player/error.hpp"
#include "player/session/document.hpp"
#include "sequencer/model/song.hpp"

namespace player {

// The generation options of one take for `role` over the style `manifest`:
// the settings' take number seeds the role's part, density and effort shape
// its level, fills and touch, and the hand its touch mode. Density, effort
// or hand out of range fail with "Invalid hand position"; a guitar role over
// a style without a guitar texture fails with the style's text. Only reads.
std::expected<arranger::GenerationOptions, Error> build_take_generation_options(
    const Settings& settings, Role role, const arranger::StyleManifest& manifest);

// One composed take: the chart's song and the band's plan, both at the
// chart's tempo.
struct TakeArrangement {
    sequencer::Song song;
    arranger::AccompanimentPlan plan;
};

// Composes the take of `settings` (its take number set and its variations
// already removed by the caller) for the profile's role: the scene's or the
// chosen style, the take's options, the chart's song. Below the style's
// minimum tempo the band is composed with slow practice at the chart tempo;
// above its maximum it is composed at the maximum. Either way the song and
// the plan come back at the chart tempo. Fails with "Unknown scene", the
// style's, chart's, sequence's or band composer's text, or "Invalid hand
// position"; deterministic.
std::expected<TakeArrangement, Error> compose_take_arrangement(const PlayerProfile& profile,
                                                               const Settings& settings);

}  // namespace player
