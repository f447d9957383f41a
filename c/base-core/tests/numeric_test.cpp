/*
 * Pins the numeric helpers at the values where plain C++ arithmetic would wrap, lose its sign or
 * be undefined: range ends, NaN, infinities, signed zero and negative remainders. The tests share
 * no state and run in any order. Bit mixing and salts come first, then saturating arithmetic and
 * conversion, range checks, the pitch-class style remainder and the float ordering key.
 */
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
    // Zero is a fixed point of the finalizer, since xor-shifts and multiplications keep it. An
    // input of 0 therefore comes out unmixed.
    EXPECT_EQ(base::mix(0), 0u);
}

TEST(Mix, UnitFromBitsUsesTopBitsOnly) {
    EXPECT_EQ(base::unit_from_bits(0), 0.0);
    // 0x7FF is the low 11 bits; dropping them leaves 53, as many as a double holds exactly. That
    // is why all ones still stays below 1.0 instead of rounding up to it.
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
    // The true product is 2^80, whose low 64 bits are all zero, so a wrapping multiply would give
    // 0 here.
    EXPECT_EQ(base::sat_mul<std::uint64_t>(1ULL << 40, 1ULL << 40), u64max);
    EXPECT_EQ(base::sat_add<std::int64_t>(std::numeric_limits<std::int64_t>::min(), -1),
              std::numeric_limits<std::int64_t>::min());
    // For signed types the sign of the true result picks the end: -2^80 clamps to the minimum.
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
    // NaN has no nearest end and becomes 0; other values truncate toward zero, then clamp to the
    // target's range.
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
    // The float literal rounds up to 2^32, one past the largest uint32_t, so this too must
    // saturate.
    EXPECT_EQ(base::sat_cast<std::uint32_t>(4294967295.0f), 4294967295u);
}

TEST(Saturating, RoundsHalfAwayFromZero) {
    EXPECT_EQ(base::round_sat<std::int32_t>(2.5), 3);
    EXPECT_EQ(base::round_sat<std::int32_t>(-2.5), -3);
    EXPECT_EQ(base::round_sat<std::uint32_t>(-0.4), 0u);
    EXPECT_EQ(base::round_sat<std::uint32_t>(std::nan("")), 0u);
}

TEST(UnitInterval, ZeroThroughOneOnly) {
    EXPECT_TRUE(base::unit_interval(0.0f));
    EXPECT_TRUE(base::unit_interval(-0.0f));
    EXPECT_TRUE(base::unit_interval(1.0f));
    EXPECT_FALSE(base::unit_interval(std::nextafter(1.0f, 2.0f)));
    EXPECT_FALSE(base::unit_interval(-std::numeric_limits<float>::denorm_min()));
    EXPECT_FALSE(base::unit_interval(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(base::unit_interval(std::numeric_limits<float>::infinity()));
}

TEST(Within, BoundsIncludedAcrossSignedness) {
    EXPECT_TRUE(base::within(std::uint16_t{55}, 55, 1000));
    EXPECT_TRUE(base::within(std::uint16_t{1000}, 55, 1000));
    EXPECT_FALSE(base::within(std::uint16_t{54}, 55, 1000));
    EXPECT_FALSE(base::within(std::uint16_t{1001}, 55, 1000));
    // -1 is below 0, not a large unsigned number.
    EXPECT_FALSE(base::within(-1, 0u, 10u));
    // The low 16 bits of 2^40 are zero, so narrowing the value to the bound's type before
    // comparing would wrongly accept it.
    EXPECT_FALSE(base::within(std::uint64_t{1} << 40, 0, std::uint16_t{65535}));
}

TEST(Mod12, NonNegativeForNegativeValues) {
    static_assert(base::mod12(0) == 0);
    EXPECT_EQ(base::mod12(11), 11);
    EXPECT_EQ(base::mod12(12), 0);
    // The % operator keeps the dividend's sign: -1 % 12 is -1, which has to be moved up to 11.
    EXPECT_EQ(base::mod12(-1), 11);
    EXPECT_EQ(base::mod12(-12), 0);
    EXPECT_EQ(base::mod12(-13), 11);
    EXPECT_EQ(base::mod12(127), 7);
}

TEST(FloatTotalOrderKey, OrdersEveryFloatIncludingNaNAndSignedZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float ascending[] = {-nan,
                               -inf,
                               -1.0f,
                               -std::numeric_limits<float>::denorm_min(),
                               -0.0f,
                               0.0f,
                               std::numeric_limits<float>::denorm_min(),
                               1.0f,
                               inf,
                               nan};
    // Strictly ascending neighbours prove the whole order, as integer keys compare transitively.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(base::float_total_order_key(ascending[i]),
                  base::float_total_order_key(ascending[i + 1]))
            << i;
    }
    EXPECT_EQ(base::float_total_order_key(0.0f), 0);
    EXPECT_EQ(base::float_total_order_key(-0.0f), -1);
    EXPECT_EQ(base::float_total_order_key(1.0f), 0x3F800000);
    // Negative floats have their low 31 bits flipped so that larger magnitudes sort lower:
    // 0xBF800000 becomes 0xC07FFFFF, which is -0x3F800001 as a signed integer.
    EXPECT_EQ(base::float_total_order_key(-1.0f), -0x3F800001);
}

}  // namespace
