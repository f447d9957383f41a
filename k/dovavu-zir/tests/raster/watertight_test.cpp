// Coverage of whole fans of triangles: every triangle covers exactly the pixel
// centres an exact point-in-triangle test gives, and triangles that share
// edges cover each centre inside the fan exactly once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/fmath.hpp"
#include "base/mix.hpp"
#include "dovavu_zir/raster/setup.hpp"
#include "walk.hpp"

namespace dovavu_zir {
namespace {

using testing::covered_pixels;
using testing::Pixel;

__extension__ typedef __int128 i128;

// A vertex in sub-pixel units; its float position is exactly X / S.
struct Fixed {
    std::int64_t x;
    std::int64_t y;
};

i128 orient(Fixed j, Fixed k, i128 qx, i128 qy) {
    return static_cast<i128>(k.x - j.x) * (qy - j.y) - static_cast<i128>(k.y - j.y) * (qx - j.x);
}

// Exact point-in-triangle at the centre of pixel (x, y) for a positively
// wound triangle. A centre on an edge belongs to the triangle when the edge's
// inward normal points left, or straight up: right and bottom edges.
bool reference_covers(const std::array<Fixed, 3>& t, std::int64_t scale, std::int64_t x,
                      std::int64_t y) {
    const i128 qx = static_cast<i128>(x) * scale + scale / 2;
    const i128 qy = static_cast<i128>(y) * scale + scale / 2;
    for (int e = 0; e < 3; ++e) {
        const Fixed j = t[e];
        const Fixed k = t[(e + 1) % 3];
        const i128 side = orient(j, k, qx, qy);
        if (side < 0) return false;
        if (side == 0) {
            const std::int64_t normal_x = -(k.y - j.y);
            const std::int64_t normal_y = k.x - j.x;
            if (!(normal_x < 0 || (normal_x == 0 && normal_y < 0))) return false;
        }
    }
    return true;
}

bool closed_contains(const std::array<Fixed, 3>& t, i128 qx, i128 qy) {
    for (int e = 0; e < 3; ++e) {
        if (orient(t[e], t[(e + 1) % 3], qx, qy) < 0) return false;
    }
    return true;
}

bool on_segment(Fixed a, Fixed b, i128 qx, i128 qy) {
    if (orient(a, b, qx, qy) != 0) return false;
    return qx >= std::min(a.x, b.x) && qx <= std::max(a.x, b.x) && qy >= std::min(a.y, b.y) &&
           qy <= std::max(a.y, b.y);
}

struct Draws {
    std::uint64_t seed;
    std::uint64_t index = 0;
    std::uint64_t next() { return base::mix(seed + (index++) * base::kGolden); }
    double unit() { return base::unit_from_bits(next()); }
};

struct FanShape {
    double centre_range;  // pixels, centre drawn in [0, centre_range)
    double radius;        // pixels, the largest distance of a rim point
    std::int64_t window;  // side of the clip box around the centre, pixels
};

// A fan of positively wound triangles around one centre, or none when
// quantising made one of them degenerate or wound the other way.
std::optional<std::vector<std::array<Fixed, 3>>> make_fan(Draws& draws, std::int64_t scale,
                                                          const FanShape& shape, Fixed& centre) {
    const auto snap = [&](double v, int mode) {
        const double units = v * static_cast<double>(scale);
        // Mode 0: any sub-pixel position; 1: pixel centres and edges (multiples
        // of half a pixel), which puts many centres exactly on edges.
        const double grid = mode == 0 ? 1.0 : static_cast<double>(scale / 2);
        return static_cast<std::int64_t>(std::floor(units / grid)) *
               static_cast<std::int64_t>(grid);
    };
    const int mode = static_cast<int>(draws.next() % 2);
    centre = {snap(draws.unit() * shape.centre_range, mode),
              snap(draws.unit() * shape.centre_range, mode)};
    const int count = 3 + static_cast<int>(draws.next() % 10);
    const double pi = 3.14159265358979323846;
    const double offset = draws.unit() * 2.0 * pi;
    std::vector<Fixed> rim;
    for (int i = 0; i < count; ++i) {
        const double angle = offset + (i + 0.8 * (draws.unit() - 0.5)) * 2.0 * pi / count;
        const double r = shape.radius * (0.05 + 0.95 * draws.unit());
        const double cx = static_cast<double>(centre.x) / static_cast<double>(scale);
        const double cy = static_cast<double>(centre.y) / static_cast<double>(scale);
        rim.push_back(
            {snap(cx + r * base::cos_f64(angle), mode), snap(cy + r * base::sin_f64(angle), mode)});
    }
    std::vector<std::array<Fixed, 3>> fan;
    for (int i = 0; i < count; ++i) {
        const std::array<Fixed, 3> t = {centre, rim[i], rim[(i + 1) % count]};
        const i128 cross = static_cast<i128>(t[1].x - t[0].x) * (t[2].y - t[0].y) -
                           static_cast<i128>(t[1].y - t[0].y) * (t[2].x - t[0].x);
        if (cross < 1) return std::nullopt;
        // Rotate the vertex order so every position takes each role.
        const int turn = i % 3;
        fan.push_back({t[turn], t[(turn + 1) % 3], t[(turn + 2) % 3]});
    }
    return fan;
}

Vec2 position(Fixed v, std::int64_t scale) {
    return {static_cast<float>(v.x) / static_cast<float>(scale),
            static_cast<float>(v.y) / static_cast<float>(scale)};
}

void check_fans(Precision family, const FanShape& shape, std::uint64_t seed, int fans) {
    const std::int64_t scale = subpixel_scale(family);
    Draws draws{seed};
    int checked = 0;
    int interior_centres = 0;
    while (checked < fans) {
        Fixed centre{};
        const auto fan = make_fan(draws, scale, shape, centre);
        if (!fan) continue;
        ++checked;
        const std::int64_t cx = centre.x / scale;
        const std::int64_t cy = centre.y / scale;
        const ClipBox clip{cx - shape.window / 2, cy - shape.window / 2, cx + shape.window / 2,
                           cy + shape.window / 2};
        std::map<Pixel, int> count;
        for (const auto& t : *fan) {
            std::set<Pixel> expected;
            for (std::int64_t y = clip.y0; y < clip.y1; ++y) {
                for (std::int64_t x = clip.x0; x < clip.x1; ++x) {
                    if (reference_covers(t, scale, x, y)) expected.insert({x, y});
                }
            }
            const auto setup = setup_triangle(family, clip, position(t[0], scale),
                                              position(t[1], scale), position(t[2], scale));
            const std::set<Pixel> got = setup ? covered_pixels(*setup) : std::set<Pixel>{};
            ASSERT_EQ(got, expected) << "fan " << checked << " seed " << seed;
            for (const Pixel& p : got) ++count[p];
        }
        // Each centre inside the fan (not on its rim) is covered exactly once.
        for (std::int64_t y = clip.y0; y < clip.y1; ++y) {
            for (std::int64_t x = clip.x0; x < clip.x1; ++x) {
                const i128 qx = static_cast<i128>(x) * scale + scale / 2;
                const i128 qy = static_cast<i128>(y) * scale + scale / 2;
                bool inside = false;
                bool on_rim = false;
                for (const auto& t : *fan) {
                    inside = inside || closed_contains(t, qx, qy);
                }
                for (std::size_t i = 0; i < fan->size(); ++i) {
                    // The rim edge of each triangle is the one without the centre.
                    const auto& t = (*fan)[i];
                    for (int e = 0; e < 3; ++e) {
                        const Fixed a = t[e];
                        const Fixed b = t[(e + 1) % 3];
                        const bool touches_centre = (a.x == centre.x && a.y == centre.y) ||
                                                    (b.x == centre.x && b.y == centre.y);
                        if (!touches_centre) on_rim = on_rim || on_segment(a, b, qx, qy);
                    }
                }
                const int n = count.contains({x, y}) ? count.at({x, y}) : 0;
                if (inside && !on_rim) {
                    ++interior_centres;
                    ASSERT_EQ(n, 1) << "pixel " << x << "," << y << " fan " << checked;
                } else {
                    ASSERT_LE(n, 1) << "pixel " << x << "," << y << " fan " << checked;
                    if (!inside) {
                        ASSERT_EQ(n, 0) << "pixel " << x << "," << y;
                    }
                }
            }
        }
    }
    // The fans are not so small that nothing is checked.
    EXPECT_GT(interior_centres, fans * 10);
}

TEST(WatertightTest, FineFansCoverEachCentreOnce) {
    check_fans(Precision::Fine, {40.0, 14.0, 40}, 0xFA1, 300);
}

TEST(WatertightTest, CoarseFansCoverEachCentreOnce) {
    check_fans(Precision::Coarse, {40.0, 14.0, 40}, 0xFA2, 300);
}

TEST(WatertightTest, LargeFansStayExact) {
    // Rims tens of thousands of pixels out (fine) and a million out (coarse):
    // large edge steps and values through the exact reciprocal division.
    check_fans(Precision::Fine, {30000.0, 25000.0, 48}, 0xFA3, 120);
    check_fans(Precision::Coarse, {1.0e6, 1.5e6, 48}, 0xFA4, 120);
}

}  // namespace
}  // namespace dovavu_zir
