#include "arranger/accompaniment/generate/catalog_composition/phrasing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

#include "base/mix.hpp"
#include "fixtures.hpp"

namespace arranger {
namespace {

// The phrase choice worked out by hand: SplitMix64 of the seed, the salt and
// the phrase, its top 53 bits as a fraction, times six.
std::uint64_t phrase_choice(std::uint64_t seed, std::uint64_t phrase) {
    const std::uint64_t x = seed ^ 0x28242920800000ULL ^ (phrase * 0x9E3779B97F4A7C15ULL);
    const double u = static_cast<double>(base::mix(x) >> 11) / 9007199254740992.0;
    const auto c = static_cast<std::uint64_t>(u * 6.0);
    return c > 5 ? 5 : c;
}

// The first seed whose phrase 0 makes choice c.
std::uint64_t seed_for_choice(std::uint64_t c) {
    for (std::uint64_t seed = 0;; ++seed) {
        if (phrase_choice(seed, 0) == c) return seed;
    }
}

constexpr std::uint64_t kStep = 120;  // 4/4 at 960 ticks per quarter

CatalogMeasure bar(std::uint64_t ordinal) {
    return CatalogMeasure{0, 0, ordinal * 3840, 3840, 960, ordinal, 960, 0, 1};
}

TEST(PhraseVariation, KindsThatKeepTheirOnsets) {
    const std::set<int> keeping{21, 22, 23, 26, 29, 32, 33, 34, 35, 40, 43, 44, 45, 46, 47};
    for (int kind = 0; kind < 54; ++kind) {
        EXPECT_EQ(keeps_phrase_onsets(static_cast<std::uint8_t>(kind)), keeping.contains(kind))
            << kind;
    }
    for (std::uint64_t c = 0; c < 6; ++c) {
        const std::uint64_t seed = seed_for_choice(c);
        for (const int kind : keeping) {
            const VariedOnset v =
                vary_phrase_onset(static_cast<std::uint8_t>(kind), seed, bar(0), 12 * kStep);
            EXPECT_EQ(v, (VariedOnset{true, 12 * kStep}));
        }
    }
}

struct ChoiceCase {
    std::uint64_t choice;
    std::uint64_t ordinal;
    std::uint64_t step;
    std::optional<std::uint64_t> result_step;  // none: dropped
};

TEST(PhraseVariation, EachChoiceDropsOrMovesOffPulseOnsets) {
    const ChoiceCase cases[] = {
        {0, 0, 12, 12},           {0, 0, 1, 2},  // delta 0 still keeps the step in 2..=30
        {1, 0, 12, std::nullopt}, {1, 0, 4, 4},
        {1, 1, 28, std::nullopt}, {1, 0, 20, 20},
        {2, 0, 12, 10},           {2, 0, 3, 2},
        {3, 0, 12, 14},           {3, 0, 31, 30},
        {4, 0, 12, 10},           {4, 0, 20, 22},
        {4, 2, 12, 14},           {4, 3, 20, 18},
        {5, 0, 12, 12},           {5, 1, 20, std::nullopt},
        {5, 2, 12, std::nullopt}, {5, 3, 20, 20},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "choice " << c.choice << " bar " << c.ordinal << " step " << c.step);
        const std::uint64_t seed = seed_for_choice(c.choice);
        const CatalogMeasure m = bar(c.ordinal);
        const VariedOnset v = vary_phrase_onset(0, seed, m, m.start + c.step * kStep);
        EXPECT_EQ(v.keep, c.result_step.has_value());
        if (c.result_step) {
            EXPECT_EQ(v.tick, m.start + *c.result_step * kStep);
        }
    }
}

TEST(PhraseVariation, OnsetsOnAPulseNeverChange) {
    for (std::uint64_t c = 0; c < 6; ++c) {
        const std::uint64_t seed = seed_for_choice(c);
        for (std::uint64_t step = 0; step < 32; step += 8) {
            const CatalogMeasure m = bar(1);
            EXPECT_EQ(vary_phrase_onset(0, seed, m, m.start + step * kStep),
                      (VariedOnset{true, m.start + step * kStep}));
        }
    }
}

TEST(PhraseVariation, OnePhraseOfFourBarsSharesItsChoice) {
    // Seed 0: the phrases 0 and 1 choose by the formula; a drop in one bar of
    // a phrase is a drop in every bar of it.
    const std::uint64_t seed = seed_for_choice(1);
    for (std::uint64_t ordinal = 0; ordinal < 4; ++ordinal) {
        EXPECT_FALSE(
            vary_phrase_onset(0, seed, bar(ordinal), bar(ordinal).start + 12 * kStep).keep);
    }
    const bool next_drops = phrase_choice(seed, 1) == 1;
    EXPECT_EQ(vary_phrase_onset(0, seed, bar(4), bar(4).start + 12 * kStep).keep, !next_drops);
}

TEST(PhraseVariation, WideUniformBarsVaryInsideTheirOwnBlock) {
    // 7/8: 56 steps of 60 ticks; the second block starts at step 32.
    const CatalogMeasure seven{0, 0, 0, 3360, 480, 0, 480, 0, 1};
    const std::uint64_t down = seed_for_choice(2);
    EXPECT_EQ(vary_phrase_onset(0, down, seven, 33 * 60), (VariedOnset{true, 34 * 60}));
    EXPECT_EQ(vary_phrase_onset(0, down, seven, 45 * 60), (VariedOnset{true, 43 * 60}));
    const std::uint64_t up = seed_for_choice(3);
    EXPECT_EQ(vary_phrase_onset(0, up, seven, 41 * 60), (VariedOnset{true, 43 * 60}));
    // Step 54 would move to 56, the measure's end: it stays.
    EXPECT_EQ(vary_phrase_onset(0, up, seven, 54 * 60), (VariedOnset{true, 54 * 60}));
}

TEST(PhraseVariation, BassOnsetsStayInsideTheirChord) {
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    song.chords[0].length_ticks = 1500;  // chord-1 covers 0..1500, nothing 1500..3840
    const std::uint64_t up = seed_for_choice(3);
    const CatalogMeasure m = bar(0);
    // Inside the chord the move is kept.
    EXPECT_EQ(vary_onset_in_chord(song, 0, up, m, 4 * kStep), (VariedOnset{true, 6 * kStep}));
    // A move out of the chord is undone.
    EXPECT_EQ(vary_onset_in_chord(song, 0, up, m, 12 * kStep), (VariedOnset{true, 12 * kStep}));
    // Without a chord the onset is never moved...
    EXPECT_EQ(vary_onset_in_chord(song, 0, up, m, 20 * kStep), (VariedOnset{true, 20 * kStep}));
    // ...but may be dropped.
    const std::uint64_t drop = seed_for_choice(1);
    EXPECT_EQ(vary_onset_in_chord(song, 0, drop, m, 28 * kStep).keep, false);
    // A chord's first onset is never varied, even off the pulse.
    song.chords[1].start_tick = 3840 + 12 * kStep;
    song.chords[1].length_ticks = 3840 - 12 * kStep;
    EXPECT_EQ(vary_onset_in_chord(song, 0, drop, bar(1), 3840 + 12 * kStep),
              (VariedOnset{true, 3840 + 12 * kStep}));
}

}  // namespace
}  // namespace arranger
