/*
 * Checks how perform_bass_controls lays a lane of playback instructions over captured bass notes,
 * and which errors it returns. The tests build a source from a song and its notes, run a lane
 * against it and compare the performed line. Captured notes that start under an instruction drop
 * out of the line, yet they remain available to strikes, which copy a captured attack to the
 * instruction's tick. In these lanes actions 1 and 5 start a sustained note, 4 starts a short one,
 * 0 and 6 continue a sustained one, 2 removes new attacks, and 3 also cuts what is ringing.
 */
#include "arranger/accompaniment/rhythm_controls/bass.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "arranger/bassline/line.hpp"
#include "fixtures.hpp"

namespace arranger {
namespace {

using namespace rhythm_testing;

constexpr auto kSustain = static_cast<std::uint8_t>(BassArticulation::Sustain);
constexpr auto kPick = static_cast<std::uint8_t>(BassArticulation::Pick);

// origin is an index into the captured list, so a strike's copy carries the index of the note it
// was taken from. required is 1 on events made by a strike and 0 on captured notes that were kept.
struct Expected {
    std::uint64_t tick;
    std::uint64_t duration;
    std::uint64_t origin;
    std::uint8_t required;
};

void expect_line(const std::vector<PerformedBassEvent>& line, const std::vector<Expected>& want) {
    // The sizes must match before the loop indexes both lists. ASSERT_EQ returns from this helper
    // alone, so the calling test carries on after a mismatch.
    ASSERT_EQ(line.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(line[i].event.tick, want[i].tick) << i;
        EXPECT_EQ(line[i].event.duration_ticks, want[i].duration) << i;
        EXPECT_EQ(line[i].origin, want[i].origin) << i;
        EXPECT_EQ(line[i].required, want[i].required) << i;
    }
}

TEST(RhythmBassControls, WorkedExampleStrikeAndContinuation) {
    const std::vector<BassEvent> captured = {note(0, 960, 0), note(960, 960, 4), note(1920, 960, 0),
                                             note(2880, 960, 5)};
    const auto source = source_of(control_song(1), captured);
    // The notes at 960 and 1920 start inside these spans and drop out. The strike copies note 0,
    // and the continuation stretches it to 2880, giving a duration of 2880 - 960 = 1920. The note
    // at 2880 stays because a span's end is exclusive.
    const std::vector<PlaybackInstruction> lane = {bass_lane(960, 1920, 1),
                                                   bass_lane(1920, 2880, 0)};
    const auto line = perform_bass_controls(source, lane);
    ASSERT_TRUE(line.has_value()) << line.error().to_string();
    expect_line(*line, {{0, 960, 0, 0}, {960, 1920, 0, 1}, {2880, 960, 3, 0}});

    // A sustained strike rewrites tick, duration, role, accent and articulation. Comparing whole
    // events also covers what is copied unchanged, such as the pitch.
    BassEvent strike = captured[0];
    strike.tick = 960;
    strike.duration_ticks = 1920;
    strike.role = 7;
    strike.accent = 1;
    strike.articulation = kSustain;
    EXPECT_EQ((*line)[1].event, strike);
    EXPECT_EQ((*line)[0].event, captured[0]);
    EXPECT_EQ((*line)[2].event, captured[3]);
}

TEST(RhythmBassControls, AttackChoice) {
    struct Case {
        const char* name;
        std::vector<BassEvent> captured;
        std::uint64_t origin;
    };
    // The rows pin down the ranking of candidates: role 0 beats an earlier role 2, an accent beats
    // an earlier tick, the lower tick beats list position, and a full tie goes to the first in the
    // list. In the "earlier of two equal roots" row the note at tick 0 sits at index 1, hence
    // origin 1.
    const std::vector<Case> cases = {
        {"plain root beats an earlier octave lift", {note(0, 480, 2), note(480, 480, 0)}, 1},
        {"octave lift alone is taken", {note(0, 480, 2)}, 0},
        {"accented root beats an earlier one", {note(0, 480, 0), note(480, 480, 0, 36, 1)}, 1},
        {"earlier of two equal roots", {note(480, 480, 0), note(0, 480, 0)}, 1},
        {"full tie keeps the first", {note(0, 480, 0), note(0, 480, 0, 40)}, 0},
        {"sustained role qualifies", {note(0, 480, 5), note(480, 480, 7)}, 1},
    };
    for (const Case& c : cases) {
        // A kind-2 span over the captured notes keeps them out of the line
        // but not out of the attack table.
        const auto source = source_of(control_song(2), c.captured);
        const std::vector<PlaybackInstruction> lane = {bass_lane(0, 960, 2),
                                                       bass_lane(3840, 4800, 4)};
        const auto line = perform_bass_controls(source, lane);
        ASSERT_TRUE(line.has_value()) << c.name;
        ASSERT_EQ(line->size(), 1u) << c.name;
        EXPECT_EQ(line->back().origin, c.origin) << c.name;
        EXPECT_EQ(line->back().event.pitch, c.captured[c.origin].pitch) << c.name;
    }
}

// Each candidate breaks one condition: no pitch, zero velocity, no chord label, another chord's
// label, or a role of 4, 5 or 6. The active chord is then left without an attack, and the strike
// fails rather than borrowing an unsuitable note.
TEST(RhythmBassControls, AttackNeedsPitchVelocityRoleAndLabel) {
    BassEvent silent = note(0, 480, 0);
    silent.pitch.reset();
    BassEvent mute = note(0, 480, 0);
    mute.velocity = 0;
    BassEvent unlabelled = note(0, 480, 0);
    unlabelled.chord_id.reset();
    BassEvent other_chord = note(0, 480, 0);
    other_chord.chord_id = "c2";
    for (const BassEvent& candidate : {silent, mute, unlabelled, other_chord, note(0, 480, 5),
                                       note(0, 480, 6), note(0, 480, 4)}) {
        const auto source = source_of(control_song(2), {candidate});
        const std::vector<PlaybackInstruction> lane = {bass_lane(3840, 4800, 4)};
        const auto line = perform_bass_controls(source, lane);
        ASSERT_FALSE(line.has_value());
        EXPECT_EQ(line.error().to_string(),
                  "Bass control at tick 3840: the active harmony has no captured root/slash-bass "
                  "attack");
    }
}

TEST(RhythmBassControls, StrikeOutsideEveryChordNeedsHarmony) {
    auto song = control_song(2);
    // The shortened chord no longer covers the strike at 3840, as a chord's end is exclusive. This
    // gives a different error from a chord that is present but has no usable attack.
    song.chords[0].length_ticks = 3840;
    const auto source = source_of(song, {note(0, 480, 0)});
    const std::vector<PlaybackInstruction> lane = {bass_lane(3840, 4800, 4)};
    const auto line = perform_bass_controls(source, lane);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error(),
              RhythmControlError::control(InstructionPart::Bass, 3840,
                                          "an instruction strike needs concrete captured harmony"));
}

TEST(RhythmBassControls, ShortStrikeKeepsAttackShape) {
    BassEvent root = note(0, 600, 2);
    root.articulation = 3;
    const auto source = source_of(control_song(2), {root});
    // A short strike lasts for the shorter of the source note and its own span: min(600, 4800 -
    // 3840) = 600, then min(600, 4200 - 3840) = 360. Unlike a sustained strike it keeps the
    // source's role and articulation, though the accent is still set to 1.
    for (const auto& [end, duration] :
         std::vector<std::pair<std::uint64_t, std::uint64_t>>{{4800, 600}, {4200, 360}}) {
        const std::vector<PlaybackInstruction> lane = {bass_lane(3840, end, 4)};
        const auto line = perform_bass_controls(source, lane);
        ASSERT_TRUE(line.has_value());
        ASSERT_EQ(line->size(), 2u);
        EXPECT_EQ((*line)[1].event.duration_ticks, duration);
        EXPECT_EQ((*line)[1].event.role, 2);
        EXPECT_EQ((*line)[1].event.articulation, 3);
        EXPECT_EQ((*line)[1].event.accent, 1);
    }
}

// Strike and continuations merge into one event from 0 to 2880 instead of three. The captured root
// at tick 0 lies under the first span, so it supplies the attack without appearing in the line
// itself.
TEST(RhythmBassControls, SustainedChainsRingAsOneNote) {
    for (const std::uint8_t captured_articulation : {std::uint8_t{0}, kPick}) {
        for (const std::uint8_t strike : {std::uint8_t{1}, std::uint8_t{5}}) {
            BassEvent root = note(0, 480, 0);
            root.articulation = captured_articulation;
            const auto source = source_of(control_song(1), {root});
            const std::vector<PlaybackInstruction> lane = {
                bass_lane(0, 960, strike), bass_lane(960, 1920, 0), bass_lane(1920, 2880, 6)};
            const auto line = perform_bass_controls(source, lane);
            ASSERT_TRUE(line.has_value());
            ASSERT_EQ(line->size(), 1u);
            const BassEvent& held = (*line)[0].event;
            EXPECT_EQ(held.tick, 0u);
            EXPECT_EQ(held.duration_ticks, 2880u);
            EXPECT_EQ(held.role, 7);
            EXPECT_EQ(held.accent, 1);
            // Sustaining replaces articulation 0 with kSustain but must leave a picked note
            // picked.
            EXPECT_EQ(held.articulation, captured_articulation == kPick ? kPick : kSustain);
            EXPECT_EQ((*line)[0].required, 1);
        }
    }
}

TEST(RhythmBassControls, ContinuationErrors) {
    const char* const kNoStrike = "hold continuation has no performed preceding strike";
    const char* const kDisconnected = "hold continuation is disconnected from its preceding strike";
    struct Case {
        const char* name;
        std::vector<PlaybackInstruction> lane;
        std::uint64_t tick;
        const char* message;
    };
    // Two failures are kept apart. A short strike, a stop or a silent span leaves nothing to
    // continue, while an uncovered gap after a sustained strike leaves a strike that no longer
    // touches. One tick is enough: 961 after an end of 960 is disconnected. A continuation moves
    // the end forward, so the last row measures its gap from 1200, not 960.
    const std::vector<Case> cases = {
        {"at the lane's start", {bass_lane(960, 1920, 0)}, 960, kNoStrike},
        {"after a short strike", {bass_lane(0, 960, 4), bass_lane(960, 1920, 0)}, 960, kNoStrike},
        {"after a silent span", {bass_lane(0, 960, 2), bass_lane(960, 1920, 6)}, 960, kNoStrike},
        {"after a stop", {bass_lane(0, 960, 3), bass_lane(960, 1920, 0)}, 960, kNoStrike},
        {"after a chain broken by a span",
         {bass_lane(0, 960, 1), bass_lane(960, 1000, 2), bass_lane(1000, 1920, 0)},
         1000,
         kNoStrike},
        {"one tick after the strike",
         {bass_lane(0, 960, 1), bass_lane(961, 1920, 0)},
         961,
         kDisconnected},
        {"one tick after a continuation",
         {bass_lane(0, 960, 1), bass_lane(960, 1200, 0), bass_lane(1201, 1920, 6)},
         1201,
         kDisconnected},
    };
    for (const Case& c : cases) {
        const auto source = source_of(control_song(1), {note(0, 480, 0)});
        const auto line = perform_bass_controls(source, c.lane);
        ASSERT_FALSE(line.has_value()) << c.name;
        EXPECT_EQ(line.error(),
                  RhythmControlError::control(InstructionPart::Bass, c.tick, c.message))
            << c.name;
    }
}

TEST(RhythmBassControls, OrdinaryOverlapFailsFarFromInstructions) {
    // The first note ends at 1000, after the second starts at 960. Neither lies near the strike at
    // 11520, so the whole captured line is checked, and the error names the source instead of an
    // instruction's tick.
    const auto source =
        source_of(control_song(4), {note(0, 1000, 0), note(960, 480, 4), note(7680, 480, 0)});
    const std::vector<PlaybackInstruction> lane = {bass_lane(11520, 12480, 4)};
    const auto line = perform_bass_controls(source, lane);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error().to_string(),
              "rhythm control source: captured ordinary bass is not monophonic");
}

TEST(RhythmBassControls, CutsAtStrikesStopsAndSpans) {
    struct Case {
        const char* name;
        std::vector<BassEvent> captured;
        std::vector<PlaybackInstruction> lane;
        std::vector<Expected> line;
    };
    // Strikes and stops shorten a note that is already sounding, so 0 to 1500 becomes 0 to 960,
    // whereas a silent span leaves its length at 1500. In the silent-span row the note at 1000
    // overlaps the ringing one, but it is removed, so no overlap error arises. In the last row the
    // stop at 960 precedes the strike at 1200, which keeps min(480, 720) = 480 ticks.
    const std::vector<Case> cases = {
        {"ordinary note ringing into a strike is cut at the strike",
         {note(0, 1500, 0)},
         {bass_lane(960, 1440, 4)},
         {{0, 960, 0, 0}, {960, 480, 0, 1}}},
        {"sustained strike ends at its span before a later note",
         {note(0, 480, 0), note(1920, 480, 0)},
         {bass_lane(960, 1920, 1)},
         {{0, 480, 0, 0}, {960, 960, 0, 1}, {1920, 480, 1, 0}}},
        {"stop cuts a note at the stop's start",
         {note(0, 1500, 0)},
         {bass_lane(960, 1200, 3)},
         {{0, 960, 0, 0}}},
        {"stop cuts only what sounds at its start",
         {note(0, 1500, 0), note(2000, 480, 0)},
         {bass_lane(960, 1200, 3)},
         {{0, 960, 0, 0}, {2000, 480, 1, 0}}},
        {"silent span lets a note ring and removes attacks inside",
         {note(0, 1500, 0), note(1000, 200, 4)},
         {bass_lane(960, 1440, 2)},
         {{0, 1500, 0, 0}}},
        {"stop ahead of a strike keeps the strike whole",
         {note(0, 480, 0)},
         {bass_lane(960, 1200, 3), bass_lane(1200, 1920, 4)},
         {{0, 480, 0, 0}, {1200, 480, 0, 1}}},
    };
    for (const Case& c : cases) {
        const auto source = source_of(control_song(1), c.captured);
        const auto line = perform_bass_controls(source, c.lane);
        // The streamed text is evaluated when the assertion fails, so error() is not called on a
        // successful result.
        ASSERT_TRUE(line.has_value()) << c.name << ": " << line.error().to_string();
        SCOPED_TRACE(c.name);
        expect_line(*line, c.line);
    }
}

}  // namespace
}  // namespace arranger
