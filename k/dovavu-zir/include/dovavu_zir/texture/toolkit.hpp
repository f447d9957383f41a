#pragma once
// The renderer's copy of one toolkit texture and the one texel look-up that
// every raster routine uses.
//
// Texels are stored in the renderer's pixel format (premultiplied, channel c
// in byte c, alpha in byte 3); when the renderer presents blue-green-red, red
// and blue are exchanged once, as the texels enter. Editor thread only.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gui/texture.hpp"

namespace dovavu_zir {

// First option byte.
enum class SampleFilter : std::uint8_t { Nearest = 0, Linear = 1 };

// Third option byte.
enum class WrapMode : std::uint8_t { Clamp = 0, Repeat = 1, MirroredRepeat = 2 };

// One stored texture. Width and height stay below 2^31, so the last column
// and row fit signed 32-bit values.
struct RasterTexture {
    std::vector<std::uint32_t> texels;  // row-major, stride = width
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    float width_f = 0.0f;
    float height_f = 0.0f;
    // The four option bytes of the last update.
    std::array<std::uint8_t, 4> options{};
    // Texel 0 as stored.
    std::uint32_t first_texel = 0;
    std::int32_t last_column = 0;
    std::int32_t last_row = 0;

    // Option byte 0: 1 is linear; every other value samples the nearest texel.
    SampleFilter filter() const;
    // Option byte 2: 1 repeat, 2 mirrored repeat; every other value clamps.
    WrapMode wrap() const;
};

// Toolkit pixels (red, green, blue, alpha bytes) as texel words, red and blue
// exchanged when `bgra` is set.
void copy_toolkit_pixels(std::span<const gui::Color32> pixels, bool bgra,
                         std::span<std::uint32_t> texels);

// A whole toolkit image as a stored texture. The image must hold width ×
// height pixels, at least one, with width and height below 2^31; anything else
// stops the program.
RasterTexture make_raster_texture(const gui::ColorImage& image, const gui::TextureOptions& options,
                                  bool bgra);

// The texel at (u, v), 0..1 across the texture, by the texture's wrap mode and
// filter; packed in the stored channel order, not modulated by any colour.
std::uint32_t sample_texture(const RasterTexture& texture, float u, float v);

}  // namespace dovavu_zir
