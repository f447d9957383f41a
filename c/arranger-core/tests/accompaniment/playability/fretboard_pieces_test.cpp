#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "arranger/accompaniment/playability/fretboard/solving.hpp"
#include "fret/octave/tuning.hpp"

namespace arranger {
namespace {

constexpr BassHandLimits kPlucked = kStandardBassHandSettings.plucked;

TEST(BassHandPositions, TwelveListsIndexedByPitchClass) {
    const auto table = hand_positions_by_pitch_class(0, 12, kPlucked, fret::standard_bass_tuning());
    ASSERT_EQ(table.size(), 12u);
    // C: E string fret 8 (anchors 5..=8), A fret 3 (1..=3), D fret 10
    // (7..=10), G fret 5 (2..=5); two fingers each.
    ASSERT_EQ(table[0].size(), 30u);
    EXPECT_EQ(table[0][0], (BassHandState{1, 4, 0, 36, 1, 8, 5}));
    EXPECT_EQ(table[0][1], (BassHandState{1, 4, 1, 36, 1, 8, 5}));
    EXPECT_EQ(table[0][2], (BassHandState{1, 3, 0, 36, 1, 8, 6}));
    EXPECT_EQ(table[0][8], (BassHandState{1, 3, 0, 36, 2, 3, 1}));
    EXPECT_EQ(table[0][29], (BassHandState{1, 1, 1, 48, 4, 5, 5}));
    // B: E fret 7, A fret 2 (anchors 1, 2 only), D fret 9, G fret 4.
    ASSERT_EQ(table[11].size(), 28u);
    EXPECT_EQ(table[11][0].pitch, 35);
    EXPECT_EQ(table[11][27], (BassHandState{1, 1, 1, 47, 4, 4, 4}));
    // E: the open string under every anchor, then frets 12, 7, 2 and 9 (E3
    // on the G string); MIDI 28..=55 only.
    ASSERT_EQ(table[4].size(), 24u + 2 * (4 + 4 + 2 + 4));
    for (std::uint8_t anchor = 1; anchor <= 12; ++anchor) {
        EXPECT_EQ(table[4][2 * (anchor - 1)],
                  (BassHandState{0, static_cast<std::uint8_t>(1 - anchor), 0, 28, 1, 0, anchor}));
    }
    for (const auto& list : table) {
        for (const BassHandState& state : list) {
            EXPECT_GE(state.pitch, 28);
            EXPECT_LE(state.pitch, 55);
            EXPECT_LE(state.fret, 12);
        }
    }
}

TEST(BassHandPositions, RangesTechniquesAndHandWidth) {
    const fret::Tuning tuning = fret::standard_bass_tuning();
    const auto table = hand_positions_by_pitch_class(-1, 1, kPlucked, tuning);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0], bass_hand_positions(kPlucked, tuning, 11));
    EXPECT_EQ(table[1], bass_hand_positions(kPlucked, tuning, 0));
    EXPECT_TRUE(hand_positions_by_pitch_class(5, 5, kPlucked, tuning).empty());
    EXPECT_TRUE(hand_positions_by_pitch_class(6, 2, kPlucked, tuning).empty());

    BassHandLimits pick = kPlucked;
    pick.technique = BassTechnique::AlternatePick;
    const auto picked = bass_hand_positions(pick, tuning, 0);
    ASSERT_EQ(picked.size(), 30u);
    EXPECT_EQ(picked[0].technique_option, 2);
    EXPECT_EQ(picked[1].technique_option, 3);

    // The acoustic hand covers three frets: C at fret 8 under anchors 6..=8.
    const auto narrow = bass_hand_positions(kStandardBassHandSettings.acoustic, tuning, 0);
    EXPECT_EQ(narrow.size(), 2u * (3 + 3 + 3 + 3));
    EXPECT_EQ(narrow[0].anchor, 6);
}

std::vector<BassLayerState> layer_of_costs(std::initializer_list<std::uint64_t> costs) {
    std::vector<BassLayerState> layer;
    std::uint8_t anchor = 1;
    for (std::uint64_t cost : costs) {
        BassLayerState state;
        state.cost = cost;
        state.position.anchor = anchor++;
        layer.push_back(state);
    }
    return layer;
}

TEST(BassSearchPieces, BestPredecessorPrefersTheLowerTotalThenTheLowerIndex) {
    const auto layer = layer_of_costs({10, 7, 5, 7});
    // Moves cost 0 from anchor 2, 2 from anchor 3, 0 from anchor 4; anchor 1
    // cannot move.
    const auto move = [](const BassHandState& from) -> std::optional<BassMove> {
        switch (from.anchor) {
            case 2:
                return BassMove{0, 3};
            case 3:
                return BassMove{2, 4};
            case 4:
                return BassMove{0, 5};
            default:
                return std::nullopt;
        }
    };
    const BassPredecessor best = best_predecessor(layer, move, 100, BassPredecessor{});
    EXPECT_EQ(best.total, 107u);
    EXPECT_EQ(best.index, 1u);  // index 1 over index 2 and 3 at equal totals
    EXPECT_EQ(best.release, 3u);

    // A starting pair with the same total and a smaller index stays.
    const BassPredecessor seeded = best_predecessor(layer, move, 100, BassPredecessor{107, 0, 9});
    EXPECT_EQ(seeded.index, 0u);
    EXPECT_EQ(seeded.release, 9u);

    // A candidate no state can reach keeps the pair it started with.
    const auto blocked = [](const BassHandState&) -> std::optional<BassMove> {
        return std::nullopt;
    };
    EXPECT_FALSE(best_predecessor(layer, blocked, 0, BassPredecessor{}).found());
    const BassPredecessor kept = best_predecessor(layer, blocked, 0, BassPredecessor{50, 3, 1});
    EXPECT_EQ(kept.total, 50u);
    EXPECT_EQ(kept.index, 3u);
}

TEST(BassSearchPieces, CheapestStateIsTheFirstOfLeastCost) {
    EXPECT_EQ(cheapest_state(layer_of_costs({9, 4, 6, 4})), std::optional<std::size_t>(1));
    EXPECT_EQ(cheapest_state(layer_of_costs({3})), std::optional<std::size_t>(0));
    EXPECT_EQ(cheapest_state(layer_of_costs({})), std::nullopt);
}

TEST(BassSearchPieces, LayerPositionsAppendsInOrder) {
    const auto layer = layer_of_costs({1, 2, 3});
    std::vector<BassHandState> out = {BassHandState{}};
    layer_positions(std::span<const BassLayerState>(layer).subspan(1), out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].anchor, 2);
    EXPECT_EQ(out[2].anchor, 3);
}

}  // namespace
}  // namespace arranger
