/*
 * Checks finalize_score, which turns loosely ordered notes and pedal actions into a playable
 * score, and the lookups that read a score. Finalizing sorts the notes, cuts overlaps within a
 * voice, drops empty notes and then derives the strikes, releases and pedal list, so each result
 * rests on the steps before it. The helpers note and score_of build raw input for it. The
 * remaining tests ask for the pedal or grip at a given moment and check copying and comparison.
 */
#include "player/parts/score.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using player::HandAction;
using player::HandActionKind;
using player::PedalState;
using player::Role;
using player::Score;
using player::ScoreEvent;

ScoreEvent note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch, std::uint8_t lane = 0,
                std::uint8_t velocity = 100, std::uint8_t take = 0) {
    ScoreEvent e;
    e.start_tick = start;
    e.end_tick = end;
    e.pitch = pitch;
    e.lane = lane;
    e.velocity = velocity;
    e.take = take;
    return e;
}

// The result is still raw: derived parts such as the pedal list are filled in only when
// finalize_score runs.
Score score_of(Role role, std::vector<ScoreEvent> events, std::uint64_t length = 3840) {
    Score s;
    s.role = role;
    s.length_ticks = length;
    s.events = std::move(events);
    return s;
}

struct Span {
    std::uint64_t start, end;
    std::uint8_t pitch, lane, take;
    bool operator==(const Span&) const = default;
};

std::vector<Span> spans(const Score& s) {
    std::vector<Span> out;
    for (const ScoreEvent& e : s.events)
        out.push_back({e.start_tick, e.end_tick, e.pitch, e.lane, e.take});
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Span.
// The casts make byte-sized fields print as numbers, not characters.
void PrintTo(const Span& s, std::ostream* os) {
    *os << "{" << s.start << ".." << s.end << " p" << int(s.pitch) << " l" << int(s.lane) << " t"
        << int(s.take) << "}";
}

TEST(ScoreFinalize, WorkedKeysScoreStepByStep) {
    Score s = score_of(Role::keys,
                       {
                           note(960, 1920, 64, 1, 90, 0),  // cut at 1440 by the next 64
                           note(0, 4000, 60, 0, 80, 0),    // cut at the length
                           note(1440, 1440, 67, 1),        // empty from the start: dropped
                           note(1440, 2400, 64, 0, 70, 0), note(0, 960, 55, 1, 60, 1),
                           note(0, 480, 55, 1, 60, 2),  // same start, lane, pitch: keeps order
                       });
    s.actions = {{HandActionKind::PedalUp, 0, 1920},
                 {HandActionKind::PedalDown, 0, 0},
                 {HandActionKind::ReleaseAll, 0, 3000}};
    ASSERT_TRUE(player::finalize_score(s).has_value());

    // Step 1: sorted by start, lane, pitch, stably. Steps 2 and 3: the first
    // 55 ends where the second starts and is gone; 64 on lane 1 ends where
    // 64 on lane 0 starts (one voice over both hands); 60 ends at the length.
    const std::vector<Span> expected_events = {
        {0, 3840, 60, 0, 0},
        {0, 480, 55, 1, 2},
        {960, 1440, 64, 1, 0},
        {1440, 2400, 64, 0, 0},
    };
    EXPECT_EQ(spans(s), expected_events);

    // Steps 4 and 5: a Strike and a Release per remaining note, merged with
    // the builder's actions in action order.
    const std::vector<HandAction> expected_actions = {
        {HandActionKind::Strike, 0, 0},     {HandActionKind::Strike, 1, 0},
        {HandActionKind::PedalDown, 0, 0},  {HandActionKind::Release, 1, 480},
        {HandActionKind::Strike, 2, 960},   {HandActionKind::Release, 2, 1440},
        {HandActionKind::Strike, 3, 1440},  {HandActionKind::PedalUp, 0, 1920},
        {HandActionKind::Release, 3, 2400}, {HandActionKind::ReleaseAll, 0, 3000},
        {HandActionKind::Release, 0, 3840},
    };
    // Strike and Release name a note by its place in the finished list, after sorting and
    // dropping: 1 is the 55 of take 2. At tick 1440 the Release of note 2 comes before the Strike
    // of note 3; both are pitch 64 and share one voice.
    EXPECT_EQ(s.actions, expected_actions);

    // Steps 6 and 7.
    EXPECT_EQ(s.longest_event_ticks, 3840u);
    const std::vector<PedalState> expected_pedal = {{0, true}, {1920, false}, {3000, false}};
    // ReleaseAll also counts as a pedal lift, and is listed at 3000 even though the pedal has been
    // up since 1920.
    EXPECT_EQ(s.pedal, expected_pedal);
}

TEST(ScoreFinalize, VoicesByRole) {
    // Keys: one pitch on two lanes is one voice; at one start the lower lane
    // is removed.
    Score keys = score_of(Role::keys, {note(0, 960, 60, 1), note(0, 960, 60, 0)});
    ASSERT_TRUE(player::finalize_score(keys).has_value());
    // The lane 0 note sorts first and is cut where the next note of its voice starts, at tick 0.
    // That leaves it empty, so it is dropped.
    EXPECT_EQ(spans(keys), (std::vector<Span>{{0, 960, 60, 1, 0}}));

    // Guitar: one pitch on two strings is two voices; both ring.
    Score guitar = score_of(Role::guitar, {note(0, 960, 60, 2), note(480, 960, 60, 1)});
    ASSERT_TRUE(player::finalize_score(guitar).has_value());
    EXPECT_EQ(spans(guitar), (std::vector<Span>{{0, 960, 60, 2, 0}, {480, 960, 60, 1, 0}}));

    // Guitar: one pitch on one string is cut at the next onset.
    Score same_string = score_of(Role::guitar, {note(0, 960, 60, 5), note(480, 960, 60, 5)});
    ASSERT_TRUE(player::finalize_score(same_string).has_value());
    EXPECT_EQ(spans(same_string), (std::vector<Span>{{0, 480, 60, 5, 0}, {480, 960, 60, 5, 0}}));

    // Drums: the lane is not a string, so lane 6 is accepted.
    Score drums = score_of(Role::drums, {note(0, 120, 36, 6)});
    EXPECT_TRUE(player::finalize_score(drums).has_value());
}

// Each bad note follows a good one, so looking at the first note alone would not be enough. A
// start must lie before the length, while an end past it is cut and not refused. The last row
// breaks two rules at once and so fixes which is checked first.
TEST(ScoreFinalize, RefusesInvalidNotes) {
    struct Case {
        const char* what;
        Role role;
        ScoreEvent event;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"start at length", Role::keys, note(3840, 3900, 60),
         "Invalid note on the performance clock"},
        {"start after length", Role::bass, note(4000, 4100, 40),
         "Invalid note on the performance clock"},
        {"pitch 128", Role::drums, note(0, 10, 128), "Invalid note on the performance clock"},
        {"velocity 0", Role::keys, note(0, 10, 60, 0, 0), "Invalid note on the performance clock"},
        {"velocity 128", Role::keys, note(0, 10, 60, 0, 128),
         "Invalid note on the performance clock"},
        {"guitar lane 6", Role::guitar, note(0, 10, 60, 6), "Invalid string"},
        {"guitar bad note before bad string", Role::guitar, note(0, 10, 60, 6, 0),
         "Invalid note on the performance clock"},
    };
    for (const Case& c : cases) {
        Score s = score_of(c.role, {note(0, 100, 50), c.event});
        const auto r = player::finalize_score(s);
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_EQ(r.error().to_string(), c.error) << c.what;
    }
}

TEST(ScoreFinalize, EmptyScoreKeepsOnlyTheBuildersActions) {
    Score s = score_of(Role::keys, {});
    s.actions = {{HandActionKind::PedalDown, 0, 480}, {HandActionKind::PedalUp, 0, 480}};
    ASSERT_TRUE(player::finalize_score(s).has_value());
    EXPECT_EQ(s.longest_event_ticks, 0u);
    EXPECT_EQ(s.actions, (std::vector<HandAction>{{HandActionKind::PedalUp, 0, 480},
                                                  {HandActionKind::PedalDown, 0, 480}}));
    // At one tick PedalUp sorts before PedalDown, whatever order they were given in, so the pedal
    // is down after 480.
    EXPECT_EQ(s.pedal, (std::vector<PedalState>{{480, false}, {480, true}}));
}

Score pedalled() {
    Score s = score_of(Role::keys, {});
    s.actions = {{HandActionKind::PedalDown, 0, 100},
                 {HandActionKind::ReleaseAll, 0, 200},
                 {HandActionKind::PedalDown, 0, 300},
                 {HandActionKind::PedalUp, 0, 400}};
    EXPECT_TRUE(player::finalize_score(s).has_value());
    return s;
}

// A change counts only after its own tick: at 100.0 the pedal is still up, at 100.5 it is down,
// and at 200.0 it is still down. Before the first change and for NaN it is up; after the last
// change that state holds.
TEST(ScoreLookup, PedalChangesHoldAfterTheirTick) {
    const Score s = pedalled();
    const struct {
        double t;
        bool down;
    } cases[] = {
        {0.0, false},     {100.0, false}, {100.5, true}, {200.0, true},
        {200.25, false},  {300.0, false}, {301.0, true}, {400.0, true},
        {400.001, false}, {1e12, false},  {-5.0, false}, {std::nan(""), false},
    };
    for (const auto& c : cases) EXPECT_EQ(player::pedal_down_at(s, c.t), c.down) << c.t;
    EXPECT_FALSE(player::pedal_down_at(score_of(Role::keys, {}), 10.0));
}

// The playhead is in beats of 960 ticks and wraps at the score's 16 beats. Beat 3.999 is tick
// 3839.04, still inside the first grip, and -0.5 wraps to beat 15.5, tick 14880, inside the
// second.
TEST(ScoreLookup, GripAtPlayheadLoopsOverTheScore) {
    Score s = score_of(Role::guitar, {}, 16 * 960);
    player::GuitarGrip g1;
    g1.start_tick = 0;
    g1.end_tick = 3840;
    g1.frets = {std::nullopt, 3, 2, 0, 1, 0};
    player::GuitarGrip g2;
    g2.start_tick = 7680;
    g2.end_tick = 15360;
    g2.frets[0] = 3;
    s.grips = {g1, g2};

    EXPECT_EQ(player::grip_at_playhead(s, 0.0), g1);
    EXPECT_EQ(player::grip_at_playhead(s, 3.999), g1);
    EXPECT_EQ(player::grip_at_playhead(s, 4.0), std::nullopt);  // end excluded, gap
    EXPECT_EQ(player::grip_at_playhead(s, 8.0), g2);
    EXPECT_EQ(player::grip_at_playhead(s, -0.5), g2);          // beat 15.5
    EXPECT_EQ(player::grip_at_playhead(s, 17.0), g1);          // beat 1
    EXPECT_EQ(player::grip_at_playhead(s, std::nan("")), g1);  // tick 0

    s.role = Role::keys;
    // The grips are still stored, so it is the role that makes the lookup return nothing.
    EXPECT_EQ(player::grip_at_playhead(s, 1.0), std::nullopt);
}

TEST(ScoreCopy, CloneIsDeepAndLabelsCompareByValue) {
    Score s = pedalled();
    s.chords = {{"G", 0, 3840}, {"D/F#", 3840, 7680}};
    Score copy = player::clone_score(s);
    EXPECT_EQ(copy, s);
    copy.chords[1].symbol = "D";
    EXPECT_EQ(s.chords[1].symbol, "D/F#");
    EXPECT_FALSE(player::chord_labels_equal(s.chords, copy.chords));
    copy.chords[1].symbol = "D/F#";
    EXPECT_TRUE(player::chord_labels_equal(s.chords, copy.chords));
    copy.chords[0].end_tick = 3841;
    EXPECT_FALSE(player::chord_labels_equal(s.chords, copy.chords));
    // The number of labels counts too: a list that matches only the beginning is not equal.
    EXPECT_FALSE(player::chord_labels_equal(s.chords, {s.chords[0]}));
}

}  // namespace
