#include "arranger/strum/planner/pattern/cells.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mix.hpp"

namespace arranger {
namespace {

using sequencer::InstructionPart;
using sequencer::Song;
using sequencer::SongChord;

constexpr std::uint64_t kBar = 3840;
constexpr std::uint64_t kEighth = 480;

// The selection row of a four-bar group, by the rule written out here with
// its own constants.
std::uint64_t row_of(std::uint64_t seed, std::uint64_t bar) {
    const std::uint64_t z =
        base::mix(seed ^ 0x242920A9A2A3AAA8ULL ^ ((bar >> 2) * 0x9E3779B97F4A7C15ULL));
    const double u = static_cast<double>(z >> 11) * 0x1.0p-53;
    const auto row = static_cast<std::uint64_t>(u * 8.0);
    return row > 7 ? 7 : row;
}

// The first seed whose group of `bar` selects `row`.
std::uint64_t seed_for_row(std::uint64_t row, std::uint64_t bar = 0) {
    for (std::uint64_t seed = 0;; ++seed) {
        if (row_of(seed, bar) == row) return seed;
    }
}

std::vector<int> eighths(const std::vector<StrumCell>& cells) {
    std::vector<int> out;
    for (const StrumCell& c : cells) out.push_back(c.eighth);
    return out;
}

Song song_of_bars(std::uint64_t bars) {
    Song song;
    song.time_signature = {4, 4};
    song.length_ticks = bars * kBar;
    song.sections.push_back({"a", "A", 0, song.length_ticks, 1.0f, 10});
    return song;
}

HarmonicEntry entry_of(std::uint64_t start, std::uint64_t end) {
    HarmonicEntry entry;
    entry.identity = std::string("c1");
    entry.chord = std::string(1, 'C');
    entry.start_tick = start;
    entry.end_tick = end;
    return entry;
}

GuitarRole role_of(GuitarTextureFamily family, std::uint64_t seed, float fill = 0.0f) {
    GuitarRole role;
    role.manifest.maximum_bpm = 120.0f;  // gate 116 ticks at 960 per quarter
    role.configuration.seed = seed;
    role.configuration.fill = fill;
    role.configuration.feel = {rhythm::Feel::kStraight, 1.0f};
    role.texture = static_cast<std::uint8_t>(family);
    return role;
}

std::vector<std::uint64_t> ticks(const std::vector<StrumAttack>& attacks) {
    std::vector<std::uint64_t> out;
    for (const StrumAttack& a : attacks) out.push_back(a.tick);
    return out;
}

TEST(StrumPatternCells, RowZeroOfPop) {
    const std::uint64_t seed = seed_for_row(0);
    const auto pop = static_cast<std::uint8_t>(GuitarTextureFamily::Pop);
    // Bars 0 and 1: lists (0, 0); bar 2: (0, 2); bar 3: (3, 1).
    const std::vector<StrumCell> bar0 = strum_pattern_cells(pop, seed, 0);
    EXPECT_EQ(bar0, (std::vector<StrumCell>{
                        {0, 0, 1, 1, 0}, {0, 0, 0, 0, 2}, {0, 0, 1, 1, 4}, {0, 0, 0, 0, 6}}));
    EXPECT_EQ(strum_pattern_cells(pop, seed, 1), bar0);
    EXPECT_EQ(
        strum_pattern_cells(pop, seed, 2),
        (std::vector<StrumCell>{
            {0, 0, 1, 1, 0}, {0, 0, 0, 0, 2}, {0, 0, 1, 1, 4}, {1, 1, 0, 0, 5}, {1, 0, 0, 0, 7}}));
    EXPECT_EQ(eighths(strum_pattern_cells(pop, seed, 3)), (std::vector<int>{0, 1, 2, 3, 4, 6, 7}));
    // The group's row decides bars 0 to 3 alone; bar 4 starts a new group.
    const std::uint64_t other = [] {
        for (std::uint64_t seed = 0;; ++seed) {
            if (row_of(seed, 0) == 0 && row_of(seed, 4) == 5) return seed;
        }
    }();
    for (std::uint64_t bar = 0; bar < 4; ++bar) {
        EXPECT_EQ(strum_pattern_cells(pop, other, bar), strum_pattern_cells(pop, seed, bar));
    }
    // Row 5, bar mod 4 = 0: lists (2, 0).
    EXPECT_EQ(eighths(strum_pattern_cells(pop, other, 4)), (std::vector<int>{0, 1, 3, 4, 6}));
}

TEST(StrumPatternCells, AnchorsAndPartials) {
    // Funk, row 0, bar 0: lists (0, 0) = (1,1) (3,2) twice; eighths 1 and 5
    // are the funk anchors, accented, full and up; 3 and 7 are partial.
    const auto funk = static_cast<std::uint8_t>(GuitarTextureFamily::Funk);
    EXPECT_EQ(strum_pattern_cells(funk, seed_for_row(0), 0),
              (std::vector<StrumCell>{
                  {1, 0, 1, 1, 1}, {0, 1, 0, 0, 3}, {1, 0, 1, 1, 5}, {0, 1, 0, 0, 7}}));
    // Jazz anchors 1 and 5 with accents 0 and 1; row 3 bar 0: lists (1, 0).
    const auto jazz = static_cast<std::uint8_t>(GuitarTextureFamily::Jazz);
    EXPECT_EQ(strum_pattern_cells(jazz, seed_for_row(3), 0),
              (std::vector<StrumCell>{{0, 0, 0, 1, 1}, {1, 1, 0, 0, 3}, {1, 0, 1, 1, 5}}));
}

TEST(ChordAttacks, OneBarPopChordOnRowZero) {
    Song song = song_of_bars(1);
    const GuitarRole role = role_of(GuitarTextureFamily::Pop, seed_for_row(0));
    std::vector<OptionalOmission> omissions;
    const auto attacks = plan_chord_attacks(song, entry_of(0, kBar), role, kBar, 60, omissions);
    ASSERT_TRUE(attacks.has_value()) << attacks.error().to_string();
    EXPECT_EQ(*attacks, (std::vector<StrumAttack>{{0, 0, 0, 1, 0},
                                                  {2 * kEighth, 0, 0, 0, 0},
                                                  {4 * kEighth, 0, 0, 1, 0},
                                                  {6 * kEighth, 0, 0, 0, 0}}));
    EXPECT_TRUE(omissions.empty());
}

TEST(ChordAttacks, LateStrokesAgainstTheWindow) {
    Song song = song_of_bars(1);
    // Funk row 0: anchors at eighths 1 and 5, partial cells at 3 and 7. With
    // the window ending at 1000, latest = 1000 - (60 + 116) = 824: the
    // non-anchor at 1440 and 3360 go, the anchor at 2400 stays.
    const GuitarRole funk = role_of(GuitarTextureFamily::Funk, seed_for_row(0));
    std::vector<OptionalOmission> omissions;
    auto attacks = plan_chord_attacks(song, entry_of(0, kBar), funk, 1000, 60, omissions);
    ASSERT_TRUE(attacks.has_value());
    EXPECT_EQ(ticks(*attacks), (std::vector<std::uint64_t>{480, 2400}));
    // One tick more room keeps the partial stroke at 1440 out still; moving
    // latest to 1440 admits it.
    attacks = plan_chord_attacks(song, entry_of(0, kBar), funk, 1440 + 176, 60, omissions);
    ASSERT_TRUE(attacks.has_value());
    EXPECT_EQ(ticks(*attacks), (std::vector<std::uint64_t>{480, 1440, 2400}));
    attacks = plan_chord_attacks(song, entry_of(0, kBar), funk, 1440 + 175, 60, omissions);
    ASSERT_TRUE(attacks.has_value());
    EXPECT_EQ(ticks(*attacks), (std::vector<std::uint64_t>{480, 2400}));
}

TEST(ChordAttacks, Turnarounds) {
    // Two bars; bar 1 ends the song. Pop row 0 bar 1 has no cell at eighth 7.
    Song song = song_of_bars(2);
    const std::uint64_t seed = seed_for_row(0);
    std::vector<OptionalOmission> omissions;
    const HarmonicEntry entry = entry_of(0, 2 * kBar);

    auto none = plan_chord_attacks(song, entry, role_of(GuitarTextureFamily::Pop, seed, 0.0f),
                                   2 * kBar, 60, omissions);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->size(), 8u);
    for (const StrumAttack& a : *none) EXPECT_EQ(a.optional, 0);

    // Fill 1 always wants one (the threshold stays below 0.9): only in the
    // song's last bar here, at eighth 7, up and partial.
    auto full = plan_chord_attacks(song, entry, role_of(GuitarTextureFamily::Pop, seed, 1.0f),
                                   2 * kBar, 60, omissions);
    ASSERT_TRUE(full.has_value());
    ASSERT_EQ(full->size(), 9u);
    EXPECT_EQ(full->back(), (StrumAttack{kBar + 7 * kEighth, 1, 1, 0, 1}));
    EXPECT_TRUE(omissions.empty());

    // Past latest it is recorded instead.
    auto late = plan_chord_attacks(song, entry, role_of(GuitarTextureFamily::Pop, seed, 1.0f),
                                   kBar + 7 * kEighth, 60, omissions);
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->size(), 8u);
    ASSERT_EQ(omissions.size(), 1u);
    EXPECT_EQ(omissions[0],
              (OptionalOmission{
                  "c1", "optional turnaround does not fit the authored preparation/control rest",
                  kBar + 7 * kEighth}));
}

TEST(ChordAttacks, NoAttackAndRests) {
    Song song = song_of_bars(1);
    const GuitarRole role = role_of(GuitarTextureFamily::Pop, seed_for_row(0));
    std::vector<OptionalOmission> omissions;
    // Shorter than an eighth and between cells.
    const auto empty = plan_chord_attacks(song, entry_of(100, 400), role, 400, 60, omissions);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().to_string(),
              "guitar chord c1 (C): harmonic span contains no admitted metric guitar attack; "
              "unsupported short/phase placement");

    // A comping rest over the whole entry accepts no attack at all.
    song.schema = 3;
    song.playback_instructions.push_back({0, 960, 3, InstructionPart::Comping});
    const auto rested = plan_chord_attacks(song, entry_of(0, 960), role, 960, 60, omissions);
    ASSERT_TRUE(rested.has_value());
    EXPECT_TRUE(rested->empty());
    // A rest of another part does not.
    song.playback_instructions[0].part = InstructionPart::Drums;
    EXPECT_FALSE(
        plan_chord_attacks(song, entry_of(100, 400), role, 400, 60, omissions).has_value());
}

TEST(ChordAttacks, SwingMovesOffBeats) {
    Song song = song_of_bars(1);
    GuitarRole role = role_of(GuitarTextureFamily::Pop, seed_for_row(7));  // bar 0: lists (3, 0)
    std::vector<OptionalOmission> omissions;
    auto straight = plan_chord_attacks(song, entry_of(0, kBar), role, kBar, 60, omissions);
    ASSERT_TRUE(straight.has_value());
    EXPECT_EQ(ticks(*straight), (std::vector<std::uint64_t>{0, 480, 960, 1440, 1920, 2880}));
    role.configuration.feel = {rhythm::Feel::kSwing, 2.0f};
    auto swung = plan_chord_attacks(song, entry_of(0, kBar), role, kBar, 60, omissions);
    ASSERT_TRUE(swung.has_value());
    EXPECT_EQ(ticks(*swung), (std::vector<std::uint64_t>{0, 640, 960, 1600, 1920, 2880}));
    // A chord starting on the swung off-beat's straight place misses it.
    auto clipped = plan_chord_attacks(song, entry_of(500, kBar), role, kBar, 60, omissions);
    ASSERT_TRUE(clipped.has_value());
    EXPECT_EQ(ticks(*clipped), (std::vector<std::uint64_t>{640, 960, 1600, 1920, 2880}));
    // Without its own feel the role plays the style's.
    role.configuration.feel = {rhythm::Feel::kNone, 2.0f};
    role.manifest.engine.groove_feel = {rhythm::Feel::kSwing, 2.0f};
    auto styled = plan_chord_attacks(song, entry_of(0, kBar), role, kBar, 60, omissions);
    ASSERT_TRUE(styled.has_value());
    EXPECT_EQ(*styled, *swung);
}

TEST(ChordAttacks, WindowOutsideTheClock) {
    Song song = song_of_bars(1);
    const GuitarRole role = role_of(GuitarTextureFamily::Pop, 0);
    std::vector<OptionalOmission> omissions;
    const auto outside = plan_chord_attacks(song, entry_of(0, kBar + 1), role, kBar, 60, omissions);
    ASSERT_FALSE(outside.has_value());
    EXPECT_EQ(outside.error().to_string(),
              "guitar song: range 0..3841 is outside timeline 0..3840");
}

}  // namespace
}  // namespace arranger
