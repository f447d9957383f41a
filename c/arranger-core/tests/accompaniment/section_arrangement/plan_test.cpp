// The section arrangement plan: each source section planned once, its drums
// laid along every occurrence, one bass line for the performance, and the
// refusals of both forms.
#include "arranger/accompaniment/section_arrangement/plan.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "../band/band_fixture.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/section_arrangement/generation.hpp"
#include "arranger/accompaniment/section_arrangement/sources.hpp"
#include "base/digest.hpp"
#include "golden/golden.hpp"
#include "section_fixtures.hpp"

namespace arranger {
namespace {

using plan_testing::kBar;
using section_testing::error_text;

// The manifest is built on the first call and kept for the whole run, so the returned reference
// stays valid and later calls do not build it again.
const StyleManifest& rock() {
    static const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    return manifest;
}

// The default options leave slow practice unset and lock nothing; tests change single fields on
// the map entries afterwards.
SectionBandSettings rock_settings(const GenerationOptions& options = {}) {
    return SectionBandSettings{"rock", rock(), options};
}

GenerationOptions practice() {
    GenerationOptions options;
    options.slow_practice = 1;
    return options;
}

// Steps are numbered from 1 in playing order and played once, so {"a", "b", "a"} becomes s1, s2
// and s3. The two playings of a are separate steps, not repeats of one step, which matters for the
// labels checked below.
sequencer::PerformanceSequence steps(const std::vector<std::string>& order) {
    sequencer::PerformanceSequence sequence;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sequence.steps.push_back({fmt::format("s{}", i + 1), order[i], 1});
    }
    return sequence;
}

// The two entries are independent copies, so a test can alter the options of one section and leave
// the other as it was.
SectionSettingsMap both(const GenerationOptions& options = {}) {
    return {{"a", rock_settings(options)}, {"b", rock_settings(options)}};
}

// On failure the error text is added to the test report and an empty plan is returned. The caller
// then carries on, so checks that index into the plan need an assertion on its size first.
AccompanimentPlan built(std::expected<AccompanimentPlan, BandError> result) {
    EXPECT_TRUE(result.has_value()) << error_text(result);
    return result ? std::move(*result) : AccompanimentPlan{};
}

// The range is half open: an event exactly on `end` belongs to the next section, so neighbouring
// ranges never share one.
std::vector<DrumEvent> drums_in(const AccompanimentPlan& plan, std::uint64_t start,
                                std::uint64_t end) {
    std::vector<DrumEvent> events;
    for (const DrumEvent& e : plan.drum_events) {
        if (e.tick >= start && e.tick < end) events.push_back(e);
    }
    return events;
}

// A slow-practice plan given to plan_section as the previous segment, with
// slow practice off now: a performance plan with occurrences and a section
// plan without any are both read back as ordinary plans.
TEST(PlanSection, APreviousPracticePlanOfEitherShapeServesAnOrdinarySection) {
    const sequencer::Song song = band_testing::band_song();
    const AccompanimentPlan performed = built(
        build_section_plan(song, steps({"a", "b", "a"}), both(practice()), std::nullopt, false));
    // These assertions make sure the two previous plans really have the shapes the test is about:
    // schema 4 with three occurrences here, and schema 4 with none below.
    ASSERT_EQ(performed.schema_version, 4u);
    ASSERT_EQ(performed.occurrences.size(), 3u);
    const sequencer::Song section = band_testing::band_song();
    // A null previous plan means there is nothing to carry over.
    const AccompanimentPlan single = built(plan_section(section, rock(), practice(), nullptr));
    ASSERT_EQ(single.schema_version, 4u);
    ASSERT_TRUE(single.occurrences.empty());
    for (const AccompanimentPlan* previous : {&performed, &single}) {
        SCOPED_TRACE(previous->occurrences.size());
        const AccompanimentPlan plan =
            built(plan_section(section, rock(), GenerationOptions{}, previous));
        // Schema 1 and the unset option show that slow practice follows the new options and is not
        // inherited from the previous plan.
        EXPECT_EQ(plan.schema_version, 1u);
        EXPECT_FALSE(plan.options.slow_practice.has_value());
        EXPECT_TRUE(validate_accompaniment_plan(plan).has_value());
    }
}

TEST(BuildSectionPlan, ARepeatedSectionIsPlannedOnceAndPlayedTwice) {
    const sequencer::Song song = band_testing::band_song();  // a: bars 1-2, b: bars 3-4
    const AccompanimentPlan plan = built(
        build_section_plan(song, steps({"a", "b", "a"}), both(practice()), std::nullopt, false));
    EXPECT_EQ(plan.schema_version, 4u);
    EXPECT_EQ(plan.tempo_bpm, 120.0f);
    // Each section is two bars long, so three playings give six bars, and the third starts after
    // four.
    EXPECT_EQ(plan.length_ticks, 6 * kBar);
    ASSERT_EQ(plan.occurrences.size(), 3u);
    EXPECT_EQ(plan.occurrences[2].start, 4 * kBar);
    EXPECT_EQ(plan.occurrences[2].repeat_index, 0);  // step s3's first repetition
    // Settings and sampled laws are kept per source section, not per occurrence: two entries for
    // three playings.
    EXPECT_EQ(plan.section_settings.size(), 2u);
    EXPECT_EQ(plan.sampled_laws.size(), 2u);

    // Section a's own plan, as the section road makes it.
    auto source = extract_uniform_section_source(song, "a");
    ASSERT_TRUE(source.has_value());
    // The section is planned alone with the same settings and no previous plan. Its ticks start at
    // 0, which makes it the reference for both playings of a.
    const AccompanimentPlan section = built(plan_section(*source, rock(), practice(), nullptr));
    ASSERT_FALSE(section.drum_events.empty());
    // The first pair spells out its type so that the braced second one can take it. Section b's
    // range, from bar 3 to bar 4, is left out because the reference is a's plan.
    for (const auto& [start, step] : {std::pair{std::uint64_t{0}, "s1"}, {4 * kBar, "s3"}}) {
        SCOPED_TRACE(step);
        const std::vector<DrumEvent> played = drums_in(plan, start, start + 2 * kBar);
        // An equal count is required before the loop, which uses one index for both lists.
        ASSERT_EQ(played.size(), section.drum_events.size());
        for (std::size_t i = 0; i < played.size(); ++i) {
            // The only differences allowed are the shift by the occurrence's start and the labels.
            // An event at tick 0 of the section appears at 0 for s1 and at four bars for s3.
            EXPECT_EQ(played[i].tick, section.drum_events[i].tick + start);
            EXPECT_EQ(played[i].piece, section.drum_events[i].piece);
            EXPECT_EQ(played[i].velocity, section.drum_events[i].velocity);
            // The number after the step is the repeat index plus 1. It is 1 for s3 as well,
            // because that step is played once; the step id alone tells the two playings apart.
            EXPECT_EQ(played[i].section_id, fmt::format("performance-section:{}:1", step));
            ASSERT_TRUE(section.drum_events[i].chord_id.has_value());
            // The source chord id is kept behind the prefix, so it can be recovered from the
            // label.
            EXPECT_EQ(played[i].chord_id, fmt::format("performance-chord:{}:1:{}", step,
                                                      *section.drum_events[i].chord_id));
        }
    }
    const auto valid = validate_accompaniment_plan(plan);
    EXPECT_TRUE(valid.has_value()) << valid.error().to_string();
}

TEST(BuildSectionPlan, TheIdentityPerformanceKeepsSourceLabels) {
    const sequencer::Song song = band_testing::band_song();
    // Sections a and b are played once each in song order, so occurrences and source sections
    // coincide and the plain names remain unambiguous.
    const AccompanimentPlan plan =
        built(build_section_plan(song, steps({"a", "b"}), both(), std::nullopt, false));
    EXPECT_EQ(plan.schema_version, 2u);  // no section asked for slow practice
    ASSERT_FALSE(plan.drum_events.empty());
    for (const DrumEvent& e : plan.drum_events) {
        // Section a covers the first two bars, and an event exactly at two bars already belongs to
        // b.
        EXPECT_EQ(e.section_id, e.tick < 2 * kBar ? "a" : "b");
        ASSERT_TRUE(e.chord_id.has_value());
        // Searching backwards from position 0 can match only at the very start, so this says that
        // the id does not begin with the prefix.
        EXPECT_EQ(e.chord_id->rfind("performance-chord:", 0), std::string::npos);
    }
    // Event order by tick.
    for (std::size_t i = 1; i < plan.drum_events.size(); ++i) {
        // Equal ticks are allowed, since several drums can sound together.
        EXPECT_LE(plan.drum_events[i - 1].tick, plan.drum_events[i].tick);
    }
}

TEST(BuildSectionPlan, SettingsBoundAndMissingSettings) {
    const sequencer::Song song = band_testing::band_song();
    SectionSettingsMap many = both();
    // The loop runs on the size of the map, not on `i`: it starts at 2 entries and adds x0 to x509
    // to reach 512.
    for (int i = 0; many.size() < 512; ++i) many.emplace(fmt::format("x{}", i), rock_settings());
    EXPECT_TRUE(build_section_plan(song, steps({"a", "b"}), many, std::nullopt, false));
    // The 513th entry crosses the bound. The added sections are never played, so the limit applies
    // to the settings given and not to the performance.
    many.emplace("y", rock_settings());
    EXPECT_EQ(error_text(build_section_plan(song, steps({"a", "b"}), many, std::nullopt, false)),
              "invalid generation options: section arrangements require a bounded, nonempty "
              "performance");

    // Unlike the surplus entries above, a missing one for a played section is an error, and the
    // text names that section.
    SectionSettingsMap only_a{{"a", rock_settings()}};
    EXPECT_EQ(error_text(build_section_plan(song, steps({"a", "b"}), only_a, std::nullopt, false)),
              "invalid generation options: missing band settings for section 'b'");
}

TEST(BuildSectionPlan, RefusalsOfTheForms) {
    const sequencer::Song song = band_testing::band_song();
    SectionSettingsMap guitar = both();
    // Only section b asks for the guitar, and that is enough to refuse the whole performance.
    guitar.at("b").options.guitar_locked = 1;
    sequencer::Song metered = song;
    // One meter point at the start of bar 3 makes this song carry a meter map.
    metered.meter_points = {{2 * kBar, 0, {4, 4}, {}}};
    sequencer::Song played = song;
    played.playback_instructions = {{0, 480, 4, sequencer::InstructionPart::Drums}};
    SectionSettingsMap locked = both();
    // The lock is set on b alone and the calls below pass no previous plan, so there is nothing
    // the locked drums could be taken from.
    locked.at("b").options.drums_locked = 1;
    GenerationOptions pulse;
    pulse.chart_pulse = ChartPulse{1, 0};

    struct Case {
        const char* name;
        sequencer::Song song;
        SectionSettingsMap settings;
        bool chart_meter;
        std::string text;
    };
    // Each case fails for one reason and leaves the rest valid. `chart_meter` selects the form:
    // the meter map is refused with `false`, and the played instruction with `true`.
    for (const Case& c : {
             Case{"guitar", song, guitar, false,
                  "invalid generation options: guitar source composition requires the shared "
                  "guitar planner adapter"},
             Case{"meter map", metered, both(), false,
                  "invalid song model: slow-practice section generation does not yet admit "
                  "meter maps or played controls; they cannot be discarded"},
             Case{"instructions on the chart road", played, both(pulse), true,
                  "invalid song model: chart source generation requires ordinary captured "
                  "notes; apply played controls independently on the performed clock"},
             Case{"lock without previous", song, locked, false,
                  "locked accompaniment is incompatible: locked section tracks require a "
                  "previous accompaniment"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(build_section_plan(c.song, steps({"a", "b"}), c.settings, std::nullopt,
                                                c.chart_meter)),
                  c.text);
    }
    // The chart road admits the meter map.
    EXPECT_TRUE(build_section_plan(metered, steps({"a", "b"}), both(pulse), std::nullopt, true));
}

TEST(BuildSectionPlan, LockedSectionsComeFromThePreviousPlan) {
    const sequencer::Song song = band_testing::band_song();
    // The previous plan uses the default seed and the same order, so both performances have their
    // sections at the same ticks.
    const AccompanimentPlan previous =
        built(build_section_plan(song, steps({"a", "b", "a"}), both(), std::nullopt, false));

    // Section b's drums locked, a new take elsewhere.
    GenerationOptions retake;
    retake.seed = 4321;
    SectionSettingsMap settings = both(retake);
    // The lock is set after both entries have received the new seed, so b differs from a in the
    // lock alone. Its drums must stay the same despite the changed seed.
    settings.at("b").options.drums_locked = 1;
    const AccompanimentPlan plan =
        built(build_section_plan(song, steps({"a", "b", "a"}), settings, previous, false));
    // Section b takes up bars 3 and 4. Whole events are compared, so ticks and labels must match
    // as well as the pieces played.
    EXPECT_TRUE(drums_in(plan, 2 * kBar, 4 * kBar) == drums_in(previous, 2 * kBar, 4 * kBar));
    // The change in section a proves that the new seed has an effect; without it, the equality
    // above would say nothing about the lock.
    EXPECT_FALSE(drums_in(plan, 0, 2 * kBar) == drums_in(previous, 0, 2 * kBar));

    // A previous plan without section b cannot lend it.
    const AccompanimentPlan only_a =
        built(build_section_plan(song, steps({"a"}), both(), std::nullopt, false));
    // The settings are the ones that worked with the full previous plan. The difference is that
    // `only_a` never played b, so the lock cannot be met and the build is refused instead of
    // planning new drums.
    EXPECT_EQ(error_text(build_section_plan(song, steps({"a", "b", "a"}), settings, only_a, false)),
              "locked accompaniment is incompatible: the previous plan has no verifiable mapping "
              "for this locked section");
}

TEST(BuildSectionPlan, TheChartMeterFormCarriesItsCapture) {
    sequencer::Song song = band_testing::band_song();
    // Bar 2 in 3/4.
    const std::uint64_t three = 3 * 960;
    // The 3/4 bar starts at `kBar` and lasts `three` ticks, so 4/4 returns at `kBar + three`. The
    // song's length, the section bounds and the chords must follow the shorter bar, or they would
    // no longer agree with the meter points.
    song.meter_points = {{kBar, 0, {3, 4}, {}}, {kBar + three, 0, {4, 4}, {}}};
    song.length_ticks = 3 * kBar + three;
    song.sections[0].end_tick = kBar + three;
    song.sections[1].start_tick = kBar + three;
    song.sections[1].end_tick = song.length_ticks;
    for (std::size_t i = 1; i < song.chords.size(); ++i) {
        // Chords start on the bars, and those from bar 3 on move earlier by what bar 2 lost. For i
        // = 1 the start stays at `kBar`; for i = 2 it is 2 x kBar - (kBar - three) = kBar + three.
        song.chords[i].start_tick = i * kBar - (i >= 2 ? kBar - three : 0);
    }
    // The chord of bar 2 is shortened to the bar, otherwise it would run into the next one.
    song.chords[1].length_ticks = three;
    GenerationOptions pulse;
    pulse.chart_pulse = ChartPulse{1, 0};
    // The sections are played in reverse, so the performance opens with b and the 3/4 bar comes
    // near the end.
    const AccompanimentPlan plan =
        built(build_section_plan(song, steps({"b", "a"}), both(pulse), std::nullopt, true));
    EXPECT_EQ(plan.schema_version, 6u);
    ASSERT_TRUE(plan.chart_capture.has_value());
    // One captured source per section. The length is that of the song, since playing both sections
    // once in another order adds nothing.
    EXPECT_EQ(plan.chart_capture->sources.size(), 2u);
    EXPECT_EQ(plan.length_ticks, song.length_ticks);
    EXPECT_EQ(plan.time_signature, (sequencer::TimeSignature{4, 4}));  // b starts in 4/4
    const auto valid = validate_accompaniment_plan(plan);
    EXPECT_TRUE(valid.has_value()) << valid.error().to_string();
}

TEST(BuildSectionPlan, SlowPracticeOfAPerformedSectionDecidesTheSchema) {
    const sequencer::Song song = band_testing::band_song();
    SectionSettingsMap settings = both();
    // Slow practice is set on a alone. Performed together with b it still gives schema 4, so one
    // practised section is enough.
    settings.at("a").options = practice();
    EXPECT_EQ(built(build_section_plan(song, steps({"a", "b"}), settings, std::nullopt, false))
                  .schema_version,
              4u);
    // An entry the performance never plays does not count.
    EXPECT_EQ(
        built(build_section_plan(song, steps({"b"}), settings, std::nullopt, false)).schema_version,
        2u);
}

// Every event of the plan in a digest, with its summary: pins the joined
// drums and the performance's bass line (re-planned at the common tempo,
// rock's 200 BPM, for a song at 100).
TEST(BuildSectionPlan, GoldenPlanOfARepeatedSection) {
    // The song's tempo differs from the style's, which makes the build take the re-planning path
    // for the bass. The finished plan must still report the song's 100 BPM.
    sequencer::Song song = band_testing::band_song();
    song.tempo_bpm = 100.0f;
    const AccompanimentPlan plan =
        built(build_section_plan(song, steps({"a", "b", "a"}), both(), std::nullopt, false));
    EXPECT_EQ(plan.tempo_bpm, 100.0f);
    std::string events;
    // The digest depends on the order of events and fields, with all bass lines before the drums.
    // A missing pitch is written as -1 and a missing label as a hyphen, so absent values also
    // leave a trace.
    for (const BassEvent& e : plan.bass_events) {
        events += fmt::format("b {} {} {} {} {} {} {} {} {}\n", e.tick, e.duration_ticks,
                              e.pitch ? int{*e.pitch} : -1, e.accent, e.role, e.articulation,
                              e.velocity, e.chord_id.value_or("-"), e.section_id.value_or("-"));
    }
    // The leading letter keeps drum lines distinct from bass lines, and the piece is written as
    // its number, so renumbering the pieces would change the digest.
    for (const DrumEvent& e : plan.drum_events) {
        events += fmt::format("d {} {} {} {} {} {} {} {} {}\n", e.tick, e.duration_ticks,
                              static_cast<int>(e.piece), e.articulation, e.accent, e.fill,
                              e.velocity, e.chord_id.value_or("-"), e.section_id.value_or("-"));
    }
    std::string notices;
    for (const std::string& note : plan.notices) notices += note + "\n";
    // The digest reveals that some event changed but not which one. The schema, length, counts,
    // revision and notices are therefore stored as readable text beside it, to narrow down a
    // mismatch.
    EXPECT_GOLDEN(
        "c/arranger-core/tests/golden/section_plan_aba.txt",
        fmt::format("sha256 {}\nschema {} length {} bass {} drums {} revision {}\n{}",
                    base::sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(events.data()),
                                               events.size())),
                    plan.schema_version, plan.length_ticks, plan.bass_events.size(),
                    plan.drum_events.size(), plan.sampled_revision.value_or(0), notices));
}

}  // namespace
}  // namespace arranger
