/*
 * Checks keyboard harmony from the bottom up: the close voicings of a set of pitch classes, the
 * candidates of a chord symbol, the costs of a voicing and of a move, and the path
 * keyboard_harmony picks through a song. The progression test finds the least total by brute force
 * with the same candidate and cost functions, so it tests the search, not the costs, whose values
 * have a test of their own. Failures are compared as whole error texts, so rewording a message
 * breaks them.
 */
#include "arranger/comp/keys/harmony.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "chart.hpp"

namespace arranger {
namespace {

using keys_test::bars_song;
using Candidates = std::vector<KeyboardCandidate>;

TEST(KeysHarmony, CandidatesOfAMajorTriad) {
    const auto candidates = keyboard_voicing_candidates("C");
    ASSERT_TRUE(candidates.has_value());
    // Each chord tone that fits as the bottom note within 54..=67 starts one candidate, listed
    // from low to high; G fits twice, as 55 and 67, which makes four from three classes.
    EXPECT_EQ(*candidates, (Candidates{{55, 60, 64}, {60, 64, 67}, {64, 67, 72}, {67, 72, 76}}));
    // A slash bass plays no part.
    EXPECT_EQ(keyboard_voicing_candidates("C/E"), candidates);
}

TEST(KeysHarmony, CandidatesKeepTheShellAndAtMostFourClasses) {
    // The ninth's shell (root, third, seventh, ninth) is already four classes:
    // the fifth stays out.
    const auto ninth = keyboard_voicing_candidates("C9");
    ASSERT_TRUE(ninth.has_value());
    EXPECT_EQ(*ninth,
              (Candidates{{58, 60, 62, 64}, {60, 62, 64, 70}, {62, 64, 70, 72}, {64, 70, 72, 74}}));
    for (const char* symbol : {"C13", "Cm7b5", "G7#9", "Ebmaj7/G", "F#m11", "Bbadd9", "D7b9#11"}) {
        const auto candidates = keyboard_voicing_candidates(symbol);
        ASSERT_TRUE(candidates.has_value()) << symbol;
        for (const KeyboardCandidate& c : *candidates) {
            EXPECT_LE(c.size(), 4u) << symbol;
            EXPECT_GE(c.front(), kLowestCandidateBottom) << symbol;
            EXPECT_LE(c.front(), kHighestCandidateBottom) << symbol;
            // Strictly under an octave holds because these chords have several classes; a single
            // class is voiced as an octave, a span of exactly 12.
            EXPECT_LT(c.back() - c.front(), 12) << symbol;
        }
    }
}

TEST(KeysHarmony, SymbolsNoParserReadsCannotBeVoiced) {
    EXPECT_EQ(keyboard_voicing_candidates("H7"),
              std::unexpected(std::string("Cannot voice H7 on the keyboard.")));
    EXPECT_EQ(keyboard_voicing_candidates("Cfoo"),
              std::unexpected(std::string("Cannot voice Cfoo on the keyboard.")));
}

TEST(KeysHarmony, CloseVoicings) {
    Candidates list;
    add_close_voicings(list, {6});
    // One class becomes octaves; 6 can start a candidate twice in 54..=67.
    EXPECT_EQ(list, (Candidates{{54, 66}, {66, 78}}));
    add_close_voicings(list, {6, 6});
    EXPECT_EQ(list.size(), 2u);  // nothing repeated
    add_close_voicings(list, {});
    EXPECT_EQ(list.size(), 2u);
    Candidates triad;
    // Order and repeats in the input do not matter: the second 0 is dropped and the list equals
    // that of the symbol C.
    add_close_voicings(triad, {7, 0, 4, 0});
    EXPECT_EQ(triad, (Candidates{{55, 60, 64}, {60, 64, 67}, {64, 67, 72}, {67, 72, 76}}));
}

TEST(KeysHarmony, Costs) {
    EXPECT_EQ(voicing_cost({}), 0u);
    EXPECT_EQ(voicing_cost({60, 64, 67}), 3u);
    // The figures fit the distance of the bottom from 58 plus that of the top from 66: 3 + 2 here,
    // 2 + 1 above.
    EXPECT_EQ(voicing_cost({55, 60, 64}), 5u);
    EXPECT_EQ(voicing_cost({64, 66}), 6u + 0u + 3u * 3u);  // too narrow
    EXPECT_EQ(voicing_move_cost({}, {60}), 0u);
    // An empty voicing on either side makes the move free, which is what lets a no-chord cut the
    // voice leading.
    EXPECT_EQ(voicing_move_cost({60, 64, 67}, {}), 0u);
    EXPECT_EQ(voicing_move_cost({60, 64, 67}, {60, 64, 67}), 0u);
    // C to F over C: 0+1+2 there, 0+1+2 back, top leap 2.
    EXPECT_EQ(voicing_move_cost({60, 64, 67}, {60, 65, 69}), 3u + 3u + 6u);
    // A top leap of 7 pays 5 per semitone above 4.
    EXPECT_EQ(voicing_move_cost({60, 64, 67}, {67, 71, 74}), 10u + 11u + 21u + 15u);
}

// The chosen voicings cost exactly the least total over every path.
TEST(KeysHarmony, ProgressionTakesTheCheapestPath) {
    const std::vector<std::string> symbols = {"C", "F", "G7", "Am7", "Dm9", "G7sus4", "C"};
    const auto chords = keyboard_harmony(bars_song(symbols));
    ASSERT_TRUE(chords.has_value());
    ASSERT_EQ(chords->size(), symbols.size());
    std::vector<Candidates> lists;
    for (const std::string& s : symbols) lists.push_back(*keyboard_voicing_candidates(s));
    const auto total = [&](const std::vector<const KeyboardCandidate*>& path) {
        std::uint64_t sum = 0;
        for (std::size_t k = 0; k < path.size(); ++k) {
            sum += voicing_cost(*path[k]);
            if (k > 0) sum += voicing_move_cost(*path[k - 1], *path[k]);
        }
        return sum;
    };
    std::uint64_t best = UINT64_MAX;
    std::vector<const KeyboardCandidate*> path(symbols.size());
    // The lambda takes itself as an argument because it cannot name itself in its own initializer
    // while its auto type is being deduced.
    const auto walk = [&](auto&& self, std::size_t k) -> void {
        if (k == symbols.size()) {
            best = std::min(best, total(path));
            return;
        }
        for (const KeyboardCandidate& c : lists[k]) {
            path[k] = &c;
            self(self, k + 1);
        }
    };
    walk(walk, 0);
    std::vector<const KeyboardCandidate*> chosen;
    for (std::size_t k = 0; k < chords->size(); ++k) {
        // Membership matters: a voicing from outside the list could match the cost without being a
        // legal choice.
        EXPECT_NE(std::ranges::find(lists[k], (*chords)[k].voicing), lists[k].end());
        chosen.push_back(&(*chords)[k].voicing);
    }
    // Only totals are compared, since different paths may tie for the least.
    EXPECT_EQ(total(chosen), best);
    EXPECT_EQ((*chords)[1].symbol, "F");
    EXPECT_EQ((*chords)[1].start, 3840u);
    EXPECT_EQ((*chords)[1].end, 7680u);
}

TEST(KeysHarmony, NoChordCutsTheVoiceLeading) {
    // Blanks and lower case still mean no chord, yet the symbol is kept as written.
    const auto chords = keyboard_harmony(bars_song({"C", " n.c. ", "C"}));
    ASSERT_TRUE(chords.has_value());
    EXPECT_EQ((*chords)[0].voicing, (KeyboardCandidate{60, 64, 67}));
    EXPECT_TRUE((*chords)[1].voicing.empty());
    EXPECT_EQ((*chords)[1].symbol, " n.c. ");
    EXPECT_EQ((*chords)[2].voicing, (KeyboardCandidate{60, 64, 67}));
}

TEST(KeysHarmony, EqualCostsKeepTheEarlierCandidate) {
    // C13 has two candidates of cost 3 ([57 58 60 64] and [58 60 64 69]).
    const auto chords = keyboard_harmony(bars_song({"C13"}));
    ASSERT_TRUE(chords.has_value());
    EXPECT_EQ((*chords)[0].voicing, (KeyboardCandidate{57, 58, 60, 64}));
}

TEST(KeysHarmony, ChordCountBound) {
    sequencer::Song song = bars_song({"C"});
    song.chords.resize(kMaxKeyboardChords, song.chords.front());
    EXPECT_TRUE(keyboard_harmony(song).has_value());
    // The limit is inclusive: exactly kMaxKeyboardChords passes, one more fails.
    song.chords.push_back(song.chords.front());
    EXPECT_EQ(keyboard_harmony(song),
              std::unexpected(std::string("Too many harmonies for the keyboard part.")));
}

TEST(KeysHarmony, UnvoicableChordEndsTheHarmony) {
    sequencer::Song song = bars_song({"C", "G"});
    // One bad symbol fails the whole song, although the C before it can be voiced.
    song.chords[1].symbol = "Gfoo";
    EXPECT_EQ(keyboard_harmony(song),
              std::unexpected(std::string("Cannot voice Gfoo on the keyboard.")));
}

}  // namespace
}  // namespace arranger
