#pragma once
// The 64 × 64 tile grid over the canvas and the per-tile flags of a frame.
#include <cstdint>

namespace dovavu_zir {

inline constexpr std::uint64_t kTileSize = 64;

// Flag bits: the tile is recomposed this frame; some cached layer has pixels
// in it.
inline constexpr std::uint8_t DIRTY = 1;
inline constexpr std::uint8_t OCCUPIED = 2;

// Tiles needed to cover `pixels` columns or rows.
constexpr std::uint64_t tiles_for(std::uint64_t pixels) {
    return pixels / kTileSize + (pixels % kTileSize != 0 ? 1 : 0);
}

}  // namespace dovavu_zir
