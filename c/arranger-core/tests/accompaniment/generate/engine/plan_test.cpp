/*
 * Checks the plan helpers one at a time on small hand-built plans and songs: the seeds a section's
 * bass and drums get, prefix comparison of event lists, conversion of performed parts to section
 * occurrences, chord times in seconds, the text of timing errors and the slow-practice query. The
 * two seed tests share a fixture whose plan has settings for some sections only, so both the
 * section's own settings and the fallback to the plan's options are exercised. Edge values sit at
 * 64-bit overflow and at the repeat-index limit.
 */
#include "arranger/accompaniment/generate/engine/plan.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "arranger/accompaniment/band/plan_helpers.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A part's seed is the base seed plus that part's offset, so base 50 with offsets 5 and 6 must
// give 55 and 56.
SectionBandSettings settings_with_seed(std::uint64_t seed, std::uint32_t bass_offset,
                                       std::uint32_t drum_offset) {
    SectionBandSettings settings;
    settings.style_id = "pop-rock";
    settings.options.seed = seed;
    settings.options.bass_seed_offset = bass_offset;
    settings.options.drum_seed_offset = drum_offset;
    return settings;
}

// GoogleTest builds a new fixture object for each test, so seeds captured in one test do not reach
// the other.
class SectionPartSeeds : public ::testing::Test {
  protected:
    SectionPartSeeds() {
        plan.options.seed = 1000;
        plan.options.bass_seed_offset = 1;
        plan.options.drum_seed_offset = 2;
        plan.section_settings.emplace("verse", settings_with_seed(50, 5, 6));
        // The sums overflow on purpose: in unsigned 64-bit arithmetic kMax + 1 is 0 and kMax + 3
        // is 2.
        plan.section_settings.emplace("chorus", settings_with_seed(kMax, 1, 3));
    }
    AccompanimentPlan plan;
};

TEST_F(SectionPartSeeds, TakesTheSectionsSettingsOrThePlans) {
    EXPECT_EQ(section_part_seeds(plan, "verse"), (PartSeeds{55, 56}));
    // "bridge" has no settings of its own, so the plan's seed 1000 plus 1 and 2 is used.
    EXPECT_EQ(section_part_seeds(plan, "bridge"), (PartSeeds{1001, 1002}));
    // 64-bit wrap-around.
    EXPECT_EQ(section_part_seeds(plan, "chorus"), (PartSeeds{0, 2}));
}

TEST_F(SectionPartSeeds, CapturedPairWins) {
    SampledSeeds sampled;
    sampled.bass_seed = 7;
    sampled.drum_seed = 8;
    sampled.per_section.emplace("verse", PartSeeds{11, 12});
    // "outro" has a captured pair but no section settings; the captured pair alone is enough.
    sampled.per_section.emplace("outro", PartSeeds{13, 14});
    plan.sampled_seeds = sampled;
    EXPECT_EQ(section_part_seeds(plan, "verse"), (PartSeeds{11, 12}));
    EXPECT_EQ(section_part_seeds(plan, "outro"), (PartSeeds{13, 14}));
    // Capturing some sections leaves the others as they were: "chorus" still derives its pair from
    // its settings and "bridge" from the plan.
    EXPECT_EQ(section_part_seeds(plan, "chorus"), (PartSeeds{0, 2}));
    EXPECT_EQ(section_part_seeds(plan, "bridge"), (PartSeeds{1001, 1002}));
}

TEST(EventEquality, ComparesEveryFieldOfThePrefix) {
    BassEvent rest;
    rest.tick = 10;
    BassEvent note = rest;
    note.pitch = 40;
    const std::vector<BassEvent> rests{rest, rest};
    EXPECT_TRUE(bass_events_equal(rests, rests, 2));
    EXPECT_FALSE(bass_events_equal(std::vector{rest}, std::vector{note}, 1));
    // The lists differ at index 1, which n = 1 leaves out of the comparison.
    EXPECT_TRUE(bass_events_equal(std::vector{note, rest}, std::vector{note, note}, 1));
    EXPECT_FALSE(bass_events_equal(rests, std::vector{rest}, 2));  // n past the shorter list

    DrumEvent hit;
    DrumEvent labelled = hit;
    labelled.chord_id = "";
    EXPECT_FALSE(drum_events_equal(std::vector{hit}, std::vector{labelled}, 1));
    DrumEvent choke = hit;
    choke.articulation = sequencer::kArticulationChoke;
    choke.velocity = 0;
    EXPECT_FALSE(drum_events_equal(std::vector{hit}, std::vector{choke}, 1));
    EXPECT_TRUE(drum_events_equal(std::vector<DrumEvent>{}, std::vector<DrumEvent>{}, 0));

    SectionOccurrence a{"s1", "verse", 0, 960, 0, 960, 0};
    SectionOccurrence b = a;
    b.repeat_index = 1;
    EXPECT_TRUE(sections_equal(std::vector{a, b}, std::vector{a, a}, 1));
    EXPECT_FALSE(sections_equal(std::vector{a, b}, std::vector{a, a}, 2));
}

TEST(SectionOccurrence, FromAPerformedPart) {
    sequencer::PerformedPart part{"step-2", "chorus", 1920, 3840, 7680, 9600, 31};
    const auto occurrence = section_occurrence_from_part(part);
    ASSERT_TRUE(occurrence.has_value());
    EXPECT_EQ(*occurrence, (SectionOccurrence{"step-2", "chorus", 1920, 3840, 7680, 9600, 31}));

    // Index 31 was accepted above, so 32 is the first refused one, and the list conversion reports
    // the error of its failing part.
    part.repetition = 32;
    const std::vector<sequencer::PerformedPart> parts{part};
    const auto refused = section_occurrences_from_parts(parts);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "invalid song model: section occurrence repeat index 32 must be in 0..=31");
}

TEST(ChordTimeSpan, SecondsOfAChord) {
    sequencer::Song song;
    song.tempo_bpm = 120.0f;
    song.ticks_per_quarter = 960;
    for (const auto& [symbol, start, length] :
         {std::tuple{"Em7", std::uint64_t{1920}, std::uint64_t{480}},
          std::tuple{"N.C.", std::uint64_t{960}, kMax}}) {
        sequencer::SongChord chord;
        chord.symbol = symbol;
        chord.start_tick = start;
        chord.length_ticks = length;
        song.chords.push_back(chord);
    }
    // At 120 BPM a quarter of 960 ticks lasts 0.5 s, so tick 1920 is 1.0 s and the 480 ticks of
    // length add 0.25 s.
    EXPECT_EQ(chord_time_span(song, 0), (MeasureChord{"Em7", 1.0f, 1.25f}));
    // Start 960 plus length kMax would wrap to tick 959, before the start; the end must stay at
    // kMax instead.
    const MeasureChord saturated = chord_time_span(song, 1);
    EXPECT_EQ(saturated.start_seconds, 0.5f);
    EXPECT_EQ(saturated.end_seconds,
              static_cast<float>(static_cast<double>(kMax) / 960.0 * 60.0 / 120.0));
}

TEST(ClockErrorToMessage, RendersTheTimingError) {
    // The helper keeps a value as it is and turns only the error into text; it has to work for
    // void results too.
    const std::expected<int, sequencer::TimingError> ok = 5;
    EXPECT_EQ(clock_error_to_message(ok), 5);
    const std::expected<void, sequencer::TimingError> failed =
        std::unexpected(sequencer::TimingError::invalid_range(0, 4000, 3840));
    EXPECT_EQ(clock_error_to_message(failed).error(), "range 0..4000 is outside timeline 0..3840");
}

TEST(AccompanimentIsSectioned, PlanOrAnySectionAsksForSlowPractice) {
    AccompanimentPlan plan;
    EXPECT_FALSE(accompaniment_is_sectioned(plan));
    plan.section_settings.emplace("a", SectionBandSettings{});
    // Having section settings is not enough; one of them must turn slow practice on.
    EXPECT_FALSE(accompaniment_is_sectioned(plan));
    SectionBandSettings practice;
    practice.options.slow_practice = 1;
    plan.section_settings.emplace("b", practice);
    EXPECT_TRUE(accompaniment_is_sectioned(plan));
    AccompanimentPlan whole;
    whole.options.slow_practice = 1;
    EXPECT_TRUE(accompaniment_is_sectioned(whole));
}

}  // namespace
}  // namespace arranger
