/*
 * Checks how plan events become score events for bass and guitar, and how repeated notes are given
 * different takes. bass_of and guitar_of run the builders on fixture plans, and the tests read the
 * resulting scores directly, without finishing them. Bass positions are judged for a whole line at
 * once: either the line carries frets throughout or it has none. The draw tests recompute the hash
 * by hand, so a changed constant, shift or rounding in the player shows up here as a different
 * number.
 */
#include "player/parts/bass.hpp"

#include <gtest/gtest.h>

#include "base/mix.hpp"
#include "plan_fixtures.hpp"
#include "player/parts/bass_takes.hpp"
#include "player/parts/role_score.hpp"

namespace player {
namespace {

using test::bass;
using test::entry;
using test::guitar_note;
using test::guitar_plan;
using test::kBar;
using test::plan_of;
using test::song_of;

// Role and length are set before the builder adds its events to the same score. The score is not
// finished afterwards, so the tests see what the builder itself wrote.
Score bass_of(const sequencer::Song& song, const arranger::AccompanimentPlan& plan) {
    Score score;
    score.role = Role::bass;
    score.length_ticks = plan.length_ticks;
    build_bass_events(song, plan, score);
    return score;
}

// Standard four-string tuning, lowest string first.
constexpr std::uint8_t kOpenStrings[] = {28, 33, 38, 43};

// Recomputes each pitch as open string plus fret: on lane 3, 43 + 12 gives 55. The ASSERTs come
// first because the last pitch check dereferences the fret and uses the lane as an index into four
// strings. An empty score passes, so the event count needs a check of its own.
void expect_positioned(const Score& score, const char* name) {
    for (const ScoreEvent& e : score.events) {
        ASSERT_TRUE(e.fret.has_value()) << name << " at " << e.start_tick;
        ASSERT_LT(e.lane, 4) << name;
        EXPECT_EQ(kOpenStrings[e.lane] + *e.fret, e.pitch) << name << " at " << e.start_tick;
        EXPECT_FALSE(e.written_end.has_value()) << name;
    }
}

// Lane 0 is also the lowest string of a positioned line, so it is the missing fret that marks a
// note as having no position.
void expect_unpositioned(const Score& score, const char* name) {
    for (const ScoreEvent& e : score.events) {
        EXPECT_FALSE(e.fret.has_value()) << name << " at " << e.start_tick;
        EXPECT_EQ(e.lane, 0) << name;
        EXPECT_FALSE(e.written_end.has_value()) << name;
    }
}

TEST(BassEvents, PlayableLineGetsFretboardPositions) {
    const sequencer::Song song = song_of(2, {{"A", 0, 2 * kBar}});
    arranger::AccompanimentPlan plan = plan_of(song, {{"A", 0, 2 * kBar}});
    plan.bass_events = {bass(0, 40),    bass(960, 43),  bass(1920, 45),
                        bass(2880, 47), bass(3840, 36), bass(4800, 33)};
    const Score score = bass_of(song, plan);
    ASSERT_EQ(score.events.size(), 6u);
    expect_positioned(score, "playable line");
}

// The same four notes run through each case and just the section layout changes. The leap goes
// from 31 to 55, which is 24 semitones, and lands on kBar, so it is excused only where a section
// starts at that very tick.
TEST(BassEvents, LeapsBeyondTheHandOnlyAtASectionStart) {
    struct Case {
        const char* name;
        std::vector<test::SectionSpan> sections;
        bool positioned;
    } cases[] = {
        {"two octaves inside a section", {{"A", 0, 2 * kBar}}, false},
        {"two octaves onto a new section", {{"A", 0, kBar}, {"B", kBar, 2 * kBar}}, true},
        {"the leap ends before the new section",
         {{"A", 0, kBar + 960}, {"B", kBar + 960, 2 * kBar}},
         false},
        {"no section holds the later note", {{"A", 0, kBar}}, false},
    };
    for (const Case& c : cases) {
        const sequencer::Song song = song_of(2, c.sections);
        arranger::AccompanimentPlan plan = plan_of(song, {});
        plan.bass_events = {bass(0, 28, 960), bass(1920, 31, 960), bass(kBar, 55, 960),
                            bass(kBar + 1920, 52, 960)};
        const Score score = bass_of(song, plan);
        ASSERT_EQ(score.events.size(), 4u) << c.name;
        if (c.positioned) {
            expect_positioned(score, c.name);
        } else {
            expect_unpositioned(score, c.name);
        }
    }
}

// A section start excuses the leap into its first note, not the leap out of it. At first 31 sits
// on kBar and 55 follows inside B, so the 24 semitones count; after the swap the same leap arrives
// on the boundary.
TEST(BassEvents, ALeapFromTheFirstNoteOfASectionStaysInside) {
    const sequencer::Song song = song_of(2, {{"A", 0, kBar}, {"B", kBar, 2 * kBar}});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    plan.bass_events = {bass(0, 28, 960), bass(1920, 31, 960), bass(kBar, 31, 960),
                        bass(kBar + 1920, 55, 960)};
    expect_unpositioned(bass_of(song, plan), "leap after the section's first note");
    plan.bass_events[2].pitch = 55;  // the leap now lands on the section start
    plan.bass_events[3].pitch = 52;
    expect_positioned(bass_of(song, plan), "leap onto the section start");
}

TEST(BassEvents, PositionsNeedEveryEventPitchedAndOneTechnique) {
    const sequencer::Song song = song_of(1, {{"A", 0, kBar}});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    // The event without a pitch is dropped from the score, yet its presence in the plan still
    // costs the other three notes their positions.
    plan.bass_events = {bass(0, 40), bass(960, std::nullopt), bass(1920, 43), bass(2880, 45)};
    Score score = bass_of(song, plan);
    ASSERT_EQ(score.events.size(), 3u);  // the rest does not sound
    expect_unpositioned(score, "a rest in the line");

    // Some picked, some not, on a finger bass.
    plan.bass_events = {bass(0, 40), bass(960, 41, 480, 100, 1), bass(1920, 43), bass(2880, 45)};
    score = bass_of(song, plan);
    expect_unpositioned(score, "mixed technique");
    // A pick bass forces the pick on every note.
    plan.timbre = arranger::TimbreProfile{};
    // The events stay as they were, so the positions come back because of the instrument alone.
    plan.timbre->bass.instrument = arranger::BassInstrumentKind::Pick;
    score = bass_of(song, plan);
    expect_positioned(score, "pick bass");
}

TEST(BassEvents, TechniqueCapsAndGhostVelocity) {
    struct Case {
        const char* name;
        float tempo;
        std::uint64_t duration;
        std::uint8_t technique, velocity;
        std::uint64_t want_length;
        std::uint8_t want_velocity;
    } cases[] = {
        {"palm mute at 120", 120.0f, 900, 2, 90, 346, 90},  // 345.6
        {"ghost at 120", 120.0f, 900, 5, 90, 67, 46},       // 67.2
        {"ghost at 46 stays", 120.0f, 900, 5, 46, 67, 46},
        {"quiet ghost stays quiet", 120.0f, 900, 5, 30, 67, 30},
        {"short ghost keeps its length", 120.0f, 40, 5, 90, 40, 46},
        {"palm mute at 100", 100.0f, 900, 2, 90, 288, 90},
        {"ghost at 100", 100.0f, 900, 5, 90, 56, 46},
        {"finger note uncapped", 120.0f, 900, 0, 90, 900, 90},
        {"slap uncapped", 120.0f, 900, 3, 90, 900, 90},
    };
    for (const Case& c : cases) {
        sequencer::Song song = song_of(1, {{"A", 0, kBar}});
        song.tempo_bpm = c.tempo;
        arranger::AccompanimentPlan plan = plan_of(song, {});
        plan.bass_events = {bass(960, 40, c.duration, c.velocity, c.technique)};
        const Score score = bass_of(song, plan);
        ASSERT_EQ(score.events.size(), 1u) << c.name;
        EXPECT_EQ(score.events[0].end_tick - score.events[0].start_tick, c.want_length) << c.name;
        EXPECT_EQ(score.events[0].velocity, c.want_velocity) << c.name;
    }
}

TEST(BassEvents, SilentAndUnpitchedEventsDoNotSound) {
    const sequencer::Song song = song_of(1, {{"A", 0, kBar}});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    plan.bass_events = {bass(0, 40, 480, 0), bass(960, std::nullopt), bass(1920, 43)};
    const Score score = bass_of(song, plan);
    ASSERT_EQ(score.events.size(), 1u);
    EXPECT_EQ(score.events[0].start_tick, 1920u);
}

// The position is (pitch - 28) / 3 rounded down, with lower pitches held at 0: 57 gives 29 / 3 =
// 9. Pitch 58 gives 10, which choose_bass_take treats as out of range.
TEST(ChooseBassTake, PositionsShareTakesByThreeSemitones) {
    EXPECT_EQ(bass_take_position(20), 0);
    EXPECT_EQ(bass_take_position(28), 0);
    EXPECT_EQ(bass_take_position(29), 0);
    EXPECT_EQ(bass_take_position(30), 0);
    EXPECT_EQ(bass_take_position(31), 1);
    EXPECT_EQ(bass_take_position(57), 9);
    EXPECT_EQ(bass_take_position(58), 10);

    // Pitches 28 to 30 follow one another's takes: never the same twice.
    BassTakeState state;
    std::uint8_t last = kNoBassTake;
    for (std::uint64_t k = 0; k < 200; ++k) {
        // 28 + k % 3 cycles through three pitches that all map to position 0, so they share one
        // remembered take. With a memory for each pitch, 28 could pass its take straight on to 29.
        const std::uint8_t take =
            choose_bass_take(state, 77, k * 240, bass_take_position(28 + k % 3), 3);
        EXPECT_LT(take, 3);
        EXPECT_NE(take, last) << k;
        last = take;
    }
}

TEST(ChooseBassTake, DrawsFromTheSaltedMix) {
    for (std::uint64_t tick = 0; tick < 3000; tick += 37) {
        BassTakeState state;
        const std::uint8_t take = choose_bass_take(state, 5, tick, 4, 3);
        // The shift by 11 keeps the top 53 bits, which a double holds exactly, and the factor
        // 2^-53 brings them into [0, 1). Three times u, cut to an integer, is the take: u = 0.5
        // gives 1.5 and so take 1. The state is new on each tick, so no earlier take can alter the
        // draw.
        const std::uint64_t h = 5 ^ ((4 + 0x42415353ULL) << 23) ^ (tick * base::kGolden);
        const double u = static_cast<double>(base::mix(h) >> 11) * 0x1.0p-53;
        EXPECT_EQ(take, static_cast<int>(3 * u)) << tick;
        EXPECT_EQ(state.last[4], take);
    }
}

// Position 10 lies past the last one, and 1 and 5 are take counts that are not accepted. last[2]
// starts at 1 so that the returned 0 cannot come from memory, and so that storing it would show.
TEST(ChooseBassTake, OutOfRangeGivesTakeZeroAndLeavesTheState) {
    BassTakeState state;
    state.last[2] = 1;
    const BassTakeState before = state;
    EXPECT_EQ(choose_bass_take(state, 1, 0, 10, 3), 0);
    EXPECT_EQ(choose_bass_take(state, 1, 0, 2, 1), 0);
    EXPECT_EQ(choose_bass_take(state, 1, 0, 2, 5), 0);
    EXPECT_EQ(state.last, before.last);
}

// --- guitar ---

std::expected<Score, Error> guitar_of(const arranger::AccompanimentPlan& plan) {
    Score score;
    score.role = Role::guitar;
    score.length_ticks = plan.length_ticks;
    // Unlike the bass builder this one can fail; its error is passed on and the partly built score
    // is dropped.
    if (auto built = build_guitar_events(plan, score); !built)
        return std::unexpected(built.error());
    return score;
}

// Frets run from the lowest string: an empty one is muted and 0 is open. The open pitches are
// standard tuning, 40 45 50 55 59 64, each raised 2 semitones by the capo.
TEST(GuitarEvents, GripsCarryMutedStringsAndTheCapo) {
    const auto score = guitar_of(guitar_plan());
    ASSERT_TRUE(score.has_value());
    ASSERT_EQ(score->grips.size(), 2u);
    EXPECT_EQ(score->grips[0].start_tick, 0u);  // sorted by start
    EXPECT_EQ(score->grips[1].start_tick, kBar);
    const GuitarGrip& g = score->grips[0];
    EXPECT_EQ(g.frets, (std::array<std::optional<std::uint8_t>, 6>{std::nullopt, 3, 2, 0, 1, 0}));
    EXPECT_EQ(g.open_pitches, (std::array<std::uint8_t, 6>{42, 47, 52, 57, 61, 66}));
}

// The error text tells three causes apart: a plan without guitar, an entry that names an unknown
// grip setup, and string 6 where strings are numbered 0 to 5.
TEST(GuitarEvents, Failures) {
    const auto none = guitar_of(plan_of(song_of(1, {}), {}));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().to_string(), "No guitar in this performance");

    arranger::AccompanimentPlan plan = guitar_plan();
    plan.guitar_capture->score.entries.push_back(entry(0, 100, 1));
    const auto grip = guitar_of(plan);
    ASSERT_FALSE(grip.has_value());
    EXPECT_EQ(grip.error().to_string(), "Unknown grip setup");

    plan = guitar_plan();
    plan.guitar_capture->score.notes = {guitar_note(0, 100, 6, 60, 1)};
    const auto string = guitar_of(plan);
    ASSERT_FALSE(string.has_value());
    EXPECT_EQ(string.error().to_string(), "Invalid guitar string");
}

TEST(GuitarEvents, LiftsUnderThePlayersOptionsExceptAtTheEnd) {
    arranger::AccompanimentPlan plan = guitar_plan();
    plan.guitar_capture->score.notes = {guitar_note(0, 500, 2, 52, 10),
                                        guitar_note(0, 500, 4, 62, 11),
                                        guitar_note(7000, 2 * kBar, 3, 55, 12)};
    auto score = guitar_of(plan);
    ASSERT_TRUE(score.has_value());
    for (std::size_t k = 0; k < 2; ++k) {
        const arranger::GuitarNote& n = plan.guitar_capture->score.notes[k];
        // The draw uses the note's source key and string but not its tick. The lift is 3 +
        // floor(4u), so it lies between 3 and 6.
        const std::uint64_t h =
            (n.source_key * base::kGolden) ^ ((n.string + 0x4C494654ULL) << 23) ^ 4242;
        const double u = static_cast<double>(base::mix(h) >> 11) * 0x1.0p-53;
        ASSERT_TRUE(score->events[k].lift.has_value());
        EXPECT_EQ(*score->events[k].lift, 3 + static_cast<int>(4 * u));
    }
    EXPECT_FALSE(score->events[2].lift.has_value());  // ends with the score

    // Other options (marker 0) give no lifts.
    plan.guitar_capture->sources["A"].options->marker = 0;
    score = guitar_of(plan);
    ASSERT_TRUE(score.has_value());
    for (const ScoreEvent& e : score->events) EXPECT_FALSE(e.lift.has_value());
    // Without a source of its own a note takes the plan's options: none here.
    plan = guitar_plan();
    plan.guitar_capture->score.notes = {guitar_note(0, 500, 2, 52, 10, std::nullopt)};
    score = guitar_of(plan);
    ASSERT_TRUE(score.has_value());
    EXPECT_FALSE(score->events[0].lift.has_value());
    plan.options.guitar = arranger::GuitarOptions{};
    score = guitar_of(plan);
    ASSERT_TRUE(score.has_value());
    EXPECT_TRUE(score->events[0].lift.has_value());
}

// Each string remembers the take it last played, not the one it first drew. With the same draw P
// for each note, string 1 plays P, then another take, then P again, since P no longer repeats its
// neighbour.
TEST(GuitarEvents, RepeatedFirstPicksMoveToAnotherTakePerString) {
    arranger::AccompanimentPlan plan = guitar_plan();
    // One source key repeated: every note draws the same first pick.
    auto& notes = plan.guitar_capture->score.notes;
    notes = {guitar_note(0, 100, 1, 48, 7), guitar_note(200, 300, 1, 48, 7),
             guitar_note(200, 300, 2, 52, 7), guitar_note(400, 500, 1, 48, 7),
             guitar_note(kBar, kBar + 100, 1, 48, 7)};
    const auto score = guitar_of(plan);
    ASSERT_TRUE(score.has_value());
    auto first_pick = [](std::uint8_t string) {
        // No tick enters this draw, which is why a repeated source key gives the same pick each
        // time. std::min holds the result at 2, the last of the three takes.
        const std::uint64_t base_draw = (7 * base::kGolden) ^ 4242;
        const std::uint64_t h = base_draw ^ ((string + 0x5049434BULL) << 23);
        return std::min(static_cast<int>(3 * (static_cast<double>(base::mix(h) >> 11) * 0x1.0p-53)),
                        2);
    };
    const auto& e = score->events;
    EXPECT_EQ(e[0].take, first_pick(1));  // first on its string
    EXPECT_NE(e[1].take, e[0].take);      // repeated: moved
    EXPECT_EQ(e[2].take, first_pick(2));  // another string keeps its own
    EXPECT_EQ(e[3].take, first_pick(1));  // the string last played the moved take
    // String 1 has just played this same pick at tick 400, so without a reset at the segment
    // boundary the note would have to move.
    EXPECT_EQ(e[4].take, first_pick(1));  // a new segment starts afresh
    for (const ScoreEvent& n : e) EXPECT_LT(n.take, 3);
}

}  // namespace
}  // namespace player
