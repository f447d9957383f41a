#pragma once
// "Player print", the picture on the left of the player's branding plate:
// warm stage light falling on the rings of a drum head, with a fine grain.
// Computed, never copied: the same pixels on every machine.
#include <cstdint>
#include <vector>

namespace artwork {

inline constexpr std::uint32_t kPlayerPrintWidth = 768;
inline constexpr std::uint32_t kPlayerPrintHeight = 512;

// Opaque 8-bit RGBA, rows from the top, red first.
std::vector<std::uint8_t> player_print_pixels();

// An 8-bit RGBA PNG of width x height pixels: no ancillary chunks (no time),
// zlib level 9 and the Paeth filter on every row, so the bytes depend only on
// the pixels and the zlib in use. Empty when the encoder fails.
std::vector<std::uint8_t> encode_rgba_png(const std::vector<std::uint8_t>& rgba,
                                          std::uint32_t width, std::uint32_t height);

}  // namespace artwork
