#pragma once
// Axis-aligned rectangles drawn without triangle setup: the mesh dispatch
// hands a recognised quad's first triangle here.
//
// The rectangle is the triangle's bounds rounded to pixel edges, so a pixel
// centre exactly on the left or top side is outside and one on the right or
// bottom side is inside, as for triangles. Every routine writes only pixels
// inside the triangle's clip box and gives the same pixels at every level.
#include <cstdint>
#include <optional>

#include "dovavu_zir/raster/setup.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "dovavu_zir/texture/toolkit.hpp"

namespace dovavu_zir {

// The pixels a rectangle covers: columns x0..x1-1 and rows y0..y1-1, inside
// the clip box. None when a bound is not finite or no column or row remains.
std::optional<ClipBox> rect_pixel_range(const ShadedTriangle& triangle);

// Stores the combined colour word (opaque) into every pixel of the rectangle.
void fill_rect(PixelLevel level, const RasterTarget& target, const ShadedTriangle& triangle);

// Composites the combined colour word over every pixel of the rectangle.
void blend_rect(PixelLevel level, const RasterTarget& target, const ShadedTriangle& triangle);

// Draws the texture over the rectangle, tinted by the flat colour word: a
// quad at the texture's own size aligned on texel centres copies its texels
// row by row; every other quad samples the texture at each pixel centre.
void draw_textured_rect(PixelLevel level, const RasterTarget& target, const RasterTexture& texture,
                        const ShadedTriangle& triangle);

}  // namespace dovavu_zir
