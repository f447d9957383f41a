/*
 * Checks that performing a captured bass and drum source follows its playback instructions, bounds
 * its input and reports each failure with an exact text. The cases move from the settings and
 * captured-event checks to full runs and then to the admission helpers, which are also called
 * directly with hand-made reachability and drum plans. Origins tie the stages together: a
 * performed event carries the index of the captured event it came from, so a replayed strike
 * repeats an origin and a dropped event is listed by its origin. A lane is admitted only when it
 * has both an instruction and limits.
 */
#include "arranger/accompaniment/rhythm_controls/perform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "arranger/accompaniment/rhythm_controls/admission.hpp"
#include "fixtures.hpp"

namespace arranger {
namespace {

using namespace rhythm_testing;
using sequencer::DrumPiece;

// The literals join into one message with no separator added, so the space that ends the first one
// matters: the tests compare the whole string exactly.
const char* const kSettingsText =
    "rhythm control source: control admission needs the actual tempo ceiling and at most32ms "
    "preparation";

// Gives 0 to n - 1, the origins expected when a lane comes back with nothing dropped, replayed or
// reordered.
std::vector<std::uint64_t> iota(std::size_t n) {
    std::vector<std::uint64_t> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = i;
    return values;
}

TEST(RhythmControlPerform, NoLaneInstructionsReturnsTheCapturedPartsUnchecked) {
    // Overlapping bass and a silent plain drum hit would fail the captured
    // checks; without bass or drum instructions nothing looks at them.
    DrumEvent silent = hit(DrumPiece::Snare, 960);
    silent.velocity = 0;
    const std::vector<BassEvent> bass = {note(0, 2000, 0), note(960, 480, 4)};
    // The snare at 960 stands before the kick at 0 on purpose for this check: an untouched lane
    // must come back in its given order, not sorted by tick.
    const std::vector<DrumEvent> drums = {hit(DrumPiece::Snare, 960), hit(DrumPiece::Kick, 0),
                                          silent};
    // A comping instruction must act like no instruction at all here, so both rounds expect the
    // same result.
    for (const bool comping : {false, true}) {
        auto song = control_song(1);
        if (comping) {
            song.playback_instructions = {{0, 960, 4, InstructionPart::Comping}};
        }
        PlayabilityLimits settings = plain_settings();
        // Limits for both lanes are present, yet the admission must stay at its default value,
        // because limits alone do not start it.
        settings.drum_kit = DrumKitLimits{};
        settings.bass_hand = BassHandLimits{};
        const auto result = perform_rhythm_controls(source_of(song, bass, drums), settings);
        ASSERT_TRUE(result.has_value()) << result.error().to_string();
        EXPECT_EQ(result->bass_events, bass);
        EXPECT_EQ(result->drum_events, drums);
        EXPECT_EQ(result->bass_origins, iota(2));
        EXPECT_EQ(result->drum_origins, iota(3));
        EXPECT_EQ(result->admission, RhythmControlAdmission{});
        EXPECT_FALSE(result->capture.has_value());
        // The comping round also ends with an empty list: only bass and drum instructions are
        // reported.
        EXPECT_TRUE(result->instructions.empty());
    }
}

// The ceiling must lie between the song's tempo and 320 BPM, both ends included, and the release
// may be at most 32 ms. With the song at 120 BPM, 120 and 320 pass, while 119.999 and the next
// float above 320 fail.
TEST(RhythmControlPerform, SettingsBounds) {
    struct Case {
        float ceiling;
        std::uint16_t release;
        bool passes;
    };
    // Every ordered comparison with NaN is false, so a check phrased as "below the minimum or
    // above the maximum" would let it through. This case holds the check to refusing it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c :
         {Case{120.0f, 32, true}, Case{320.0f, 0, true}, Case{120.0f - 0.001f, 32, false},
          Case{120.0f, 33, false}, Case{std::nextafter(320.0f, 400.0f), 0, false},
          Case{nan, 0, false}, Case{inf, 0, false}}) {
        const auto source = source_of(control_song(1), {});
        PlayabilityLimits settings = plain_settings(c.ceiling);
        // Replaces the 32 ms that plain_settings filled in, so each case sets both values under
        // test.
        settings.phrase_release_ms = c.release;
        const auto checked = check_rhythm_control_settings(settings, source);
        EXPECT_EQ(checked.has_value(), c.passes) << c.ceiling << " " << c.release;
        if (!checked) {
            EXPECT_EQ(checked.error().to_string(), kSettingsText);
        }
        // The full run checks the settings even without instructions.
        const auto performed = perform_rhythm_controls(source, settings);
        EXPECT_EQ(performed.has_value(), c.passes);
    }
    PlayabilityLimits settings = plain_settings();
    settings.bass_hand = BassHandLimits{};
    // A default hand passes the settings check, so changing this one width is what causes the
    // refusal. It is reported as a Fretboard error, without the text used for the ceiling and
    // release.
    settings.bass_hand->hand_width = 5;
    const auto checked = check_rhythm_control_settings(settings, source_of(control_song(1), {}));
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().kind, RhythmControlError::Kind::Fretboard);
    // The expected text is taken from the hand validator itself, so this pins that its message is
    // passed on unaltered.
    EXPECT_EQ(checked.error().to_string(),
              format_bass_event_error(validate_bass_hand_limits(*settings.bass_hand).error()));
}

// Each case starts from a valid event and changes what it names, so a refusal points to a single
// rule. An event needs a duration above zero, an end no later than the song's length, and a
// velocity and bass pitch of at most 127.
TEST(RhythmControlPerform, CapturedEventChecks) {
    const char* const kBass = "rhythm control source: invalid captured bass event";
    const char* const kDrum = "rhythm control source: invalid captured drum event";
    const std::uint64_t length = 3840;
    // Added to a duration of 480, this tick wraps round to 479, which looks like an end inside the
    // song. The case fails unless the check guards against that overflow.
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    auto bass_with = [](auto change) {
        BassEvent event = note(0, 480, 0);
        change(event);
        return event;
    };
    auto drum_with = [](auto change) {
        DrumEvent event = hit(DrumPiece::Snare, 0);
        change(event);
        return event;
    };
    struct Case {
        const char* name;
        std::vector<BassEvent> bass;
        std::vector<DrumEvent> drums;
        const char* error;  // nullptr: passes
    };
    // The end may equal the length: 3360 + 480 = 3840 passes and 3360 + 481 = 3841 does not.
    // Velocity 0 is accepted for bass, but for a drum it is refused on a plain hit and accepted on
    // a choke.
    const std::vector<Case> cases = {
        {"bass ending at the length", {note(length - 480, 480, 0)}, {}, nullptr},
        {"bass of zero duration",
         {bass_with([](BassEvent& e) { e.duration_ticks = 0; })},
         {},
         kBass},
        {"bass a tick past the length", {note(length - 480, 481, 0)}, {}, kBass},
        {"bass end overflowing", {bass_with([&](BassEvent& e) { e.tick = max; })}, {}, kBass},
        {"bass velocity 128", {bass_with([](BassEvent& e) { e.velocity = 128; })}, {}, kBass},
        {"bass velocity 0", {bass_with([](BassEvent& e) { e.velocity = 0; })}, {}, nullptr},
        {"bass pitch 128", {bass_with([](BassEvent& e) { e.pitch = 128; })}, {}, kBass},
        {"unpitched bass", {bass_with([](BassEvent& e) { e.pitch.reset(); })}, {}, nullptr},
        {"drum of zero duration",
         {},
         {drum_with([](DrumEvent& e) { e.duration_ticks = 0; })},
         kDrum},
        {"drum past the length", {}, {hit(DrumPiece::Snare, length - 10, 11)}, kDrum},
        {"drum velocity 128", {}, {drum_with([](DrumEvent& e) { e.velocity = 128; })}, kDrum},
        {"silent plain drum", {}, {drum_with([](DrumEvent& e) { e.velocity = 0; })}, kDrum},
        {"silent choke",
         {},
         {drum_with([](DrumEvent& e) {
             e.velocity = 0;
             e.articulation = sequencer::kArticulationChoke;
         })},
         nullptr},
    };
    for (const Case& c : cases) {
        const auto checked =
            check_captured_rhythm_events(source_of(control_song(1), c.bass, c.drums));
        if (c.error == nullptr) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a result that holds a value.
            EXPECT_TRUE(checked.has_value()) << c.name << ": " << checked.error().to_string();
        } else {
            ASSERT_FALSE(checked.has_value()) << c.name;
            EXPECT_EQ(checked.error().to_string(), c.error) << c.name;
        }
    }
}

// The bound is 65536 events in a lane, and reaching it exactly is allowed.
TEST(RhythmControlPerform, CapturedEventCountBound) {
    auto song = control_song(1);
    // One-tick events at ticks 0 to 65535 end at 65536 at the latest, so 70000 leaves room for
    // them all. The section and chord are stretched too, to keep covering the whole song.
    song.length_ticks = 70000;
    song.sections[0].end_tick = 70000;
    song.chords[0].length_ticks = 70000;
    std::vector<BassEvent> bass;
    std::vector<DrumEvent> drums;
    for (std::uint64_t i = 0; i < 65536; ++i) {
        bass.push_back(note(i, 1, 4));
        drums.push_back(hit(DrumPiece::Snare, i, 1));
    }
    // Both lanes are full at once, 131072 events together, so the bound applies to each lane and
    // not to their sum.
    EXPECT_TRUE(check_captured_rhythm_events(source_of(song, bass, drums)).has_value());
    for (const bool on_bass : {true, false}) {
        auto more_bass = bass;
        auto more_drums = drums;
        if (on_bass) {
            // The extra event is valid in itself and fits in the song, which leaves the count as
            // the reason for the refusal. That is why the error is the admission kind and not an
            // invalid captured event.
            more_bass.push_back(note(0, 1, 4));
        } else {
            more_drums.push_back(hit(DrumPiece::Kick, 0, 1));
        }
        const auto checked = check_captured_rhythm_events(source_of(song, more_bass, more_drums));
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), RhythmControlError::admission());
        EXPECT_EQ(checked.error().to_string(),
                  "rhythm control exceeds its bounded event/work admission");
    }
}

TEST(RhythmControlPerform, SourceErrorsCarryTheirTexts) {
    auto bad_song = control_song(1);
    // At 400 BPM the tempo is also above the ceiling of 320, so the settings would be refused as
    // well. Expecting the song's own message fixes the order: the song is validated before the
    // settings.
    bad_song.tempo_bpm = 400.0f;
    const auto song_error = perform_rhythm_controls(source_of(bad_song, {}), plain_settings(320));
    ASSERT_FALSE(song_error.has_value());
    EXPECT_EQ(song_error.error(),
              RhythmControlError::source(sequencer::validate_song(bad_song).error().to_string()));

    // Overlapping instructions of one lane: the song itself refuses them.
    auto overlapping = control_song(1);
    overlapping.playback_instructions = {bass_lane(0, 960, 4), bass_lane(480, 1200, 4)};
    const auto timeline = perform_rhythm_controls(source_of(overlapping, {}), plain_settings());
    ASSERT_FALSE(timeline.has_value());
    EXPECT_EQ(timeline.error().kind, RhythmControlError::Kind::Source);
    // Only the start of the text is compared, which shows the song error arrives wrapped as a
    // source error and leaves the detail to the song's validator.
    EXPECT_TRUE(
        timeline.error().to_string().starts_with("rhythm control source: invalid song model: "));
}

// Control errors name the lane and tick, and source errors get a prefix. Fretboard and drum kit
// errors render as their own text with nothing in front.
TEST(RhythmControlPerform, ErrorTextsRender) {
    EXPECT_EQ(RhythmControlError::control(InstructionPart::Bass, 1920, "some message").to_string(),
              "Bass control at tick 1920: some message");
    EXPECT_EQ(RhythmControlError::control(InstructionPart::Drums, 0, "x").to_string(),
              "Drums control at tick 0: x");
    EXPECT_EQ(RhythmControlError::source("y").to_string(), "rhythm control source: y");
    EXPECT_EQ(RhythmControlError::admission().to_string(),
              "rhythm control exceeds its bounded event/work admission");
    EXPECT_EQ(
        RhythmControlError::fretboard_error(BassFretboardError::unsupported_pitch(3)).to_string(),
        "bass event 3 must be a pitched note in MIDI range 28..=55");
    EXPECT_EQ(
        RhythmControlError::drum_kit_error(DrumKitPlanError::work_budget_exceeded()).to_string(),
        "drum search/verification exceeded its explicit work budget");
    EXPECT_EQ(format_rhythm_control_error(RhythmControlError::source("z")),
              "rhythm control source: z");

    // A bass-lane error in a full run.
    auto song = control_song(1);
    // Action 0 continues a hold, so it needs a strike performed before it. The captured note at
    // ticks 0 to 480 does not count as one, and the error names the instruction's start tick.
    song.playback_instructions = {bass_lane(1920, 2880, 0)};
    const auto result =
        perform_rhythm_controls(source_of(song, {note(0, 480, 0)}), plain_settings());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(),
              "Bass control at tick 1920: hold continuation has no performed preceding strike");
}

// The result lists bass instructions before drum ones, each lane by start tick, whatever order the
// song holds them in. The bass pair is given as 1920 then 0 and comes back as 0 then 1920, and the
// comping entry is left out.
TEST(RhythmControlPerform, InstructionsAreBassLaneThenDrumLane) {
    auto song = control_song(1);
    song.playback_instructions = {drum_lane(0, 960, 2),
                                  bass_lane(1920, 2400, 4),
                                  {960, 1920, 2, InstructionPart::Comping},
                                  bass_lane(0, 480, 2),
                                  drum_lane(1920, 2400, 4)};
    const auto result = perform_rhythm_controls(
        source_of(song, {note(960, 480, 0)}, {hit(DrumPiece::Kick, 960)}), plain_settings());
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    EXPECT_EQ(result->instructions,
              (std::vector<PlaybackInstruction>{bass_lane(0, 480, 2), bass_lane(1920, 2400, 4),
                                                drum_lane(0, 960, 2), drum_lane(1920, 2400, 4)}));
    // One captured note gives two events: the note at 960, which no instruction touches, and the
    // strike at 1920, which replays it and so keeps origin 0.
    EXPECT_EQ(result->bass_origins, (std::vector<std::uint64_t>{0, 0}));
    // The kick at 960 survives the drum instruction for 0 to 960, so an instruction's end tick
    // lies outside its range. The second 0 is the strike at 1920.
    EXPECT_EQ(result->drum_origins, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_FALSE(result->capture.has_value());
}

// Covers both halves of the admission condition: the drums have an instruction but no limits, and
// the bass has limits but no instruction.
TEST(RhythmControlAdmission, LanesWithoutInstructionsOrLimitsPassUnchanged) {
    // The drum strike replays an entry that the kit could not play (three
    // hand strokes at once) and the bass overlaps: neither lane is admitted.
    auto song = control_song(1);
    song.playback_instructions = {drum_lane(1920, 2400, 4)};
    const std::vector<DrumEvent> drums = {hit(DrumPiece::Snare, 0), hit(DrumPiece::Ride, 0),
                                          hit(DrumPiece::HighTom, 0)};
    const std::vector<BassEvent> bass = {note(0, 2000, 0), note(960, 480, 4)};
    PlayabilityLimits settings = plain_settings();
    settings.bass_hand = BassHandLimits{};  // no bass instruction: the bass is not admitted
    const auto result = perform_rhythm_controls(source_of(song, bass, drums), settings);
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    EXPECT_EQ(result->bass_events, bass);
    EXPECT_EQ(result->bass_origins, iota(2));
    // The three hits at tick 0 stay, and the strike at 1920 replays all three, giving 3 + 3 = 6.
    EXPECT_EQ(result->drum_events.size(), 6u);
    EXPECT_EQ(result->admission, RhythmControlAdmission{});

    // With kit limits the same strike is refused by the planner.
    settings.drum_kit = DrumKitLimits{};
    const auto planned = perform_rhythm_controls(source_of(song, bass, drums), settings);
    ASSERT_FALSE(planned.has_value());
    EXPECT_EQ(planned.error().kind, RhythmControlError::Kind::DrumKit);
}

TEST(RhythmControlAdmission, DroppedOrdinaryEventsAreListedByOrigin) {
    // Bass: an approach note a leap of 27 semitones from both neighbours
    // cannot be reached and is dropped; the strike after it is kept.
    auto song = control_song(1);
    // The bass strike starts at 970, the very tick where the approach note ends (960 + 10), which
    // leaves no time to shift the hand between them.
    song.playback_instructions = {bass_lane(970, 1920, 4), drum_lane(1920, 2400, 4)};
    const std::vector<BassEvent> bass = {note(0, 960, 0, 28), note(960, 10, 5, 55)};
    // Drums: a quiet ghost tom one tick before a strike that needs both
    // hands is dropped.
    DrumEvent ghost = hit(DrumPiece::LowTom, 1919, 1, sequencer::kArticulationGhost);
    ghost.velocity = 40;
    const std::vector<DrumEvent> drums = {hit(DrumPiece::Snare, 0), hit(DrumPiece::Ride, 0), ghost};
    PlayabilityLimits settings = plain_settings();
    settings.bass_hand = BassHandLimits{};
    settings.drum_kit = DrumKitLimits{};
    const auto result = perform_rhythm_controls(source_of(song, bass, drums), settings);
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    EXPECT_EQ(result->admission.omitted_bass_origins, std::vector<std::uint64_t>{1});
    // The strike has origin 0 although the approach note at index 1 is the later capture, so
    // dropping that note does not take away the strike's source.
    EXPECT_EQ(result->bass_origins, (std::vector<std::uint64_t>{0, 0}));
    ASSERT_TRUE(result->admission.bass_reachability.has_value());
    EXPECT_EQ(result->admission.omitted_drum_origins, std::vector<std::uint64_t>{2});
    // The snare and ride appear twice, as captured at tick 0 and as replayed at 1920. The ghost,
    // origin 2, is in neither pair and shows up among the omitted origins instead.
    EXPECT_EQ(result->drum_origins, (std::vector<std::uint64_t>{0, 1, 0, 1}));
    ASSERT_TRUE(result->admission.drum_kit_plan.has_value());
    // Admitted drum events correspond one to one with the plan's strokes, so an omitted hit must
    // be missing from both.
    EXPECT_EQ(result->drum_events.size(), result->admission.drum_kit_plan->strokes.size());
    EXPECT_EQ(result->bass_events.size(), result->bass_origins.size());

    // The same inputs give the same result.
    const auto again = perform_rhythm_controls(source_of(song, bass, drums), settings);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *result);
}

TEST(RhythmControlAdmission, OmittedRequiredControlsAreRefused) {
    // Each entry holds an event, its origin and whether it is required. Origins 7 and 3 differ
    // from the indices 0 and 1, so mixing up an index and an origin would show.
    const std::vector<PerformedBassEvent> bass = {{note(0, 480, 4), 7, 0},
                                                  {note(480, 480, 0), 3, 1}};
    BassReachability reachability;
    // The first number is an index into the performed list, so this places the required note at
    // index 1. The blocks below share this object and change only its omitted list.
    reachability.positions = {{1, 0, 480, {}}};
    {
        // Admission rewrites the list in place, so each block works on its own copy.
        auto performed = bass;
        RhythmControlAdmission admission;
        reachability.omitted = {0};
        // The note passed in replaces the performed event at the position's index, which shortens
        // its duration from 480 to 400. Origin and required flag stay with the entry, and omitted
        // index 0 is reported as origin 7.
        ASSERT_TRUE(apply_bass_admission(performed, {note(480, 400, 0)}, reachability, admission));
        EXPECT_EQ(admission.omitted_bass_origins, std::vector<std::uint64_t>{7});
        ASSERT_EQ(performed.size(), 1u);
        EXPECT_EQ(performed[0].origin, 3u);
        EXPECT_EQ(performed[0].required, 1);
        EXPECT_EQ(performed[0].event.duration_ticks, 400u);
    }
    {
        auto performed = bass;
        RhythmControlAdmission admission;
        // Index 1 is the required note. An ordinary note may be left out, but a note demanded by
        // an instruction turns the whole admission into an error.
        reachability.omitted = {1};
        const auto refused =
            apply_bass_admission(performed, {note(480, 400, 0)}, reachability, admission);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().to_string(),
                  "rhythm control source: required bass control was omitted");
    }
    {
        auto performed = bass;
        RhythmControlAdmission admission;
        BassReachability outside;
        // With two performed notes the valid indices are 0 and 1, so 2 is just out of range.
        // Nothing is omitted here, which leaves the index as the cause of the error.
        outside.positions = {{2, 0, 0, {}}};
        const auto refused = apply_bass_admission(performed, {note(0, 1, 0)}, outside, admission);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().to_string(), "rhythm control source: bass physical origin index");
    }

    const std::vector<PerformedDrumEvent> drums = {{hit(DrumPiece::Kick, 0), 4, 0},
                                                   {hit(DrumPiece::Snare, 0), 5, 1},
                                                   {hit(DrumPiece::Ride, 0), 6, 0}};
    DrumKitPlan plan;
    // Strokes refer to performed hits by index and set the order of the result: indices 2 and 1
    // become origins 6 and 5, not the captured order.
    plan.strokes = {{{}, 2, Limb::RightHand}, {{}, 1, Limb::LeftHand}};
    {
        auto performed = drums;
        RhythmControlAdmission admission;
        plan.omitted = {0};
        ASSERT_TRUE(apply_drum_admission(performed, plan, admission));
        EXPECT_EQ(admission.omitted_drum_origins, std::vector<std::uint64_t>{4});
        EXPECT_EQ(control_origins(performed), (std::vector<std::uint64_t>{6, 5}));
        // The plan itself is kept in the admission, so callers can read the strokes and the work
        // used next to the events.
        EXPECT_EQ(admission.drum_kit_plan, plan);
    }
    {
        auto performed = drums;
        RhythmControlAdmission admission;
        // Index 1 is the required snare, so omitting it is refused even though the plan still
        // lists a stroke for it.
        plan.omitted = {1};
        const auto refused = apply_drum_admission(performed, plan, admission);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().to_string(),
                  "rhythm control source: required drum control was omitted");
    }
}

}  // namespace
}  // namespace arranger
