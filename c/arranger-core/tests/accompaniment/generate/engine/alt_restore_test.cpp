/*
 * Checks how a plan composed on a half-time or double-time copy of a song is mapped back, in
 * place, to the clock of the written song. Refusals caused by the song or by a chart capture come
 * first and leave the plan untouched. Then tempo, length and event spans are mapped, and
 * validation of the result runs last, so an error does not by itself mean that the plan is
 * unchanged.
 */
#include "arranger/accompaniment/generate/engine/alt_restore.hpp"

#include <gtest/gtest.h>

#include <string>

#include "plan_fixtures.hpp"

namespace arranger {
namespace {

using namespace plan_testing;

// A plan as composed on the ALT TIME copy of a two-bar written song.
AccompanimentPlan scaled_plan(float tempo, std::uint64_t length) {
    // The odd tick 1921, the odd length 3 and the hit on the final tick are the values where
    // rounding and clamping show; the 960 and 480 of the first note halve and double exactly.
    AccompanimentPlan plan = base_plan();
    plan.tempo_bpm = tempo;
    plan.length_ticks = length;
    plan.bass_events = {bass_note(960, 480), bass_note(1921, 3)};
    plan.drum_events = {drum_hit(sequencer::DrumPiece::Kick, length - 1, 1)};
    return plan;
}

std::string restore_text(std::uint8_t mode, const sequencer::Song& song, AccompanimentPlan& plan) {
    const auto restored = restore_alt_time_plan(mode, song, plan);
    // Success becomes an empty string, so one comparison covers both outcomes and a failure prints
    // its message. The plan is changed through the reference.
    return restored ? std::string() : restored.error().to_string();
}

TEST(AltTimeRestore, HalfTimeDoublesEverySpan) {
    const sequencer::Song song = written_song({"C", "G"});
    AccompanimentPlan plan = scaled_plan(60.0f, kBar);
    ASSERT_EQ(restore_text(kAltTimeHalf, song, plan), "");
    EXPECT_EQ(plan.tempo_bpm, 120.0f);
    EXPECT_EQ(plan.length_ticks, 2 * kBar);
    EXPECT_EQ(plan.bass_events[0].tick, 1920u);
    EXPECT_EQ(plan.bass_events[0].duration_ticks, 960u);
    EXPECT_EQ(plan.bass_events[1].tick, 3842u);
    EXPECT_EQ(plan.bass_events[1].duration_ticks, 6u);
    // The last tick doubles to the end; the start stays inside the song.
    EXPECT_EQ(plan.drum_events[0].tick, 2 * kBar - 2);
    EXPECT_EQ(plan.drum_events[0].duration_ticks, 2u);
}

TEST(AltTimeRestore, DoubleTimeHalvesRoundingUp) {
    const sequencer::Song song = written_song({"C", "G"});
    AccompanimentPlan plan = scaled_plan(240.0f, 4 * kBar);
    ASSERT_EQ(restore_text(kAltTimeDouble, song, plan), "");
    EXPECT_EQ(plan.tempo_bpm, 120.0f);
    EXPECT_EQ(plan.length_ticks, 2 * kBar);
    EXPECT_EQ(plan.bass_events[0].tick, 480u);
    EXPECT_EQ(plan.bass_events[0].duration_ticks, 240u);
    // 1921..1924 halves to 961..962.
    EXPECT_EQ(plan.bass_events[1].tick, 961u);
    // Start and end are rounded up separately and the length is their difference: 1921 / 2 gives
    // 961, 1924 / 2 gives 962, hence 1. Halving the length 3 by itself and rounding up would give
    // 2.
    EXPECT_EQ(plan.bass_events[1].duration_ticks, 1u);
}

TEST(AltTimeRestore, ChartCaptureIsRefusedOnlyUnderAltTime) {
    const sequencer::Song song = written_song({"C", "G"});
    const std::string refused =
        "invalid generation options: captured chart ALT requires an explicit scaled source clock";
    for (const std::uint8_t mode : {kAltTimeHalf, kAltTimeDouble}) {
        AccompanimentPlan plan = scaled_plan(60.0f, kBar);
        plan.chart_capture = ChartMeterCapture{};
        const AccompanimentPlan before = plan;
        EXPECT_EQ(restore_text(mode, song, plan), refused);
        // The refusal must come before any field is mapped, so the whole plan is compared.
        EXPECT_EQ(plan, before);
    }
    // As written, the spans only clamp to the song and its clock is copied;
    // the plan then answers for its capture.
    AccompanimentPlan plan = scaled_plan(100.0f, 3 * kBar);
    plan.chart_capture = ChartMeterCapture{};
    const std::string text = restore_text(kAltTimeNormal, song, plan);
    EXPECT_NE(text, refused);
    EXPECT_NE(text, "");
    EXPECT_EQ(plan.tempo_bpm, 120.0f);
    EXPECT_EQ(plan.length_ticks, 2 * kBar);
    EXPECT_EQ(plan.bass_events[1].tick, 1921u);
    // The hit at 3 * kBar - 1 lies beyond the two-bar song and is pulled back to its last tick,
    // while the bass note at 1921 already fits and stays.
    EXPECT_EQ(plan.drum_events[0].tick, 2 * kBar - 1);
}

TEST(AltTimeRestore, SongRefusalsLeaveThePlanAndValidationRunsLast) {
    sequencer::Song odd = written_song({"C", "G"});
    // The boundary between the chords moves by one tick while both lengths are adjusted, so the
    // chords still meet and fill two bars. What remains to refuse is the odd tick, which half time
    // cannot represent.
    odd.chords[1].start_tick = kBar + 1;
    odd.chords[0].length_ticks = kBar + 1;
    odd.chords[1].length_ticks = kBar - 1;
    AccompanimentPlan plan = scaled_plan(60.0f, kBar);
    const AccompanimentPlan before = plan;
    EXPECT_EQ(restore_text(kAltTimeHalf, odd, plan),
              "invalid generation options: Half-time would lose a chord or section boundary at "
              "this tick resolution");
    EXPECT_EQ(plan, before);

    // A failing validation leaves the mapped plan behind for its caller to drop.
    AccompanimentPlan broken = scaled_plan(60.0f, kBar);
    broken.schema_version = 0;
    EXPECT_EQ(restore_text(kAltTimeHalf, written_song({"C", "G"}), broken),
              "invalid song model: unsupported accompaniment schema version 0");
    EXPECT_EQ(broken.tempo_bpm, 120.0f);
    EXPECT_EQ(broken.bass_events[0].tick, 1920u);
}

}  // namespace
}  // namespace arranger
