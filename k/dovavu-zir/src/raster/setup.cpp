#include "dovavu_zir/raster/setup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numeric.hpp"

namespace dovavu_zir {

namespace {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

constexpr i128 kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr i128 kI64Max = std::numeric_limits<std::int64_t>::max();

bool fits_i64(i128 v) {
    return v >= kI64Min && v <= kI64Max;
}

// A coordinate in sub-pixel units, truncated toward zero; none when it is not
// finite or its magnitude passes 2^52.
std::optional<std::int64_t> quantise(float v, std::int64_t scale) {
    if (!std::isfinite(v)) return std::nullopt;
    const double scaled = static_cast<double>(v) * static_cast<double>(scale);
    if (std::fabs(scaled) > 0x1p52) return std::nullopt;
    return base::sat_cast<std::int64_t>(scaled);
}

std::int64_t clamp_into(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return std::min(std::max(v, lo), hi);
}

struct Fixed {
    std::int64_t x;
    std::int64_t y;
};

// The edge from j to k with its overflow checks; none when any quantity the
// row walk can reach leaves 64 bits.
std::optional<EdgeFunction> make_edge(Fixed j, Fixed k, i128 scale, i128 sx, i128 sy, i128 width,
                                      i128 height) {
    const i128 a = scale * (static_cast<i128>(j.y) - k.y);
    const i128 b = scale * (static_cast<i128>(k.x) - j.x);
    if (!fits_i64(a) || !fits_i64(b)) return std::nullopt;
    const i128 first = (static_cast<i128>(j.y) - k.y) * (sx - j.x);
    const i128 second = (static_cast<i128>(k.x) - j.x) * (sy - j.y);
    if (!fits_i64(first) || !fits_i64(second) || !fits_i64(first + second)) return std::nullopt;
    const i128 c = first + second;
    // The walk reaches i up to the width and j up to the height (one step past
    // the last pixel); the extremes of a plane over that rectangle lie at its
    // corners.
    const i128 w = std::max<i128>(width, 1);
    const i128 h = std::max<i128>(height, 1);
    const i128 corners[4] = {c, c + a * w, c + b * h, c + a * w + b * h};
    const i128 largest = *std::max_element(std::begin(corners), std::end(corners));
    const i128 smallest = *std::min_element(std::begin(corners), std::end(corners));
    if (!fits_i64(largest) || !fits_i64(smallest - 1)) return std::nullopt;
    // Left and top edges are exclusive: with y growing downwards, an edge
    // running upwards, or a horizontal one running right, gets −1.
    const bool exclusive = j.y > k.y || (j.y == k.y && k.x >= j.x);
    return EdgeFunction{static_cast<std::int64_t>(a), static_cast<std::int64_t>(b),
                        static_cast<std::int64_t>(c), static_cast<std::int8_t>(exclusive ? -1 : 0)};
}

}  // namespace

std::optional<TriangleSetup> setup_triangle(Precision family, const ClipBox& clip, Vec2 p0, Vec2 p1,
                                            Vec2 p2) {
    const std::int64_t scale = subpixel_scale(family);
    const std::int64_t half = scale / 2;
    const int shift = family == Precision::Fine ? 8 : 2;

    const Vec2 points[3] = {p0, p1, p2};
    for (const Vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    }
    Fixed v[3];
    for (int i = 0; i < 3; ++i) {
        const auto x = quantise(points[i].x, scale);
        const auto y = quantise(points[i].y, scale);
        if (!x || !y) return std::nullopt;
        v[i] = {*x, *y};
    }

    const i128 cross = (static_cast<i128>(v[1].x) - v[0].x) * (static_cast<i128>(v[2].y) - v[0].y) -
                       (static_cast<i128>(v[1].y) - v[0].y) * (static_cast<i128>(v[2].x) - v[0].x);
    if (cross < 1) return std::nullopt;

    const std::int64_t min_x = std::min({v[0].x, v[1].x, v[2].x});
    const std::int64_t max_x = std::max({v[0].x, v[1].x, v[2].x});
    const std::int64_t min_y = std::min({v[0].y, v[1].y, v[2].y});
    const std::int64_t max_y = std::max({v[0].y, v[1].y, v[2].y});
    // Floors by arithmetic shift; the coordinates are within 2^52, so nothing wraps.
    const std::int64_t xmin = clamp_into((min_x - half) >> shift, clip.x0, clip.x1);
    const std::int64_t xmax = clamp_into((max_x + half) >> shift, clip.x0, clip.x1);
    const std::int64_t ymin = clamp_into((min_y - half) >> shift, clip.y0, clip.y1);
    const std::int64_t ymax = clamp_into((max_y + half) >> shift, clip.y0, clip.y1);
    const i128 width = static_cast<i128>(xmax) - xmin;
    const i128 height = static_cast<i128>(ymax) - ymin;
    if (width < 1 || height < 1) return std::nullopt;

    const float inverse_area = 1.0f / static_cast<float>(cross);
    if (std::isinf(inverse_area) || inverse_area == 0.0f) return std::nullopt;

    const i128 sx = static_cast<i128>(xmin) * scale + half;
    const i128 sy = static_cast<i128>(ymin) * scale + half;
    TriangleSetup setup{xmin, ymin, xmax, ymax, inverse_area, {}};
    constexpr int from[3] = {1, 2, 0};
    constexpr int to[3] = {2, 0, 1};
    for (int e = 0; e < 3; ++e) {
        const auto edge = make_edge(v[from[e]], v[to[e]], scale, sx, sy, width, height);
        if (!edge) return std::nullopt;
        setup.edges[e] = *edge;
    }
    return setup;
}

ExactDivisor::ExactDivisor(std::uint64_t divisor) : divisor_(divisor == 0 ? 1 : divisor) {
    if ((divisor_ & (divisor_ - 1)) == 0) {
        shift_ = __builtin_ctzll(divisor_);
        return;
    }
    // floor(2^128 / d) + 1: the error it adds to n / d stays below 2^-64 for
    // every n below 2^64, too little to pass the next integer since frac(n / d)
    // is at most 1 − 1/d.
    const u128 magic = ~static_cast<u128>(0) / divisor_ + 1;
    magic_high_ = static_cast<std::uint64_t>(magic >> 64);
    magic_low_ = static_cast<std::uint64_t>(magic);
    shift_ = -1;
}

EdgeDivisors edge_divisors(const TriangleSetup& setup) {
    EdgeDivisors divisors;
    for (int e = 0; e < 3; ++e) {
        const std::int64_t a = setup.edges[e].a;
        const std::uint64_t magnitude =
            a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
        divisors[e] = ExactDivisor(magnitude);
    }
    return divisors;
}

std::optional<RowSpan> solve_row_span(const std::array<std::int64_t, 3>& values,
                                      const std::array<std::int64_t, 3>& steps, std::int64_t width,
                                      const EdgeDivisors& divisors) {
    std::uint64_t start = 0;
    std::uint64_t end = width < 0 ? 0 : static_cast<std::uint64_t>(width);
    for (int e = 0; e < 3; ++e) {
        const std::int64_t value = values[e];
        const std::int64_t a = steps[e];
        if (a > 0) {
            if (value < 0) {
                // ceil(−V / A) for −V ≥ 1.
                const std::uint64_t deficit = 0 - static_cast<std::uint64_t>(value);
                start = std::max(start, divisors[e].divide(deficit - 1) + 1);
            }
        } else if (value < 0) {
            return std::nullopt;
        } else if (a < 0) {
            end = std::min(end, divisors[e].divide(static_cast<std::uint64_t>(value)) + 1);
        }
    }
    if (start >= end) return std::nullopt;
    return RowSpan{start, end};
}

}  // namespace dovavu_zir
