/*
 * Checks the rules that make a chart meter capture valid for its plan. Small builders assemble a
 * schema 6 plan whose section settings, captured sources and occurrences agree, and the tests then
 * break one relation at a time and compare the error text. The rules cover matching key sets,
 * limits on sources, points and bars, occurrences that tile the performance, and performed meters
 * that match their source. Two helpers behind the check, the point count and the bar count, are
 * also called directly, and a last test covers when two clocks count as equal.
 */
#include "arranger/accompaniment/chart/meter_capture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arranger {
namespace {

using sequencer::MeterPoint;
using sequencer::TimeSignature;

constexpr std::uint64_t kBar = 3840;  // 4/4 at 960 ticks per quarter

std::string text_of(const std::expected<void, BandError>& result) {
    return result ? std::string("ok") : result.error().to_string();
}

std::string options_text(const char* message) {
    // Building the expected text through BandError adds the same prefix that real option errors
    // carry, so tests can state the bare message.
    return BandError::options(message).to_string();
}

SectionOccurrence occurrence(const std::string& source, std::uint64_t source_start,
                             std::uint64_t source_end, std::uint64_t start, std::uint64_t end) {
    // Repeats of one source share the same step name, and the final zero is the repeat index,
    // which repeated_plan raises for its second pass.
    return SectionOccurrence{"step-" + source, source, source_start, source_end, start, end, 0};
}

CapturedChartSource chart_source(std::uint64_t start, std::uint64_t end,
                                 TimeSignature meter = {4, 4}) {
    // Revision and pulse keep their defaults, which have to agree with the ChartPulse{1, 0} of
    // chart_plan for the valid cases to pass.
    CapturedChartSource source;
    source.start_tick = start;
    source.end_tick = end;
    source.numerator = meter.numerator;
    source.denominator = meter.denominator;
    return source;
}

// A chart plan of `length` ticks whose sources all play at revision 1, even
// eighths; occurrences and sources are added by the tests.
AccompanimentPlan chart_plan(std::uint64_t length, TimeSignature meter = {4, 4}) {
    AccompanimentPlan plan;
    plan.schema_version = 6;
    plan.time_signature = meter;
    plan.length_ticks = length;
    plan.options.chart_pulse = ChartPulse{1, 0};
    plan.chart_capture = ChartMeterCapture{};
    return plan;
}

void add_source(AccompanimentPlan& plan, const std::string& key, CapturedChartSource source) {
    SectionBandSettings settings;
    settings.style_id = "rock";
    // Copies the policy from the source before the source is moved away below. Writing settings
    // and source under one key keeps the two key sets equal, as the check demands.
    settings.options.chart_pulse = ChartPulse{source.meter_revision, source.pulse};
    plan.section_settings[key] = settings;
    plan.chart_capture->sources[key] = std::move(source);
}

// Source "a" over one 4/4 bar, played twice.
AccompanimentPlan repeated_plan() {
    AccompanimentPlan plan = chart_plan(2 * kBar);
    add_source(plan, "a", chart_source(0, kBar));
    // Both passes read source ticks 0 to 3840; the first plays at 0 to 3840 and the second at 3840
    // to 7680, which fills the plan's length exactly.
    plan.occurrences = {occurrence("a", 0, kBar, 0, kBar),
                        occurrence("a", 0, kBar, kBar, 2 * kBar)};
    plan.occurrences[1].repeat_index = 1;
    return plan;
}

std::expected<void, BandError> validate(const AccompanimentPlan& plan) {
    return validate_chart_meter_capture(*plan.chart_capture, plan);
}

TEST(ChartPulseCapture, PlansWithoutCaptureClaimNoPulse) {
    const char* const kText = "chart pulse settings require an explicit schema 6 clock capture";
    AccompanimentPlan plain;
    plain.length_ticks = kBar;
    // The loop leaves the schema at 5, so the two pulse variants copied below are refused for
    // their pulse and not for their schema.
    for (std::uint32_t schema = 1; schema <= 5; ++schema) {
        plain.schema_version = schema;
        EXPECT_EQ(text_of(check_chart_pulse_capture(plain)), "ok") << schema;
    }
    AccompanimentPlan section_pulse = plain;
    section_pulse.section_settings["a"].options.chart_pulse = ChartPulse{};
    AccompanimentPlan plan_pulse = plain;
    plan_pulse.options.chart_pulse = ChartPulse{};
    AccompanimentPlan schema_six = plain;
    schema_six.schema_version = 6;
    AccompanimentPlan keyboard_six = plain;
    keyboard_six.schema_version = kKeyboardPlanSchema;
    keyboard_six.keyboard = KeyboardSourceMap{};
    // The plan's own word is the keyboard schema here, so the check has to look at the schema
    // recorded in the map to see that a capture is required.
    keyboard_six.keyboard->schema_version = 6;
    for (const AccompanimentPlan& plan : {section_pulse, plan_pulse, schema_six, keyboard_six}) {
        EXPECT_EQ(text_of(check_chart_pulse_capture(plan)), options_text(kText));
    }
    // With a capture, the capture is validated.
    EXPECT_EQ(text_of(check_chart_pulse_capture(repeated_plan())), "ok");
    AccompanimentPlan broken = repeated_plan();
    broken.chart_capture->schema = 2;
    EXPECT_EQ(text_of(check_chart_pulse_capture(broken)),
              options_text("chart meter capture requires schema 6 and exact source membership"));
}

TEST(ChartMeterCapture, EmptySourcesAdmitThePrimaryClock) {
    // With no sources and no occurrences the plan's own meter and meter points form the single
    // clock to check.
    AccompanimentPlan plan = chart_plan(2 * kBar);
    EXPECT_EQ(text_of(validate(plan)), "ok");
    plan.chart_capture->meter_points = {MeterPoint{kBar, 0, {11, 8}, {}}};
    EXPECT_NE(text_of(validate(plan)), "ok");
    EXPECT_TRUE(text_of(validate(plan)).starts_with("invalid generation options: "));
    // A 3/4 bar is 2880 ticks, so the 3840 ticks after the change hold one full bar and a cut one,
    // and this is still accepted.
    plan.chart_capture->meter_points = {MeterPoint{kBar, 0, {3, 4}, {}}};
    EXPECT_EQ(text_of(validate(plan)), "ok");
    // Another revision is the policy's error.
    plan.options.chart_pulse->revision = 99;
    EXPECT_EQ(text_of(validate(plan)),
              options_text("unsupported published chart-meter revision 99"));
}

TEST(ChartMeterCapture, Membership) {
    const std::string kText =
        options_text("chart meter capture requires schema 6 and exact source membership");
    struct Case {
        const char* name;
        void (*change)(AccompanimentPlan&);
    };
    // Each row starts from a valid plan and makes one change, and each must end in the same
    // membership text, so the text does not tell which relation failed.
    const std::vector<Case> cases = {
        {"capture schema 2", [](AccompanimentPlan& p) { p.chart_capture->schema = 2; }},
        {"plan schema 5", [](AccompanimentPlan& p) { p.schema_version = 5; }},
        {"no plan pulse", [](AccompanimentPlan& p) { p.options.chart_pulse.reset(); }},
        {"extra settings key", [](AccompanimentPlan& p) { p.section_settings["b"]; }},
        {"other key",
         [](AccompanimentPlan& p) {
             // Renames the entry without altering its settings, so both maps still hold one key
             // and a comparison by size would not notice.
             auto node = p.section_settings.extract("a");
             node.key() = "b";
             p.section_settings.insert(std::move(node));
         }},
        {"occurrences without sources",
         [](AccompanimentPlan& p) {
             p.chart_capture->sources.clear();
             // Settings are cleared along with the sources so that those two agree and the
             // leftover occurrences alone cause the refusal.
             p.section_settings.clear();
         }},
        {"sources without occurrences", [](AccompanimentPlan& p) { p.occurrences.clear(); }},
    };
    for (const Case& c : cases) {
        AccompanimentPlan plan = repeated_plan();
        c.change(plan);
        EXPECT_EQ(text_of(validate(plan)), kText) << c.name;
    }
}

TEST(ChartMeterCapture, SourceCountBound) {
    for (const std::size_t count : {std::size_t{512}, std::size_t{513}}) {
        AccompanimentPlan plan = chart_plan(count * kBar);
        for (std::size_t i = 0; i < count; ++i) {
            // Starting at 1000 gives four-digit names, so the maps' string order is also the order
            // in which the sources are played.
            const std::string key = fmt::format("s{}", 1000 + i);
            add_source(plan, key, chart_source(i * kBar, (i + 1) * kBar));
            plan.occurrences.push_back(
                occurrence(key, i * kBar, (i + 1) * kBar, i * kBar, (i + 1) * kBar));
        }
        EXPECT_EQ(text_of(validate(plan)),
                  count == 512
                      ? std::string("ok")
                      : options_text("chart meter capture requires schema 6 and exact source "
                                     "membership"));
    }
}

TEST(ChartMeterCapture, PointBudget) {
    const char* const kText = "captured chart maps exceed the point budget";
    std::map<std::string, CapturedChartSource, std::less<>> sources;
    sources["a"].meter_points.resize(40000);
    // 40000 and 25535 make 65535 points, so one point of the plan's own reaches the limit of 65536
    // exactly.
    sources["b"].meter_points.resize(25535);
    const auto exact = count_capture_points(sources, 1);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(*exact, 65536u);
    // Goes one over the limit in two ways: 65535 source points with 2 of the plan's own, and 65537
    // of its own with no sources at all.
    for (const std::size_t own : {std::size_t{2}, std::size_t{65537}}) {
        const auto over = count_capture_points(own == 2 ? sources : decltype(sources){}, own);
        ASSERT_FALSE(over.has_value());
        EXPECT_EQ(over.error().to_string(), options_text(kText));
    }
    // Through the check, before any clock is built: 65,536 points reach the
    // clock (which refuses these), 65,537 do not.
    AccompanimentPlan plan = repeated_plan();
    // The added points are identical, so the second does not start after the first and the clock
    // rejects it. Seeing that text proves the count of 65536 was admitted.
    plan.chart_capture->meter_points.resize(65536);
    EXPECT_EQ(text_of(validate(plan)),
              options_text("meter points must have strictly increasing start ticks (point 1)"));
    plan.chart_capture->meter_points.resize(65537);
    EXPECT_EQ(text_of(validate(plan)), options_text(kText));
}

TEST(ChartMeterCapture, BarBudgetSpansSources) {
    const char* const kText = "captured chart sources exceed the bar budget";
    for (const std::uint64_t extra : {std::uint64_t{0}, std::uint64_t{1}}) {
        const std::uint64_t a_bars = 32768;
        // Each source stays below the limit by itself. Together they make 65536 bars, which pass,
        // or 65537, which do not, so the count has to carry over from one source to the next.
        const std::uint64_t b_bars = 32768 + extra;
        AccompanimentPlan plan = chart_plan((a_bars + b_bars) * kBar);
        add_source(plan, "a", chart_source(0, a_bars * kBar));
        add_source(plan, "b", chart_source(a_bars * kBar, (a_bars + b_bars) * kBar));
        plan.occurrences = {occurrence("a", 0, a_bars * kBar, 0, a_bars * kBar),
                            occurrence("b", a_bars * kBar, (a_bars + b_bars) * kBar, a_bars * kBar,
                                       (a_bars + b_bars) * kBar)};
        EXPECT_EQ(text_of(validate(plan)), extra == 0 ? std::string("ok") : options_text(kText));
    }
    // A bar cut short by a meter point or the end counts as a step.
    auto clock = sequencer::build_clock(4, 4, 960, 2 * kBar + 10,
                                        std::vector<MeterPoint>{{kBar + 960, 960, {4, 4}, {}}}, 0);
    ASSERT_TRUE(clock.has_value());
    std::uint64_t bars = 0;
    ASSERT_TRUE(admit_clock_written_meters(*clock, 1, 0, bars).has_value());
    EXPECT_EQ(bars, 4u);
    // Three steps would still fit, so the clock's fourth goes over the limit. The running count
    // belongs to the caller and is not reset by the call.
    bars = kMaxCapturedChartBars - 3;
    const auto over = admit_clock_written_meters(*clock, 1, 0, bars);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().to_string(), options_text(kText));
}

TEST(ChartMeterCapture, OccurrencesTileThePerformance) {
    constexpr std::uint64_t kHalf = 1920;  // one 2/4 bar
    auto tiled = [](std::uint64_t second_start, std::uint64_t second_end) {
        AccompanimentPlan plan = chart_plan(2 * kHalf, {2, 4});
        add_source(plan, "a", chart_source(0, kHalf, {2, 4}));
        plan.occurrences = {
            occurrence("a", 0, kHalf, 0, kHalf),
            occurrence("a", 0, second_end - second_start, second_start, second_end)};
        return plan;
    };
    EXPECT_EQ(text_of(validate(tiled(1920, 3840))), "ok");
    // Starting at 1940 leaves a gap of 20 ticks after the first pass, and the next case at 1900
    // overlaps it by 20; both break the tiling.
    EXPECT_EQ(text_of(validate(tiled(1940, 3840))),
              options_text("captured chart occurrences must cover one contiguous performance"));
    EXPECT_EQ(text_of(validate(tiled(1900, 3800))),
              options_text("captured chart occurrences must cover one contiguous performance"));
    // The passes join without a gap but end at 3600, which is 240 ticks short of the plan's 3840.
    EXPECT_EQ(text_of(validate(tiled(1920, 3600))),
              options_text("captured chart occurrences do not cover the whole performance"));
    AccompanimentPlan longer = tiled(1920, 3840);
    // The source range is now 1919 ticks against 1920 performed, and a pass must be as long as the
    // source range it plays.
    longer.occurrences[1].source_end -= 1;
    EXPECT_EQ(text_of(validate(longer)),
              options_text("chart occurrence is outside its canonical source"));
    AccompanimentPlan outside = tiled(1920, 3840);
    outside.occurrences[1].source_start = 1;
    // The length is still 1920, but the range ends one tick past the source's end at 1920.
    outside.occurrences[1].source_end = 1921;
    EXPECT_EQ(text_of(validate(outside)),
              options_text("chart occurrence is outside its canonical source"));
}

TEST(ChartMeterCapture, PerformedMetersMustMatchTheirSource) {
    // A point the performance repeats on a bar line is redundant.
    AccompanimentPlan redundant = repeated_plan();
    redundant.chart_capture->meter_points = {MeterPoint{0, 0, {4, 4}, {}},
                                             MeterPoint{kBar, 0, {4, 4}, {}}};
    EXPECT_EQ(text_of(validate(redundant)), "ok");

    AccompanimentPlan phase = repeated_plan();
    // Shifts the source's bar phase by one tick while the performance stays at phase 0; equal time
    // signatures are not enough.
    phase.chart_capture->sources["a"].meter_points = {MeterPoint{0, 1, {4, 4}, {}}};
    EXPECT_EQ(text_of(validate(phase)),
              options_text("performed chart meter, grouping or phase differs from its source"));

    // A 7/8 bar at 960 ticks per quarter lasts 7 x 480 = 3360 ticks.
    AccompanimentPlan grouping = chart_plan(2 * 3360, {7, 8});
    add_source(grouping, "a", chart_source(0, 3360, {7, 8}));
    grouping.chart_capture->sources["a"].meter_points = {MeterPoint{0, 0, {7, 8}, {4, 3}}};
    grouping.occurrences = {occurrence("a", 0, 3360, 0, 3360),
                            occurrence("a", 0, 3360, 3360, 6720)};
    EXPECT_EQ(text_of(validate(grouping)),
              options_text("performed chart meter, grouping or phase differs from its source"));
    // One performed point at tick 0 carries the 4 + 3 grouping through both passes, so the repeat
    // needs no point of its own.
    grouping.chart_capture->meter_points = {MeterPoint{0, 0, {7, 8}, {4, 3}}};
    EXPECT_EQ(text_of(validate(grouping)), "ok");
}

TEST(ChartMeterCapture, SourcePolicies) {
    AccompanimentPlan first = repeated_plan();
    first.options.chart_pulse->pulse = 1;
    EXPECT_EQ(text_of(validate(first)),
              options_text("chart plan's primary pulse differs from its first source"));

    AccompanimentPlan policy = repeated_plan();
    // The settings keep the old pulse 0 that add_source copied. The plan's pulse now differs from
    // the source's as well, yet the policy text is the one returned.
    policy.chart_capture->sources["a"].pulse = 1;
    EXPECT_EQ(text_of(validate(policy)),
              options_text("captured chart policy differs from its source settings"));

    AccompanimentPlan range = repeated_plan();
    // Start and end are both 0, and an empty source range is refused.
    range.chart_capture->sources["a"].end_tick = 0;
    EXPECT_EQ(text_of(validate(range)), options_text("invalid captured chart source range"));

    AccompanimentPlan unplayed = repeated_plan();
    // Settings and sources both gain "b", so the key sets still match and the missing occurrence
    // is what fails.
    add_source(unplayed, "b", chart_source(kBar, 2 * kBar));
    EXPECT_EQ(text_of(validate(unplayed)),
              options_text("chart capture must contain exactly its performed source clocks"));
}

TEST(ChartMeterCapture, ClocksEqualIgnoringRedundantPoints) {
    auto clock = [](std::uint16_t tpq, std::vector<MeterPoint> points) {
        // Builds two 4/4 bars at the given resolution. The result is dereferenced directly, so the
        // points passed in must form a valid clock.
        return *sequencer::build_clock(4, 4, tpq, 2 * 4 * tpq, points, 0);
    };
    EXPECT_TRUE(chart_clocks_equal(clock(960, {}), clock(960, {{0, 0, {4, 4}, {}}})));
    EXPECT_TRUE(chart_clocks_equal(clock(960, {}), clock(960, {{kBar, 0, {4, 4}, {}}})));
    // Both clocks hold two 4/4 bars, but at 480 ticks per quarter the tick positions mean
    // something else, so they are not equal.
    EXPECT_FALSE(chart_clocks_equal(clock(960, {}), clock(480, {})));
    EXPECT_FALSE(
        chart_clocks_equal(clock(960, {}), *sequencer::build_clock(4, 4, 960, 3 * kBar, {}, 0)));
    EXPECT_FALSE(
        chart_clocks_equal(clock(960, {}), *sequencer::build_clock(3, 4, 960, 2 * kBar, {}, 0)));
    EXPECT_FALSE(chart_clocks_equal(clock(960, {}), clock(960, {{kBar, 0, {3, 4}, {}}})));
    // The time signature repeats the current one, yet the 1 + 3 grouping makes this point
    // meaningful, unlike the plain 4/4 points above.
    EXPECT_FALSE(chart_clocks_equal(clock(960, {}), clock(960, {{kBar, 0, {4, 4}, {1, 3}}})));
}

}  // namespace
}  // namespace arranger
