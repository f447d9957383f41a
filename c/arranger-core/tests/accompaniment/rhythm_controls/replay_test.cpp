/*
 * Checks that a rhythm performance can be replayed from its captured source, settings and origins,
 * and that a capture whose parts disagree is refused. capture_of performs a song once and packs
 * the source, the resulting origins and the settings under schema 1; the tests then replay that
 * capture untouched or with something altered. replay_rhythm_control_capture works from the
 * capture alone, while check_and_replay_rhythm_capture also compares the current song with the
 * captured one. The closing test turns to AccompanimentPlan, whose optional slot carries a capture
 * by value.
 */
#include "arranger/accompaniment/rhythm_controls/replay.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "arranger/accompaniment/rhythm_controls/perform.hpp"
#include "fixtures.hpp"

namespace arranger {
namespace {

using namespace rhythm_testing;
using sequencer::DrumPiece;

// Refusals are compared as whole strings, prefix included, so rewording a message in the library
// fails these tests.
const char* const kSongDiffers =
    "rhythm control source: captured rhythm harmony/sections/controls differ from current "
    "performed song";
const char* const kBinding =
    "rhythm control source: captured rhythm control/origin binding differs";

sequencer::Song instructed_song() {
    auto song = control_song(2);
    // The bass lane stands first; the "instruction" case further down alters entry 0 and so covers
    // that lane.
    song.playback_instructions = {bass_lane(3840, 4800, 4), drum_lane(1920, 2400, 4)};
    return song;
}

RhythmControlCapture capture_of(const sequencer::Song& song) {
    RhythmControlSource source = source_of(
        song, {note(0, 960, 0), note(1920, 960, 4)},
        {hit(DrumPiece::Kick, 0), hit(DrumPiece::ClosedHiHat, 0), hit(DrumPiece::Snare, 1920)});
    PlayabilityLimits settings = plain_settings();
    settings.drum_kit = DrumKitLimits{};
    settings.bass_hand = BassHandLimits{};
    const auto performed = perform_rhythm_controls(source, settings);
    EXPECT_TRUE(performed.has_value());
    // The origins were computed from source before it is moved, so source, origins and settings in
    // the capture belong to one run. The final 1 is the schema that replay accepts.
    return RhythmControlCapture{std::move(source), performed->bass_origins, performed->drum_origins,
                                settings, 1};
}

TEST(RhythmCaptureReplay, ReplayGivesThePerformanceWithTheCapture) {
    const RhythmControlCapture capture = capture_of(instructed_song());
    const auto replayed = replay_rhythm_control_capture(capture);
    ASSERT_TRUE(replayed.has_value()) << replayed.error().to_string();
    ASSERT_TRUE(replayed->capture.has_value());
    EXPECT_EQ(*replayed->capture, capture);
    EXPECT_EQ(replayed->bass_origins, capture.bass_origins);
    EXPECT_EQ(replayed->drum_origins, capture.drum_origins);
    auto direct = perform_rhythm_controls(capture.source, capture.settings);
    ASSERT_TRUE(direct.has_value());
    // Putting the capture into the direct result lets the two be compared whole: a replay is that
    // performance plus the capture it came from.
    direct->capture = capture;
    EXPECT_EQ(*replayed, *direct);
}

TEST(RhythmCaptureReplay, BindingsMustMatch) {
    const RhythmControlCapture capture = capture_of(instructed_song());
    ASSERT_FALSE(capture.drum_origins.empty());
    auto off = capture;
    // Changes one origin while the list keeps its length; the bass case below adds an entry
    // instead, so a wrong value and a wrong length are both covered.
    off.drum_origins[1] += 1;
    auto bass_off = capture;
    bass_off.bass_origins.push_back(0);
    auto no_controls = capture;
    // Without instructions, the origins set here simply number the two bass notes and three hits
    // in order. The capture is still refused, so one-to-one origins do not excuse a source that
    // has no controls.
    no_controls.source.song.playback_instructions.clear();
    no_controls.bass_origins = {0, 1};
    no_controls.drum_origins = {0, 1, 2};
    for (const RhythmControlCapture& broken : {off, bass_off, no_controls}) {
        const auto replayed = replay_rhythm_control_capture(broken);
        ASSERT_FALSE(replayed.has_value());
        EXPECT_EQ(replayed.error().to_string(), kBinding);
    }
}

TEST(RhythmCaptureReplay, SchemaIsCheckedBeforeAnythingIsPerformed) {
    auto capture = capture_of(instructed_song());
    capture.schema = 2;
    capture.source.song.tempo_bpm = 1000.0f;  // would fail the performance
    const auto replayed = replay_rhythm_control_capture(capture);
    ASSERT_FALSE(replayed.has_value());
    EXPECT_EQ(replayed.error().to_string(),
              "rhythm control source: unsupported rhythm playback capture schema");
    // The captured song is passed as the current one, so a song mismatch cannot be the cause, and
    // both entry points must report the same schema error.
    EXPECT_EQ(check_and_replay_rhythm_capture(capture, capture.source.song).error(),
              replayed.error());
}

TEST(RhythmCaptureReplay, PerformanceErrorsPassUnchanged) {
    auto capture = capture_of(instructed_song());
    // One above the 32 ms named in the message, which must reach the caller without rewording.
    capture.settings.phrase_release_ms = 33;
    const auto replayed = replay_rhythm_control_capture(capture);
    ASSERT_FALSE(replayed.has_value());
    EXPECT_EQ(replayed.error().to_string(),
              "rhythm control source: control admission needs the actual tempo ceiling and at "
              "most32ms preparation");
}

TEST(RhythmCaptureReplay, CurrentSongMustMatchTheCapture) {
    const sequencer::Song song = instructed_song();
    const RhythmControlCapture capture = capture_of(song);
    struct Case {
        const char* name;
        void (*change)(sequencer::Song&);
        bool passes;
    };
    // Name and schema may change freely, while each of the other edits must refuse the capture,
    // down to a single tick of length or an annotation that is merely default-constructed.
    const std::vector<Case> cases = {
        {"unchanged", [](sequencer::Song&) {}, true},
        {"renamed", [](sequencer::Song& s) { s.name = "another name"; }, true},
        {"other schema", [](sequencer::Song& s) { s.schema = 2; }, true},
        {"tempo 121", [](sequencer::Song& s) { s.tempo_bpm = 121.0f; }, false},
        {"chord symbol", [](sequencer::Song& s) { s.chords[0].symbol = "Cm"; }, false},
        {"section label", [](sequencer::Song& s) { s.sections[0].label = "B"; }, false},
        {"resolution", [](sequencer::Song& s) { s.ticks_per_quarter = 480; }, false},
        {"length", [](sequencer::Song& s) { s.length_ticks += 1; }, false},
        {"meter",
         [](sequencer::Song& s) {
             s.time_signature = {3, 4};
         },
         false},
        {"meter point",
         [](sequencer::Song& s) {
             s.meter_points.push_back({3840, 0, {4, 4}, {}});
         },
         false},
        {"instruction", [](sequencer::Song& s) { s.playback_instructions[0].end_tick += 1; },
         false},
        {"annotation", [](sequencer::Song& s) { s.annotation = sequencer::SongAnnotation{}; },
         false},
    };
    for (const Case& c : cases) {
        sequencer::Song current = song;
        c.change(current);
        const auto checked = check_and_replay_rhythm_capture(capture, current);
        EXPECT_EQ(checked.has_value(), c.passes) << c.name;
        // EXPECT_EQ does not stop the test, so error() is read only when the result really holds
        // one.
        if (!c.passes && !checked) {
            EXPECT_EQ(checked.error().to_string(), kSongDiffers) << c.name;
        }
    }
    auto nan_capture = capture;
    // NaN compares unequal even to itself, so two songs with the same NaN tempo must not count as
    // matching. Only the refusal is checked, not its text.
    nan_capture.source.song.tempo_bpm = std::numeric_limits<float>::quiet_NaN();
    auto nan_song = song;
    nan_song.tempo_bpm = nan_capture.source.song.tempo_bpm;
    EXPECT_FALSE(check_and_replay_rhythm_capture(nan_capture, nan_song).has_value());
}

TEST(RhythmCaptureReplay, PlanSlotCopiesAndComparesTheCapture) {
    const RhythmControlCapture capture = capture_of(instructed_song());
    AccompanimentPlan plan;
    EXPECT_FALSE(plan.rhythm_capture.has_value());
    plan.rhythm_capture = capture;
    ASSERT_TRUE(plan.rhythm_capture.has_value());
    AccompanimentPlan copy = plan;
    EXPECT_EQ(copy, plan);
    // The copy owns its vectors: adding 9 there makes the plans unequal and leaves the origins in
    // plan as they were.
    copy.rhythm_capture->drum_origins.push_back(9);
    EXPECT_NE(copy, plan);
    EXPECT_EQ(plan.rhythm_capture->drum_origins, capture.drum_origins);
    copy = plan;
    EXPECT_EQ(copy, plan);
    // An empty slot differs from a filled one, equals the slot of a fresh plan and stays empty
    // through a move.
    copy.rhythm_capture = std::nullopt;
    EXPECT_NE(copy, plan);
    EXPECT_EQ(copy.rhythm_capture, AccompanimentPlan{}.rhythm_capture);
    AccompanimentPlan moved = std::move(copy);
    EXPECT_FALSE(moved.rhythm_capture.has_value());
}

}  // namespace
}  // namespace arranger
