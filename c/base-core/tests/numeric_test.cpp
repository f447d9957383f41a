#include "base/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/mix.hpp"

namespace {

TEST(Mix, SplitMix64Finalizer) {
    // First outputs of SplitMix64 seeded with 0: mix(state) after adding kGolden.
    EXPECT_EQ(base::mix(base::kGolden), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(base::mix(2 * base::kGolden), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(base::mix(0), 0u);
}

TEST(Mix, UnitFromBitsUsesTopBitsOnly) {
    EXPECT_EQ(base::unit_from_bits(0), 0.0);
    EXPECT_EQ(base::unit_from_bits(0x7FF), 0.0);
    EXPECT_EQ(base::unit_from_bits(1ULL << 63), 0.5);
    EXPECT_LT(base::unit_from_bits(~0ULL), 1.0);
}

TEST(Mix, SaltWordsAreBigEndian) {
    static_assert(base::salt("TIME") == 0x54494D45ULL);
    static_assert(base::salt("VELO") == 0x56454C4FULL);
    static_assert(base::salt("DRAW") == 0x44524157ULL);
}

TEST(Saturating, ClampsAtTheEnds) {
    constexpr auto u64max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(base::sat_add<std::uint64_t>(u64max, 1), u64max);
    EXPECT_EQ(base::sat_sub<std::uint64_t>(3, 5), 0u);
    EXPECT_EQ(base::sat_mul<std::uint64_t>(1ULL << 40, 1ULL << 40), u64max);
    EXPECT_EQ(base::sat_add<std::int64_t>(std::numeric_limits<std::int64_t>::min(), -1),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(base::sat_mul<std::int64_t>(-(1LL << 40), 1LL << 40),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(base::sat_add<std::uint8_t>(200, 100), 255);
    EXPECT_EQ((base::sat_narrow<std::uint8_t>(-4)), 0);
    EXPECT_EQ((base::sat_narrow<std::uint8_t>(300)), 255);
}

TEST(Saturating, FloatToIntegerConversion) {
    struct Case {
        double in;
        std::int64_t i64;
        std::uint8_t u8;
        std::uint64_t u64;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {std::nan(""), 0, 0, 0},
        {-1.5, -1, 0, 0},
        {2.9, 2, 2, 2},
        {300.0, 300, 255, 300},
        {inf, std::numeric_limits<std::int64_t>::max(), 255,
         std::numeric_limits<std::uint64_t>::max()},
        {-inf, std::numeric_limits<std::int64_t>::min(), 0, 0},
        {1e30, std::numeric_limits<std::int64_t>::max(), 255,
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::sat_cast<std::int64_t>(c.in), c.i64) << c.in;
        EXPECT_EQ(base::sat_cast<std::uint8_t>(c.in), c.u8) << c.in;
        EXPECT_EQ(base::sat_cast<std::uint64_t>(c.in), c.u64) << c.in;
    }
    EXPECT_EQ(base::sat_cast<std::uint32_t>(4294967295.0f), 4294967295u);
}

TEST(Saturating, RoundsHalfAwayFromZero) {
    EXPECT_EQ(base::round_sat<std::int32_t>(2.5), 3);
    EXPECT_EQ(base::round_sat<std::int32_t>(-2.5), -3);
    EXPECT_EQ(base::round_sat<std::uint32_t>(-0.4), 0u);
    EXPECT_EQ(base::round_sat<std::uint32_t>(std::nan("")), 0u);
}

}  // namespace
