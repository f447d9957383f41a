#include "arranger/accompaniment/band/finish.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace arranger {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;

TEST(ScaleTickForAltTime, HalvesDoublesOrKeeps) {
    EXPECT_EQ(scale_tick_for_alt_time(1, 960), 480u);
    EXPECT_EQ(scale_tick_for_alt_time(2, 480), 960u);
    EXPECT_EQ(scale_tick_for_alt_time(0, 7), 7u);
    EXPECT_EQ(scale_tick_for_alt_time(1, 0), 0u);
    EXPECT_EQ(scale_tick_for_alt_time(2, kHalf - 1), kMax - 1);
}

TEST(ScaleTickForAltTime, RefusesOddHalfTimeAndOverflow) {
    const auto odd = scale_tick_for_alt_time(1, 961);
    ASSERT_FALSE(odd.has_value());
    EXPECT_EQ(odd.error().to_string(),
              "invalid generation options: Half-time would lose a chord or section boundary at "
              "this tick resolution");
    for (const std::uint64_t tick : {kHalf, kMax}) {
        const auto overflow = scale_tick_for_alt_time(2, tick);
        ASSERT_FALSE(overflow.has_value());
        EXPECT_EQ(overflow.error().to_string(),
                  "invalid generation options: ALT TIME timeline overflowed");
    }
}

TEST(ScaleSpanForAltTime, MapsBackOntoTheWrittenSong) {
    struct Row {
        std::uint8_t mode;
        std::uint64_t tick, duration, limit;
        ScaledSpan expected;
    };
    const Row rows[] = {
        {2, 5, 0, 100, {3, 1}},        // halved rounding up; an empty span lasts 1
        {2, 7, 4, 100, {4, 2}},        // 7 -> 4, 11 -> 6
        {1, 10, 5, 100, {20, 10}},     // doubled
        {1, 60, 10, 100, {99, 1}},     // start capped at the last tick
        {1, kHalf, 1, 100, {99, 1}},   // a start that would overflow takes the last tick
        {1, 10, kMax, 100, {20, 80}},  // saturated end stays within the song
        {0, 7, 5, 100, {7, 5}},        // kept
        {0, 95, 10, 100, {95, 5}},     // cut at the song's end
        {0, 150, 10, 100, {99, 1}},    // beyond the song
        {3, 7, 5, 100, {7, 5}},        // unknown modes keep the span
        {2, 0, 0, 0, {0, 1}},          // empty song
        {1, 4, 4, 0, {0, 1}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(scale_span_for_alt_time(row.mode, row.tick, row.duration, row.limit),
                  row.expected)
            << int{row.mode} << " " << row.tick << "+" << row.duration << " in " << row.limit;
    }
}

}  // namespace
}  // namespace arranger
