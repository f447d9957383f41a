/*
 * Draws axis-aligned rectangles that the mesh walk recognised from two triangles. Each routine
 * first reduces the rectangle to whole pixels inside the clip box, then works row by row: an
 * opaque colour is stored, a translucent one composited, and a texture tinted and composited. A
 * textured rectangle whose texels line up one to one with pixels is read straight from the stored
 * rows; any other is sampled pixel by pixel into a scratch row first. Both ways end in the same
 * tinted row composite.
 */
#include "dovavu_zir/raster/rect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "base/numeric.hpp"

namespace dovavu_zir {
namespace {

// A bound rounded to a pixel edge: v + 0.5 truncated, saturating.
std::int64_t edge_of(float v) {
    // Used for lower and upper bounds alike, so rectangles sharing an edge neither overlap nor
    // leave a gap: an edge at 10.4 becomes 10 for both, one at 10.5 becomes 11.
    return base::sat_cast<std::int64_t>(v + 0.5f);
}

// Rows of sampled texels are gathered here before the row's tint and
// composite; the renderer draws on one thread.
std::vector<std::uint32_t>& scratch_row() {
    // Keeps its capacity between rectangles, so a new allocation is needed only for a wider row.
    // Old texels remain in it, so callers must overwrite what they use.
    thread_local std::vector<std::uint32_t> row;
    return row;
}

// Texture coordinates at the centre of the first drawn pixel, their change per pixel, and the far
// ends of the texture range.
struct TexelStart {
    float u0 = 0.0f;
    float v0 = 0.0f;
    float du = 0.0f;
    float dv = 0.0f;
    float umax = 0.0f;
    float vmax = 0.0f;
};

// Finds where sampling starts once clipping has cut the rectangle. The box must have a positive
// width and height, as both are divisors.
TexelStart texel_start(const ShadedTriangle& t, const ClipBox& range) {
    const auto& tc = t.tex_coords;
    const float umin = std::min({tc[0].x, tc[1].x, tc[2].x});
    const float umax = std::max({tc[0].x, tc[1].x, tc[2].x});
    const float vmin = std::min({tc[0].y, tc[1].y, tc[2].y});
    const float vmax = std::max({tc[0].y, tc[1].y, tc[2].y});
    TexelStart s;
    s.du = (umax - umin) / (t.max_x - t.min_x);
    s.dv = (vmax - vmin) / (t.max_y - t.min_y);
    // Rounding can put the first pixel left of the rectangle: min_x 10.4 starts at pixel 10, a
    // difference of −0.4. Counting that as 0 keeps the start from slipping before umin.
    float dx = static_cast<float>(range.x0) - t.min_x;
    float dy = static_cast<float>(range.y0) - t.min_y;
    // max(0, d), with a NaN difference counting as 0.
    if (!(dx > 0.0f)) dx = 0.0f;
    if (!(dy > 0.0f)) dy = 0.0f;
    // For a box from 10 to 20 with u from 0 to 1, clipped to start at 12: du = 0.1, dx = 2, and u0
    // = 0.05 + 0.2 = 0.25, the value at pixel centre 12.5.
    s.u0 = 0.5f * s.du + (dx * s.du + umin);
    s.v0 = 0.5f * s.dv + (dy * s.dv + vmin);
    s.umax = umax;
    s.vmax = vmax;
    return s;
}

bool finite_non_negative(float v) {
    return std::isfinite(v) && v >= 0.0f;
}

// Whether the block of texels under the rectangle can be copied as it is:
// unit steps, texel centres under pixel centres within 0.01 over the whole
// span, and the block inside the stored texels.
bool copy_path(const RasterTexture& texture, const TexelStart& s, float tx, float ty, float sx,
               float sy, std::uint64_t n, std::uint64_t m) {
    // These tests come first because the floors below become unsigned texel positions, which
    // negative or non-finite values cannot give.
    if (!finite_non_negative(tx) || !finite_non_negative(ty) ||
        !finite_non_negative(s.umax * texture.width_f) ||
        !finite_non_negative(s.vmax * texture.height_f) || !std::isfinite(sx) ||
        !std::isfinite(sy)) {
        return false;
    }
    const float ex = std::fabs(sx - 1.0f);
    const float ey = std::fabs(sy - 1.0f);
    if (!(ex < 0.01f) || !(ey < 0.01f)) return false;
    const float fx = std::floor(tx);
    const float fy = std::floor(ty);
    // Adds the first texel's distance from its centre to the drift built up by the last pixel.
    // With tx = 40.502 and a step off by 0.0001, 51 pixels give 0.002 + 0.005 and pass; 101 give
    // 0.012 and fail. n and m must be at least 1.
    if (!(std::fabs(tx - fx - 0.5f) + static_cast<float>(n - 1) * ex < 0.01f)) return false;
    if (!(std::fabs(ty - fy - 0.5f) + static_cast<float>(m - 1) * ey < 0.01f)) return false;
    const std::uint64_t column = base::sat_cast<std::uint64_t>(fx);
    const std::uint64_t row = base::sat_cast<std::uint64_t>(fy);
    std::uint64_t end_column = 0;
    std::uint64_t end_row = 0;
    std::uint64_t count = 0;
    // A block reaching past the texture is refused, since copying ignores the wrap mode: column
    // 250 plus 10 texels in a width of 256 falls back to sampling.
    if (__builtin_add_overflow(column, n, &end_column) || end_column > texture.width ||
        __builtin_add_overflow(row, m, &end_row) || end_row > texture.height ||
        __builtin_mul_overflow(texture.width, texture.height, &count) ||
        count > texture.texels.size()) {
        return false;
    }
    return true;
}

}  // namespace

// The half-open range of pixels to draw, or nothing if it is empty or a bound is not finite.
// Bounds 10.4 to 20.6 with a clip of 12 to 100 give 12 to 21.
std::optional<ClipBox> rect_pixel_range(const ShadedTriangle& t) {
    if (!std::isfinite(t.min_x) || !std::isfinite(t.min_y) || !std::isfinite(t.max_x) ||
        !std::isfinite(t.max_y)) {
        return std::nullopt;
    }
    const ClipBox range{
        std::max(t.clip.x0, edge_of(t.min_x)), std::max(t.clip.y0, edge_of(t.min_y)),
        std::min(t.clip.x1, edge_of(t.max_x)), std::min(t.clip.y1, edge_of(t.max_y))};
    if (range.x0 >= range.x1 || range.y0 >= range.y1) return std::nullopt;
    return range;
}

// Correct just for a combined alpha of 255, where compositing would yield the same word; walk_mesh
// guarantees this. With no blending to do, the level is unused.
void fill_rect(PixelLevel /*level*/, const RasterTarget& target, const ShadedTriangle& triangle) {
    const auto range = rect_pixel_range(triangle);
    if (!range) return;
    // The combined word of an opaque rectangle is stored as it is.
    for (std::int64_t y = range->y0; y < range->y1; ++y) {
        std::ranges::fill(
            target.row_span(static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(range->x0),
                            static_cast<std::uint64_t>(range->x1)),
            triangle.combined_word);
    }
}

void blend_rect(PixelLevel level, const RasterTarget& target, const ShadedTriangle& triangle) {
    const auto range = rect_pixel_range(triangle);
    if (!range) return;
    for (std::int64_t y = range->y0; y < range->y1; ++y) {
        solid_over_row(
            level, triangle.combined_word,
            target.row_span(static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(range->x0),
                            static_cast<std::uint64_t>(range->x1)));
    }
}

void draw_textured_rect(PixelLevel level, const RasterTarget& target, const RasterTexture& texture,
                        const ShadedTriangle& triangle) {
    const auto range = rect_pixel_range(triangle);
    if (!range) return;
    const auto n = static_cast<std::uint64_t>(range->x1 - range->x0);
    const auto m = static_cast<std::uint64_t>(range->y1 - range->y0);
    const auto c0 = static_cast<std::uint64_t>(range->x0);
    const auto r0 = static_cast<std::uint64_t>(range->y0);
    const TexelStart s = texel_start(triangle, *range);
    // From here positions and steps are in texels. In a texture 256 wide, u from 32/256 to 48/256
    // over 16 pixels gives a step of 1 and tx = 32.5, so copying starts at column 32.
    const float tx = s.u0 * texture.width_f;
    const float ty = s.v0 * texture.height_f;
    const float sx = s.du * texture.width_f;
    const float sy = s.dv * texture.height_f;
    const std::uint32_t tint = triangle.flat_word;
    if (copy_path(texture, s, tx, ty, sx, sy, n, m)) {
        const std::uint64_t column = base::sat_cast<std::uint64_t>(std::floor(tx));
        const std::uint64_t row = base::sat_cast<std::uint64_t>(std::floor(ty));
        const std::span<const std::uint32_t> texels(texture.texels);
        for (std::uint64_t j = 0; j < m; ++j) {
            // copy_path has already shown that the whole block lies inside the stored texels, so
            // this subspan is valid for each row.
            tint_over_row(level, texels.subspan((row + j) * texture.width + column, n), tint,
                          target.row_span(r0 + j, c0, c0 + n));
        }
        return;
    }
    std::vector<std::uint32_t>& samples = scratch_row();
    // Sized to exactly n, since the row composite expects source and destination of equal length.
    samples.resize(n);
    float v = s.v0;
    for (std::uint64_t j = 0; j < m; ++j) {
        // u restarts from the same value on each row, so rounding from the repeated additions is
        // identical down a column.
        float u = s.u0;
        for (std::uint64_t i = 0; i < n; ++i) {
            samples[i] = sample_texture(texture, u, v);
            u += s.du;
        }
        tint_over_row(level, samples, tint, target.row_span(r0 + j, c0, c0 + n));
        v += s.dv;
    }
}

}  // namespace dovavu_zir
