#pragma once
// The arrangement of one take: the take's settings turned into the
// arranger's generation options for the part that the program plays.
#include <expected>

#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/style/manifest.hpp"
#include "player/error.hpp"
#include "player/session/document.hpp"

namespace player {

// The generation options of one take for `role` over the style `manifest`:
// the settings' take number seeds the role's part, density and effort shape
// its level, fills and touch, and the hand its touch mode. Density, effort
// or hand out of range fail with "Invalid hand position"; a guitar role over
// a style without a guitar texture fails with the style's text. Only reads.
std::expected<arranger::GenerationOptions, Error> build_take_generation_options(
    const Settings& settings, Role role, const arranger::StyleManifest& manifest);

}  // namespace player
