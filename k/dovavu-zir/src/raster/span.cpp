/*
 * Turns one shaded triangle into pixel writes, for six ways of colouring at each precision and
 * pixel level. A writer asks setup_triangle for the covered box and edge functions, builds the
 * colour or texture planes it needs, and lets walk_rows find the covered run of each row; a shade
 * callback fills that run and an advance callback moves the planes down. Edge values and planes
 * share one origin, the first sample of the box, so they have to move in step. span_writers hands
 * callers the function set for a precision and level.
 */
#include "dovavu_zir/raster/span.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <optional>

#include "../color/lanes.hpp"
#include "dovavu_zir/color/avx2.hpp"
#include "dovavu_zir/color/sse41.hpp"

namespace dovavu_zir {

namespace {

// The plane of N components: values at the first sample and one step right
// and down, each from the barycentric weights of edges 0 and 1, in exactly
// this float order (the build keeps multiplies and adds apart).
template <std::size_t N>
AttributePlane<N> make_plane(const TriangleSetup& setup,
                             const std::array<std::array<float, N>, 3>& a) {
    // Edge 0 runs from vertex 1 to vertex 2, so its value over the area is the weight of vertex 0;
    // edge 1 likewise gives the weight of vertex 1.
    const EdgeFunction& e0 = setup.edges[0];
    const EdgeFunction& e1 = setup.edges[1];
    const float inv = setup.inverse_area;
    // The third weight is what remains of 1, so edge 2 is not evaluated. With c0 = 30, c1 = 20 and
    // an inverse area of 0.01 the weights are 0.3, 0.2 and 0.5; component values 0, 100 and 200
    // then give 0 + 20 + 100 = 120.
    const auto value_at = [&](std::int64_t c0, std::int64_t c1) {
        const float w0 = static_cast<float>(c0) * inv;
        const float w1 = static_cast<float>(c1) * inv;
        const float w2 = (1.0f - w0) - w1;
        std::array<float, N> v{};
        for (std::size_t k = 0; k < N; ++k) v[k] = (w0 * a[0][k] + w1 * a[1][k]) + w2 * a[2][k];
        return v;
    };
    // The setup keeps C + A and C + B within 64 bits.
    const std::array<float, N> s = value_at(e0.c, e1.c);
    const std::array<float, N> right = value_at(e0.c + e0.a, e1.c + e1.a);
    const std::array<float, N> down = value_at(e0.c + e0.b, e1.c + e1.b);
    AttributePlane<N> plane;
    plane.start = s;
    // Each step is the difference of two evaluated samples and carries their rounding; working it
    // out from A and B alone could give other low bits and so other pixels.
    for (std::size_t k = 0; k < N; ++k) {
        plane.dx[k] = right[k] - s[k];
        plane.dy[k] = down[k] - s[k];
    }
    return plane;
}

// A colour plane on the walk: the row value, and the value at a run's first
// pixel as float(s) · dX + row (a product, then a sum).
struct ColorWalk {
    __m128 row;
    __m128 dx;
    __m128 dy;

    explicit ColorWalk(const ColorPlane& plane)
        : row(_mm_loadu_ps(plane.start.data())),
          dx(_mm_loadu_ps(plane.dx.data())),
          dy(_mm_loadu_ps(plane.dy.data())) {}
    // s counts pixels from the left edge of the box, not of the target, because row holds the
    // value at that edge.
    __m128 at(std::uint64_t s) const {
        return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(static_cast<float>(s)), dx), row);
    }
    // Has to be called once for each row of the box, covered or not; a missed call would leave the
    // colour one row behind the edges.
    void next_row() { row = _mm_add_ps(row, dy); }
};

struct TexCoordWalk {
    TexCoordPlane plane;
    std::array<float, 2> row;

    explicit TexCoordWalk(const TexCoordPlane& p) : plane(p), row(p.start) {}
    std::array<float, 2> at(std::uint64_t s) const {
        const float f = static_cast<float>(s);
        return {f * plane.dx[0] + row[0], f * plane.dx[1] + row[1]};
    }
    void next_row() {
        row[0] = row[0] + plane.dy[0];
        row[1] = row[1] + plane.dy[1];
    }
};

// Gives none for a triangle with no area or the opposite winding, for a box left empty by
// clipping, or when values would overflow; the writers then return with the target untouched.
template <Precision family>
std::optional<TriangleSetup> setup_of(const ShadedTriangle& t) {
    return setup_triangle(family, t.clip, t.positions[0], t.positions[1], t.positions[2]);
}

// The row walk: for rows ymin..ymax−1, solves the covered run from the edge
// row values (bias added) and hands it to shade(pixels, s); after every row,
// covered or not, the edges and `advance` move one row down.
template <class Shade, class Advance>
void walk_rows(const RasterTarget& target, const TriangleSetup& setup, Shade&& shade,
               Advance&& advance) {
    const EdgeDivisors divisors = edge_divisors(setup);
    std::array<std::int64_t, 3> row{};
    std::array<std::int64_t, 3> steps{};
    for (int e = 0; e < 3; ++e) {
        row[e] = setup.edges[e].c;
        steps[e] = setup.edges[e].a;
    }
    const std::int64_t width = setup.xmax - setup.xmin;
    for (std::int64_t y = setup.ymin; y < setup.ymax; ++y) {
        std::array<std::int64_t, 3> biased{};
        // The bias goes into a copy so that row keeps the true edge value. A sample exactly on an
        // exclusive edge gives 0 − 1 = −1 and counts as outside, while on the other kind 0 stays
        // inside, so two triangles sharing an edge do not both paint it.
        for (int e = 0; e < 3; ++e) biased[e] = row[e] + setup.edges[e].bias;
        if (const auto span = solve_row_span(biased, steps, width, divisors)) {
            // The box lies inside the clip box, which lies inside the target.
            const auto first = static_cast<std::uint64_t>(setup.xmin) + span->start;
            // The run is half-open: with xmin = 10 and a span of 2 to 5 it covers columns 12, 13
            // and 14. shade still gets 2, since the planes start at xmin.
            const auto last = static_cast<std::uint64_t>(setup.xmin) + span->end;
            shade(target.row_span(static_cast<std::uint64_t>(y), first, last), span->start);
        }
        // This also runs after the last row; make_edge has checked that a full height of B steps
        // fits in 64 bits.
        for (int e = 0; e < 3; ++e) row[e] += setup.edges[e].b;
        advance();
    }
}

template <PixelLevel level>
void solid_row(std::uint32_t color, std::span<std::uint32_t> pixels) {
    if constexpr (level == PixelLevel::Avx2) {
        avx2::solid_over_row(color, pixels);
    } else if constexpr (level == PixelLevel::Sse41) {
        sse41::solid_over_row(color, pixels);
    } else {
        portable::solid_over_row(color, pixels);
    }
}

template <PixelLevel level>
void gradient_row(std::uint32_t tint, Gradient& gradient, std::span<std::uint32_t> pixels) {
    if constexpr (level == PixelLevel::Avx2) {
        avx2::gradient_over_row(tint, gradient, pixels);
    } else if constexpr (level == PixelLevel::Sse41) {
        sse41::gradient_over_row(tint, gradient, pixels);
    } else {
        portable::gradient_over_row(tint, gradient, pixels);
    }
}

void no_planes() {}

template <Precision family, PixelLevel level>
void solid_fill(const RasterTarget& target, const ShadedTriangle& t) {
    const auto setup = setup_of<family>(t);
    if (!setup) return;
    const std::uint32_t k = t.combined_word;
    walk_rows(
        target, *setup,
        [k](std::span<std::uint32_t> pixels, std::uint64_t) {
            // Overwrites without reading the pixels below, so the caller has to keep this writer
            // for colours that may replace them outright.
            std::fill(pixels.begin(), pixels.end(), k);
        },
        no_planes);
}

template <Precision family, PixelLevel level>
void solid_blend(const RasterTarget& target, const ShadedTriangle& t) {
    const auto setup = setup_of<family>(t);
    if (!setup) return;
    const std::uint32_t k = t.combined_word;
    walk_rows(
        target, *setup,
        [k](std::span<std::uint32_t> pixels, std::uint64_t) { solid_row<level>(k, pixels); },
        no_planes);
}

template <Precision family, PixelLevel level>
void gouraud_opaque(const RasterTarget& target, const ShadedTriangle& t) {
    const auto setup = setup_of<family>(t);
    if (!setup) return;
    ColorWalk color(color_planes(*setup, t.colors));
    const __m128i tint16 = lanes::tint_epi16(t.texel_word);
    walk_rows(
        target, *setup,
        [&](std::span<std::uint32_t> pixels, std::uint64_t s) {
            // Each run starts afresh from the row value and then adds dx per pixel, so rounding
            // along one run does not carry into the next row.
            __m128 c = color.at(s);
            for (std::uint32_t& d : pixels) {
                d = lanes::tinted_bytes(c, tint16);
                c = _mm_add_ps(c, color.dx);
            }
        },
        [&] { color.next_row(); });
}

template <Precision family, PixelLevel level>
void gouraud_blend(const RasterTarget& target, const ShadedTriangle& t) {
    const auto setup = setup_of<family>(t);
    if (!setup) return;
    ColorWalk color(color_planes(*setup, t.colors));
    Gradient gradient;
    // The step is stored once per triangle and the colour again for each run, so a row function
    // may move the colour but has to leave the step as it is.
    _mm_storeu_ps(gradient.step.data(), color.dx);
    const std::uint32_t tint = t.texel_word;
    walk_rows(
        target, *setup,
        [&](std::span<std::uint32_t> pixels, std::uint64_t s) {
            _mm_storeu_ps(gradient.color.data(), color.at(s));
            gradient_row<level>(tint, gradient, pixels);
        },
        [&] { color.next_row(); });
}

template <Precision family, PixelLevel level>
void textured_flat(const RasterTarget& target, const RasterTexture& texture,
                   const ShadedTriangle& t) {
    const auto setup = setup_of<family>(t);
    if (!setup) return;
    TexCoordWalk uv(tex_coord_planes(*setup, t.tex_coords));
    const std::uint32_t flat = t.flat_word;
    walk_rows(
        target, *setup,
        [&](std::span<std::uint32_t> pixels, std::uint64_t s) {
            auto [u, v] = uv.at(s);
            for (std::uint32_t& d : pixels) {
                const std::uint32_t texel = sample_texture(texture, u, v);
                // The texel is tinted first and the result laid over the old d, which is read
                // before the assignment replaces it.
                d = lanes::over_pixel(lanes::tint_pixel(flat, texel), d);
                u = u + uv.plane.dx[0];
                v = v + uv.plane.dx[1];
            }
        },
        [&] { uv.next_row(); });
}

template <Precision family, PixelLevel level>
void textured_gouraud(const RasterTarget& target, const RasterTexture& texture,
                      const ShadedTriangle& t) {
    const auto setup = setup_of<family>(t);
    if (!setup) return;
    ColorWalk color(color_planes(*setup, t.colors));
    TexCoordWalk uv(tex_coord_planes(*setup, t.tex_coords));
    walk_rows(
        target, *setup,
        [&](std::span<std::uint32_t> pixels, std::uint64_t s) {
            __m128 c = color.at(s);
            auto [u, v] = uv.at(s);
            for (std::uint32_t& d : pixels) {
                const std::uint32_t texel = sample_texture(texture, u, v);
                d = lanes::over_pixel(lanes::tinted_bytes(c, lanes::tint_epi16(texel)), d);
                c = _mm_add_ps(c, color.dx);
                u = u + uv.plane.dx[0];
                v = v + uv.plane.dx[1];
            }
        },
        [&] {
            color.next_row();
            uv.next_row();
        });
}

template <Precision family, PixelLevel level>
constexpr SpanWriters writers_of() {
    return {&solid_fill<family, level>,     &solid_blend<family, level>,
            &gouraud_opaque<family, level>, &gouraud_blend<family, level>,
            &textured_flat<family, level>,  &textured_gouraud<family, level>};
}

// Rows are Fine, then Coarse; columns follow the numeric value of PixelLevel, which span_writers
// uses as the index.
constexpr SpanWriters kWriters[2][3] = {
    {writers_of<Precision::Fine, PixelLevel::Portable>(),
     writers_of<Precision::Fine, PixelLevel::Sse41>(),
     writers_of<Precision::Fine, PixelLevel::Avx2>()},
    {writers_of<Precision::Coarse, PixelLevel::Portable>(),
     writers_of<Precision::Coarse, PixelLevel::Sse41>(),
     writers_of<Precision::Coarse, PixelLevel::Avx2>()},
};

}  // namespace

ColorPlane color_planes(const TriangleSetup& setup, const std::array<ColorF, 3>& colors) {
    return make_plane<4>(setup, colors);
}

TexCoordPlane tex_coord_planes(const TriangleSetup& setup, const std::array<Vec2, 3>& coords) {
    std::array<std::array<float, 2>, 3> a{};
    for (int i = 0; i < 3; ++i) a[i] = {coords[i].x, coords[i].y};
    return make_plane<2>(setup, a);
}

// A level above 2 falls back to column 0, the portable set. Nothing here asks whether the
// processor supports the level, so the caller has to choose one it can run.
const SpanWriters& span_writers(Precision family, PixelLevel level) {
    const int f = family == Precision::Fine ? 0 : 1;
    return kWriters[f][static_cast<int>(level) > 2 ? 0 : static_cast<int>(level)];
}

}  // namespace dovavu_zir
