#include "arranger/bassline/positions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/sort.hpp"
#include "harmony/note/chord.hpp"

namespace arranger {
namespace {

BassLineControls standard() {
    BassLineControls c;
    c.tuning = fret::standard_bass_tuning();
    c.highest_fret = 12;
    c.level = 1.0f;
    return c;
}

harmony::Chord chord_of(std::uint8_t root, std::vector<std::uint8_t> intervals,
                        std::uint8_t bass = harmony::kNoBass) {
    harmony::Chord chord;
    chord.root = root;
    chord.intervals = std::move(intervals);
    chord.bass = bass;
    return chord;
}

struct Place {
    int midi;
    int string;
    int fret;
};

void expect_place(const fret::FretPosition& p, Place expected) {
    EXPECT_EQ(p.pitch.midi_note, expected.midi);
    EXPECT_EQ(p.string_number, expected.string);
    EXPECT_EQ(p.fret, expected.fret);
}

TEST(BassPositionForPitch, TakesTheLowestFretThenTheLowestString) {
    BassLineControls c = standard();
    // E2 on the D string, fret 2, not A fret 7 or E fret 12.
    expect_place(bass_position_for_pitch(40, c), {40, 3, 2});
    expect_place(bass_position_for_pitch(33, c), {33, 2, 0});
    c.open_strings = 0;
    expect_place(bass_position_for_pitch(33, c), {33, 1, 5});
    // Out of reach: below the low E, above fret 12 of the G string, negative.
    for (int pitch : {27, 56, -1}) {
        EXPECT_FALSE(
            has_bass_position(bass_position_for_pitch(static_cast<std::int16_t>(pitch), c)));
        EXPECT_EQ(bass_position_for_pitch(static_cast<std::int16_t>(pitch), c).pitch.pitch_class,
                  12);
    }
}

TEST(BassPositionForPitch, OnEqualFretsTheLowerStringNumberWins) {
    // Two strings in unison (the first two, E1) and a third an octave up: E1
    // sits open on strings 1 and 2 and at fret 12 of string 3.
    BassLineControls c = standard();
    c.tuning.strings = {{4, 1}, {4, 1}, {4, 2}};
    c.open_strings = 1;
    expect_place(bass_position_for_pitch(28, c), {28, 1, 0});
    expect_place(bass_position_for_pitch(33, c), {33, 1, 5});
    // At or below MIDI 0 the same rule applies through the list of places:
    // two strings tuned to C-1 (MIDI 0).
    c.tuning.strings = {{0, -1}, {0, -1}};
    expect_place(bass_position_for_pitch(0, c), {0, 1, 0});
}

TEST(ScoreBassCandidate, AddsDistanceFretStringAndOpenBonus) {
    BassLineControls c = standard();
    const fret::FretPosition open_e = bass_position_for_pitch(28, c);
    EXPECT_FLOAT_EQ(score_bass_candidate(open_e, false, 0, c), 0.08f - 0.35f);
    const fret::FretPosition d2 = bass_position_for_pitch(40, c);  // D string fret 2
    EXPECT_EQ(score_bass_candidate(d2, true, 43, c), 3.0f + 0.12f * 2.0f + 0.08f * 3.0f);
    c.string_cost = 0;
    c.open_strings = 0;
    EXPECT_EQ(score_bass_candidate(open_e, false, 0, c), 0.0f);
    EXPECT_EQ(score_bass_candidate(d2, true, 43, c), 3.0f + 0.12f * 2.0f);
}

TEST(BestBassPosition, PicksTheCheapestAllowedPlace) {
    BassLineControls c = standard();
    // Without a reference the lowest pitch of the class wins, open strings first.
    expect_place(*best_bass_position(4, c, false, 0), {28, 1, 0});
    expect_place(*best_bass_position(0, c, false, 0), {36, 2, 3});
    // With a reference, the nearest pitch; the open G beats D fret 5.
    expect_place(*best_bass_position(7, c, true, 43), {43, 4, 0});
    c.open_strings = 0;
    expect_place(*best_bass_position(7, c, true, 43), {43, 3, 5});
    expect_place(*best_bass_position(4, c, false, 0), {40, 3, 2});
    EXPECT_EQ(best_bass_position(12, c, false, 0).error(), BassLineError::no_position());
    c.tuning.strings.clear();
    EXPECT_EQ(best_bass_position(0, c, false, 0).error(), BassLineError::no_position());
}

TEST(BestBassPosition, SingleCandidateIsTakenAsIs) {
    BassLineControls c = standard();
    c.tuning.strings.resize(1);  // low E only
    c.highest_fret = 3;
    c.open_strings = 0;
    expect_place(*best_bass_position(7, c, true, 60), {31, 1, 3});
}

TEST(BassPositionOrder, ScoreThenFretThenString) {
    auto candidate = [](float score, int fret, int string, int tag) {
        BassPositionCandidate c;
        c.score = score;
        c.position.fret = static_cast<std::uint8_t>(fret);
        c.position.string_number = static_cast<std::uint8_t>(string);
        c.position.pitch.midi_note = static_cast<std::uint16_t>(tag);
        return c;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<BassPositionCandidate> list = {
        candidate(2.0f, 1, 1, 0), candidate(1.0f, 5, 2, 1), candidate(1.0f, 5, 1, 2),
        candidate(1.0f, 3, 4, 3), candidate(1.0f, 5, 1, 4),
    };
    base::stable_merge_sort(list, bass_position_order);
    std::vector<int> order;
    for (const auto& c : list) order.push_back(c.position.pitch.midi_note);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 4, 1, 0}));
    // A NaN score compares equal to every score: the fret decides.
    EXPECT_TRUE(bass_position_order(candidate(nan, 1, 1, 0), candidate(0.0f, 2, 1, 0)));
    EXPECT_FALSE(bass_position_order(candidate(0.0f, 2, 1, 0), candidate(nan, 1, 1, 0)));
}

class BuildLineNote : public ::testing::Test {
  protected:
    BassLineControls controls = standard();
    harmony::Chord c_major = chord_of(0, {0, 4, 7});
    fret::FretPosition anchor = *best_bass_position(0, controls, false, 0);  // C2, A fret 3

    BassLineNote note(std::uint8_t kind, const harmony::Chord& chord,
                      BassArticulation articulation = BassArticulation::Finger) {
        TimedCell cell{1.0f, 1.25f, 0.8f, 0.9f, kind, articulation, 1};
        auto made = build_line_note("C", chord, anchor, cell, controls, "verse", 2);
        EXPECT_TRUE(made.has_value());
        return made.value_or(BassLineNote{});
    }
};

TEST_F(BuildLineNote, TargetsOfEveryKind) {
    const struct {
        std::uint8_t kind;
        Place place;
        std::vector<BassNoteTag> tags;
    } cases[] = {
        {0, {36, 2, 3}, {BassNoteTag::Root}},
        {1, {43, 4, 0}, {BassNoteTag::Fifth}},
        {2, {48, 4, 5}, {BassNoteTag::Octave}},
        {3, {40, 3, 2}, {}},
        {4, {38, 3, 0}, {BassNoteTag::Approach}},
        {5, {35, 2, 2}, {BassNoteTag::Approach}},  // one semitone under the anchor
        {6, {36, 2, 3}, {BassNoteTag::GhostRepeat}},
        {9, {36, 2, 3}, {BassNoteTag::Root}},  // unknown kinds play as the root
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const BassLineNote n = note(c.kind, c_major);
        expect_place(n.position, c.place);
        EXPECT_EQ(n.tags, c.tags);
        EXPECT_EQ(n.role, c.kind);
        EXPECT_EQ(n.chord, "C");
        EXPECT_EQ(n.section_label, "verse");
        EXPECT_EQ(n.section_role, 2);
        EXPECT_EQ(n.accent, 1);
    }
}

TEST_F(BuildLineNote, GhostIsShortQuietAndOnTheAnchor) {
    const BassLineNote ghost = note(6, c_major, BassArticulation::Ghost);
    EXPECT_EQ(ghost.position, anchor);
    EXPECT_EQ(ghost.start, 1.0f);
    EXPECT_EQ(ghost.end, 1.0f + 0.02f);
    EXPECT_EQ(ghost.level, 0.8f * 1.0f * 0.5f);
    EXPECT_EQ(ghost.articulation, BassArticulation::Ghost);
    const BassLineNote plain = note(0, c_major);
    EXPECT_EQ(plain.end, 1.25f);
    EXPECT_EQ(plain.level, 0.8f);
}

TEST_F(BuildLineNote, LevelIsClampedToZeroThroughOne) {
    TimedCell cell{0.0f, 0.5f, 0.9f, 0.9f, 0, BassArticulation::Finger, 0};
    const auto level_at = [&](float level) {
        controls.level = level;
        const auto note = build_line_note("C", c_major, anchor, cell, controls, std::nullopt, 10);
        return note ? note->level : std::numeric_limits<float>::quiet_NaN();
    };
    EXPECT_EQ(level_at(1.25f), 1.0f);  // 0.9 x 1.25 = 1.125
    EXPECT_EQ(level_at(1.0f), 0.9f);
    EXPECT_EQ(level_at(-0.5f), 0.0f);
}

TEST_F(BuildLineNote, FifthAndThirdFallBacks) {
    // No interval 6..8: the fifth plays the root class at the anchor.
    expect_place(note(1, chord_of(0, {0, 4})).position, {36, 2, 3});
    // Suspended: the third plays the fourth; a power chord the root.
    expect_place(note(3, chord_of(0, {0, 5, 7})).position, {41, 3, 3});
    expect_place(note(3, chord_of(0, {0, 2, 7})).position, {38, 3, 0});
    expect_place(note(3, chord_of(0, {0, 7})).position, {36, 2, 3});
    // The first listed interval wins, also when it is a diminished fifth.
    expect_place(note(1, chord_of(0, {0, 3, 6, 7})).position, {42, 3, 4});
}

TEST_F(BuildLineNote, SlashBassIsTheRootTarget) {
    const harmony::Chord c_over_e = chord_of(0, {0, 4, 7}, 4);
    anchor = *best_bass_position(4, controls, false, 0);  // open E
    expect_place(note(0, c_over_e).position, {28, 1, 0});
    expect_place(note(2, c_over_e).position, {40, 3, 2});
    // The fifth is still the chord's, referenced from the anchor.
    expect_place(note(1, c_over_e).position, {31, 1, 3});
}

TEST_F(BuildLineNote, ArticulationTags) {
    const struct {
        BassArticulation articulation;
        std::vector<BassNoteTag> tags;
    } cases[] = {
        {BassArticulation::Finger, {BassNoteTag::Root}},
        {BassArticulation::Pick, {BassNoteTag::Root, BassNoteTag::Pick}},
        {BassArticulation::PalmMute, {BassNoteTag::Root, BassNoteTag::PalmMute}},
        {BassArticulation::Slap, {BassNoteTag::Root, BassNoteTag::Slap}},
        {BassArticulation::Pop, {BassNoteTag::Root, BassNoteTag::Pop}},
        {BassArticulation::Ghost, {BassNoteTag::Root}},
        {BassArticulation::Legato, {BassNoteTag::Root}},
        {BassArticulation::Sustain, {BassNoteTag::Root}},
    };
    for (const auto& c : cases) EXPECT_EQ(note(0, c_major, c.articulation).tags, c.tags);
}

TEST_F(BuildLineNote, LowBStringTag) {
    controls.tuning = fret::bass_tuning_preset(1);  // B0 E1 A1 D2 G2
    anchor = *best_bass_position(11, controls, false, 0);
    expect_place(anchor, {23, 1, 0});
    EXPECT_EQ(note(0, chord_of(11, {0, 4, 7})).tags,
              (std::vector<BassNoteTag>{BassNoteTag::Root, BassNoteTag::LowB}));
    // Four strings from E1 never give the tag, also on string 1.
    controls.tuning = fret::standard_bass_tuning();
    anchor = *best_bass_position(4, controls, false, 0);
    EXPECT_EQ(note(0, chord_of(4, {0, 4, 7})).tags, std::vector<BassNoteTag>{BassNoteTag::Root});
}

TEST_F(BuildLineNote, NoPositionForTheTarget) {
    controls.highest_fret = 0;
    controls.open_strings = 0;
    TimedCell cell{0.0f, 0.5f, 0.9f, 0.9f, 1, BassArticulation::Finger, 0};
    EXPECT_EQ(build_line_note("C", c_major, anchor, cell, controls, std::nullopt, 10).error(),
              BassLineError::no_position());
    // A ghost needs no new position.
    cell.target_kind = 6;
    EXPECT_TRUE(build_line_note("C", c_major, anchor, cell, controls, std::nullopt, 10));
}

}  // namespace
}  // namespace arranger

namespace arranger {
namespace {

// The place of an exact pitch agrees with filtering every place of its class.
TEST(BassPositionForPitch, AgreesWithTheListOfPlaces) {
    for (std::uint8_t kind : {0, 1, 2, 3}) {
        for (std::uint8_t open : {0, 1}) {
            for (std::uint8_t highest : {0, 5, 12, 24}) {
                BassLineControls c;
                c.tuning = fret::bass_tuning_preset(kind);
                c.open_strings = open;
                c.highest_fret = highest;
                for (int pitch = -13; pitch <= 80; ++pitch) {
                    std::optional<fret::FretPosition> best;
                    const int pc = ((pitch % 12) + 12) % 12;
                    for (const fret::FretPosition& p : fret::fret_positions_for_pitch_class(
                             c.tuning, static_cast<std::uint8_t>(pc), highest)) {
                        if (p.pitch.midi_note != pitch || (p.fret == 0 && open != 1)) continue;
                        if (!best || p.fret < best->fret) best = p;
                    }
                    EXPECT_EQ(bass_position_for_pitch(static_cast<std::int16_t>(pitch), c),
                              best.value_or(no_bass_position()))
                        << int(kind) << " " << int(open) << " " << int(highest) << " " << pitch;
                }
            }
        }
    }
}

}  // namespace
}  // namespace arranger
