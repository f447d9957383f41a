#pragma once
// The window icon: the product mark on a rounded stage-dark tile, a drum head
// under warm stage light with the accent-coloured hoop and two sticks laid
// across it in a V. Computed, never copied: the same pixels on every machine.
#include <cstdint>
#include <vector>

namespace artwork {

inline constexpr std::uint32_t kWindowIconSize = 1024;

// 8-bit RGBA with straight (not premultiplied) alpha, rows from the top, red
// first; transparent outside the tile and its soft shadow.
std::vector<std::uint8_t> window_icon_pixels();

}  // namespace artwork
