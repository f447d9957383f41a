/*
 * Checks how a feel shifts off-beats, first on fractional beat positions and then on whole ticks,
 * and how a humanizer varies timing and velocity. A Feel is passed by value to each conversion and
 * is validated before the meter, resolution or position, an order the error tests rely on. The
 * humanizer is built once from seed, resolution, amount and scale; its results then depend only on
 * those and on the arguments of the call, so fixed tables of expected numbers are possible.
 */
#include "rhythm/feel/groove.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using rhythm::Feel;
using rhythm::feel_meter;
using Kind = rhythm::RhythmError::Kind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

const Feel kStraight{Feel::kStraight, 1.0f};
const Feel kTriplet{Feel::kTriplet, 1.0f};
// The ratio is long share to short share: 3 splits a beat 3:1, so the off-beat lands at 3/4 of it.
const Feel kSwing3{Feel::kSwing, 3.0f};
const Feel kNone{Feel::kNone, 1.0f};
const std::uint16_t k44 = feel_meter(4, 4);

// Returns a default Kind when the call unexpectedly succeeded, since error() may not be read then;
// the EXPECT has already failed the test.
template <typename T>
Kind error_of(const std::expected<T, rhythm::RhythmError>& result) {
    EXPECT_FALSE(result.has_value());
    return result ? Kind{} : result.error().kind;
}

TEST(FeelPositions, OffBeatMovesToTheLongShare) {
    const struct {
        Feel feel;
        double felt;
    } cases[] = {{kStraight, 0.5}, {kNone, 0.5}, {kTriplet, 2.0 / 3.0}, {kSwing3, 0.75}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(rhythm::straight_to_felt(c.feel, 0.5).value(), c.felt) << c.feel.kind;
        EXPECT_DOUBLE_EQ(rhythm::straight_to_felt(c.feel, 7.5).value(), 7.0 + c.felt)
            << c.feel.kind;
        // The beat is found by rounding down, not toward zero: -0.5 is the middle of the beat that
        // starts at -1, so a triplet feel moves it to -1 + 2/3.
        EXPECT_DOUBLE_EQ(rhythm::straight_to_felt(c.feel, -0.5).value(), -1.0 + c.felt)
            << c.feel.kind;
        EXPECT_DOUBLE_EQ(rhythm::felt_to_straight(c.feel, 3.0 + c.felt).value(), 3.5)
            << c.feel.kind;
        EXPECT_DOUBLE_EQ(rhythm::apply_feel_in_meter(c.feel, k44, false, 2.5).value(),
                         2.0 + c.felt);
    }
}

TEST(FeelPositions, StraightIsTheIdentityAndFeltToStraightInvertsIt) {
    const Feel feels[] = {kStraight, kTriplet, kSwing3, Feel{Feel::kSwing, 1.37f}};
    // Positions fall on both sides of the half beat, because the part before it is stretched and
    // the part after it is squeezed. The negative and the large value check that the whole beats
    // are split off correctly.
    const double positions[] = {0.0, 0.1, 0.25, 0.5, 0.6, 0.99, 3.3, -2.75, 1e6 + 0.4};
    for (const double x : positions) {
        // Straight must hand back the very same double, so this comparison is exact, while the
        // round trips below allow for rounding.
        EXPECT_EQ(rhythm::straight_to_felt(kStraight, x).value(), x);
        EXPECT_EQ(rhythm::felt_to_straight(kStraight, x).value(), x);
        for (const auto& feel : feels) {
            const double felt = *rhythm::straight_to_felt(feel, x);
            EXPECT_NEAR(rhythm::felt_to_straight(feel, felt).value(), x, 1e-9)
                << feel.kind << " " << x;
            // The bool picks the direction: false goes from straight to felt, true goes back.
            const double in_meter = *rhythm::apply_feel_in_meter(feel, feel_meter(7, 8), false, x);
            EXPECT_NEAR(rhythm::apply_feel_in_meter(feel, feel_meter(7, 8), true, in_meter).value(),
                        x, 1e-9);
        }
    }
}

TEST(FeelPositions, MeterBeatsSetTheGrid) {
    // 7/8 and 5/8 swing per eighth note (half a quarter); compound meters never move.
    EXPECT_DOUBLE_EQ(rhythm::apply_feel_in_meter(kTriplet, feel_meter(7, 8), false, 3.75).value(),
                     3.5 + 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(rhythm::apply_feel_in_meter(kTriplet, feel_meter(5, 8), false, 0.25).value(),
                     1.0 / 3.0);
    // The beat of 2/2 is a half note, two quarters long, so 1.0 is its middle and moves to 2/3 of
    // 2, which is 4/3.
    EXPECT_DOUBLE_EQ(rhythm::apply_feel_in_meter(kTriplet, feel_meter(2, 2), false, 1.0).value(),
                     4.0 / 3.0);
    for (const std::uint8_t numerator : {3, 6, 9, 12}) {
        EXPECT_EQ(
            rhythm::apply_feel_in_meter(kSwing3, feel_meter(numerator, 8), false, 0.25).value(),
            0.25);
    }
    // A compound meter leaves the position alone in the reverse direction too, and with a
    // denominator of 16 as well as 8.
    EXPECT_EQ(rhythm::apply_feel_in_meter(kSwing3, feel_meter(6, 16), true, 0.3).value(), 0.3);
}

TEST(FeelTicks, OffBeatEighthAt960) {
    EXPECT_EQ(rhythm::apply_feel_to_tick(kStraight, 480, 960, k44).value(), 480u);
    EXPECT_EQ(rhythm::apply_feel_to_tick(kNone, 480, 960, k44).value(), 480u);
    // 480 is the middle of a 960-tick beat; the triplet puts it at 2/3 of the beat, 640, and swing
    // 3 at 3/4, 720.
    EXPECT_EQ(rhythm::apply_feel_to_tick(kTriplet, 480, 960, k44).value(), 640u);
    EXPECT_EQ(rhythm::apply_feel_to_tick(kSwing3, 480, 960, k44).value(), 720u);
    // Only the offset inside the beat moves: the seven whole beats before it are added back
    // unchanged.
    EXPECT_EQ(rhythm::apply_feel_to_tick(kTriplet, 960 * 7 + 480, 960, k44).value(),
              960u * 7 + 640);
    EXPECT_EQ(rhythm::apply_feel_to_tick(kTriplet, 240, 960, k44).value(),
              320u);  // 320.5 rounds down
    // Per eighth note in 5/8 and 7/8; untouched in compound meters.
    EXPECT_EQ(rhythm::apply_feel_to_tick(kTriplet, 480 * 3 + 240, 960, feel_meter(7, 8)).value(),
              480u * 3 + 320);
    // The beat of 5/8 is an eighth, 480 ticks, so 240 is its middle and 2/3 of 480 is 320.
    EXPECT_EQ(rhythm::apply_feel_to_tick(kTriplet, 240, 960, feel_meter(5, 8)).value(), 320u);
    for (const std::uint8_t numerator : {3, 6, 9, 12}) {
        EXPECT_EQ(rhythm::apply_feel_to_tick(kTriplet, 240, 960, feel_meter(numerator, 8)).value(),
                  240u);
    }
}

TEST(FeelTicks, StraightNeverMovesATick) {
    // A step of 7 shares no factor with 96 or 13, so the 143 ticks tried reach every offset of
    // both beat lengths.
    for (std::uint64_t tick = 0; tick < 1000; tick += 7) {
        EXPECT_EQ(rhythm::apply_feel_to_tick(kStraight, tick, 96, k44).value(), tick);
        EXPECT_EQ(rhythm::swing_tick_offset(kStraight, tick, 13).value(), tick);
    }
}

TEST(FeelTicks, SwingStaysInsideItsBeatAndSaturates) {
    // Swing 3 would put offset 2 of a 3-tick beat on the next beat.
    EXPECT_EQ(rhythm::swing_tick_offset(kSwing3, 2, 3).value(), 2u);
    // Tick 5 is offset 2 of the second 3-tick beat and is held at that beat's last tick instead of
    // becoming 6.
    EXPECT_EQ(rhythm::swing_tick_offset(kSwing3, 5, 3).value(), 5u);
    // The last beat of the u64 range: the felt tick saturates.
    EXPECT_EQ(rhythm::swing_tick_offset(kSwing3, kMax, 12297829382473034411ULL).value(), kMax);
    EXPECT_EQ(error_of(rhythm::swing_tick_offset(kSwing3, 10, 0)), Kind::InvalidTickResolution);
}

TEST(FeelTicks, ResolutionErrors) {
    const struct {
        std::uint64_t tick;
        std::uint64_t ticks_per_quarter;
        std::uint16_t meter;
    } cases[] = {
        {0, 0, k44},                        // no resolution
        {0, 1, feel_meter(4, 32)},          // a 32nd is not a whole tick
        {0, 1ULL << 62, feel_meter(4, 1)},  // the beat does not fit in u64
        {kMax, 960, k44},                   // the felt tick overflows
        {0, 0, feel_meter(6, 8)},           // checked before the compound shortcut
    };
    // In 4/32 the beat would be 4 / 32 = 1/8 of a tick, and in 4/1 it would be 4 x 2^62 = 2^64
    // ticks, one more than u64 holds. kMax lies at offset 255 of its 960-tick beat, and the
    // triplet would move it to 340, beyond the range.
    for (const auto& c : cases) {
        EXPECT_EQ(
            error_of(rhythm::apply_feel_to_tick(kTriplet, c.tick, c.ticks_per_quarter, c.meter)),
            Kind::InvalidTickResolution)
            << c.ticks_per_quarter;
    }
    // One tick per quarter is enough in 3/4: every tick starts a beat, so there is no off-beat to
    // move.
    EXPECT_EQ(rhythm::apply_feel_to_tick(kTriplet, 2, 1, feel_meter(3, 4)).value(), 2u);
}

TEST(FeelChecks, FeelIsCheckedFirst) {
    // Both fields are bad, and most calls below add a bad position, meter or resolution as well.
    // Getting UnsupportedFeelKind each time proves that the kind is looked at first.
    const Feel unknown{4, kNaN};
    EXPECT_EQ(error_of(rhythm::straight_to_felt(unknown, kNaN)), Kind::UnsupportedFeelKind);
    // The error carries the refused kind so that its message can quote it.
    EXPECT_EQ(rhythm::straight_to_felt(Feel{77, 1.0f}, 0.0).error().feel_kind, 77u);
    EXPECT_EQ(error_of(rhythm::felt_to_straight(unknown, 0.0)), Kind::UnsupportedFeelKind);
    EXPECT_EQ(error_of(rhythm::apply_feel_in_meter(unknown, feel_meter(5, 3), false, 0.0)),
              Kind::UnsupportedFeelKind);
    EXPECT_EQ(error_of(rhythm::apply_feel_to_tick(unknown, 0, 0, feel_meter(5, 3))),
              Kind::UnsupportedFeelKind);
    EXPECT_EQ(error_of(rhythm::swing_tick_offset(unknown, 0, 0)), Kind::UnsupportedFeelKind);

    // A bad swing ratio fails even where nothing would move.
    for (const float ratio : {0.99f, 3.01f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()}) {
        const Feel swing{Feel::kSwing, ratio};
        EXPECT_EQ(error_of(rhythm::straight_to_felt(swing, 0.0)), Kind::InvalidSwingRatio);
        EXPECT_EQ(error_of(rhythm::apply_feel_in_meter(swing, feel_meter(6, 8), false, 0.0)),
                  Kind::InvalidSwingRatio);
        EXPECT_EQ(error_of(rhythm::apply_feel_to_tick(swing, 0, 0, feel_meter(5, 3))),
                  Kind::InvalidSwingRatio);
        EXPECT_EQ(error_of(rhythm::swing_tick_offset(swing, 0, 960)), Kind::InvalidSwingRatio);
    }
    // Both ends of the range 1 to 3 are allowed; 1 gives equal shares.
    EXPECT_TRUE(rhythm::check_feel(Feel{Feel::kSwing, 1.0f}));
    EXPECT_TRUE(rhythm::check_feel(Feel{Feel::kSwing, 3.0f}));
    // Only swing reads the ratio.
    EXPECT_TRUE(rhythm::check_feel(Feel{Feel::kTriplet, std::numeric_limits<float>::quiet_NaN()}));
}

TEST(FeelChecks, MetersAndPositions) {
    // These break the rules one at a time: a denominator that is no power of two, numerators of 0
    // and 33 outside 1..=32, and denominators of 64 and 0.
    for (const std::uint16_t meter : {feel_meter(5, 3), feel_meter(0, 4), feel_meter(33, 4),
                                      feel_meter(4, 64), feel_meter(4, 0)}) {
        EXPECT_EQ(error_of(rhythm::apply_feel_in_meter(kTriplet, meter, false, 0.0)),
                  Kind::UnsupportedMeter);
        EXPECT_EQ(error_of(rhythm::apply_feel_to_tick(kTriplet, 0, 960, meter)),
                  Kind::UnsupportedMeter);
    }
    EXPECT_TRUE(rhythm::apply_feel_in_meter(kTriplet, feel_meter(32, 32), false, 0.0));
    EXPECT_TRUE(rhythm::apply_feel_in_meter(kTriplet, feel_meter(1, 1), false, 0.0));
    // The 6/8 call shows that the position is checked even in a meter where nothing moves.
    for (const double x : {kNaN, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(error_of(rhythm::straight_to_felt(kTriplet, x)), Kind::NonFiniteBeatPosition);
        EXPECT_EQ(error_of(rhythm::felt_to_straight(kTriplet, x)), Kind::NonFiniteBeatPosition);
        EXPECT_EQ(error_of(rhythm::apply_feel_in_meter(kTriplet, feel_meter(6, 8), false, x)),
                  Kind::NonFiniteBeatPosition);
    }
}

TEST(Humanizer, ConstructionBounds) {
    const auto humanizer = rhythm::new_humanizer(9, 960, 0.5f, 1.0f);
    ASSERT_TRUE(humanizer);
    // The range is ticks_per_quarter / 80 x scale: 960 / 80 x 1 = 12, and below 480 / 80 x 2 = 12
    // again. The amount is kept apart and does not shrink it.
    EXPECT_EQ(humanizer->timing_range, 12.0);
    EXPECT_EQ(humanizer->amount, 0.5);
    EXPECT_EQ(rhythm::new_humanizer(9, 480, 1.0f, 2.0f).value().timing_range, 12.0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::uint64_t ticks_per_quarter;
        float amount;
        float scale;
        Kind kind;
    } cases[] = {
        {960, -0.01f, 1.0f, Kind::InvalidAmount}, {960, 1.01f, 1.0f, Kind::InvalidAmount},
        {960, nan, 1.0f, Kind::InvalidAmount},    {960, 0.5f, -0.1f, Kind::InvalidScale},
        {960, 0.5f, 2.01f, Kind::InvalidScale},   {960, 0.5f, nan, Kind::InvalidScale},
        {0, 0.5f, 1.0f, Kind::InvalidResolution}, {0, 2.0f, 1.0f, Kind::InvalidAmount},
    };
    // The last row breaks both resolution and amount and expects InvalidAmount, so the amount is
    // checked before the resolution.
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(rhythm::new_humanizer(1, c.ticks_per_quarter, c.amount, c.scale)),
                  c.kind);
    }
}

// Golden values: the salts are TIME, VELO and DRAW read as big-endian words,
// each rotated left by 23 bits before mixing.
TEST(Humanizer, NoiseIsFixedBySeedIndexAndSalt) {
    EXPECT_EQ(rhythm::kTimingSalt, 0x54494D45u);
    EXPECT_EQ(rhythm::kVelocitySalt, 0x56454C4Fu);
    EXPECT_EQ(rhythm::kDrawSalt, 0x44524157u);
    // Exact comparison is intended: a change in the last bit of the mixing or of the scaling to a
    // double fails, because it could alter the offsets and velocities that a given seed produces.
    EXPECT_EQ(rhythm::humanize_noise(42, 7, rhythm::kTimingSalt), 0.4627598446805068);
    EXPECT_EQ(rhythm::humanize_noise(0, 0, rhythm::kTimingSalt), -0.1246119723601985);
    EXPECT_EQ(rhythm::humanize_noise(0xDEADBEEF, 123456, rhythm::kVelocitySalt),
              0.6981202740758186);
    for (std::uint64_t index = 0; index < 2000; ++index) {
        const double noise = rhythm::humanize_noise(index * 31, index, rhythm::kVelocitySalt);
        // Both bounds are exclusive, so an offset or spread multiplied by the noise stays within
        // its range.
        EXPECT_GT(noise, -1.0);
        EXPECT_LT(noise, 1.0);
    }
}

TEST(Humanizer, TimingOffsets) {
    const auto humanizer = *rhythm::new_humanizer(42, 960, 0.5f, 1.0f);
    const std::int64_t expected[] = {-3, 1, 3, -4, -3, 0};
    for (std::uint64_t index = 0; index < 6; ++index) {
        EXPECT_EQ(rhythm::humanize_tick_offset(humanizer, index, false), expected[index]);
        // With the flag set, the offset is 0 whatever the noise says.
        EXPECT_EQ(rhythm::humanize_tick_offset(humanizer, index, true), 0);
    }
    const auto silent = *rhythm::new_humanizer(42, 960, 0.0f, 1.0f);
    EXPECT_EQ(rhythm::humanize_tick_offset(silent, 3, false), 0);
    // The range here is 9600 / 80 x 2 = 240 ticks, and the full amount of 1 applies all of it.
    const auto wide = *rhythm::new_humanizer(5, 9600, 1.0f, 2.0f);
    for (std::uint64_t index = 0; index < 2000; ++index) {
        EXPECT_LE(std::abs(rhythm::humanize_tick_offset(wide, index, false)), 240);
    }
}

TEST(Humanizer, Velocities) {
    const auto humanizer = *rhythm::new_humanizer(42, 960, 0.5f, 1.0f);
    const std::uint64_t salt = 0x1234;
    const std::uint8_t plain[] = {103, 102, 106, 91, 97, 103};
    const std::uint8_t ghost[] = {101, 101, 103, 96, 99, 101};
    for (std::uint64_t index = 0; index < 6; ++index) {
        EXPECT_EQ(rhythm::humanize_velocity(humanizer, 100, 127, index, salt, false), plain[index]);
        // A ghost note moves about half as far as a plain one, for example -4 instead of -9 at
        // index 3 and +3 instead of +6 at index 2.
        EXPECT_EQ(rhythm::humanize_velocity(humanizer, 100, 127, index, salt, true), ghost[index]);
        // The cap bounds the spread.
        EXPECT_EQ(rhythm::humanize_velocity(humanizer, 100, 0, index, salt, false), 100);
    }
    // A velocity of 0 stays 0 and is not raised to the floor of 1.
    EXPECT_EQ(rhythm::humanize_velocity(humanizer, 0, 127, 3, salt, false), 0);
    const auto silent = *rhythm::new_humanizer(42, 960, 0.0f, 1.0f);
    // With an amount of 0 the velocity comes back as given, even above 127; the full-amount rows
    // below hold 255 at 127.
    EXPECT_EQ(rhythm::humanize_velocity(silent, 200, 127, 3, salt, false), 200);

    // Full amount, seed 77: the velocity noise at index 0 is -0.386, at 2
    // +0.229, at 3 +0.237. The spread is a quarter of the velocity, so 127
    // moves by round(-0.386 x 31) = -12 at 0 and by +7 at 2 (134, held at
    // 127); 255 at index 0 gives 231, held at 127. The floor of 1 is never
    // reached from a velocity of 1 or more: a quarter of it is less than it.
    const auto full = *rhythm::new_humanizer(77, 960, 1.0f, 2.0f);
    // For the small velocities the move rounds away: a quarter of 4 is 1, and 0.237 x 1 rounds to
    // 0, so 4 stays 4. At 126 and index 3 a move of about +7 passes 127 and is held there.
    const struct {
        std::uint8_t velocity;
        std::uint64_t index;
        std::uint8_t expected;
    } rows[] = {{127, 0, 115}, {127, 2, 127}, {126, 3, 127}, {255, 0, 127},
                {1, 0, 1},     {1, 2, 1},     {4, 3, 4}};
    for (const auto& row : rows) {
        // The velocity is printed through int because a uint8_t would be streamed as a character.
        EXPECT_EQ(rhythm::humanize_velocity(full, row.velocity, 255, row.index, salt, false),
                  row.expected)
            << int{row.velocity} << " at " << row.index;
    }
}

}  // namespace
