/*
 * Checks the small steps that motifs are built from, each on its own: thinning bass and drum parts
 * to a recipe's grid, listing and ordering approach notes, collecting the inputs for revoicing,
 * and finding the nearest pitch of a class. The thinning functions edit a vector in place and take
 * bar and quarter lengths as arguments, while the rest return lists, masks or pairs. Expected
 * values are written out by hand, mostly at the edges of a range, a window or a chord.
 */
#include "arranger/accompaniment/phrase/motif.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

constexpr std::uint64_t kQuarter = 960;
// Length of a 4/4 bar. Tests in other meters pass their own length, 2880 for 3/4 and 120 for 1/32.
constexpr std::uint64_t kBar = 3840;

// In RevoicingInputs role 0 marks a root and role 5 an approach note, so a bass event made with
// the defaults is a root.
BassEvent bass(std::uint64_t tick, std::uint8_t pitch = 40, std::uint8_t role = 0) {
    BassEvent e;
    e.tick = tick;
    e.pitch = pitch;
    e.role = role;
    return e;
}

DrumEvent drum(std::uint64_t tick, DrumPiece piece) {
    DrumEvent e;
    e.tick = tick;
    e.piece = piece;
    return e;
}

// Keeps the vector's order, so comparing ticks also checks that thinning leaves the survivors in
// their old order.
std::vector<std::uint64_t> ticks(const std::vector<BassEvent>& events) {
    std::vector<std::uint64_t> t;
    for (const BassEvent& e : events) t.push_back(e.tick);
    return t;
}

std::vector<std::uint64_t> ticks(const std::vector<DrumEvent>& events) {
    std::vector<std::uint64_t> t;
    for (const DrumEvent& e : events) t.push_back(e.tick);
    return t;
}

// Each span is a start and a length, not a start and an end: {3840 + 700, 3140} ends at 7680.
// Spans beyond the list of symbols get "C".
sequencer::Song chord_song(std::vector<std::pair<std::uint64_t, std::uint64_t>> spans,
                           std::vector<const char*> symbols = {}) {
    sequencer::Song song;
    song.ticks_per_quarter = 960;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        sequencer::SongChord chord;
        chord.id = fmt::format("c{}", i);
        chord.symbol = i < symbols.size() ? symbols[i] : "C";
        chord.start_tick = spans[i].first;
        chord.length_ticks = spans[i].second;
        song.chords.push_back(chord);
    }
    return song;
}

TEST(ThinBassForPhrase, RecipeGridsAndChordChanges) {
    const sequencer::Song song = chord_song({{0, 3840}, {3840 + 700, 3140}});
    struct Case {
        std::uint8_t recipe;
        std::vector<std::uint64_t> kept;
    };
    // Ticks chosen around the edges. Recipe 3 keeps quarters, the last half quarter of the bar and
    // chord starts: the window opens at 3840 - 480 = 3360, so 3359 goes and 3360 stays. Recipes 6
    // and 9 keep 0 and 1920 but not 3839. The note at 3840 + 700 is off each grid and survives
    // because a chord starts there.
    const std::vector<std::uint64_t> all{0,    480,  960,  1920,       2880,
                                         3359, 3360, 3839, 3840 + 700, 3840 + 960};
    const Case cases[] = {
        {3, {0, 960, 1920, 2880, 3360, 3839, 3840 + 700, 3840 + 960}},
        {6, {0, 1920, 3840 + 700}},
        {9, {0, 1920, 3840 + 700}},
        {4, all},
    };
    for (const Case& c : cases) {
        std::vector<BassEvent> events;
        for (const std::uint64_t t : all) events.push_back(bass(t));
        thin_bass_for_phrase(events, song, c.recipe, kBar, kQuarter);
        EXPECT_EQ(ticks(events), c.kept) << int{c.recipe};
    }
}

TEST(ThinBassForPhrase, TinyBarsKeepEverythingUnderRecipeThree) {
    // 1/32 at 960: a bar of 120 ticks is shorter than half a quarter.
    const sequencer::Song song = chord_song({});
    std::vector<BassEvent> events{bass(10), bass(130), bass(250)};
    // The window at the end of the bar is 480 ticks long, more than the bar's 120, so it has to
    // cover the whole bar. Taking 120 - 480 in unsigned arithmetic would wrap to a huge start and
    // drop all three notes.
    thin_bass_for_phrase(events, song, 3, 120, kQuarter);
    EXPECT_EQ(events.size(), 3u);
}

TEST(ThinBassForPhrase, OnlyTheFirstHoldingChordIsAsked) {
    // The first chord holding the tick starts earlier: a later chord starting
    // on the tick does not save it.
    const sequencer::Song song = chord_song({{0, 3840}, {480, 960}});
    // Tick 480 lies inside the chord that starts at 0, and off recipe 6's grid, so nothing keeps
    // the note.
    std::vector<BassEvent> events{bass(480)};
    thin_bass_for_phrase(events, song, 6, kBar, kQuarter);
    EXPECT_TRUE(events.empty());
}

TEST(ThinDrumsForPhrase, RecipeGrids) {
    // One off-beat eighth and one quarter in each of four bars. Recipe 12 keeps the quarters but
    // lets the off-beat through in bar 3 alone, the last of the four.
    std::vector<DrumEvent> base;
    for (std::uint64_t bar = 0; bar < 4; ++bar) {
        base.push_back(drum(bar * kBar + 480, DrumPiece::Ride));
        base.push_back(drum(bar * kBar + 960, DrumPiece::Ride));
    }
    std::vector<DrumEvent> twelve = base;
    thin_drums_for_phrase(twelve, 12, kBar, kQuarter);
    EXPECT_EQ(ticks(twelve), (std::vector<std::uint64_t>{960, kBar + 960, 2 * kBar + 960,
                                                         3 * kBar + 480, 3 * kBar + 960}));
    std::vector<DrumEvent> thirteen = base;
    thin_drums_for_phrase(thirteen, 13, kBar, kQuarter);
    EXPECT_EQ(thirteen.size(), 4u);

    // Recipe 6 in 3/4: kicks only on 0 and 1440 of each bar.
    const std::uint64_t bar34 = 2880;
    // Half of a 3/4 bar is 1440, so the kick at 960 goes although it is on a quarter. The closed
    // hi-hat at 240 goes too, while the snare on the same tick stays.
    std::vector<DrumEvent> six{
        drum(0, DrumPiece::Kick),          drum(960, DrumPiece::Kick),
        drum(1440, DrumPiece::Kick),       drum(2880 + 1440, DrumPiece::Kick),
        drum(240, DrumPiece::ClosedHiHat), drum(480, DrumPiece::OpenHiHat),
        drum(240, DrumPiece::Snare),       drum(480, DrumPiece::Ride)};
    thin_drums_for_phrase(six, 6, bar34, kQuarter);
    EXPECT_EQ(ticks(six), (std::vector<std::uint64_t>{0, 1440, 2880 + 1440, 480, 240, 480}));

    // At tick 480 just the closed hi-hat is removed; the open hi-hat and the ride there are left
    // alone.
    std::vector<DrumEvent> nine{drum(480, DrumPiece::ClosedHiHat),
                                drum(960, DrumPiece::ClosedHiHat), drum(480, DrumPiece::OpenHiHat),
                                drum(480, DrumPiece::Ride)};
    thin_drums_for_phrase(nine, 9, kBar, kQuarter);
    EXPECT_EQ(ticks(nine), (std::vector<std::uint64_t>{960, 480, 480}));

    std::vector<DrumEvent> other = base;
    thin_drums_for_phrase(other, 3, kBar, kQuarter);
    EXPECT_EQ(other, base);
}

TEST(ApproachCandidates, RangeDistanceAndOrder) {
    // Candidates lie one or two semitones from the first argument, never on it, and inside 28..55.
    // They must also be near the second argument: against 47, pitch 41 is 6 away and stays, while
    // 39 is 8 away and goes.
    EXPECT_EQ(approach_candidates(40, 40), (std::vector<std::uint8_t>{38, 39, 41, 42}));
    EXPECT_EQ(approach_candidates(28, 28), (std::vector<std::uint8_t>{29, 30}));
    EXPECT_EQ(approach_candidates(55, 50), (std::vector<std::uint8_t>{53, 54}));
    EXPECT_EQ(approach_candidates(40, 47), (std::vector<std::uint8_t>{41, 42}));  // 7 away is in
    EXPECT_TRUE(approach_candidates(40, 50).empty());
    EXPECT_TRUE(approach_candidates(0, 0).empty());

    std::vector<std::uint8_t> order = approach_candidates(40, 40);
    approach_candidate_order(order, 40);
    EXPECT_EQ(order, (std::vector<std::uint8_t>{39, 41, 38, 42}));  // target - 1 before + 1
    std::vector<std::uint8_t> low = approach_candidates(40, 37);
    approach_candidate_order(low, 37);
    // The order follows distance from the second argument, here 1, 2, 4 and 5 semitones from 37.
    EXPECT_EQ(low, (std::vector<std::uint8_t>{38, 39, 41, 42}));
}

TEST(RevoicingInputs, PitchesFlagsAndClassMasks) {
    std::vector<BassEvent> events{bass(0, 36, 0),    bass(480, 43, 5),  bass(960, 45, 0),
                                  bass(1440, 44, 5), bass(1920, 47, 3), bass(2400, 40, 5)};
    EXPECT_EQ(motif_pitch_list(events), (std::vector<std::uint8_t>{36, 43, 45, 44, 47, 40}));
    BassEvent rest;
    // An event with no pitch set is a rest. The list skips it, so positions in the list need not
    // match positions in the events.
    rest.tick = 10;
    std::vector<BassEvent> with_rest{bass(0, 30), rest};
    EXPECT_EQ(motif_pitch_list(with_rest), (std::vector<std::uint8_t>{30}));
    // Role 5 is not enough for a flag. The 43 leads to a root two semitones up and gets one; the
    // 44 before 47 does not, nor does the last note, which has nothing after it.
    EXPECT_EQ(approach_flags(events), (std::vector<bool>{false, true, false, false, false, false}));

    // Am over 0..1920, an unparsable symbol over 1920..2880.
    const sequencer::Song song = chord_song({{0, 1920}, {1920, 960}}, {"Am", "H7"});
    // Bit n stands for pitch class n, so A, C and E set bits 9, 0 and 4.
    const std::uint16_t a_minor = (1u << 9) | (1u << 0) | (1u << 4);
    const std::vector<std::uint16_t> masks = pitch_class_masks(events, song);
    EXPECT_EQ(masks, (std::vector<std::uint16_t>{
                         1u << 0,   // a root keeps its own class
                         a_minor,   // inside Am, not at its start
                         1u << 9,   // a root
                         a_minor,   // approach inside Am
                         1u << 11,  // at the start of the unparsable chord
                         1u << 4,   // inside H7, which does not parse: its own class
                     }));
}

TEST(NearestPitchOfClass, SmallestDistanceLowerPitchOnTies) {
    const std::pair<std::uint8_t, std::uint8_t> none{255, 0};
    // The result is a distance and a pitch, in that order. From 41 the C at 36 is 5 away and the
    // one at 48 is 7 away; from 42 both are 6 away and the lower is taken.
    EXPECT_EQ(nearest_pitch_of_class(0, 41, 28, 55, none),
              (std::pair<std::uint8_t, std::uint8_t>{5, 36}));
    EXPECT_EQ(nearest_pitch_of_class(0, 42, 28, 55, none),
              (std::pair<std::uint8_t, std::uint8_t>{6, 36}));
    // The seed wins a tie and holds when nothing is nearer.
    EXPECT_EQ(nearest_pitch_of_class(0, 42, 28, 55, {6, 48}),
              (std::pair<std::uint8_t, std::uint8_t>{6, 48}));
    // The seed is not checked against the class: 44 is no C, yet it stands because it is nearer
    // than the Cs.
    EXPECT_EQ(nearest_pitch_of_class(0, 42, 28, 55, {2, 44}),
              (std::pair<std::uint8_t, std::uint8_t>{2, 44}));
    // An empty range returns the seed; the range ends are inclusive.
    EXPECT_EQ(nearest_pitch_of_class(0, 42, 50, 40, none), none);
    EXPECT_EQ(nearest_pitch_of_class(7, 60, 28, 55, none),
              (std::pair<std::uint8_t, std::uint8_t>{5, 55}));
    // 255 is the largest value of the pitch type, so a search up to it must not step with an 8-bit
    // counter, which would wrap to 0 and never end.
    EXPECT_EQ(nearest_pitch_of_class(11, 255, 250, 255, none),
              (std::pair<std::uint8_t, std::uint8_t>{4, 251}));
}

}  // namespace
}  // namespace arranger
