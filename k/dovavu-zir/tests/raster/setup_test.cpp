#include "dovavu_zir/raster/setup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "base/mix.hpp"
#include "walk.hpp"

namespace dovavu_zir {
namespace {

using testing::covered_pixels;
using testing::Pixel;

constexpr ClipBox kWide{-1000, -1000, 1000, 1000};

TEST(TriangleSetupTest, FineTriangleHasItsExactEdgeFunctions) {
    const auto setup =
        setup_triangle(Precision::Fine, kWide, {0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f});
    ASSERT_TRUE(setup.has_value());
    EXPECT_EQ(setup->xmin, 0);
    EXPECT_EQ(setup->ymin, 0);
    EXPECT_EQ(setup->xmax, 5);
    EXPECT_EQ(setup->ymax, 5);
    EXPECT_EQ(setup->inverse_area, 0x1p-20f);  // doubled area 1024 · 1024 sub-pixel units
    // Edge 0 is the hypotenuse from P1 to P2 (inclusive), edge 1 the left side
    // from P2 to P0 and edge 2 the top from P0 to P1 (both exclusive).
    EXPECT_EQ(setup->edges[0], (EdgeFunction{-262144, -262144, 1048576, 0}));
    EXPECT_EQ(setup->edges[1], (EdgeFunction{262144, 0, 0, -1}));
    EXPECT_EQ(setup->edges[2], (EdgeFunction{0, 262144, 0, -1}));
}

TEST(TriangleSetupTest, TrianglesSharingTheHypotenuseSplitTheBlockExactly) {
    const auto upper =
        setup_triangle(Precision::Fine, kWide, {0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f});
    const auto lower =
        setup_triangle(Precision::Fine, kWide, {4.5f, 0.5f}, {4.5f, 4.5f}, {0.5f, 4.5f});
    ASSERT_TRUE(upper.has_value());
    ASSERT_TRUE(lower.has_value());
    const std::set<Pixel> six = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {1, 3}};
    EXPECT_EQ(covered_pixels(*upper), six);
    std::set<Pixel> rest;
    for (std::int64_t y = 1; y <= 4; ++y) {
        for (std::int64_t x = 1; x <= 4; ++x) {
            if (!six.contains({x, y})) rest.insert({x, y});
        }
    }
    ASSERT_EQ(rest.size(), 10u);
    EXPECT_EQ(covered_pixels(*lower), rest);
    // The same in the coarse family: the positions are exact quarters.
    const auto coarse =
        setup_triangle(Precision::Coarse, kWide, {0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f});
    ASSERT_TRUE(coarse.has_value());
    EXPECT_EQ(covered_pixels(*coarse), six);
}

TEST(TriangleSetupTest, TrianglesThatDrawNothingGiveNoSetup) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Precision family;
        ClipBox clip;
        Vec2 p0, p1, p2;
    };
    const Case cases[] = {
        {"collinear", Precision::Fine, kWide, {0.5f, 0.5f}, {2.5f, 2.5f}, {4.5f, 4.5f}},
        {"two equal points", Precision::Fine, kWide, {0.5f, 0.5f}, {0.5f, 0.5f}, {4.5f, 4.5f}},
        {"equal after quantising",
         Precision::Coarse,
         kWide,
         {1.0f, 1.0f},
         {1.1f, 1.0f},
         {1.0f, 5.0f}},
        {"reversed winding", Precision::Fine, kWide, {0.5f, 0.5f}, {0.5f, 4.5f}, {4.5f, 0.5f}},
        {"outside the clip",
         Precision::Fine,
         {10, 10, 20, 20},
         {0.5f, 0.5f},
         {4.5f, 0.5f},
         {0.5f, 4.5f}},
        {"touching the clip's left side",
         Precision::Fine,
         {5, 0, 20, 20},
         {0.5f, 0.5f},
         {4.4f, 0.5f},
         {0.5f, 4.5f}},
        {"NaN", Precision::Fine, kWide, {0.5f, nan}, {4.5f, 0.5f}, {0.5f, 4.5f}},
        {"infinite", Precision::Coarse, kWide, {0.5f, 0.5f}, {inf, 0.5f}, {0.5f, 4.5f}},
        {"1e30", Precision::Fine, kWide, {0.5f, 0.5f}, {1e30f, 0.5f}, {0.5f, 4.5f}},
        {"1e30 coarse", Precision::Coarse, kWide, {0.5f, 0.5f}, {0.5f, 4.5f}, {-1e30f, 0.5f}},
        {"beyond 2^52 sub-pixels",
         Precision::Coarse,
         kWide,
         {0.5f, 0.5f},
         {2e15f, 0.5f},
         {0.5f, 4.5f}},
        {"inverted clip",
         Precision::Fine,
         {20, 0, 10, 20},
         {0.5f, 0.5f},
         {40.5f, 0.5f},
         {0.5f, 4.5f}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(setup_triangle(c.family, c.clip, c.p0, c.p1, c.p2).has_value()) << c.name;
    }
}

TEST(TriangleSetupTest, EdgeValuesThatWouldLeave64BitsGiveNoSetup) {
    // A thin triangle along the diagonal of a box fourteen million pixels on a
    // side. Its vertex values fit in 64 bits at 1/256 pixel, but the top edge's
    // value at the box's bottom-left corner, which the row walk reaches, does
    // not. Quarter pixels keep it in range, and so does a small clip box.
    const Vec2 p0{0.0f, 0.0f};
    const Vec2 p1{14e6f, 14e6f};
    const Vec2 p2{6e6f, 8e6f};
    const ClipBox whole{0, 0, 20'000'000, 20'000'000};
    EXPECT_FALSE(setup_triangle(Precision::Fine, whole, p0, p1, p2).has_value());
    EXPECT_TRUE(setup_triangle(Precision::Coarse, whole, p0, p1, p2).has_value());
    EXPECT_TRUE(setup_triangle(Precision::Fine, {0, 0, 64, 64}, p0, p1, p2).has_value());
    // The same along the other diagonal, where the overflow lies at the
    // top-right corner, and a triangle whose largest value alone overflows.
    EXPECT_FALSE(setup_triangle(Precision::Fine, whole, p0, {8e6f, 6e6f}, p1).has_value());
    EXPECT_TRUE(setup_triangle(Precision::Coarse, whole, p0, {8e6f, 6e6f}, p1).has_value());
    EXPECT_FALSE(
        setup_triangle(Precision::Fine, whole, p0, {11e6f, 1e6f}, {3e6f, 13e6f}).has_value());
    EXPECT_TRUE(
        setup_triangle(Precision::Coarse, whole, p0, {11e6f, 1e6f}, {3e6f, 13e6f}).has_value());
    // Scaled down to where only the value one step past the last column and
    // row (reached by the walk's final increments) overflows.
    EXPECT_FALSE(setup_triangle(Precision::Fine, whole, p0, {10912633.0f, 992058.0f},
                                {2976173.0f, 12896749.0f})
                     .has_value());
    EXPECT_TRUE(setup_triangle(Precision::Fine, whole, p0, {10912632.0f, 992058.0f},
                               {2976173.0f, 12896748.0f})
                    .has_value());
    // Twice as far out, even the value at the first sample leaves 64 bits.
    EXPECT_FALSE(setup_triangle(Precision::Fine, {0, 0, 64, 64}, p0, {28e6f, 28e6f}, {12e6f, 16e6f})
                     .has_value());
}

TEST(TriangleSetupTest, PixelBoxReachesEveryCentreTheTriangleCanCover) {
    // xmin = floor((min X − S/2) / S), xmax = floor((max X + S/2) / S), the
    // same for y: from the column whose centre lies half a pixel left of the
    // leftmost point up to the one whose centre lies at or left of the rightmost.
    struct Case {
        Precision family;
        Vec2 p0, p1, p2;
        std::int64_t xmin, ymin, xmax, ymax;
    };
    const Case cases[] = {
        {Precision::Fine, {1.2f, 1.2f}, {4.4f, 1.2f}, {1.2f, 4.6f}, 0, 0, 4, 5},
        {Precision::Fine, {0.5f, 0.5f}, {5.5f, 0.5f}, {0.5f, 5.5f}, 0, 0, 6, 6},
        {Precision::Fine, {-3.7f, -0.2f}, {2.0f, -0.2f}, {-3.7f, 2.49f}, -5, -1, 2, 2},
        {Precision::Coarse, {1.2f, 1.2f}, {4.4f, 1.2f}, {1.2f, 4.6f}, 0, 0, 4, 5},
        // −3.7 is truncated to −3.5 quarter-pixel-wise, the centre of column −4.
        {Precision::Coarse, {-3.7f, -0.2f}, {2.0f, -0.2f}, {-3.7f, 2.49f}, -4, -1, 2, 2},
    };
    for (const Case& c : cases) {
        const auto setup = setup_triangle(c.family, kWide, c.p0, c.p1, c.p2);
        ASSERT_TRUE(setup.has_value());
        EXPECT_EQ(setup->xmin, c.xmin) << c.p0.x;
        EXPECT_EQ(setup->ymin, c.ymin) << c.p0.x;
        EXPECT_EQ(setup->xmax, c.xmax) << c.p0.x;
        EXPECT_EQ(setup->ymax, c.ymax) << c.p0.x;
    }
}

TEST(TriangleSetupTest, CoordinatesUpTo2To52SubPixelsAreAccepted) {
    // 2^50 pixels are 2^52 quarter pixels: accepted. The next float above is not.
    const ClipBox clip{0, 0, 64, 64};
    const float edge = 0x1p50f;
    const float beyond = std::nextafter(edge, 2 * edge);
    EXPECT_TRUE(setup_triangle(Precision::Coarse, clip, {0.0f, 0.5f}, {edge, 0.5f}, {0.0f, 8.5f})
                    .has_value());
    EXPECT_FALSE(setup_triangle(Precision::Coarse, clip, {0.0f, 0.5f}, {beyond, 0.5f}, {0.0f, 8.5f})
                     .has_value());
    EXPECT_TRUE(setup_triangle(Precision::Coarse, clip, {-edge, 0.5f}, {64.0f, 0.5f}, {64.0f, 8.5f})
                    .has_value());
    EXPECT_FALSE(
        setup_triangle(Precision::Coarse, clip, {-beyond, 0.5f}, {64.0f, 0.5f}, {64.0f, 8.5f})
            .has_value());
}

TEST(TriangleSetupTest, BoxIsClampedIntoTheClip) {
    const auto setup =
        setup_triangle(Precision::Fine, {2, 1, 4, 3}, {0.5f, 0.5f}, {40.5f, 0.5f}, {0.5f, 40.5f});
    ASSERT_TRUE(setup.has_value());
    EXPECT_EQ(setup->xmin, 2);
    EXPECT_EQ(setup->ymin, 1);
    EXPECT_EQ(setup->xmax, 4);
    EXPECT_EQ(setup->ymax, 3);
    const std::set<Pixel> expected = {{2, 1}, {3, 1}, {2, 2}, {3, 2}};
    EXPECT_EQ(covered_pixels(*setup), expected);
}

TEST(TriangleSetupTest, SliverBetweenRowsOfCentresHasNoCoveredRow) {
    const auto setup =
        setup_triangle(Precision::Fine, kWide, {0.5f, 1.6f}, {10.5f, 1.7f}, {0.5f, 1.9f});
    ASSERT_TRUE(setup.has_value());
    EXPECT_GE(setup->ymax - setup->ymin, 1);
    const EdgeDivisors divisors = edge_divisors(*setup);
    std::array<std::int64_t, 3> row{};
    std::array<std::int64_t, 3> steps{};
    for (int e = 0; e < 3; ++e) {
        row[e] = setup->edges[e].c;
        steps[e] = setup->edges[e].a;
    }
    for (std::int64_t y = setup->ymin; y < setup->ymax; ++y) {
        std::array<std::int64_t, 3> biased{};
        for (int e = 0; e < 3; ++e) biased[e] = row[e] + setup->edges[e].bias;
        EXPECT_FALSE(solve_row_span(biased, steps, setup->xmax - setup->xmin, divisors))
            << "row " << y;
        for (int e = 0; e < 3; ++e) row[e] += setup->edges[e].b;
    }
}

TEST(TriangleSetupTest, CoordinatesAreTruncatedTowardZero) {
    auto setup_at = [](Precision family, float x) {
        return setup_triangle(family, kWide, {x, 0.5f}, {20.0f, 0.5f}, {x, 6.5f});
    };
    struct Case {
        Precision family;
        float given;
        float quantised;  // an exact multiple of the unit
        float next;       // the next multiple away from zero
    };
    const Case cases[] = {
        {Precision::Coarse, 10.3f, 10.25f, 10.5f},
        {Precision::Coarse, 10.4f, 10.25f, 10.5f},  // not rounded to nearest
        {Precision::Coarse, -0.3f, -0.25f, -0.5f},  // not floored
        {Precision::Fine, -0.3f, -76.0f / 256.0f, -77.0f / 256.0f},
        {Precision::Fine, 3.999f, 1023.0f / 256.0f, 4.0f},
    };
    for (const Case& c : cases) {
        const auto given = setup_at(c.family, c.given);
        const auto quantised = setup_at(c.family, c.quantised);
        const auto next = setup_at(c.family, c.next);
        ASSERT_TRUE(given && quantised && next) << c.given;
        EXPECT_EQ(given->edges, quantised->edges) << c.given;
        EXPECT_NE(given->edges, next->edges) << c.given;
    }
}

TEST(TriangleSetupTest, EdgeBiasMakesLeftAndTopEdgesExclusive) {
    // Each case: a positively wound triangle and the bias of edges 0, 1, 2.
    struct Case {
        Vec2 p0, p1, p2;
        std::array<int, 3> bias;
    };
    const Case cases[] = {
        // top edge P0→P1 (horizontal, rightwards), left edge P2→P0 (upwards)
        {{0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f}, {0, -1, -1}},
        // bottom edge P1→P2 (horizontal, leftwards), right edge P0→P1 (downwards)
        {{4.5f, 0.5f}, {4.5f, 4.5f}, {0.5f, 4.5f}, {0, -1, 0}},
        // a downward-pointing wedge: the top and the upper-left side are exclusive
        {{0.5f, 0.5f}, {6.5f, 0.5f}, {3.5f, 5.5f}, {0, -1, -1}},
        // an upward-pointing wedge: P0→P1 runs up-right, P1→P2 down-right
        {{0.5f, 5.5f}, {3.5f, 0.5f}, {6.5f, 5.5f}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        const auto setup = setup_triangle(Precision::Fine, kWide, c.p0, c.p1, c.p2);
        ASSERT_TRUE(setup.has_value());
        for (int e = 0; e < 3; ++e) EXPECT_EQ(setup->edges[e].bias, c.bias[e]) << "edge " << e;
    }
}

TEST(RowSpanTest, EachEdgeBoundsTheRunAsWritten) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::array<std::int64_t, 3> values;
        std::array<std::int64_t, 3> steps;
        std::int64_t width;
        std::optional<RowSpan> expected;
    };
    const Case cases[] = {
        {"A = 0, value −1", {-1, 0, 0}, {0, 0, 0}, 7, std::nullopt},
        {"A = 0, value 0 with bias 0", {0, 0, 0}, {0, 0, 0}, 7, RowSpan{0, 7}},
        {"A = 0, value 0 with bias −1", {0 + -1, 0, 0}, {0, 0, 0}, 7, std::nullopt},
        {"A > 0 starts at ceil(−V / A)", {-7, 0, 0}, {3, 0, 0}, 10, RowSpan{3, 10}},
        {"A > 0, −V a multiple of A", {-6, 0, 0}, {3, 0, 0}, 10, RowSpan{2, 10}},
        {"A > 0, V ≥ 0 allows all", {0, 0, 0}, {3, 0, 0}, 10, RowSpan{0, 10}},
        {"A < 0 ends after floor(V / |A|)", {7, 0, 0}, {-3, 0, 0}, 10, RowSpan{0, 3}},
        {"A < 0, V a multiple of |A|", {6, 0, 0}, {-3, 0, 0}, 10, RowSpan{0, 3}},
        {"A < 0, V = 0 keeps column 0", {0, 0, 0}, {-3, 0, 0}, 10, RowSpan{0, 1}},
        {"A < 0, V < 0 is empty", {-1, 0, 0}, {-3, 0, 0}, 10, std::nullopt},
        {"largest bound and smallest end", {-7, -1, 30}, {3, 1, -4}, 10, RowSpan{3, 8}},
        {"start meets end", {-9, 8, 0}, {3, -3, 0}, 10, std::nullopt},
        {"capped at the width", {-1, 100, 0}, {1, -1, 0}, 5, RowSpan{1, 5}},
        {"width 0", {0, 0, 0}, {0, 0, 0}, 0, std::nullopt},
        {"negative width counts as 0", {0, 0, 0}, {0, 0, 0}, -4, std::nullopt},
        {"extreme values",
         {std::numeric_limits<std::int64_t>::min(), big, 0},
         {big, -1, 0},
         big,
         RowSpan{2, static_cast<std::uint64_t>(big)}},
        {"extreme values meeting",
         {std::numeric_limits<std::int64_t>::min(), big, 0},
         {big, -big, 0},
         big,
         std::nullopt},
    };
    for (const Case& c : cases) {
        EdgeDivisors divisors;
        for (int e = 0; e < 3; ++e) {
            const std::int64_t a = c.steps[e];
            divisors[e] = ExactDivisor(a < 0 ? static_cast<std::uint64_t>(-a)
                                             : static_cast<std::uint64_t>(a));
        }
        EXPECT_EQ(solve_row_span(c.values, c.steps, c.width, divisors), c.expected) << c.name;
    }
}

TEST(ExactDivisorTest, AgreesWithPlainDivisionForEveryDivisorShape) {
    std::vector<std::uint64_t> divisors;
    for (std::uint64_t d = 1; d <= 1000; ++d) divisors.push_back(d);
    for (int k = 0; k < 64; ++k) {
        const std::uint64_t p = std::uint64_t{1} << k;
        divisors.push_back(p);
        divisors.push_back(p + 1);
        divisors.push_back(p - 1 == 0 ? 1 : p - 1);
        divisors.push_back(p | (p >> 1));
    }
    divisors.push_back(UINT64_MAX);
    divisors.push_back(UINT64_MAX - 1);
    for (std::uint64_t i = 0; i < 400; ++i) {
        const std::uint64_t r = base::mix(0xD1715 + i * base::kGolden);
        divisors.push_back((r >> (i % 64)) | 1);
        divisors.push_back((r >> (i % 64)) & ~std::uint64_t{1});
    }
    for (std::size_t di = 0; di < divisors.size(); ++di) {
        const std::uint64_t d = divisors[di] == 0 ? 1 : divisors[di];
        const ExactDivisor divisor(d);
        ASSERT_EQ(divisor.divisor(), d);
        std::vector<std::uint64_t> dividends = {0,
                                                1,
                                                d - 1,
                                                d,
                                                d + 1,
                                                2 * d - 1,
                                                2 * d,
                                                UINT64_MAX,
                                                UINT64_MAX - 1,
                                                UINT64_MAX / 2,
                                                UINT64_MAX / 2 + 1};
        for (std::uint64_t i = 0; i < 48; ++i) {
            const std::uint64_t r = base::mix(di * 977 + i * base::kGolden);
            dividends.push_back(r >> (i % 64));
            const std::uint64_t q = r % (UINT64_MAX / d);  // q·d + d − 1 still fits
            dividends.push_back(q * d);
            dividends.push_back(q * d + d - 1);
        }
        for (const std::uint64_t n : dividends) {
            ASSERT_EQ(divisor.divide(n), n / d) << n << " / " << d;
        }
    }
    // Divisor 0 is taken as 1.
    EXPECT_EQ(ExactDivisor(0).divisor(), 1u);
    EXPECT_EQ(ExactDivisor(0).divide(UINT64_MAX), UINT64_MAX);
}

}  // namespace
}  // namespace dovavu_zir
