/*
 * Tests the meter clock: how ticks map to bars, how a clock is built from a list of meter points,
 * and how it is sliced, remapped, walked and reduced to the points it needs. The helpers point,
 * clock_of and where keep the cases short; clock_of fixes the resolution at 960, at which a 4/4
 * bar is 3840 ticks and a 3/4 bar 2880. Refusals are mostly checked from tables against the exact
 * TimingError. A sliced and a rebuilt clock are compared with their source at sampled ticks
 * through expect_same_positions.
 */
#include "sequencer/timing/entry/clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "sequencer/timing/entry/bars.hpp"

namespace {

using sequencer::build_clock;
using sequencer::Clock;
using sequencer::MeterPoint;
using sequencer::RemappingSpan;
using sequencer::TimeSignature;
using sequencer::TimingError;
using Kind = sequencer::TimingError::Kind;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The order is start, meter, phase, groups, unlike MeterPoint, which takes the phase second. Left
// out, the phase is 0 and the grouping empty.
MeterPoint point(std::uint64_t start, std::uint8_t num, std::uint8_t den, std::uint64_t phase = 0,
                 std::vector<std::uint8_t> groups = {}) {
    return MeterPoint{start, phase, TimeSignature{num, den}, std::move(groups)};
}

// num/den is the meter in force before the first point, and first_bar the ordinal of the bar that
// holds tick 0.
Clock clock_of(std::uint64_t length, std::vector<MeterPoint> points = {}, std::uint8_t num = 4,
               std::uint8_t den = 4, std::uint64_t first_bar = 0) {
    auto clock = build_clock(num, den, 960, length, points, first_bar);
    if (!clock) ADD_FAILURE() << clock.error().to_string();
    return *clock;
}

struct Where {
    std::uint64_t bar;
    std::uint64_t offset;
    TimeSignature meter;
};

Where where(const Clock& clock, std::uint64_t tick) {
    auto at = sequencer::clock_position_at(clock, tick);
    if (!at) {
        ADD_FAILURE() << at.error().to_string();
        return {};
    }
    return {at->bar_ordinal, at->offset_in_bar, at->time_signature};
}

TEST(TimingError, DisplayTexts) {
    const TimeSignature bad{7, 3};
    const struct {
        TimingError error;
        const char* text;
    } cases[] = {
        {TimingError::invalid_meter(bad),
         "invalid time signature TimeSignature { numerator: 7, denominator: 3 }"},
        {TimingError::of(Kind::ZeroResolution), "quarter-note resolution must be nonzero"},
        {TimingError::inexact_resolution({3, 16}, 2),
         "meter TimeSignature { numerator: 3, denominator: 16 } has fractional denominator-unit "
         "ticks at resolution 2"},
        {TimingError::of(Kind::ZeroLength), "timeline length must be nonzero"},
        {TimingError::of(Kind::TooManyMeterPoints), "meter-point count exceeds 65536"},
        {TimingError::point_out_of_range(2, 3840),
         "meter point 2 must start before timeline end 3840"},
        {TimingError::unordered_points(1),
         "meter points must have strictly increasing start ticks (point 1)"},
        {TimingError::invalid_beat_groups(0),
         "meter point 0 groups must be positive and sum to the numerator"},
        {TimingError::invalid_phase(1, 4000, 3840),
         "meter point 1 phase 4000 must be less than bar length 3840"},
        {TimingError::invalid_range(5, 9, 4), "range 5..9 is outside timeline 0..4"},
        {TimingError::of(Kind::InvalidSpanCount), "remapping needs 1..=65536 spans"},
        {TimingError::invalid_span(3, sequencer::kSpanReasonLengths),
         "remapping span 3: source and performance lengths must match"},
        {TimingError::of(Kind::ArithmeticOverflow),
         "bar ordinal exceeds the integer timeline range"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(TimingError::invalid_phase(1, 4000, 3840).debug_string(),
              "InvalidPhase { index: 1, phase_ticks: 4000, bar_ticks: 3840 }");
    EXPECT_EQ(TimingError::invalid_meter(bad).debug_string(),
              "InvalidMeter { meter: TimeSignature { numerator: 7, denominator: 3 } }");
}

// A unit is a quarter note times 4 / den and a bar is num units: 3/32 at resolution 24 has 24 * 4
// / 32 = 3 ticks per unit and 9 per bar. For 3/16 at resolution 2 the unit would be 8 / 16 of a
// tick, so it is refused.
TEST(CheckMeter, TickSizesAndRefusals) {
    const struct {
        std::uint8_t num, den;
        std::uint16_t tpq;
        std::uint64_t unit, bar;
        std::optional<TimingError> error;
    } cases[] = {
        {4, 4, 960, 960, 3840, {}},
        {6, 8, 960, 480, 2880, {}},
        {3, 32, 24, 3, 9, {}},
        {32, 1, 9600, 38400, 1228800, {}},
        {3, 16, 2, 0, 0, TimingError::inexact_resolution({3, 16}, 2)},
        {0, 4, 960, 0, 0, TimingError::invalid_meter({0, 4})},
        {33, 4, 960, 0, 0, TimingError::invalid_meter({33, 4})},
        {4, 3, 960, 0, 0, TimingError::invalid_meter({4, 3})},
        {4, 64, 960, 0, 0, TimingError::invalid_meter({4, 64})},
        {4, 0, 0, 0, 0, TimingError::invalid_meter({4, 0})},  // meter before resolution
        {4, 4, 0, 0, 0, TimingError::of(Kind::ZeroResolution)},
    };
    for (const auto& c : cases) {
        const auto got = sequencer::check_meter(c.num, c.den, c.tpq);
        // The braces turn the bytes into int, as a uint8_t would print as a character.
        SCOPED_TRACE(testing::Message() << int{c.num} << "/" << int{c.den} << " at " << c.tpq);
        if (c.error) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), *c.error);
        } else {
            ASSERT_TRUE(got) << got.error().to_string();
            EXPECT_EQ(got->unit_ticks, c.unit);
            EXPECT_EQ(got->bar_ticks, c.bar);
        }
    }
}

// The initial meter is 4/4 at resolution 960 throughout. Error indexes count the caller's list, so
// the lone point at 3840 is number 0 although tick 0 is covered by an implicit point. The six
// groups 1, 1, 1, 1, 1, 0 do sum to 5 but are refused, and a phase of 2880 is refused for 3/4
// because it equals the whole bar.
TEST(BuildClock, RefusesBadMaps) {
    const struct {
        const char* name;
        std::uint64_t length;
        std::vector<MeterPoint> points;
        TimingError error;
    } cases[] = {
        {"zero length", 0, {}, TimingError::of(Kind::ZeroLength)},
        {"point at end", 3840, {point(3840, 3, 4)}, TimingError::point_out_of_range(0, 3840)},
        {"second point at end",
         7680,
         {point(0, 4, 4), point(7680, 3, 4)},
         TimingError::point_out_of_range(1, 7680)},
        {"equal starts",
         7680,
         {point(960, 4, 4), point(960, 3, 4)},
         TimingError::unordered_points(1)},
        {"bad meter in point", 7680, {point(960, 7, 3)}, TimingError::invalid_meter({7, 3})},
        {"groups sum short",
         7680,
         {point(0, 5, 8, 0, {2, 2})},
         TimingError::invalid_beat_groups(0)},
        {"zero group", 7680, {point(0, 5, 8, 0, {5, 0})}, TimingError::invalid_beat_groups(0)},
        {"too many groups",
         7680,
         {point(0, 5, 8, 0, {1, 1, 1, 1, 1, 0})},
         TimingError::invalid_beat_groups(0)},
        {"phase of a bar",
         7680,
         {point(0, 4, 4), point(960, 3, 4, 2880)},
         TimingError::invalid_phase(1, 2880, 2880)},
    };
    for (const auto& c : cases) {
        const auto got = build_clock(4, 4, 960, c.length, c.points, 0);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.error) << c.name << ": " << got.error().to_string();
    }
    EXPECT_TRUE(build_clock(5, 8, 960, 7680, std::vector{point(0, 5, 8, 0, {3, 2})}, 0));
}

// The limit is 65536 points including the implicit one, which is added when the list does not
// start at tick 0. So 65536 points from tick 0 fit, but from tick 1 just 65535 do.
TEST(BuildClock, PointLimitCountsTheImplicitPoint) {
    const auto points_from = [](std::uint64_t first, std::size_t count) {
        std::vector<MeterPoint> points;
        for (std::size_t i = 0; i < count; ++i) points.push_back(point(first + i, 4, 4));
        return points;
    };
    const std::uint64_t length = 1 << 20;
    EXPECT_TRUE(build_clock(4, 4, 960, length, points_from(0, 65536), 0));
    EXPECT_TRUE(build_clock(4, 4, 960, length, points_from(1, 65535), 0));
    EXPECT_EQ(build_clock(4, 4, 960, length, points_from(1, 65536), 0).error(),
              TimingError::of(Kind::TooManyMeterPoints));
    EXPECT_EQ(build_clock(4, 4, 960, length, points_from(0, 65537), 0).error(),
              TimingError::of(Kind::TooManyMeterPoints));
}

TEST(BuildClock, EmptyMapHasOneImplicitPoint) {
    const Clock clock = clock_of(3840);
    ASSERT_EQ(clock.points().size(), 1u);
    EXPECT_EQ(clock.points()[0].start_tick, 0u);
    EXPECT_EQ(clock.points()[0].bar_ticks, 3840u);
    // The end tick itself has a position, the start of the bar after the last. One tick further is
    // refused, and the error gives that tick as both ends of the range.
    const Where end = where(clock, 3840);
    EXPECT_EQ(end.bar, 1u);
    EXPECT_EQ(end.offset, 0u);
    const auto beyond = sequencer::clock_position_at(clock, 3841);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), TimingError::invalid_range(3841, 3841, 3840));
}

TEST(BuildClock, BarOrdinalsOfMeterChanges) {
    // 3/4 in the middle of a 4/4 bar opens a new bar there.
    const Clock opens = clock_of(15360, {point(1920, 3, 4)});
    EXPECT_EQ(opens.points()[1].first_bar_ordinal, 1u);
    const struct {
        std::uint64_t tick, bar, offset;
    } opened[] = {{1919, 0, 1919}, {1920, 1, 0}, {4799, 1, 2879}, {4800, 2, 0}, {7680, 3, 0}};
    for (const auto& c : opened) {
        const Where w = where(opens, c.tick);
        EXPECT_EQ(w.bar, c.bar) << c.tick;
        EXPECT_EQ(w.offset, c.offset) << c.tick;
    }
    EXPECT_EQ(where(opens, 1920).meter, (TimeSignature{3, 4}));

    // Same meter with the matching phase continues bar 0.
    const Clock continues = clock_of(15360, {point(1920, 4, 4, 1920, {2, 2})});
    // Tick 1920 is 1920 ticks into the 4/4 bar, which is the phase given, so no bar opens; the new
    // grouping does not change that.
    EXPECT_EQ(continues.points()[1].first_bar_ordinal, 0u);
    EXPECT_EQ(where(continues, 3840).bar, 1u);
    EXPECT_EQ(where(continues, 3840).offset, 0u);

    // A pickup at the start: the first bar line is a phase's worth early.
    const Clock pickup = clock_of(7680, {point(0, 4, 4, 2880)});
    // 2880 of 3840 ticks have already passed at tick 0, which leaves 960 until bar 1.
    EXPECT_EQ(where(pickup, 0).offset, 2880u);
    EXPECT_EQ(where(pickup, 960).bar, 1u);
    EXPECT_EQ(where(pickup, 960).offset, 0u);

    // A new meter on a bar line of the previous grid takes that bar's ordinal.
    const Clock on_line = clock_of(15360, {point(7680, 6, 8)}, 4, 4, 10);
    // Counting starts at 10, and the two 4/4 bars before 7680 are 10 and 11. The 6/8 bar is also
    // 2880 ticks, so bar 13 starts 2880 later.
    EXPECT_EQ(on_line.points()[1].first_bar_ordinal, 12u);
    EXPECT_EQ(where(on_line, 7680 + 2880).bar, 13u);
}

// With the first bar's ordinal at the maximum, a length of 3839 stays inside that bar. At 3840 the
// end tick falls on the next bar line, whose ordinal no longer fits.
TEST(BuildClock, OrdinalOverflowIsAnError) {
    EXPECT_TRUE(build_clock(4, 4, 960, 3839, {}, kMax));
    EXPECT_EQ(build_clock(4, 4, 960, 3840, {}, kMax).error(),
              TimingError::of(Kind::ArithmeticOverflow));
    const std::vector points{point(1920, 3, 4)};
    EXPECT_EQ(build_clock(4, 4, 960, 2000, points, kMax).error(),
              TimingError::of(Kind::ArithmeticOverflow));
    // The largest timeline at the finest grid still fits.
    EXPECT_TRUE(build_clock(1, 32, 24, kMax, {}, 0));
}

// The bar line at or before the point lies at 100 - 30 = 70, and bars are 40 ticks, so 110 starts
// bar 6. Tick 69 must round down to the last tick of bar 4, not toward zero.
TEST(BarPosition, FloorsAroundThePointStart) {
    sequencer::ClockPoint p;
    p.start_tick = 100;
    p.phase_ticks = 30;
    p.bar_ticks = 40;
    p.first_bar_ordinal = 5;
    EXPECT_EQ(sequencer::bar_position_in_point(p, 100).value(), (sequencer::BarPosition{5, 30}));
    EXPECT_EQ(sequencer::bar_position_in_point(p, 110).value(), (sequencer::BarPosition{6, 0}));
    EXPECT_EQ(sequencer::bar_position_in_point(p, 70).value(), (sequencer::BarPosition{5, 0}));
    EXPECT_EQ(sequencer::bar_position_in_point(p, 69).value(), (sequencer::BarPosition{4, 39}));
    p.first_bar_ordinal = 0;
    // Tick 69 would need bar -1, which an unsigned ordinal cannot hold.
    EXPECT_FALSE(sequencer::bar_position_in_point(p, 69));
    // A zero bar length must give no position rather than a division by zero.
    p.bar_ticks = 0;
    EXPECT_FALSE(sequencer::bar_position_in_point(p, 100));
}

TEST(MeterPointIndex, LastPointAtOrBefore) {
    const Clock clock = clock_of(15360, {point(1920, 3, 4), point(4800, 4, 4)});
    const struct {
        std::uint64_t tick;
        std::size_t index;
    } cases[] = {{0, 0}, {1919, 0}, {1920, 1}, {4799, 1}, {4800, 2}, {15360, 2}, {kMax, 2}};
    // A tick past the end is not refused here: kMax still gives the last point.
    for (const auto& c : cases) EXPECT_EQ(sequencer::meter_point_index_at(clock, c.tick), c.index);
}

// Every tick of a window must sit where it sits in the source.
void expect_same_positions(const Clock& window, const Clock& source, std::uint64_t offset,
                           std::uint64_t step) {
    // Samples one tick per step. The steps used, 7 and 11, do not divide the bar lengths, so the
    // samples fall at varied offsets in the bars.
    for (std::uint64_t t = 0; t <= window.length_ticks(); t += step) {
        const Where w = where(window, t);
        const Where s = where(source, t + offset);
        EXPECT_EQ(w.bar, s.bar) << t;
        EXPECT_EQ(w.offset, s.offset) << t;
        EXPECT_EQ(w.meter, s.meter) << t;
    }
}

TEST(SliceClock, KeepsTheSourceBars) {
    const Clock plain = clock_of(15360);
    const auto whole_bar = sequencer::slice_clock(plain, 3840, 7680);
    ASSERT_TRUE(whole_bar);
    EXPECT_EQ(whole_bar->length_ticks(), 3840u);
    EXPECT_EQ(whole_bar->points()[0].first_bar_ordinal, 1u);
    const auto half_bar = sequencer::slice_clock(plain, 5760, 7680);
    ASSERT_TRUE(half_bar);
    // 5760 is 1920 ticks into bar 1, so the slice starts with that phase and reaches bar 2 after
    // the remaining 1920.
    EXPECT_EQ(half_bar->points()[0].phase_ticks, 1920u);
    EXPECT_EQ(where(*half_bar, 0).bar, 1u);
    EXPECT_EQ(where(*half_bar, 1920).bar, 2u);

    // The 5/8 bars are 2400 ticks long, so at 9000 the grid from 7000 would be at offset 2000. The
    // phase of 1000 does not match that and makes a new bar, so both the ordinals and the phase
    // must survive the cut.
    const Clock changing = clock_of(
        30000, {point(1920, 3, 4), point(7000, 5, 8, 0, {3, 2}), point(9000, 5, 8, 1000, {3, 2})});
    const auto cut = sequencer::slice_clock(changing, 3000, 25000);
    ASSERT_TRUE(cut);
    // 3000 lies in the 3/4 stretch, so that is the slice's initial meter. Its own first point and
    // those from 7000 and 9000 make three.
    EXPECT_EQ(cut->time_signature(), (TimeSignature{3, 4}));
    EXPECT_EQ(cut->points().size(), 3u);
    expect_same_positions(*cut, changing, 3000, 7);
}

TEST(SliceClock, RefusesBadWindows) {
    const Clock clock = clock_of(3840);
    EXPECT_EQ(sequencer::slice_clock(clock, 20, 10).error(),
              TimingError::invalid_range(20, 10, 3840));
    EXPECT_EQ(sequencer::slice_clock(clock, 0, 3841).error(),
              TimingError::invalid_range(0, 3841, 3840));
    EXPECT_EQ(sequencer::slice_clock(clock, 960, 960).error(), TimingError::of(Kind::ZeroLength));
}

TEST(RemapClock, LaysSourceSpansEndToEnd) {
    const Clock clock = clock_of(7680, {point(3840, 3, 4)});
    // Plays the 4/4 bar twice, then the 3/4 part. Bars count up through the performance, so the
    // repeat is bar 1 and the 3/4 part starts at bar 2.
    const std::vector<RemappingSpan> repeat{
        {0, 3840, 0, 3840}, {0, 3840, 3840, 7680}, {3840, 7680, 7680, 11520}};
    const auto performed = sequencer::remap_clock(clock, repeat);
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->length_ticks(), 11520u);
    EXPECT_EQ(where(*performed, 3840).bar, 1u);
    EXPECT_EQ(where(*performed, 3840).meter, (TimeSignature{4, 4}));
    EXPECT_EQ(where(*performed, 7680).bar, 2u);
    EXPECT_EQ(where(*performed, 7680).meter, (TimeSignature{3, 4}));
    EXPECT_EQ(where(*performed, 7680 + 2880).bar, 3u);
    // The repeated 4/4 bar continues the grid, so it is not a meter change.
    EXPECT_EQ(sequencer::canonical_meter_points(*performed).size(), 1u);

    // A span starting mid-bar gives a pickup.
    const std::vector<RemappingSpan> mid{{1920, 3840, 0, 1920}, {0, 3840, 1920, 5760}};
    const auto pickup = sequencer::remap_clock(clock, mid);
    ASSERT_TRUE(pickup);
    // The first span covers the second half of a bar, so tick 0 is at offset 1920 and the next bar
    // starts at 1920.
    EXPECT_EQ(pickup->points()[0].phase_ticks, 1920u);
    EXPECT_EQ(where(*pickup, 1920).bar, 1u);
    EXPECT_EQ(where(*pickup, 1920).offset, 0u);
}

// A reversed or too long source range gives InvalidRange, while an empty one inside the timeline
// gives a span error. In the gap case the second span should start at 3840 but starts at 4000,
// with matching lengths, so the contiguity check is what refuses it.
TEST(RemapClock, RefusesBadSpans) {
    const Clock clock = clock_of(7680);
    const struct {
        const char* name;
        std::vector<RemappingSpan> spans;
        TimingError error;
    } cases[] = {
        {"no spans", {}, TimingError::of(Kind::InvalidSpanCount)},
        {"source reversed", {{10, 5, 0, 5}}, TimingError::invalid_range(10, 5, 7680)},
        {"source past end", {{0, 7681, 0, 7681}}, TimingError::invalid_range(0, 7681, 7680)},
        {"empty source",
         {{5, 5, 0, 0}},
         TimingError::invalid_span(0, sequencer::kSpanReasonNonempty)},
        {"gap",
         {{0, 3840, 0, 3840}, {0, 3840, 4000, 7840}},
         TimingError::invalid_span(1, sequencer::kSpanReasonContiguous)},
        {"not at zero",
         {{0, 3840, 1, 3841}},
         TimingError::invalid_span(0, sequencer::kSpanReasonContiguous)},
        {"lengths",
         {{0, 3840, 0, 3841}},
         TimingError::invalid_span(0, sequencer::kSpanReasonLengths)},
    };
    for (const auto& c : cases) {
        const auto got = sequencer::remap_clock(clock, c.spans);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.error) << c.name << ": " << got.error().to_string();
    }
    EXPECT_EQ(TimingError::invalid_span(1, sequencer::kSpanReasonContiguous).to_string(),
              "remapping span 1: performance spans must be contiguous and start at zero");
}

TEST(ClockSpanWalk, SplitsAtBarLinesAndMeterPoints) {
    struct Span {
        std::uint64_t start, end, bar, offset;
        std::uint8_t num;
        bool operator==(const Span&) const = default;
    };
    const auto walk = [](const Clock& clock, std::uint64_t start, std::uint64_t end) {
        std::vector<Span> spans;
        sequencer::ClockSpanWalk w(clock, start, end);
        // next_clock_span moves the walk forward and returns nothing at the end, which ends the
        // loop.
        while (auto s = sequencer::next_clock_span(w)) {
            spans.push_back({s->start_tick, s->end_tick, s->bar_ordinal, s->offset_in_bar,
                             s->time_signature.numerator});
        }
        return spans;
    };
    const Clock plain = clock_of(7680);
    EXPECT_EQ(walk(plain, 0, 7680), (std::vector<Span>{{0, 3840, 0, 0, 4}, {3840, 7680, 1, 0, 4}}));
    EXPECT_EQ(walk(plain, 1000, 5000),
              (std::vector<Span>{{1000, 3840, 0, 1000, 4}, {3840, 5000, 1, 0, 4}}));
    EXPECT_TRUE(walk(plain, 960, 960).empty());
    EXPECT_TRUE(walk(plain, 5000, 1000).empty());
    // The end is cut back to the clock's length, 7680. The start is 7000 - 3840 = 3160 ticks into
    // bar 1.
    EXPECT_EQ(walk(plain, 7000, 9999), (std::vector<Span>{{7000, 7680, 1, 3160, 4}}));

    // A continuing point splits a bar without a new ordinal; a changing one
    // opens a bar.
    const Clock changing = clock_of(9000, {point(1920, 4, 4, 1920), point(4800, 3, 4)});
    // The split at 1920 keeps bar 0 and goes on at offset 1920. The 3/4 point at 4800 ends bar 1
    // after 960 ticks and opens bar 2, which lasts until 4800 + 2880 = 7680.
    EXPECT_EQ(walk(changing, 0, 9000), (std::vector<Span>{{0, 1920, 0, 0, 4},
                                                          {1920, 3840, 0, 1920, 4},
                                                          {3840, 4800, 1, 0, 4},
                                                          {4800, 7680, 2, 0, 3},
                                                          {7680, 9000, 3, 0, 3}}));
    EXPECT_EQ(walk(changing, 5000, 6000), (std::vector<Span>{{5000, 6000, 2, 200, 3}}));
}

TEST(CanonicalMeterPoints, DropsRedundantPointsAndRebuildsTheSameMap) {
    const std::vector<MeterPoint> written{
        point(0, 4, 4),                 // the initial meter again
        point(1920, 4, 4, 1920),        // continues bar 0
        point(3840, 3, 4),              // a real change
        point(3840 + 2880, 3, 4),       // on the bar line of the same grid
        point(12000, 3, 4, 0, {2, 1}),  // new grouping
    };
    const Clock clock = clock_of(20000, written);
    const std::vector<MeterPoint> canonical = sequencer::canonical_meter_points(clock);
    // Three points go because the grid is the same without them. The one at 12000 stays: it
    // changes the grouping, and being 2400 ticks into a 3/4 bar with phase 0 it also starts a new
    // bar.
    EXPECT_EQ(canonical, (std::vector<MeterPoint>{point(3840, 3, 4), written[4]}));
    const Clock rebuilt = clock_of(20000, canonical);
    expect_same_positions(rebuilt, clock, 0, 11);
    // Reducing the rebuilt clock again must change nothing.
    EXPECT_EQ(sequencer::canonical_meter_points(rebuilt), canonical);
}

}  // namespace
