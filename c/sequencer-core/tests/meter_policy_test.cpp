/*
 * Tests how a written meter, a tick resolution and a style pulse are turned into a plan of one or
 * two composition measures. One helper supplies the usual defaults, and the tests then check the
 * plan's fields, the groupings a caller may pass in, the order of refusals and the coarsest
 * resolutions that still work. Refusals are compared by kind or by full text, so the wording is
 * tested along with the order of the checks.
 */
#include "sequencer/model/meter_policy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using sequencer::CompositionMeasure;
using sequencer::MeterPolicyError;
using sequencer::StylePulse;
using Kind = MeterPolicyError::Kind;
using Groups = std::vector<std::uint8_t>;

constexpr StylePulse kEven = StylePulse::EvenEighths;
constexpr StylePulse kTriplet = StylePulse::Triplet;

// An empty grouping asks for the meter's own division, if it has one, so most calls can leave it
// out.
auto compose(std::uint8_t numerator, std::uint8_t denominator, StylePulse pulse,
             Groups grouping = {}, std::uint16_t ticks_per_quarter = 960,
             std::uint32_t revision = 1) {
    return sequencer::compose_written_meter(numerator, denominator, ticks_per_quarter, grouping,
                                            revision, pulse);
}

// Every policy meter under both pulses, at 960 ticks per quarter (q).
TEST(MeterPolicy, FourteenMeters) {
    constexpr std::uint64_t q = 960;
    // A measure reads as written start, written end, length in composition ticks, then its meter.
    // The two lengths differ only for the triplet pulse in eighth-note meters: 6/8 spans 2880
    // written ticks but is composed as 2/4 with 1920, a ratio of 3 to 2, while 6/8 with even
    // eighths is 3/4 over 2880.
    const struct {
        std::uint8_t numerator;
        std::uint8_t denominator;
        StylePulse pulse;
        Groups groupings;
        std::vector<CompositionMeasure> measures;
    } cases[] = {
        {2, 2, kEven, {}, {{0, 4 * q, 4 * q, 4, 4}}},
        {2, 4, kTriplet, {}, {{0, 2 * q, 2 * q, 2, 4}}},
        {3, 2, kEven, {}, {{0, 3 * q, 3 * q, 3, 4}, {3 * q, 6 * q, 3 * q, 3, 4}}},
        {3, 4, kTriplet, {}, {{0, 3 * q, 3 * q, 3, 4}}},
        {3, 8, kEven, {}, {{0, 1440, 1440, 3, 8}}},
        {4, 4, kTriplet, {}, {{0, 4 * q, 4 * q, 4, 4}}},
        {5, 4, kEven, {3, 2}, {{0, 3 * q, 3 * q, 3, 4}, {3 * q, 5 * q, 2 * q, 2, 4}}},
        {5, 8, kEven, {3, 2}, {{0, 2400, 2400, 5, 8}}},
        {6, 4, kTriplet, {}, {{0, 3 * q, 3 * q, 3, 4}, {3 * q, 6 * q, 3 * q, 3, 4}}},
        {6, 8, kEven, {}, {{0, 2880, 2880, 3, 4}}},
        {6, 8, kTriplet, {}, {{0, 2880, 1920, 2, 4}}},
        {7, 4, kTriplet, {4, 3}, {{0, 4 * q, 4 * q, 4, 4}, {4 * q, 7 * q, 3 * q, 3, 4}}},
        {7, 8, kEven, {4, 3}, {{0, 1920, 1920, 2, 4}, {1920, 3360, 1440, 3, 8}}},
        {9, 8, kTriplet, {}, {{0, 4320, 2880, 3, 4}}},
        {12, 8, kEven, {}, {{0, 2880, 2880, 3, 4}, {2880, 5760, 2880, 3, 4}}},
        {12, 8, kTriplet, {}, {{0, 5760, 3840, 4, 4}}},
    };
    for (const auto& c : cases) {
        // No grouping is passed in, so the expected groupings are the built-in ones: 3+2 for five,
        // 4+3 for seven and none for the other meters.
        const auto plan = compose(c.numerator, c.denominator, c.pulse);
        ASSERT_TRUE(plan) << +c.numerator << "/" << +c.denominator;
        EXPECT_EQ(plan->measures, c.measures) << +c.numerator << "/" << +c.denominator;
        EXPECT_EQ(plan->groupings, c.groupings);
        // A quarter is q ticks, so 7/8 gives 7 * 4 * 960 / 8 = 3360. Multiplying before dividing
        // keeps the result exact.
        EXPECT_EQ(plan->bar_ticks, c.numerator * 4 * q / c.denominator);
        EXPECT_EQ(plan->measures.back().end_tick, plan->bar_ticks);
        EXPECT_EQ(plan->revision, 1u);
        EXPECT_EQ(plan->pulse, c.pulse);
        EXPECT_EQ(plan->numerator, c.numerator);
        EXPECT_EQ(plan->denominator, c.denominator);
    }
}

TEST(MeterPolicy, AuthoredGroupings) {
    // Swapping the groups to 3+4 swaps the measures too: the three eighths come first as 3/8 over
    // 1440 ticks, then the four as 2/4 from 1440 to 3360.
    const auto seven = compose(7, 8, kEven, {3, 4});
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->groupings, (Groups{3, 4}));
    EXPECT_EQ(seven->measures,
              (std::vector<CompositionMeasure>{{0, 1440, 1440, 3, 8}, {1440, 3360, 1920, 2, 4}}));
    const auto five = compose(5, 4, kTriplet, {2, 3});
    ASSERT_TRUE(five);
    EXPECT_EQ(five->measures,
              (std::vector<CompositionMeasure>{{0, 1920, 1920, 2, 4}, {1920, 4800, 2880, 3, 4}}));
    EXPECT_EQ(compose(5, 8, kEven, {2, 3}).value().groupings, (Groups{2, 3}));
    EXPECT_EQ(compose(7, 4, kEven, {4, 3}).value().groupings, (Groups{4, 3}));

    // A correct sum is not enough: 2+5 and 4+1 add up but are no allowed division. A trailing zero
    // fails although it leaves the sum alone, and 4/4, 6/8 and 12/8 refuse these groupings even
    // though they fill the bar.
    for (const auto& [numerator, denominator, grouping] :
         std::vector<std::tuple<std::uint8_t, std::uint8_t, Groups>>{{7, 8, {2, 5}},
                                                                     {7, 8, {4, 3, 0}},
                                                                     {7, 8, {7}},
                                                                     {5, 8, {3, 2, 0}},
                                                                     {5, 4, {4, 1}},
                                                                     {4, 4, {2, 2}},
                                                                     {6, 8, {3, 3}},
                                                                     {12, 8, {3, 3, 3, 3}}}) {
        const auto plan = compose(numerator, denominator, kEven, grouping);
        ASSERT_FALSE(plan) << +numerator << "/" << +denominator;
        EXPECT_EQ(plan.error().kind, Kind::InvalidGrouping);
    }
}

TEST(MeterPolicy, RefusalsInCheckOrder) {
    // Several rows break more than one rule to show which check answers. The first has a bad
    // meter, grouping and resolution, yet reports the revision. 5/8 with a triplet pulse and
    // grouping {9} reports the resolution at 1 tick per quarter and the pulse at 960, but the
    // grouping in neither case. The pulse cast from 2 is refused like an unsuitable one and
    // printed by number.
    const struct {
        std::uint8_t numerator;
        std::uint8_t denominator;
        StylePulse pulse;
        Groups grouping;
        std::uint16_t ticks_per_quarter;
        std::uint32_t revision;
        const char* text;
    } cases[] = {
        {11, 8, kTriplet, {9}, 0, 2, "unsupported published chart-meter revision 2"},
        {11,
         8,
         kEven,
         {},
         960,
         1,
         "this written meter is outside the published fourteen-meter policy: TimeSignature { "
         "numerator: 11, denominator: 8 }"},
        {4,
         2,
         kEven,
         {},
         960,
         1,
         "this written meter is outside the published fourteen-meter policy: TimeSignature { "
         "numerator: 4, denominator: 2 }"},
        {5, 8, kTriplet, {9}, 1, 1, "tick resolution cannot represent this written meter exactly"},
        {4, 4, kEven, {}, 0, 1, "tick resolution cannot represent this written meter exactly"},
        {5,
         8,
         kTriplet,
         {9},
         960,
         1,
         "the declared style pulse Triplet cannot play written meter TimeSignature { numerator: "
         "5, denominator: 8 }"},
        {3,
         8,
         kTriplet,
         {},
         960,
         1,
         "the declared style pulse Triplet cannot play written meter TimeSignature { numerator: "
         "3, denominator: 8 }"},
        {7,
         8,
         kTriplet,
         {},
         960,
         1,
         "the declared style pulse Triplet cannot play written meter TimeSignature { numerator: "
         "7, denominator: 8 }"},
        {9,
         8,
         kEven,
         {},
         960,
         1,
         "the declared style pulse EvenEighths cannot play written meter TimeSignature { "
         "numerator: 9, denominator: 8 }"},
        {9,
         8,
         static_cast<StylePulse>(2),
         {},
         960,
         1,
         "the declared style pulse StylePulse(2) cannot play written meter TimeSignature { "
         "numerator: 9, denominator: 8 }"},
    };
    for (const auto& c : cases) {
        const auto plan = compose(c.numerator, c.denominator, c.pulse, c.grouping,
                                  c.ticks_per_quarter, c.revision);
        ASSERT_FALSE(plan) << c.text;
        EXPECT_EQ(plan.error().to_string(), c.text);
    }
}

TEST(MeterPolicy, SmallestExactGrids) {
    // An eighth is half a quarter, so 2 ticks per quarter is the least that makes it whole: 3/8
    // then lasts 3 ticks, where 1 tick per quarter would need 1.5.
    const auto three = compose(3, 8, kEven, {}, 2);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->bar_ticks, 3u);
    EXPECT_EQ(three->measures, (std::vector<CompositionMeasure>{{0, 3, 3, 3, 8}}));
    const auto seven = compose(7, 8, kEven, {}, 2);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->measures, (std::vector<CompositionMeasure>{{0, 4, 4, 2, 4}, {4, 7, 3, 3, 8}}));
    EXPECT_TRUE(compose(2, 2, kEven, {}, 1));
    // The bar is 12 * 4 * 65534 / 8 = 393204 ticks, more than the 16 bits of ticks_per_quarter can
    // hold, so it needs wider arithmetic.
    EXPECT_TRUE(compose(12, 8, kTriplet, {}, 65534));
}

// These errors come straight from their factories, with no meter composed. For a tick outside the
// measure, the tick is passed first and the measure length second.
TEST(MeterPolicy, CallerErrorTexts) {
    EXPECT_EQ(MeterPolicyError::tick_outside_measure(4000, 3840).to_string(),
              "tick 4000 is outside the prepared composition measure of 3840 ticks");
    EXPECT_EQ(MeterPolicyError::tick_not_on_grid(7).to_string(),
              "composition tick 7 is not exact on the written tick grid");
    EXPECT_EQ(MeterPolicyError::of(Kind::EmptySpan).to_string(),
              "composition span is empty or reversed");
    EXPECT_EQ(MeterPolicyError::of(Kind::CollapsedSpan).to_string(),
              "composition span collapses on the chosen written tick grid");
    EXPECT_EQ(MeterPolicyError::of(Kind::InvalidGrouping).to_string(),
              "authored grouping is not an allowed division of this written meter");
}

}  // namespace
