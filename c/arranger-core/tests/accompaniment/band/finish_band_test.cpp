/*
 * Runs finish_band from a written song, a section order, band settings and an already generated
 * plan to the finished plan or its error text. The plans come from fixtures: road_plan supplies a
 * base for a performed order, and technique_plan adds bass notes to one. The tests cover the plan
 * passing through unchanged, refusals with exact wording, bass and drums reshaped by playback
 * instructions, and guitar composed from the sections. Finished plans with a rhythm or guitar
 * capture are also put through the plan validator, and the guitar scores are pinned by a golden
 * file.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <golden/golden.hpp>
#include <string>
#include <vector>

#include "../../strum/planner/planning/song_fixture.hpp"
#include "arranger/accompaniment/band/finish.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/guitar_data/capture/validation.hpp"
#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/bassline/line.hpp"
#include "band_fixture.hpp"

namespace arranger {
namespace {

using namespace band_testing;
using sequencer::InstructionPart;

// Step ids are numbered by position, so "a", "b", "a" becomes s1, s2, s3 and a repeated section
// still gets its own id. An empty order gives a sequence without steps.
sequencer::PerformanceSequence steps(const std::vector<std::string>& order) {
    sequencer::PerformanceSequence sequence;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sequence.steps.push_back({fmt::format("s{}", i + 1), order[i], 1});
    }
    return sequence;
}

// Folds both outcomes into one string, so a test can compare success or an exact refusal with a
// single EXPECT_EQ. The order passed here must be the one the plan was built for, unless a refusal
// is expected first.
std::string finish_text(const sequencer::Song& song, const std::vector<std::string>& order,
                        const SectionBandSettings& band, const AccompanimentPlan& plan) {
    const auto finished = finish_band(song, steps(order), band, {}, std::nullopt, plan);
    return finished ? "success" : finished.error();
}

TEST(FinishBand, NothingToDoReachesTheKeyboardStepUnchanged) {
    const sequencer::Song song = band_song();
    const SectionBandSettings band = guitar_band(std::nullopt);
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "a"}}) {
        const AccompanimentPlan plan = road_plan(perform(song, order), band);
        const auto finished = finish_band(song, steps(order), band, {}, std::nullopt, plan);
        ASSERT_TRUE(finished.has_value()) << finished.error();
        EXPECT_EQ(*finished, plan);
    }
}

TEST(FinishBand, GuitarNeedsSections) {
    sequencer::Song song = band_song();
    // The same song and plan succeed below once the band has no guitar revision, so the refusal
    // depends on the guitar being enabled and not on the missing sections alone.
    song.sections.clear();
    const SectionBandSettings band = guitar_band();
    AccompanimentPlan plan = plan_testing::base_plan();
    EXPECT_EQ(finish_text(song, {}, band, plan),
              "Guitar requires an explicit reusable source section; add a section before enabling "
              "it.");
    EXPECT_EQ(finish_text(song, {}, guitar_band(std::nullopt), plan), "success");
}

TEST(FinishBand, SequenceErrorText) {
    const sequencer::Song song = band_song();
    // The expected text is taken from compile_performance itself, which keeps this test about
    // passing the error on unchanged, whatever its wording.
    const auto compiled = sequencer::compile_performance(song, steps({"z"}));
    ASSERT_FALSE(compiled.has_value());
    EXPECT_EQ(finish_text(song, {"z"}, guitar_band(), plan_testing::base_plan()),
              compiled.error().to_string());
}

TEST(FinishBand, BassAndDrumStrikesFinishWithARhythmCapture) {
    const sequencer::Song song = plan_testing::rhythm_song();
    const AccompanimentPlan plan = plan_testing::ordinary_rhythm_plan();
    const auto finished = finish_band(song, {}, guitar_band(std::nullopt), {}, std::nullopt, plan);
    ASSERT_TRUE(finished.has_value()) << finished.error();
    EXPECT_EQ(finished->schema_version, 5u);
    ASSERT_TRUE(finished->rhythm_capture.has_value());
    const AccompanimentPlan expected = plan_testing::rhythm_plan();
    EXPECT_EQ(finished->bass_events, expected.bass_events);
    EXPECT_EQ(finished->drum_events, expected.drum_events);
    EXPECT_EQ(finished->rhythm_capture, expected.rhythm_capture);
    // Guards against a fixture whose expected drums equal the input, where the comparison above
    // would pass even if nothing had been performed.
    EXPECT_NE(finished->drum_events, plan.drum_events);
    EXPECT_TRUE(validate_accompaniment_plan(*finished).has_value());

    // Either part alone is performed too.
    for (const InstructionPart part : {InstructionPart::Bass, InstructionPart::Drums}) {
        sequencer::Song one = song;
        std::erase_if(one.playback_instructions,
                      [&](const auto& instruction) { return instruction.part != part; });
        const auto alone = finish_band(one, {}, guitar_band(std::nullopt), {}, std::nullopt, plan);
        ASSERT_TRUE(alone.has_value()) << alone.error();
        EXPECT_TRUE(alone->rhythm_capture.has_value());
        EXPECT_EQ(alone->schema_version, 5u);
    }
}

// A, B, A with finger bass; A's events picked unless `fingers`, B's played
// with the fingers, or none in B with `silent_b`.
AccompanimentPlan technique_plan(const sequencer::Song& song, bool fingers, bool silent_b) {
    SectionBandSettings band = guitar_band(std::nullopt);
    // The manifest is optional and is dereferenced here, so guitar_band has to supply one. The
    // instrument is set before road_plan reads the band, so that plan and settings agree.
    band.manifest->timbre.bass.instrument = BassInstrumentKind::Finger;
    const sequencer::CompiledPerformance performance = perform(song, {"a", "b", "a"});
    AccompanimentPlan plan = road_plan(performance, band);
    // The roots of "G | D | Em | C | G | D".
    const std::uint8_t roots[] = {43, 38, 40, 36, 43, 38};
    const auto articulation =
        static_cast<std::uint8_t>(fingers ? BassArticulation::Finger : BassArticulation::Pick);
    // One note starts each bar: A covers bars 0 and 1 and again 4 and 5, B covers bars 2 and 3.
    // Bar 2, for example, gets root 40 at tick 2 * kBar. With `silent_b` those two bars are
    // skipped, leaving no bass at the section changes into and out of B.
    for (const std::uint64_t bar : {0, 1, 2, 3, 4, 5}) {
        const bool in_b = bar == 2 || bar == 3;
        if (in_b && silent_b) continue;
        plan.bass_events.push_back(plan_testing::bass_note(bar * kBar, 960, roots[bar]));
        // The chord id comes from the performed song, where the second A has chords of its own at
        // indexes 4 and 5, beyond the four of the first A and B.
        plan.bass_events.back().chord_id = performance.song.chords[bar].id;
        if (in_b) {
            plan.bass_events.back().section_id = "b";
        } else {
            plan.bass_events.back().articulation = articulation;
        }
    }
    return plan;
}

TEST(FinishBand, FingerAgainstPickFailsOnlyWithABassInstruction) {
    const std::string transition =
        "Played bass instructions across finger/pick source changes need an admitted technique "
        "transition; the existing arrangement is retained.";
    sequencer::Song bass = band_song();
    bass.playback_instructions = {{0, 960, 4, InstructionPart::Bass}};
    sequencer::Song drums = band_song();
    drums.playback_instructions = {{0, 960, 4, InstructionPart::Drums}};
    const SectionBandSettings band = guitar_band(std::nullopt);
    EXPECT_EQ(finish_text(bass, {"a", "b", "a"}, band, technique_plan(bass, false, false)),
              transition);
    // Only the absence of this particular refusal is asserted, so the drum case may still end in
    // another result.
    EXPECT_NE(finish_text(drums, {"a", "b", "a"}, band, technique_plan(drums, false, false)),
              transition);
    // One technique throughout, or a B without bass, passes.
    EXPECT_EQ(finish_text(bass, {"a", "b", "a"}, band, technique_plan(bass, true, false)),
              "success");
    EXPECT_EQ(finish_text(bass, {"a", "b", "a"}, band, technique_plan(bass, false, true)),
              "success");
}

TEST(FinishBand, ComposesTheGuitarOncePerSource) {
    const sequencer::Song song = band_song();
    std::string golden;
    for (const std::uint32_t revision : {kStrumGuitarPolicy, kCatalogGuitarPolicy}) {
        const SectionBandSettings band = guitar_band(revision);
        const AccompanimentPlan plan = road_plan(perform(song, {"a", "b", "a"}), band);
        const auto finished =
            finish_band(song, steps({"a", "b", "a"}), band, {}, std::nullopt, plan);
        ASSERT_TRUE(finished.has_value()) << finished.error();
        ASSERT_TRUE(finished->guitar_capture.has_value());
        // Three steps are performed but A is played twice, and both of its occurrences share one
        // captured source.
        EXPECT_EQ(finished->guitar_capture->sources.size(), 2u);
        EXPECT_TRUE(validate_accompaniment_plan(*finished).has_value());
        EXPECT_TRUE(check_guitar_recomposition(*finished->guitar_capture,
                                               perform(song, {"a", "b", "a"}).song)
                        .has_value());
        // A second run on equal inputs must give an equal plan, so nothing may carry over between
        // calls or depend on unseeded chance.
        EXPECT_EQ(finish_band(song, steps({"a", "b", "a"}), band, {}, std::nullopt, plan),
                  finished);
        // Both policies write to one golden text, so the loop order fixes its line order. The hash
        // catches changes that leave the note count the same.
        golden += fmt::format("policy {}: {} notes, score {}\n", revision,
                              finished->guitar_capture->score.notes.size(),
                              song_fixture::score_hash(finished->guitar_capture->score));
    }
    EXPECT_GOLDEN("c/arranger-core/tests/golden/finish_band_guitar.txt", golden);
}

}  // namespace
}  // namespace arranger
