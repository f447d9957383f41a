// The band composition entry: the meter gate, the private registration of the
// style, the previous-plan preparation and the choice of road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/accompaniment/band/compose.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "band_fixture.hpp"

namespace arranger {
namespace {

using plan_testing::kBar;

const StyleManifest& rock() {
    static const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    return manifest;
}

sequencer::Song chart_song(float tempo = 120.0f) {
    sequencer::Song song = plan_testing::written_song({"G", "D", "Em", "C"});
    song.tempo_bpm = tempo;
    return song;
}

// A 5/4 song of two bars.
sequencer::Song five_four_song() {
    sequencer::Song song = plan_testing::written_song({"G", "D"});
    const std::uint64_t bar = 5 * 960;
    song.time_signature = {5, 4};
    song.length_ticks = 2 * bar;
    song.sections[0].end_tick = song.length_ticks;
    song.chords[0].length_ticks = bar;
    song.chords[1].start_tick = bar;
    song.chords[1].length_ticks = bar;
    return song;
}

struct Composition {
    sequencer::Song song;
    sequencer::PerformanceSequence timeline;
    sequencer::CompiledPerformance performed;
};

Composition of(const sequencer::Song& song, sequencer::PerformanceSequence timeline = {}) {
    Composition c{song, std::move(timeline), {}};
    if (c.timeline.steps.empty()) c.timeline = sequencer::default_sequence(song);
    auto compiled = sequencer::compile_performance(song, c.timeline);
    EXPECT_TRUE(compiled.has_value()) << compiled.error().to_string();
    if (compiled) c.performed = std::move(*compiled);
    return c;
}

std::expected<AccompanimentPlan, std::string> compose(
    const Composition& c, const StyleManifest& manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous = std::nullopt) {
    return compose_band(c.song, c.timeline, c.performed, manifest, options, previous);
}

AccompanimentPlan composed(const Composition& c, const StyleManifest& manifest,
                           const GenerationOptions& options,
                           const std::optional<AccompanimentPlan>& previous = std::nullopt) {
    auto plan = compose(c, manifest, options, previous);
    EXPECT_TRUE(plan.has_value()) << plan.error();
    return plan ? std::move(*plan) : AccompanimentPlan{};
}

std::string error_of(const std::expected<AccompanimentPlan, std::string>& result) {
    return result ? std::string("<no error>") : result.error();
}

void expect_valid(const AccompanimentPlan& plan) {
    const auto valid = validate_accompaniment_plan(plan);
    EXPECT_TRUE(valid.has_value()) << valid.error().to_string();
}

TEST(ComposeBand, TheMeterGateNamesTheDisplayNameAndYieldsToAChartPulse) {
    StyleManifest four_four = rock();
    four_four.supported_time_signatures = {{4, 4}};
    const Composition five = of(five_four_song());
    const std::string gate = "Style '" + four_four.metadata.display_name +
                             "' does not support 5/4. Your source and chart are retained. Choose a "
                             "compatible style or edit the chart meter before generating.";
    ASSERT_NE(four_four.metadata.display_name, std::string(four_four.id.text()));
    EXPECT_EQ(error_of(compose(five, four_four, GenerationOptions{})), gate);

    GenerationOptions pulse;
    pulse.chart_pulse = ChartPulse{1, 0};
    const std::string past_gate = error_of(compose(five, four_four, pulse));
    EXPECT_NE(past_gate, gate);
    EXPECT_NE(past_gate, "<no error>");  // the chart-meter road refuses 5/4 itself
    // With the meter listed the chart-meter road composes it.
    EXPECT_EQ(composed(five, rock(), pulse).schema_version, 6u);
}

TEST(ComposeBand, RefusalsOfTheStyleLocksAndTempoRange) {
    StyleManifest blank = rock();
    blank.metadata.display_name = "  ";
    const std::string invalid = error_of(compose(of(chart_song()), blank, GenerationOptions{}));
    EXPECT_NE(invalid.find("invalid style manifest"), std::string::npos) << invalid;
    EXPECT_NE(invalid.find("displayName"), std::string::npos) << invalid;

    GenerationOptions bass_lock;
    bass_lock.bass_locked = 1;
    EXPECT_EQ(error_of(compose(of(chart_song()), rock(), bass_lock)),
              "invalid generation options: track locks require "
              "regenerate_accompaniment_for_style and a previous plan");

    StyleManifest narrow = rock();
    narrow.minimum_bpm = 60.0f;
    narrow.preferred_bpm = 120.0f;
    narrow.maximum_bpm = 180.0f;
    EXPECT_EQ(error_of(compose(of(chart_song(200.0f)), narrow, GenerationOptions{})),
              "invalid generation options: style `rock` supports 60.0..=180.0 BPM, not 200.0 BPM");
}

TEST(ComposeBand, EngineOptionsLeaveKeyboardAndGuitarToTheFinishingPass) {
    GenerationOptions options;
    options.guitar = GuitarOptions{};
    options.guitar_locked = 1;
    options.keyboard_controls = {1, 2, 3, 4, 2};
    options.keyboard_seed_offset = 9;
    options.keyboard_locked = 1;
    options.keyboard_level_mode = kLevelRaise;
    options.keyboard_mode = 0;
    options.keyboard_touch = 2;
    options.bass_controls.level = 7;
    const GenerationOptions engine = band_engine_options(options);
    GenerationOptions expected = options;
    expected.guitar.reset();
    expected.guitar_locked = 0;
    expected.keyboard_controls = {};
    expected.keyboard_seed_offset = 0;
    expected.keyboard_locked = 0;
    expected.keyboard_level_mode = kLevelKeep;
    expected.keyboard_mode = kKeyboardDisabled;
    EXPECT_EQ(engine, expected);
}

TEST(ComposeBand, SectionSettingsCollapseEqualSections) {
    const sequencer::Song song = band_testing::band_song();
    sequencer::PerformanceSequence timeline;
    timeline.steps = {{"s1", "a", 1}, {"s2", "b", 1}, {"s3", "a", 2}};
    GenerationOptions options;
    options.seed = 5;
    const SectionSettingsMap settings = band_section_settings(song, timeline, rock(), options);
    ASSERT_EQ(settings.size(), 2u);
    for (const char* key : {"a", "b"}) {
        const SectionBandSettings& entry = settings.at(key);
        EXPECT_EQ(entry.style_id, "rock");
        EXPECT_EQ(entry.manifest, std::optional<StyleManifest>(rock()));
        EXPECT_EQ(entry.options, options);
    }
    // An empty timeline stands for the song's default sequence.
    EXPECT_EQ(band_section_settings(song, {}, rock(), options).size(), 2u);
}

TEST(ComposeBand, APreviousPlanWithoutRhythmCaptureKeepsItsLockedDrums) {
    const Composition c = of(chart_song());
    const AccompanimentPlan previous = composed(c, rock(), GenerationOptions{});
    GenerationOptions retake;
    retake.seed = 1234;
    retake.drums_locked = 1;
    const AccompanimentPlan plan = composed(c, rock(), retake, previous);
    EXPECT_TRUE(plan.drum_events == previous.drum_events);
    EXPECT_FALSE(plan.bass_events == previous.bass_events);
    expect_valid(plan);
}

TEST(ComposeBand, APreviousPlanWithRhythmCaptureIsRebuiltFromItsCapturedParts) {
    const Composition c = of(plan_testing::rhythm_song());
    const AccompanimentPlan previous = composed(c, rock(), GenerationOptions{});
    ASSERT_TRUE(previous.rhythm_capture.has_value());
    EXPECT_EQ(previous.schema_version, 5u);

    // Both tracks locked: the captured (unplayed) parts are kept and played
    // again, giving the previous plan back.
    GenerationOptions locked;
    locked.bass_locked = 1;
    locked.drums_locked = 1;
    const AccompanimentPlan again = composed(c, rock(), locked, previous);
    EXPECT_TRUE(again.drum_events == previous.drum_events);
    EXPECT_TRUE(again.bass_events == previous.bass_events);
    EXPECT_TRUE(again.rhythm_capture == previous.rhythm_capture);

    // A capture that no longer replays is refused while preparing.
    AccompanimentPlan broken = previous;
    broken.drum_events.pop_back();
    const std::string refused = error_of(compose(c, rock(), locked, broken));
    EXPECT_NE(refused, "<no error>");
}

TEST(ComposeBand, SlowPracticeTakesTheSectionRoadEvenForOneSection) {
    GenerationOptions options;
    options.slow_practice = 1;
    const AccompanimentPlan plan = composed(of(chart_song(60.0f)), rock(), options);
    EXPECT_EQ(plan.schema_version, 4u);
    EXPECT_EQ(plan.tempo_bpm, 60.0f);
    ASSERT_EQ(plan.occurrences.size(), 1u);
    EXPECT_EQ(plan.section_settings.size(), 1u);
    expect_valid(plan);
}

TEST(ComposeBand, LockedTracksOverASectionedPreviousPlanStayOnTheSectionRoad) {
    sequencer::PerformanceSequence aba;
    aba.steps = {{"s1", "a", 1}, {"s2", "b", 1}, {"s3", "a", 1}};
    const Composition c = of(band_testing::band_song(), aba);
    GenerationOptions practice;
    practice.slow_practice = 1;
    const AccompanimentPlan previous = composed(c, rock(), practice);
    ASSERT_EQ(previous.occurrences.size(), 3u);

    GenerationOptions locked;
    locked.seed = 99;
    locked.drums_locked = 1;
    const AccompanimentPlan plan = composed(c, rock(), locked, previous);
    EXPECT_EQ(plan.schema_version, 2u);  // sectioned, no longer slow practice
    EXPECT_EQ(plan.occurrences, previous.occurrences);
    EXPECT_TRUE(plan.drum_events == previous.drum_events);
    expect_valid(plan);
}

}  // namespace
}  // namespace arranger
