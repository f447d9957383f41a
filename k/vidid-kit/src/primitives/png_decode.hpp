#pragma once
// PNG decoding for the kit's images (libpng), within a 64 MiB memory limit.
#include <cstdint>
#include <optional>
#include <span>

#include "gui/texture.hpp"

namespace vidid::detail {

inline constexpr std::uint64_t kPngMemoryLimit = 64ull << 20;

// The product mark: decoded without any transformation; only 8-bit RGBA of
// at most 512 x 512 is taken (read as unmultiplied).
std::optional<gui::ColorImage> decode_product_mark_png(std::span<const std::uint8_t> png);

// An atlas image: palettes, low bit depths and transparency chunks expanded;
// at most 4096 x 4096 and 4,194,304 pixels; 8-bit RGB (made opaque) or RGBA
// (unmultiplied) after expansion. With `rows_to_take`, only that many first
// rows are read, which needs a plain (neither interlaced nor animated) image
// of at least that height.
std::optional<gui::ColorImage> decode_atlas_png(std::span<const std::uint8_t> png,
                                                std::optional<std::uint32_t> rows_to_take);

}  // namespace vidid::detail
