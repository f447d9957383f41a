/*
 * Drives the guitar in two stages, capture_band_guitar and then finish_band_guitar, and inspects
 * the plan that results. The finish helper performs the song, captures its sources and hands them
 * over with the plan to be completed. Tests then check which settings end up stored, which schema
 * and revision numbers are chosen, and that played controls reach the score.
 * check_guitar_recomposition closes the loop by composing the captured sources again on the
 * performed song and comparing the result with the stored score.
 */
#include "arranger/accompaniment/band/guitar_finish.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/guitar_data/capture/validation.hpp"
#include "band_fixture.hpp"

namespace arranger {
namespace {

using namespace band_testing;

// Keeps the performance beside the plan because the recomposition check needs the very song the
// guitar was composed on, not the written one.
struct Finished {
    std::expected<AccompanimentPlan, std::string> plan;
    sequencer::CompiledPerformance performance;
};

// Both stages must receive the same performance, band, sections and `played` flag. Without a plan
// argument, road_plan makes one for this performance. If the capture fails, the failure is
// recorded and the plan stays at "not run", so the caller's own assertion stops the test.
Finished finish(const sequencer::Song& song, const std::vector<std::string>& order,
                const SectionBandSettings& band, const SectionSettingsMap& sections = {},
                bool played = false, std::optional<AccompanimentPlan> plan = std::nullopt) {
    Finished out{std::unexpected(std::string("not run")), perform(song, order)};
    auto capture = capture_band_guitar(song, out.performance, band, sections, played, std::nullopt);
    EXPECT_TRUE(capture.has_value()) << capture.error();
    if (!capture) return out;
    // The capture is moved into the second stage and must not be read after this call.
    out.plan = finish_band_guitar(out.performance, band, sections, played, std::move(*capture),
                                  std::nullopt, plan ? *plan : road_plan(out.performance, band));
    return out;
}

TEST(FinishBandGuitar, StoresThePerformedGuitarAndTheSettingsUsed) {
    const sequencer::Song song = band_song();
    for (const std::uint32_t revision : {kStrumGuitarPolicy, kCatalogGuitarPolicy}) {
        SectionBandSettings band = guitar_band(revision);
        SectionSettingsMap sections{{"a", guitar_band(revision)}};
        sections["a"].options.seed = 5;
        // The road's section map names "b", which the settings map lacks.
        AccompanimentPlan plan = road_plan(perform(song, {"a", "b", "a"}), band);
        // Both entries start without a guitar revision, so the checks below can tell that
        // finishing replaced them: "a" with its own settings, "b" with the band's as fallback.
        plan.section_settings = {{"a", guitar_band(std::nullopt)},
                                 {"b", guitar_band(std::nullopt)}};
        const Finished f = finish(song, {"a", "b", "a"}, band, sections, false, plan);
        ASSERT_TRUE(f.plan.has_value()) << f.plan.error();
        const AccompanimentPlan& done = *f.plan;
        EXPECT_EQ(done.schema_version, 3u);
        EXPECT_EQ(done.options, sections["a"].options);  // the first performed source's
        EXPECT_EQ(done.section_settings.at("a"), sections["a"]);
        EXPECT_EQ(done.section_settings.at("b"), band);
        ASSERT_TRUE(done.guitar_capture.has_value());
        const CapturedGuitarPart& part = *done.guitar_capture;
        EXPECT_EQ(part.revision, 1u);
        EXPECT_FALSE(part.controlled);
        EXPECT_EQ(part.segments, f.performance.parts);
        EXPECT_EQ(part.sources.size(), 2u);
        // Three sections of two bars each are performed, and the second A counts again in the
        // length although it adds no source.
        EXPECT_EQ(part.score.length_ticks, 6 * kBar);
        EXPECT_FALSE(part.score.notes.empty());
        EXPECT_TRUE(validate_accompaniment_plan(done).has_value());
        EXPECT_TRUE(check_guitar_recomposition(part, f.performance.song).has_value());
        // Equal inputs give equal plans.
        EXPECT_EQ(finish(song, {"a", "b", "a"}, band, sections, false, plan).plan, f.plan);
    }
}

TEST(FinishBandGuitar, IdentityPerformanceStoresTheBandOptions) {
    sequencer::Song song = band_song();
    // A single section spanning the whole song, performed with an empty order, gives a plan
    // without occurrences. In that case the stored options come from the band and not from the
    // first source.
    song.sections.resize(1);
    song.sections[0].end_tick = song.length_ticks;
    const SectionBandSettings band = guitar_band();
    SectionBandSettings reseeded = band;
    reseeded.options.seed = 5;
    // Whatever options the road stored are replaced by the band's.
    AccompanimentPlan plan = road_plan(perform(song, {}), band);
    // Three sets of options are in play: the band's own, the section's with seed 5 and the plan's
    // with seed 9. The result must show the band's in the plan and 5 in the captured source.
    plan.options.seed = 9;
    const Finished f = finish(song, {}, band, {{"a", reseeded}}, false, plan);
    ASSERT_TRUE(f.plan.has_value()) << f.plan.error();
    EXPECT_TRUE(f.plan->occurrences.empty());
    EXPECT_EQ(f.plan->options, band.options);
    // The source itself was planned with its section's settings.
    EXPECT_EQ(f.plan->guitar_capture->sources.at("a").options->configuration.seed, 5u);
}

TEST(FinishBandGuitar, CaptureSchemaWord) {
    const sequencer::Song song = band_song();
    SectionBandSettings practice = guitar_band();
    // Slow practice alone lifts the stored schema to 4, where the plain guitar above is stored
    // with 3.
    practice.options.slow_practice = 1;
    AccompanimentPlan plan = road_plan(perform(song, {"a", "b"}), practice);
    const Finished f = finish(song, {"a", "b"}, practice, {}, false, plan);
    ASSERT_TRUE(f.plan.has_value()) << f.plan.error();
    EXPECT_EQ(f.plan->schema_version, 4u);
}

TEST(FinishBandGuitar, PlayedControlsComposeTheControlledGuitar) {
    sequencer::Song song = band_song();
    song.playback_instructions = {{0, 960, 1, sequencer::InstructionPart::Comping}};
    // The default catalog guitar strums every chord it holds; playing mode 1
    // opens with a single string, so the hold needs the template fallback.
    struct Case {
        std::uint8_t playing_mode;
        std::uint32_t revision;
    };
    // With no playing mode the part keeps revision 2 and is not marked controlled. Mode 1 needs
    // the fallback and gives revision 4 with the controlled flag set. Both must still carry
    // instructions in the score, validate and recompose.
    for (const Case c : {Case{kNoPlayingMode, 2}, Case{1, 4}}) {
        SectionBandSettings band = guitar_band(2);
        band.options.guitar->configuration.playing_mode = c.playing_mode;
        const Finished f = finish(song, {"a", "b"}, band, {}, true);
        ASSERT_TRUE(f.plan.has_value()) << f.plan.error();
        const CapturedGuitarPart& part = *f.plan->guitar_capture;
        EXPECT_EQ(part.revision, c.revision);
        EXPECT_EQ(part.controlled, c.revision == 4u);
        EXPECT_FALSE(part.score.instructions.empty());
        EXPECT_TRUE(validate_accompaniment_plan(*f.plan).has_value());
        EXPECT_TRUE(check_guitar_recomposition(part, f.performance.song).has_value());
    }
}

TEST(CheckGuitarRecomposition, OneChangedNoteDiffers) {
    const sequencer::Song song = band_song();
    for (const std::uint32_t revision : {kStrumGuitarPolicy, kCatalogGuitarPolicy}) {
        const Finished f = finish(song, {"b", "a"}, guitar_band(revision));
        ASSERT_TRUE(f.plan.has_value()) << f.plan.error();
        // This is a copy, so the plan in `f` stays intact for the tempo check at the end of the
        // loop.
        CapturedGuitarPart part = *f.plan->guitar_capture;
        ASSERT_TRUE(check_guitar_recomposition(part, f.performance.song).has_value());
        ASSERT_FALSE(part.score.notes.empty());
        // Flipping the lowest bit moves the velocity by exactly one, 90 to 91 or 91 to 90, so it
        // can neither wrap around nor stay the same. The smallest change to one note must be
        // noticed.
        part.score.notes.back().velocity ^= 1;
        const auto changed = check_guitar_recomposition(part, f.performance.song);
        ASSERT_FALSE(changed.has_value());
        EXPECT_EQ(changed.error().to_string(),
                  "invalid generation options: captured guitar performance differs from its "
                  "canonical sources");
        // Composed on another song, the performance differs too.
        sequencer::Song other = f.performance.song;
        // The unchanged part is checked here, so the tempo of the song is the only thing that
        // differs from the passing check.
        other.tempo_bpm = 121.0f;
        EXPECT_FALSE(check_guitar_recomposition(*f.plan->guitar_capture, other).has_value());
    }
}

}  // namespace
}  // namespace arranger
