/*
 * Checks conversion between seconds and beats in both directions, for a constant tempo with an
 * offset and for a list of beat times. A definition goes through new_beat_clock, which yields a
 * clock or an error, and the clock then goes to seconds_to_beats or beats_to_seconds, which yield
 * a value or an error of their own. Ordinary cases use halves and quarters that binary floats hold
 * exactly, so results are compared with EXPECT_EQ and no tolerance. The remaining cases pin down
 * which definitions are refused and where a result stops being finite.
 */
#include "rhythm/clock/beats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using rhythm::BeatClock;
using rhythm::BeatTimes;
using rhythm::ConstantTempo;
using Kind = rhythm::RhythmError::Kind;

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// The failure is recorded with EXPECT because ASSERT returns without a value and so cannot be used
// in a function that returns a clock.
BeatClock mapped(std::vector<float> times) {
    auto clock = rhythm::new_beat_clock(BeatTimes{std::move(times)});
    EXPECT_TRUE(clock);
    if (clock) return *clock;
    return *rhythm::new_beat_clock(BeatTimes{{0.0f, 1.0f}});  // stands in after the failure
}

TEST(BeatClock, ConstantTempo) {
    // A beat lasts 60 / 120 = 0.5 s and beat 0 falls at 0.5 s, so 1.5 s is (1.5 - 0.5) x 2 = 2
    // beats and 0 s is beat -1.
    const auto clock = *rhythm::new_beat_clock(ConstantTempo{120.0, 0.5});
    EXPECT_FALSE(clock.is_mapped());
    EXPECT_EQ(rhythm::seconds_to_beats(clock, 1.5f).value(), 2.0);
    EXPECT_EQ(rhythm::seconds_to_beats(clock, 0.0f).value(), -1.0);
    EXPECT_EQ(rhythm::beats_to_seconds(clock, 2.0).value(), 1.5f);
    EXPECT_EQ(rhythm::beats_to_seconds(clock, 7.25).value(), 4.125f);
}

TEST(BeatClock, MappedInterpolatesAndExtrapolates) {
    const auto even = mapped({0.0f, 0.5f, 1.0f});
    EXPECT_TRUE(even.is_mapped());
    const struct {
        float seconds;
        double beats;
    } cases[] = {{0.0f, 0.0}, {0.25f, 0.5}, {0.5f, 1.0}, {1.0f, 2.0}, {1.25f, 2.5}, {-0.5f, -1.0}};
    // The last two rows lie outside the map, where the nearest interval's speed carries on: 1.25 s
    // is half an interval past beat 2, hence 2.5.
    for (const auto& c : cases) {
        EXPECT_EQ(rhythm::seconds_to_beats(even, c.seconds).value(), c.beats) << c.seconds;
        EXPECT_EQ(rhythm::beats_to_seconds(even, c.beats).value(), c.seconds) << c.beats;
    }
    // Uneven intervals: each beat's own interval sets the speed.
    const auto uneven = mapped({1.0f, 2.0f, 4.0f, 4.5f});
    EXPECT_EQ(rhythm::seconds_to_beats(uneven, 3.0f).value(), 1.5);
    // Beat 3 falls at 4.5 s and the last interval is 0.5 s long, so 5.0 s is one more beat, 4.
    EXPECT_EQ(rhythm::seconds_to_beats(uneven, 5.0f).value(), 4.0);
    EXPECT_EQ(rhythm::seconds_to_beats(uneven, 0.0f).value(), -1.0);
    EXPECT_EQ(rhythm::beats_to_seconds(uneven, 1.5).value(), 3.0f);
    EXPECT_EQ(rhythm::beats_to_seconds(uneven, 2.5).value(), 4.25f);
    EXPECT_EQ(rhythm::beats_to_seconds(uneven, 4.0).value(), 5.0f);
}

TEST(BeatClock, OwnsItsBeatTimes) {
    std::vector<float> times{0.0f, 1.0f};
    auto clock = *rhythm::new_beat_clock(BeatTimes{times});
    // The BeatTimes temporary is already gone and the source vector now holds zeros, so the right
    // answer can only come from data the clock keeps itself.
    times.assign(100, 0.0f);
    times.shrink_to_fit();
    EXPECT_EQ(rhythm::seconds_to_beats(clock, 0.5f).value(), 0.5);
}

TEST(BeatClock, RefusedDefinitions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<rhythm::BeatClockDefinition> refused = {
        ConstantTempo{0.0, 0.0},
        ConstantTempo{-60.0, 0.0},
        ConstantTempo{nan, 0.0},
        ConstantTempo{inf, 0.0},
        ConstantTempo{120.0, nan},
        ConstantTempo{120.0, -inf},
        BeatTimes{{}},
        BeatTimes{{0.0f}},
        BeatTimes{{0.0f, 0.5f, 0.5f}},
        BeatTimes{{0.0f, 1.0f, 0.5f}},
        BeatTimes{{0.0f, kNaNf}},
        BeatTimes{{kNaNf, 0.0f}},
        BeatTimes{{0.0f, kInff}},
        BeatTimes{{-3e38f, 3e38f}},  // the step is not finite
        BeatTimes{std::vector<float>(BeatTimes::kMaxCount + 1)},
    };
    auto& too_many = std::get<BeatTimes>(refused.back()).beat_times;
    // Rising values leave the count as the only broken rule; the zeros it was built with would be
    // refused as not increasing.
    for (std::size_t i = 0; i < too_many.size(); ++i) too_many[i] = static_cast<float>(i);
    for (std::size_t i = 0; i < refused.size(); ++i) {
        const auto clock = rhythm::new_beat_clock(refused[i]);
        // ASSERT stops the test here because reading error() from a result that holds a clock is
        // undefined.
        ASSERT_FALSE(clock) << i;
        EXPECT_EQ(clock.error().kind, Kind::InvalidBeatClock) << i;
    }
    // One element fewer is exactly kMaxCount, which is still accepted.
    too_many.pop_back();
    EXPECT_TRUE(rhythm::new_beat_clock(BeatTimes{too_many}));
}

TEST(BeatClock, NonFiniteValues) {
    const auto constant = *rhythm::new_beat_clock(ConstantTempo{1e300, 0.0});
    const auto map = mapped({0.0f, 1.0f});
    for (const BeatClock* clock : {&constant, &map}) {
        EXPECT_EQ(rhythm::seconds_to_beats(*clock, kNaNf).error().kind, Kind::NonFiniteClockValue);
        EXPECT_EQ(rhythm::seconds_to_beats(*clock, -kInff).error().kind, Kind::NonFiniteClockValue);
        EXPECT_EQ(
            rhythm::beats_to_seconds(*clock, std::numeric_limits<double>::quiet_NaN()).error().kind,
            Kind::NonFiniteClockValue);
    }
    // Results that overflow: beats past f64 and seconds past f32.
    EXPECT_EQ(rhythm::seconds_to_beats(constant, 1e30f).error().kind, Kind::NonFiniteClockValue);
    // 1e39 s fits in a double but is above the largest f32, about 3.4e38.
    EXPECT_EQ(rhythm::beats_to_seconds(map, 1e39).error().kind, Kind::NonFiniteClockValue);
    const auto slow = *rhythm::new_beat_clock(ConstantTempo{1e-300, 0.0});
    EXPECT_EQ(rhythm::beats_to_seconds(slow, 1.0).error().kind, Kind::NonFiniteClockValue);
}

TEST(BeatClock, SecondsNarrowToF32ByRounding) {
    // Just above the largest f32 the result still rounds to it; half an f32
    // step above it rounds to infinity and is refused.
    constexpr float kMax = std::numeric_limits<float>::max();
    const struct {
        double offset;
        bool finite;
    } cases[] = {
        {static_cast<double>(kMax), true}, {0x1.fffffefffffffp+127, true}, {0x1.ffffffp+127, false},
        {-0x1.fffffefffffffp+127, true},   {-0x1.ffffffp+127, false},
    };
    for (const auto& c : cases) {
        // Beat 0 falls exactly at the offset, so the offset itself is the double that gets
        // narrowed.
        const auto clock = *rhythm::new_beat_clock(ConstantTempo{60.0, c.offset});
        const auto seconds = rhythm::beats_to_seconds(clock, 0.0);
        ASSERT_EQ(seconds.has_value(), c.finite) << c.offset;
        if (c.finite) {
            EXPECT_EQ(*seconds, c.offset > 0 ? kMax : -kMax) << c.offset;
        }
    }
}

}  // namespace
