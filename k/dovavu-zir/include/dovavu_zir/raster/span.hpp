#pragma once
// The span writers: the six ways the renderer shades the covered pixels of one
// triangle, each for both precision families and the three pixel levels.
//
// A writer runs the exact setup of its family, walks the rows of the pixel box
// and shades each row's covered run: a constant colour, a colour interpolated
// between the vertices, a texel, or a product of these, either stored or
// composited (premultiplied source-over) onto the target. Coverage is all or
// nothing per pixel centre. A triangle the setup refuses leaves the target
// untouched. For the same triangle, target and family, every level writes the
// same bytes.
//
// Editor thread only; the writers keep nothing between calls, allocate
// nothing, change only target pixels inside the clip box and only read the
// texture.
#include <array>
#include <cstdint>

#include "dovavu_zir/raster/setup.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "dovavu_zir/texture/toolkit.hpp"

namespace dovavu_zir {

// An attribute interpolated affinely over a triangle: its value at the centre
// of pixel (xmin, ymin) and its change per pixel to the right and per row.
template <std::size_t N>
struct AttributePlane {
    std::array<float, N> start{};
    std::array<float, N> dx{};
    std::array<float, N> dy{};
};

using ColorPlane = AttributePlane<4>;
using TexCoordPlane = AttributePlane<2>;

// The plane of the vertex colours over a setup, from edges 0 and 1 and the
// inverse doubled area, in 32-bit floats.
ColorPlane color_planes(const TriangleSetup& setup, const std::array<ColorF, 3>& colors);

// The plane of the texture coordinates, built the same way.
TexCoordPlane tex_coord_planes(const TriangleSetup& setup, const std::array<Vec2, 3>& coords);

using FlatWriter = void (*)(const RasterTarget& target, const ShadedTriangle& triangle);
using TexturedWriter = void (*)(const RasterTarget& target, const RasterTexture& texture,
                                const ShadedTriangle& triangle);

// The writers of one family at one level. Source colours use the triangle's
// texel word T, flat colour word V and combined colour word K; c is the
// interpolated vertex colour, q its conversion to bytes (channel_byte), and
// products are mul255 per channel.
struct SpanWriters {
    FlatWriter solid_fill;            // stores K
    FlatWriter solid_blend;           // composites K
    FlatWriter gouraud_opaque;        // stores q(c)·T, never reading the target
    FlatWriter gouraud_blend;         // composites q(c)·T
    TexturedWriter textured_flat;     // composites the texel at (u, v) times V
    TexturedWriter textured_gouraud;  // composites the texel at (u, v) times q(c)
};

// The writers of `family` at `level`; `level` must be one the processor runs.
const SpanWriters& span_writers(Precision family, PixelLevel level);

}  // namespace dovavu_zir
