#pragma once
// The band's guitar capture: how a part's controls scale its intensity.
#include <cstdint>

#include "arranger/accompaniment/generate/engine/options.hpp"

namespace arranger {

// The part's intensity from the options' intensity c, in 32-bit float. With a
// level e: e <= 128 gives c x (e x 0.86 / 128 + 0.14) (128 keeps c), above it
// c + (e - 128) x (1 - c) x 0.94 / 127. Without one, level mode 0 gives
// c x 0.58, mode 1 keeps c and any other mode gives c + (1 - c) x 0.58.
float apply_part_level(const PartControls& controls, std::uint8_t level_mode, float intensity);

}  // namespace arranger
