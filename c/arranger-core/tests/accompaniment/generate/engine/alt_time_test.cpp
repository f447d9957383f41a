/*
 * Checks the making of a half-time or double-time copy of a song and the test that a plan runs on
 * a song's clock. Mode 0 copies, mode 1 halves tempo and ticks, mode 2 doubles them. The song is
 * validated before scaling and again afterwards; in between, scaling refuses meter maps and, for
 * half time, odd ticks. The fixture gives each test its own song, so tests change it freely.
 */
#include "arranger/accompaniment/generate/engine/alt_time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace arranger {
namespace {

class AltTimeSong : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = sequencer::four_chord_session({"G", "D/F#", "Em", "C"}, 106.0f);
        // A fatal failure here keeps the test body from running, so the song is not used when it
        // could not be made.
        ASSERT_TRUE(made.has_value());
        song = *made;
    }
    sequencer::Song song;
};

TEST_F(AltTimeSong, NormalIsAnUnchangedCopy) {
    const auto scaled = alt_time_song(song, 0);
    ASSERT_TRUE(scaled.has_value());
    EXPECT_EQ(*scaled, song);
}

TEST_F(AltTimeSong, HalfAndDoubleTime) {
    const auto half = alt_time_song(song, 1);
    ASSERT_TRUE(half.has_value());
    // Tempo is scaled along with the ticks: 106 becomes 53 while every span is halved, so a span
    // lasts as long in seconds as before.
    EXPECT_EQ(half->tempo_bpm, 53.0f);
    EXPECT_EQ(half->length_ticks, song.length_ticks / 2);
    EXPECT_EQ(half->chords[1].start_tick, song.chords[1].start_tick / 2);
    EXPECT_EQ(half->chords[1].length_ticks, song.chords[1].length_ticks / 2);
    EXPECT_EQ(half->sections[0].end_tick, song.sections[0].end_tick / 2);

    const auto twice = alt_time_song(song, 2);
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->tempo_bpm, 212.0f);
    EXPECT_EQ(twice->length_ticks, song.length_ticks * 2);
    EXPECT_EQ(twice->chords[3].start_tick, song.chords[3].start_tick * 2);
}

TEST_F(AltTimeSong, HalfTimeRefusesAnOddTick) {
    song.chords[1].start_tick += 1;
    song.chords[0].length_ticks += 1;
    // The shifted boundary still makes a valid song, which shows that the refusal below comes from
    // the scaling and not from the validation ahead of it.
    ASSERT_TRUE(sequencer::validate_song(song).has_value());
    const auto scaled = alt_time_song(song, 1);
    ASSERT_FALSE(scaled.has_value());
    EXPECT_EQ(scaled.error().to_string(),
              "invalid generation options: Half-time would lose a chord or section boundary at "
              "this tick resolution");
}

TEST_F(AltTimeSong, RefusesMeterMapsAndInstructionsOnlyWhenScaling) {
    song.schema = 3;
    song.meter_points.push_back(sequencer::MeterPoint{});
    ASSERT_TRUE(sequencer::validate_song(song).has_value());
    // An unscaled copy accepts the meter point, because nothing has to be converted.
    EXPECT_TRUE(alt_time_song(song, 0).has_value());
    EXPECT_EQ(alt_time_song(song, 2).error().to_string(),
              "invalid generation options: ALT TIME is unavailable for songs with meter maps or "
              "playback instructions");
}

TEST_F(AltTimeSong, ValidatesBeforeAndAfter) {
    sequencer::Song broken = song;
    // Even mode 0, which scales nothing, refuses this tempo, so the input check does not depend on
    // the mode.
    broken.tempo_bpm = 400.0f;
    const auto refused = alt_time_song(broken, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              BandError::from_song_error(sequencer::validate_song(broken).error()));

    // 200 is valid by itself and only its double, 400, is not, so the second validation is the one
    // that fails. Its message is appended to the ALT TIME prefix.
    song.tempo_bpm = 200.0f;
    sequencer::Song doubled = song;
    doubled.tempo_bpm = 400.0f;
    const auto too_fast = alt_time_song(song, 2);
    ASSERT_FALSE(too_fast.has_value());
    EXPECT_EQ(too_fast.error().to_string(),
              "invalid generation options: ALT TIME is unavailable: " +
                  sequencer::validate_song(doubled).error().to_string());
}

TEST_F(AltTimeSong, PlanClockMatchesBitForBit) {
    AccompanimentPlan plan;
    plan.tempo_bpm = song.tempo_bpm;
    plan.time_signature = song.time_signature;
    plan.ticks_per_quarter = song.ticks_per_quarter;
    plan.length_ticks = song.length_ticks;
    EXPECT_TRUE(plan_matches_song_clock(song, plan));

    AccompanimentPlan other = plan;
    // The next representable float above the tempo already counts as a different clock; there is
    // no tolerance.
    other.tempo_bpm = std::nextafter(song.tempo_bpm, 1000.0f);
    EXPECT_FALSE(plan_matches_song_clock(song, other));
    other = plan;
    other.length_ticks += 1;
    EXPECT_FALSE(plan_matches_song_clock(song, other));
    other = plan;
    other.time_signature.numerator = 3;
    EXPECT_FALSE(plan_matches_song_clock(song, other));

    // A NaN never equals itself under ==, so a match here needs a comparison of bits. Negation
    // flips the sign bit, which makes the last pair differ.
    song.tempo_bpm = std::numeric_limits<float>::quiet_NaN();
    plan.tempo_bpm = song.tempo_bpm;
    EXPECT_TRUE(plan_matches_song_clock(song, plan));
    plan.tempo_bpm = -song.tempo_bpm;  // another NaN pattern
    EXPECT_FALSE(plan_matches_song_clock(song, plan));
}

}  // namespace
}  // namespace arranger
