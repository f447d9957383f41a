// One source section generated on its own: the slow-practice tempo rules and
// locked tracks of the section road, and the pulse, ALT TIME, guitar and lock
// rules of the chart-meter road.
#include "arranger/accompaniment/section_arrangement/generation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../generate/engine/plan_fixtures.hpp"
#include "arranger/style/builtin.hpp"
#include "section_fixtures.hpp"

namespace arranger {
namespace {

using section_testing::error_text;

// Rock plays 70..=200 BPM.
const StyleManifest& rock() {
    // Built on the first call and shared by reference afterwards, so the tests plan with the same
    // manifest.
    static const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    return manifest;
}

sequencer::Song source(float tempo) {
    // Chords and form are fixed here and only the tempo varies, so differences between plans come
    // from tempo, options or the previous segment.
    sequencer::Song song = plan_testing::written_song({"G", "D", "Em", "C"});
    song.tempo_bpm = tempo;
    return song;
}

GenerationOptions practice() {
    GenerationOptions options;
    options.slow_practice = 1;
    return options;
}

GenerationOptions chart_options(std::uint8_t pulse = 0) {
    GenerationOptions options;
    // The chart road refuses options without a pulse policy, so its tests start from here and
    // change one thing at a time.
    options.chart_pulse = ChartPulse{1, pulse};
    return options;
}

AccompanimentPlan planned(std::expected<AccompanimentPlan, BandError> result) {
    // A function that returns a value cannot use ASSERT, so a failed plan is recorded with its
    // error text and replaced by an empty plan. The caller can then go on without reading a result
    // that is not there.
    EXPECT_TRUE(result.has_value()) << error_text(result);
    return result ? std::move(*result) : AccompanimentPlan{};
}

TEST(PlanSection, SlowPracticeGeneratesAtTheStylesMinimumAndRecordsTheSectionTempo) {
    // Rock starts at 70 BPM, so a section at 60 is composed as if at 70 while the plan still
    // records 60.
    const AccompanimentPlan slow =
        planned(plan_section(source(60.0f), rock(), practice(), nullptr));
    EXPECT_EQ(slow.tempo_bpm, 60.0f);
    EXPECT_EQ(slow.schema_version, 4u);
    EXPECT_EQ(slow.options.slow_practice, std::optional<std::uint32_t>(1));
    EXPECT_FALSE(slow.drum_events.empty());

    // Its events are those of the section generated at 70 BPM itself.
    const AccompanimentPlan at_minimum =
        planned(plan_section(source(70.0f), rock(), GenerationOptions{}, nullptr));
    // The schema follows the options: 1 for a plain plan and 4 once slow practice is set. Tempo
    // and schema therefore differ between the two plans, and only their events can be compared.
    EXPECT_EQ(at_minimum.schema_version, 1u);
    EXPECT_TRUE(slow.drum_events == at_minimum.drum_events);
    EXPECT_TRUE(slow.bass_events == at_minimum.bass_events);

    // Above the minimum slow practice changes only the records.
    const AccompanimentPlan above =
        planned(plan_section(source(90.0f), rock(), practice(), nullptr));
    // 90 already lies within the style's range, so the tempo is kept, yet the plan still carries
    // the slow-practice schema.
    EXPECT_EQ(above.tempo_bpm, 90.0f);
    EXPECT_EQ(above.schema_version, 4u);
}

TEST(PlanSection, BelowTheMinimumNeedsSlowPracticeOrBothLockedTracks) {
    // The same text is expected with no lock and with a single lock, so it is kept in one place.
    const std::string refusal =
        "invalid generation options: below-style-minimum generation requires an explicit source "
        "slow-practice revision; old sources can only preserve both locked tracks";
    EXPECT_EQ(error_text(plan_section(source(60.0f), rock(), GenerationOptions{}, nullptr)),
              refusal);
    GenerationOptions revision_two;
    // The field holds a revision number and not a switch: 1 is accepted above, while 2 is refused
    // with its own text before the tempo rule is reported.
    revision_two.slow_practice = 2;
    EXPECT_EQ(error_text(plan_section(source(60.0f), rock(), revision_two, nullptr)),
              "invalid generation options: unsupported slow-practice generation revision");

    // A previous segment at the section's tempo that supplies both tracks.
    const AccompanimentPlan previous =
        planned(plan_section(source(60.0f), rock(), practice(), nullptr));
    // With both tracks copied nothing has to be composed at 60 BPM, so the style's minimum does
    // not stand in the way and slow practice is not needed.
    GenerationOptions locked;
    locked.bass_locked = 1;
    locked.drums_locked = 1;
    const AccompanimentPlan kept = planned(plan_section(source(60.0f), rock(), locked, &previous));
    EXPECT_EQ(kept.tempo_bpm, 60.0f);
    // The schema comes from the present options and is not inherited: previous was made with slow
    // practice and has 4, while this plan has 1.
    EXPECT_EQ(kept.schema_version, 1u);
    EXPECT_TRUE(kept.drum_events == previous.drum_events);
    EXPECT_TRUE(kept.bass_events == previous.bass_events);

    // One locked track is not enough below the minimum.
    GenerationOptions drums_only;
    // The bass would have to be composed anew below the minimum, so a valid previous segment does
    // not help.
    drums_only.drums_locked = 1;
    EXPECT_EQ(error_text(plan_section(source(60.0f), rock(), drums_only, &previous)), refusal);
}

TEST(PlanSection, LockedTracksNeedThePreviousTempoBitForBit) {
    const AccompanimentPlan previous =
        planned(plan_section(source(100.0f), rock(), GenerationOptions{}, nullptr));
    GenerationOptions locked;
    locked.drums_locked = 1;
    // Shows that the lock itself is acceptable at an equal tempo, so the refusal that follows can
    // only come from the changed tempo.
    EXPECT_TRUE(plan_section(source(100.0f), rock(), locked, &previous).has_value());
    // The next float above 100 is about 0.0000076 higher. A comparison with any practical
    // tolerance would accept it, and the locked events would then belong to a slightly different
    // tempo.
    const float one_bit_off = std::nextafter(100.0f, 200.0f);
    EXPECT_EQ(error_text(plan_section(source(one_bit_off), rock(), locked, &previous)),
              "locked accompaniment is incompatible: locked sources must already match the "
              "actual practice tempo before reference planning");
    // Without a lock the previous tempo does not matter.
    EXPECT_TRUE(
        plan_section(source(one_bit_off), rock(), GenerationOptions{}, &previous).has_value());
}

TEST(PlanChartMeterSection, ComposesUnderThePulseAndAttachesTheCapture) {
    const AccompanimentPlan plan =
        planned(plan_chart_meter_section(source(100.0f), rock(), chart_options(), nullptr));
    // Chart plans have a schema of their own, and the capture attached here is what a later lock
    // is checked against.
    EXPECT_EQ(plan.schema_version, 6u);
    EXPECT_EQ(plan.tempo_bpm, 100.0f);
    ASSERT_TRUE(plan.chart_capture.has_value());
    EXPECT_EQ(plan.options.chart_pulse, (std::optional<ChartPulse>(ChartPulse{1, 0})));
    EXPECT_FALSE(plan.drum_events.empty());

    // Slow practice composes at the minimum and records the section's tempo.
    GenerationOptions slow = chart_options();
    // The pulse policy stays set, so this combines both rules: the plan keeps the real 60 BPM and
    // the slow-practice revision next to each other.
    slow.slow_practice = 1;
    const AccompanimentPlan practised =
        planned(plan_chart_meter_section(source(60.0f), rock(), slow, nullptr));
    EXPECT_EQ(practised.tempo_bpm, 60.0f);
    EXPECT_EQ(practised.options.slow_practice, std::optional<std::uint32_t>(1));
}

TEST(PlanChartMeterSection, ComposesWithTheBassTouchOff) {
    const AccompanimentPlan plain =
        planned(plan_chart_meter_section(source(100.0f), rock(), chart_options(), nullptr));
    // The touch setting must not influence composition: values 1, 2 and 3 have to give exactly the
    // bass events of the plan without it.
    for (const std::uint8_t touch : {1, 2, 3}) {
        GenerationOptions touched = chart_options();
        touched.bass_touch = touch;
        const AccompanimentPlan plan =
            planned(plan_chart_meter_section(source(100.0f), rock(), touched, nullptr));
        // The braces turn the 8-bit value into an int, because a uint8_t would be printed as a
        // character in a failure message.
        EXPECT_EQ(plan.bass_events, plain.bass_events) << int{touch};
    }
}

TEST(PlanChartMeterSection, RefusalsCarryTheirTexts) {
    // The options built here differ from the accepted chart options in one respect apiece: a
    // missing pulse, half time, a guitar lock, and a bass lock with no previous segment to copy
    // from.
    GenerationOptions no_pulse;
    GenerationOptions half_time = chart_options();
    half_time.alt_time = kAltTimeHalf;
    GenerationOptions guitar_locked = chart_options();
    guitar_locked.guitar_locked = 1;
    GenerationOptions bass_locked = chart_options();
    bass_locked.bass_locked = 1;
    struct Case {
        const char* name;
        GenerationOptions options;
        std::string text;
    };
    for (const Case& c : {
             Case{"no pulse", no_pulse,
                  "invalid generation options: every performed chart source needs its explicit "
                  "pulse policy; legacy sources are not silently reinterpreted"},
             Case{"half time", half_time,
                  "invalid generation options: unsupported chart meter revision or scaled source "
                  "interpretation"},
             Case{"guitar lock", guitar_locked,
                  "invalid generation options: chart source rhythm requires normal ALT and an "
                  "independent guitar capture"},
             Case{"lock without previous", bass_locked,
                  "invalid generation options: locked chart source requires its previous "
                  "canonical capture"},
         }) {
        // Adds the case name to a failure message, since the cases share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(plan_chart_meter_section(source(100.0f), rock(), c.options, nullptr)),
                  c.text);
    }
}

TEST(PlanChartMeterSection, ADrumLockKeepsTheNewBassAndCopiesThePreviousDrums) {
    const AccompanimentPlan previous =
        planned(plan_chart_meter_section(source(100.0f), rock(), chart_options(), nullptr));
    GenerationOptions locked = chart_options();
    // Only the drums are locked. The new seed makes the two tracks tell different stories: equal
    // drums show copying, and a changed bass shows that it was composed again.
    locked.drums_locked = 1;
    locked.seed = 99;  // a new take: the unlocked bass changes
    const AccompanimentPlan plan =
        planned(plan_chart_meter_section(source(100.0f), rock(), locked, &previous));
    EXPECT_TRUE(plan.drum_events == previous.drum_events);
    EXPECT_FALSE(plan.bass_events == previous.bass_events);
    // The copied drums keep the sampled revision of the segment they come from, and a previous
    // plan without one counts as revision 1.
    EXPECT_EQ(plan.sampled_revision, previous.sampled_revision.value_or(1));
    EXPECT_EQ(plan.options.drums_locked, 1);

    // The previous segment must be the same source under the same policy.
    const std::string differs =
        "locked accompaniment is incompatible: locked chart source differs in native tempo, "
        "meter, phase or pulse policy";
    // The tempo is 101 against the captured 100, and the next check changes the pulse instead.
    // Both are reported with one shared text, so the message does not tell which of them differed.
    EXPECT_EQ(error_text(plan_chart_meter_section(source(101.0f), rock(), locked, &previous)),
              differs);
    GenerationOptions triplet = chart_options(1);
    triplet.drums_locked = 1;
    EXPECT_EQ(error_text(plan_chart_meter_section(source(100.0f), rock(), triplet, &previous)),
              differs);
    // A chart plan without its capture can never satisfy a lock.
    AccompanimentPlan uncaptured = previous;
    // Tempo and pulse policy of the request match here, so the refusal rests on the missing chart
    // records: the previous plan has events to copy but nothing to prove which source they belong
    // to.
    uncaptured.chart_capture.reset();
    uncaptured.options.chart_pulse.reset();
    uncaptured.schema_version = 1;
    EXPECT_EQ(error_text(plan_chart_meter_section(source(100.0f), rock(), locked, &uncaptured)),
              differs);
}

}  // namespace
}  // namespace arranger
