/*
 * Checks attaching a chart meter capture to a plan and verifying it later against the song as it
 * is then performed. Attaching returns a plan at schema 6 that holds the song's meter points;
 * verifying compares the clock and replays whatever rhythm or guitar capture the plan carries.
 * Each test attaches first, then changes the song or the stored capture and compares the resulting
 * text, with "ok" standing for success.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../generate/engine/plan_fixtures.hpp"
#include "arranger/accompaniment/chart/meter_capture.hpp"
#include "arranger/strum/planner/compose/assembly.hpp"

namespace arranger {
namespace {

using plan_testing::kBar;
using sequencer::InstructionPart;

// Four bars of 4/4 at 120 BPM composed under even eighths, no sources.
AccompanimentPlan chart_plan() {
    AccompanimentPlan plan = plan_testing::base_plan(4);
    plan.options.chart_pulse = ChartPulse{};
    return plan;
}

sequencer::Song chart_song() {
    return plan_testing::written_song({"C", "G", "Am", "F"});
}

std::string verdict(const AccompanimentPlan& plan, const sequencer::Song& song) {
    // Dereferences the capture unchecked, so a plan must come from a successful attach before it
    // is passed here.
    const auto verified = verify_attached_chart_capture(*plan.chart_capture, plan, song);
    return verified ? std::string("ok") : verified.error().to_string();
}

TEST(AttachChartMeterCapture, AttachesAndVerifiesAgainstTheSong) {
    const auto attached = attach_chart_meter_capture(chart_plan(), chart_song(), {});
    ASSERT_TRUE(attached.has_value()) << attached.error().to_string();
    EXPECT_EQ(attached->schema_version, 6u);
    ASSERT_TRUE(attached->chart_capture.has_value());
    EXPECT_EQ(attached->chart_capture->meter_points, chart_song().meter_points);
    EXPECT_TRUE(attached->chart_capture->sources.empty());
    EXPECT_EQ(verdict(*attached, chart_song()), "ok");

    // The plan's own pulse is required.
    AccompanimentPlan unpulsed = chart_plan();
    // Without a pulse the attach is refused outright instead of falling back to a default one.
    unpulsed.options.chart_pulse.reset();
    const auto refused = attach_chart_meter_capture(unpulsed, chart_song(), {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "invalid generation options: chart meter capture requires schema 6 and exact source "
              "membership");
}

TEST(VerifyAttachedChartCapture, AgainstTheCurrentSong) {
    const auto attached = attach_chart_meter_capture(chart_plan(), chart_song(), {});
    ASSERT_TRUE(attached.has_value()) << attached.error().to_string();
    const std::string clock =
        "invalid generation options: captured chart clock differs from the current performed song";
    sequencer::Song faster = chart_song();
    faster.tempo_bpm = 120.5f;
    sequencer::Song remetered = chart_song();
    remetered.meter_points.push_back(
        {.start_tick = 2 * kBar, .time_signature = {3, 4}, .beat_groups = {}});
    sequencer::Song longer = chart_song();
    longer.length_ticks += kBar;
    sequencer::Song drums = chart_song();
    // A Drums instruction is played rhythm that this plan has no capture for, so it is refused
    // with its own text and not as a clock difference. The Comping instruction over the same ticks
    // is accepted.
    drums.playback_instructions = {{0, 960, 4, InstructionPart::Drums}};
    sequencer::Song comping = chart_song();
    comping.playback_instructions = {{0, 960, 1, InstructionPart::Comping}};
    sequencer::Song broken = chart_song();
    // One extra tick on the first section is enough to make the song fail its own validation.
    broken.sections[0].end_tick += 1;
    struct Case {
        const char* name;
        sequencer::Song song;
        std::string text;
    };
    const Case cases[] = {
        {"120 against 120.5 BPM", faster, clock},
        {"an added meter point", remetered, clock},
        {"a longer song", longer, clock},
        {"Drums without rhythm capture", drums,
         "invalid generation options: chart clock capture cannot discard played rhythm "
         "instructions"},
        {"Comping only", comping, "ok"},
        {"an invalid song", broken,
         [&] {
             // Builds the expected text by validating the same broken song directly, so the row
             // follows the song validator's wording and shows that its error passes through the
             // chart check.
             const auto valid = sequencer::validate_song(broken);
             return valid ? std::string("ok")
                          : BandError::from_song_error(valid.error()).to_string();
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(verdict(*attached, c.song), c.text) << c.name;
    // An invalid song fails with its own error.
    EXPECT_NE(cases[5].text, "ok");
}

TEST(VerifyAttachedChartCapture, ReplaysTheRhythmCapture) {
    AccompanimentPlan plan = plan_testing::rhythm_plan();
    plan.options.chart_pulse = ChartPulse{};
    const sequencer::Song song = plan_testing::rhythm_song();
    const auto attached = attach_chart_meter_capture(plan, song, {});
    ASSERT_TRUE(attached.has_value()) << attached.error().to_string();
    EXPECT_EQ(verdict(*attached, song), "ok");
    // Played instructions other than the captured ones no longer replay.
    sequencer::Song moved = song;
    // Start and end move together by one quarter, so the instruction keeps its length and differs
    // in position alone.
    moved.playback_instructions[0].start_tick += 960;
    moved.playback_instructions[0].end_tick += 960;
    EXPECT_EQ(verdict(*attached, moved),
              "invalid generation options: rhythm control source: captured rhythm "
              "harmony/sections/controls differ from current performed song");
}

TEST(VerifyAttachedChartCapture, RecomposesTheCapturedGuitarOnTheSong) {
    const sequencer::Song song = plan_testing::written_song({"N.C.", "N.C.", "N.C.", "N.C."});
    auto attached = attach_chart_meter_capture(chart_plan(), song, {});
    ASSERT_TRUE(attached.has_value()) << attached.error().to_string();
    // The silent source, performed once over the whole song.
    CapturedGuitarPart part = plan_testing::silent_guitar_part(4);
    // The source score must be read before part.score is overwritten below with the performed
    // result, since verification compares the stored score with a fresh composition on the song.
    CapturedSourceScores sources{{"a", {part.score, 0, song.length_ticks}}};
    auto performed = compose_performed_guitar(song, sources, part.segments, true);
    ASSERT_TRUE(performed.has_value()) << performed.error().to_string();
    part.score = *performed;
    attached->guitar_capture = part;
    EXPECT_EQ(verdict(*attached, song), "ok");
    // Composed on a song with harmony, the stored silence differs.
    sequencer::Song harmony = plan_testing::written_song({"C", "G", "Am", "F"});
    EXPECT_NE(verdict(*attached, harmony), "ok");
    // Shortening the last span by a single tick must be noticed, so the comparison covers span
    // bounds as well as content.
    attached->guitar_capture->score.spans.back().end -= 1;
    EXPECT_NE(verdict(*attached, song), "ok");
}

}  // namespace
}  // namespace arranger
