#pragma once
// The row walk the span writers do over a setup: rows ymin..ymax−1, each
// edge's row value starting at C and growing by B per row, one solved span per
// row.
#include <cstdint>
#include <set>
#include <utility>

#include "dovavu_zir/raster/setup.hpp"

namespace dovavu_zir::testing {

using Pixel = std::pair<std::int64_t, std::int64_t>;  // (column, row)

inline std::set<Pixel> covered_pixels(const TriangleSetup& setup) {
    std::set<Pixel> pixels;
    const EdgeDivisors divisors = edge_divisors(setup);
    std::array<std::int64_t, 3> row{};
    std::array<std::int64_t, 3> steps{};
    for (int e = 0; e < 3; ++e) {
        row[e] = setup.edges[e].c;
        steps[e] = setup.edges[e].a;
    }
    for (std::int64_t y = setup.ymin; y < setup.ymax; ++y) {
        std::array<std::int64_t, 3> biased{};
        for (int e = 0; e < 3; ++e) biased[e] = row[e] + setup.edges[e].bias;
        if (const auto span = solve_row_span(biased, steps, setup.xmax - setup.xmin, divisors)) {
            for (std::uint64_t x = span->start; x < span->end; ++x) {
                pixels.insert({setup.xmin + static_cast<std::int64_t>(x), y});
            }
        }
        for (int e = 0; e < 3; ++e) row[e] += setup.edges[e].b;
    }
    return pixels;
}

}  // namespace dovavu_zir::testing
