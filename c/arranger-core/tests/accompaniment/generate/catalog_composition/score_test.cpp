/*
 * Tests the drum score made from a catalog recipe, from single rules up to whole songs. The
 * expected values for rock on a short chart are worked out again here from the seed, so the test
 * does not lean on the scorer's own choices. Smaller tests then drive the variation strokes
 * directly on a stroke map keyed by tick and piece, where a second stroke on the same key would
 * overwrite the first. The last tests sweep the 54 kinds over several meters and clocks and check
 * rules that must hold for any kind, with a golden digest to catch changes those rules let
 * through.
 */
#include "arranger/accompaniment/generate/catalog_composition/score.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/bass_placement.hpp"
#include "base/digest.hpp"
#include "base/mix.hpp"
#include "fixtures.hpp"
#include "golden/golden.hpp"
#include "sequencer/kit/drum_kit.hpp"

namespace arranger {
namespace {

using catalog_test::bar_song;
using catalog_test::opening_chart;
using catalog_test::style_settings;
using sequencer::DrumPiece;

// Keeps the top 53 bits of the mixed value and divides by 2^53, which a double holds exactly, so
// the result lies in 0 up to but not including 1.
double unit_by_hand(std::uint64_t x) {
    return static_cast<double>(base::mix(x) >> 11) / 9007199254740992.0;
}

// Collects the ticks of one piece in the half-open window from..to, relative to its start, so that
// bars can be compared with the same numbers. An event on the bar line counts for the later bar.
// Without an articulation, plain and ghost strokes are both taken.
std::vector<std::uint64_t> ticks_of(const std::vector<DrumEvent>& events, std::uint64_t from,
                                    std::uint64_t to, DrumPiece piece,
                                    std::optional<std::uint8_t> articulation = std::nullopt) {
    std::vector<std::uint64_t> ticks;
    for (const DrumEvent& e : events) {
        if (e.tick < from || e.tick >= to || e.piece != piece) continue;
        if (articulation && e.articulation != *articulation) continue;
        ticks.push_back(e.tick - from);
    }
    return ticks;
}

// Rock on "G | D/F# | Em C | D" at the default seed, drum variation 1, no
// touch, worked out by hand: per bar kicks on 0, step 12 (1440) and 1920,
// snares on 960 and 2880, eight closed hi-hats, and a ghost snare on the
// phrase's call step in the odd bars.
TEST(CatalogGrooveScore, OpeningChartInRock) {
    const sequencer::Song song = opening_chart();
    GenerationOptions options = drum_part_policy(default_generation_options());
    // The expected ghosts and ticks below hold only for these two option values, so a changed
    // default stops the test here instead of failing later in a confusing way.
    ASSERT_EQ(options.drum_variation, 1);
    ASSERT_EQ(options.drum_touch, 0);
    const std::uint64_t seed = options.seed;
    const auto events = catalog_groove_score(song, style_settings(5), options);
    ASSERT_TRUE(events.has_value());

    // The kick on step 12: one phrase choice for all four bars.
    const double u = unit_by_hand(seed ^ 0x28242920800000ULL);
    // Six equal shares of the unit range: a draw of 0.40 gives 2.4 and so choice 2. The min keeps
    // the index at 5 or below.
    const int choice = std::min(static_cast<int>(u * 6.0), 5);
    for (std::uint64_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(testing::Message() << "bar " << b << " choice " << choice);
        const std::uint64_t start = b * 3840;
        // A phrase has four bars in two pairs; bars 0 and 1 form the even pair, bars 2 and 3 the
        // odd one. Choices 4 and 5 treat the pairs differently.
        const bool odd_pair = (b / 2) % 2 == 1;
        // Step 12 lies between the pulses at steps 8 and 16, so the phrase may move or drop it.
        // The kicks on steps 0 and 16 are on pulses and stay. Choice 0 leaves step 12 as it is.
        std::optional<std::uint64_t> step12 = 12;
        switch (choice) {
            case 1:
                step12.reset();
                break;  // 12 AND 8 is set
            case 2:
                step12 = 10;
                break;
            case 3:
                step12 = 14;
                break;
            case 4:
                step12 = odd_pair ? 14 : 10;
                break;  // (12 < 16) == odd pair: +2
            case 5:
                if (odd_pair) step12.reset();
                break;  // first half only in even pairs
            default:
                break;
        }
        std::vector<std::uint64_t> kicks{0};
        // One step is 120 ticks, so a kick moved to step 10 lands on 1200. The possible steps 10,
        // 12 and 14 all fall between 0 and 1920, so the list stays in tick order without sorting.
        if (step12) kicks.push_back(*step12 * 120);
        kicks.push_back(1920);
        EXPECT_EQ(ticks_of(*events, start, start + 3840, DrumPiece::Kick), kicks);
        EXPECT_EQ(ticks_of(*events, start, start + 3840, DrumPiece::ClosedHiHat),
                  (std::vector<std::uint64_t>{0, 480, 960, 1440, 1920, 2400, 2880, 3360}));
        // Articulation 0 is the plain backbeat on steps 8 and 24; the ghosts have articulation 1
        // and are checked apart from it.
        EXPECT_EQ(ticks_of(*events, start, start + 3840, DrumPiece::Snare, 0),
                  (std::vector<std::uint64_t>{960, 2880}));

        std::vector<std::uint64_t> ghosts;
        // At drum variation 1 a full bar gets its call stroke when its ordinal is odd. Bar 3 is
        // also the last bar, but that adds nothing, as it is odd already.
        if (b % 2 == 1) {
            // Call step: the phrase's draw, two steps later in the lifted pair.
            static constexpr std::uint64_t kCalls[] = {3, 5, 7, 10, 13, 15};
            const double g = unit_by_hand(seed ^ 0x21a0a626000000ULL);
            const std::uint64_t lift = (b / 2) % 2;
            // The cap keeps the call in the first half of the bar. A draw of 13 gives step 13 in
            // bar 1 and 15 in bar 3, while a draw of 15 stays on 15 in both, as 17 would pass the
            // half.
            const std::uint64_t call = std::min<std::uint64_t>(
                2 * lift + kCalls[std::min(static_cast<int>(g * 6.0), 5)], 15);
            ghosts.push_back(call * 120);
        }
        EXPECT_EQ(ticks_of(*events, start, start + 3840, DrumPiece::Snare, 1), ghosts);
        for (const DrumEvent& e : *events) {
            if (e.tick < start || e.tick >= start + 3840) continue;
            EXPECT_TRUE(e.piece == DrumPiece::Kick || e.piece == DrumPiece::Snare ||
                        e.piece == DrumPiece::ClosedHiHat);
        }
    }
    // Labels follow the chart: beat 3 of bar 2 is C.
    for (const DrumEvent& e : *events) {
        // Bar 2 starts at 7680, so its third beat is 7680 + 1920 = 9600, exactly where the C chord
        // begins. A stroke on a chord's first tick must carry that chord's label, not the one of
        // the chord that ends there.
        if (e.tick == 9600 && e.piece == DrumPiece::Kick) {
            EXPECT_EQ(e.chord_id, "chord-4");
            EXPECT_EQ(e.section_id, "section-a");
        }
    }
}

TEST(CatalogGrooveScore, VariationLevels) {
    struct Case {
        std::uint8_t variation;
        std::uint64_t ordinal;
        std::uint8_t is_final;
        std::uint8_t closes_bar;
        std::uint8_t level;
    };
    // Variation 0 plays level 1 in the fourth bar of a phrase and in the final bar, variation 1 in
    // odd bars and the final bar, and variation 2 plays level 2. A measure that does not close its
    // bar gets level 0 in the three variations, even when it is final.
    const Case cases[] = {
        {0, 3, 0, 1, 1}, {0, 7, 0, 1, 1}, {0, 1, 0, 1, 0}, {0, 2, 1, 1, 1},
        {0, 3, 0, 0, 0}, {1, 1, 0, 1, 1}, {1, 2, 0, 1, 0}, {1, 4, 1, 1, 1},
        {1, 5, 0, 0, 0}, {2, 0, 0, 1, 2}, {2, 6, 1, 1, 2}, {2, 6, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const CatalogMeasure m{0, 0, 0, 3840, 960, c.ordinal, 960, c.is_final, c.closes_bar};
        EXPECT_EQ(catalog_variation_level(c.variation, m), c.level)
            << int{c.variation} << " " << c.ordinal;
    }
}

TEST(CatalogGrooveScore, SparseCymbals) {
    const std::set<int> dense{19, 24, 29, 30, 31, 33, 35, 37, 46};
    for (int kind = 0; kind < 54; ++kind) {
        EXPECT_EQ(catalog_cymbal_is_sparse(catalog_groove_recipe(static_cast<std::uint8_t>(kind))),
                  !dense.contains(kind))
            << kind;
    }
    // A step below its predecessor counts as no distance.
    const std::uint8_t falling[] = {20, 4};
    CatalogGrooveRecipe recipe;
    // The recipe only views the array, so the array must outlive it.
    recipe.cymbal_steps = falling;
    EXPECT_FALSE(catalog_cymbal_is_sparse(recipe));
}

// A measure of a dense-cymbal recipe (funk: closed hi-hat sixteenths) with
// the call step worked out from the chooser.
class DenseVariation : public ::testing::Test {
  protected:
    static constexpr std::uint64_t kSeed = 0x1234;
    static constexpr std::uint8_t kHat = 2;
    static constexpr std::uint8_t kSnare = 1;

    DenseVariation() {
        // Kind 19 is in the dense set, so its strokes go through the path that replaces a cymbal.
        recipe = catalog_groove_recipe(19);
        const CallAnswerSteps steps = choose_call_answer_steps(kSeed, 0, 0);
        // Dense recipes use the even step at or below the chosen one: call step 5 becomes 4 and x
        // is 480. This keeps the new stroke on the sixteenth grid of 240 ticks.
        x = (steps.call & ~std::uint64_t{1}) * 120;
        answer_x = (steps.answer & ~std::uint64_t{1}) * 120;
    }

    // Passes 3840 as the song's end, the end of the one measure, so strokes inside the bar are not
    // cut off.
    void add(std::uint8_t level) {
        add_catalog_variation_strokes(strokes, recipe, 19, measure, 3840, kSeed, level);
    }

    CatalogGrooveRecipe recipe;
    CatalogMeasure measure{0, 0, 0, 3840, 960, 0, 960, 0, 1};
    CatalogStrokeMap strokes;
    std::uint64_t x = 0;
    std::uint64_t answer_x = 0;
};

TEST_F(DenseVariation, ReplacesTheNearestPlainOffPulseCymbalEarlierFirst) {
    // Both hats are 60 ticks away and neither is accented, so only the tie rule decides. The
    // earlier one goes and the snare comes in, which leaves two strokes. The new snare has its
    // fill byte set but articulation 0, unlike the ghosts of sparse recipes.
    strokes[{x - 60, kHat}] = {0, 0, 0, kHat};
    strokes[{x + 60, kHat}] = {0, 0, 0, kHat};
    add(1);
    EXPECT_FALSE(strokes.contains({x - 60, kHat}));
    EXPECT_TRUE(strokes.contains({x + 60, kHat}));
    EXPECT_EQ(strokes.at({x, kSnare}), (CatalogDrumStroke{0, 1, 0, kSnare}));
    EXPECT_EQ(strokes.size(), 2u);
}

TEST_F(DenseVariation, LeavesAccentedOnPulseFarAndOtherStrokes) {
    strokes[{x - 30, kHat}] = {1, 0, 0, kHat};   // accented
    strokes[{x + 30, 3}] = {0, 0, 0, 3};         // another piece
    strokes[{x + 241, kHat}] = {0, 0, 0, kHat};  // beyond a quarter pulse
    // The accented hat at 30 ticks is nearer but protected, so this one at 90 ticks is taken. Its
    // fill byte and articulation do not shield it; the accent would.
    strokes[{x - 90, kHat}] = {0, 1, 1, kHat};   // fill byte and ghost are not looked at
    add(1);
    EXPECT_TRUE(strokes.contains({x - 30, kHat}));
    EXPECT_TRUE(strokes.contains({x + 30, 3}));
    EXPECT_TRUE(strokes.contains({x + 241, kHat}));
    EXPECT_FALSE(strokes.contains({x - 90, kHat}));
}

TEST(CatalogVariationStrokes, DenseVariationLeavesStrokesOnThePulseGrid) {
    // A phrase whose even call step lies a quarter pulse from a pulse.
    std::uint64_t phrase = 0;
    std::uint64_t d = 0;
    // Searches phrases at a fixed seed until the even call step fits. With eight steps to a pulse,
    // a remainder of 2 lies 240 ticks after a pulse and 6 lies 240 ticks before one.
    for (;; ++phrase) {
        d = choose_call_answer_steps(0x1234, phrase, 0).call & ~std::uint64_t{1};
        if (d % 8 == 2 || d % 8 == 6) break;
    }
    // The ordinal is four times the phrase, so the measure is the first of its phrase and makes
    // the same draw as the search above.
    const CatalogMeasure m{0, 0, 4 * phrase * 3840, 3840, 960, 4 * phrase, 960, 0, 1};
    const std::uint64_t x = m.start + d * 120;
    // For d = 10 the call is 1200 ticks into the measure and the pulse is at 960; for d = 6 it is
    // at 720 and the pulse again at 960. The hat is just within reach, so only its place on the
    // pulse can save it.
    const std::uint64_t pulse_tick = d % 8 == 2 ? x - 240 : x + 240;
    CatalogStrokeMap strokes;
    strokes[{pulse_tick, 2}] = {0, 0, 0, 2};
    add_catalog_variation_strokes(strokes, catalog_groove_recipe(19), 19, m, ~std::uint64_t{0},
                                  0x1234, 1);
    // The hat stays, yet the snare is still added: a call needs no cymbal to replace.
    EXPECT_TRUE(strokes.contains({pulse_tick, 2}));
    EXPECT_TRUE(strokes.contains({x, 1}));
}

TEST(CatalogVariationStrokes, WrittenMeasuresMeasureThePulseGridFromTheirStart) {
    std::uint64_t phrase = 0;
    std::uint64_t d = 0;
    for (;; ++phrase) {
        d = choose_call_answer_steps(0x1234, phrase, 0).call & ~std::uint64_t{1};
        if (d % 8 == 6) break;
    }
    // A written measure starting at 100: its pulses lie at 100 + k x 960.
    const CatalogMeasure m{1, 0, 100, 3840, 960, 4 * phrase, 960, 0, 1};
    const std::uint64_t x = 100 + d * 120;
    const std::uint64_t on_grid = x + 240;               // 100 + (d + 2) x 120
    // With d = 6, x is 820, the measure's own pulse is at 1060 and this tick is 960. If pulses
    // were counted from the song's start, the 960 would be protected and the 1060 would not, so
    // the two checks below would both fail.
    const std::uint64_t off_grid = (x / 960 + 1) * 960;  // a multiple of 960, 140 after x
    ASSERT_LT(off_grid - x, 240u);
    CatalogStrokeMap strokes;
    strokes[{on_grid, 2}] = {0, 0, 0, 2};
    strokes[{off_grid, 2}] = {0, 0, 0, 2};
    add_catalog_variation_strokes(strokes, catalog_groove_recipe(19), 19, m, ~std::uint64_t{0},
                                  0x1234, 1);
    EXPECT_TRUE(strokes.contains({on_grid, 2}));
    EXPECT_FALSE(strokes.contains({off_grid, 2}));
}

TEST_F(DenseVariation, MovesAQuarterPulseWhenTheSpotIsTaken) {
    // An accented snare already holds the call's key. It must stay unchanged, and the call goes
    // two steps later, to x + 240, instead of overwriting it.
    strokes[{x, kSnare}] = {1, 0, 0, kSnare};
    add(1);
    EXPECT_EQ(strokes.at({x, kSnare}), (CatalogDrumStroke{1, 0, 0, kSnare}));
    EXPECT_EQ(strokes.at({x + 240, kSnare}), (CatalogDrumStroke{0, 1, 0, kSnare}));
}

TEST_F(DenseVariation, LevelTwoAddsTheAnswer) {
    // The map starts empty, so level 2 adds the call and the answer with no cymbal to take out.
    add(2);
    EXPECT_TRUE(strokes.contains({x, kSnare}));
    EXPECT_TRUE(strokes.contains({answer_x, kSnare}));
    EXPECT_EQ(x % 240, 0u);  // even steps
    EXPECT_EQ(answer_x % 240, 0u);
}

TEST(CatalogVariationStrokes, SparseCymbalsGetGhostsAndRemoveNothing) {
    const CatalogGrooveRecipe rock = catalog_groove_recipe(5);
    const CatalogMeasure m{0, 0, 3840, 3840, 960, 5, 960, 0, 1};
    // Ordinal 5 is the second bar of phrase 1 and lies in its first pair, hence the arguments 1
    // and 0. The phrase follows from the ordinal, not from the start tick of 3840.
    const CallAnswerSteps steps = choose_call_answer_steps(77, 1, 0);
    CatalogStrokeMap strokes;
    // A hat on each of the 32 steps means the ghosts are bound to meet one on their tick. Both can
    // stand there, as the piece is part of the key.
    for (std::uint64_t t = 3840; t < 7680; t += 120) strokes[{t, 2}] = {0, 0, 0, 2};
    add_catalog_variation_strokes(strokes, rock, 5, m, 100000, 77, 2);
    EXPECT_EQ(strokes.size(), 32u + 2u);
    // Sparse recipes use the chosen step as it is, odd or even, and play it with articulation 1.
    EXPECT_EQ(strokes.at({3840 + steps.call * 120, 1}), (CatalogDrumStroke{0, 1, 1, 1}));
    EXPECT_EQ(strokes.at({3840 + steps.answer * 120, 1}), (CatalogDrumStroke{0, 1, 1, 1}));
    // Soft kinds use the low tom, bluegrass the pedal hi-hat, the club kinds a hi-hat.
    const std::pair<std::uint8_t, std::uint8_t> pieces[] = {
        {49, 7}, {40, 4}, {28, 2}, {33, 3}, {19, 1}};
    for (const auto& [kind, piece] : pieces) {
        // Each kind starts with an empty map at level 1, so the single stroke found must be the
        // call, and its key gives the piece.
        CatalogStrokeMap one;
        add_catalog_variation_strokes(one, catalog_groove_recipe(kind), kind, m, 100000, 77, 1);
        ASSERT_EQ(one.size(), 1u) << int{kind};
        EXPECT_EQ(one.begin()->first.second, piece) << int{kind};
    }
    // Past the song end nothing is added.
    CatalogStrokeMap late;
    add_catalog_variation_strokes(late, rock, 5, m, 3840 + 2 * 120, 77, 2);
    EXPECT_TRUE(late.empty() || late.begin()->first.first < 3840 + 240);
}

TEST(CatalogGrooveScore, LimitsAndClockErrors) {
    // One bar above the limit of 4096, so the count is refused as an error value rather than
    // scored.
    const auto too_long = catalog_groove_score(bar_song(4, 4, 4097), style_settings(0),
                                               drum_part_policy(default_generation_options()));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().to_string(),
              "invalid generation options: catalog composition supports at most 4096 bars");

    // Thrash metal strokes up to 26 times a bar: 20000 listed measures outgrow the limit.
    sequencer::Song song = bar_song(4, 4, 20000);
    song.chords.resize(1);
    // The clock is built by hand because the uniform road would refuse 20000 bars first. Here the
    // limit on notes is the one reached: 26 strokes in 20000 measures would be 520000, far above
    // 262144.
    CatalogClock clock;
    for (std::uint64_t i = 0; i < 20000; ++i) {
        // The second value is the running step count, 32 more for each 4/4 measure, and the third
        // is the start tick.
        clock.measures.push_back(CatalogMeasure{1, 32 * i, 3840 * i, 3840, 960, i, 960, 0, 1});
    }
    clock.bar_length = 3840;
    clock.pulse = 960;
    clock.bar_count = 20000;
    const auto crowded = score_catalog_drums(song, style_settings(12),
                                             drum_part_policy(default_generation_options()), clock);
    ASSERT_FALSE(crowded.has_value());
    EXPECT_EQ(crowded.error().to_string(),
              "invalid generation options: catalog composition supports at most 262144 drum notes");
}

// Writes ten fields per event, with "-" for an absent chord or section, so that any change in them
// alters the digest.
std::string render(const std::vector<DrumEvent>& events) {
    std::string text;
    for (const DrumEvent& e : events) {
        text += fmt::format("{} {} {} {} {} {} {} {} {} {}\n", e.tick, e.duration_ticks,
                            static_cast<int>(e.piece), e.articulation, e.accent, e.fill, e.velocity,
                            e.section_role, e.chord_id.value_or("-"), e.section_id.value_or("-"));
    }
    return text;
}

// Every kind in four meters: ordered, one stroke per piece and tick, two
// hands at most, inside the song, humanized ticks inside their windows, and
// the same on a second run.
TEST(CatalogGrooveScore, EveryKindInFourMeters) {
    const std::pair<std::uint8_t, std::uint8_t> meters[] = {{4, 4}, {3, 4}, {6, 8}, {7, 8}};
    const auto humanizer = rhythm::new_humanizer(99, 960, 1.0f, 2.0f);
    ASSERT_TRUE(humanizer.has_value());
    std::string all;
    for (const auto& [n, d] : meters) {
        // Nine whole bars and 700 ticks more, so the song ends inside a bar and strokes near its
        // end must be cut to fit.
        sequencer::Song song = bar_song(n, d, 9, 700);
        // Chords of half a bar and two sections, so windows are narrow.
        const std::uint64_t half = std::uint64_t{n} * 960 * 4 / d / 2;
        song.chords.clear();
        for (std::uint64_t t = 0, i = 0; t < song.length_ticks; t += half, ++i) {
            song.chords.push_back({fmt::format("c{}", i), "C", "user", t,
                                   std::min(half, song.length_ticks - t), 1.0f, 0, 12, 0});
        }
        // The section border lies 100 ticks after a chord change. In 4/4 that is 5860, inside the
        // bar 3840..7680 and inside the chord that starts at 5760, so the three kinds of window
        // end at different ticks.
        song.sections = {{"a", "A", 0, 3 * half + 100, 1.0f, 1},
                         {"b", "B", 3 * half + 100, song.length_ticks, 1.0f, 5}};
        const auto clock = uniform_catalog_clock(song);
        ASSERT_TRUE(clock.has_value());
        for (std::uint8_t kind = 0; kind < 54; ++kind) {
            for (std::uint8_t variation = 0; variation < 3; ++variation) {
                SCOPED_TRACE(testing::Message() << int{n} << "/" << int{d} << " kind " << int{kind}
                                                << " variation " << int{variation});
                GenerationOptions options = drum_part_policy(default_generation_options());
                options.drum_variation = variation;
                // Touch is switched on only together with variation 2, so the sweep covers both
                // touch values without doubling its runs.
                options.drum_touch = variation == 2 ? 1 : 0;
                const auto events = catalog_groove_score(song, style_settings(kind), options);
                ASSERT_TRUE(events.has_value());
                const auto again = catalog_groove_score(song, style_settings(kind), options);
                ASSERT_TRUE(again.has_value());
                EXPECT_EQ(*events, *again);
                std::map<std::uint64_t, int> hands;
                std::set<std::pair<std::uint64_t, int>> seen;
                for (std::size_t i = 0; i < events->size(); ++i) {
                    const DrumEvent& e = (*events)[i];
                    if (i > 0) {
                        EXPECT_LE((*events)[i - 1].tick, e.tick);
                    }
                    // insert reports false for a pair already in the set, which would mean two
                    // strokes of one piece on one tick.
                    EXPECT_TRUE(seen.insert({e.tick, static_cast<int>(e.piece)}).second);
                    // Feet play the kick and the pedal hi-hat, so these do not use up one of the
                    // two hands.
                    if (e.piece != DrumPiece::Kick && e.piece != DrumPiece::PedalHiHat) {
                        ++hands[e.tick];
                        EXPECT_LE(hands[e.tick], 2);
                    }
                    EXPECT_LT(e.tick, song.length_ticks);
                    EXPECT_LE(e.tick + e.duration_ticks, song.length_ticks);
                    EXPECT_GE(e.duration_ticks, 1u);
                    EXPECT_GE(e.velocity, 1);
                    EXPECT_LE(e.velocity, 127);

                    rhythm::Humanizer h = *humanizer;
                    // A seed taken from the event's index varies the shift from event to event and
                    // still repeats on the next run, on a copy that leaves the shared humanizer as
                    // it was.
                    h.seed = i;
                    const std::uint64_t moved = humanized_catalog_tick(*clock, song, h, e.tick);
                    const CatalogMeasure m = catalog_measure_at(*clock, e.tick);
                    const sequencer::SongChord* chord = song_chord_at(song, e.tick);
                    const sequencer::SongSection* section = song_section_at(song, e.tick);
                    // The chords and the sections cover the song without gaps, so a lookup at an
                    // event's tick must find one. The check stands before the pointers are used.
                    ASSERT_NE(chord, nullptr);
                    ASSERT_NE(section, nullptr);
                    EXPECT_LT(moved, song.length_ticks);
                    // The window opens at the latest of the three starts and closes before the
                    // earliest of the three ends, so a moved stroke keeps its measure, chord and
                    // section.
                    EXPECT_GE(moved, std::max({m.start, chord->start_tick, section->start_tick}));
                    EXPECT_LT(moved, std::min({m.start + m.length, song_chord_end(*chord),
                                               section->end_tick}));
                }
                // Events are joined in the order of the loops, so reordering the meters, kinds or
                // variations changes the digest even if the scores are equal.
                all += render(*events);
            }
        }
    }
    const std::string digest =
        base::sha256_hex({reinterpret_cast<const std::uint8_t*>(all.data()), all.size()});
    // The short rock score is stored in full beside the digest, so that a change can be read there
    // and not only noticed.
    const auto rock = catalog_groove_score(opening_chart(), style_settings(5),
                                           drum_part_policy(default_generation_options()));
    ASSERT_TRUE(rock.has_value());
    EXPECT_GOLDEN("c/arranger-core/tests/golden/catalog_groove_score.txt",
                  "all kinds sha256 " + digest + "\nopening chart, rock:\n" + render(*rock));
}

}  // namespace
}  // namespace arranger

namespace arranger {
namespace {

// The chart road scores the same recipes on written measures.
TEST(CatalogGrooveScore, ChartClocksOfSevenEight) {
    const sequencer::Song song = catalog_test::bar_song(7, 8, 6, 900);
    for (const bool doubled : {false, true}) {
        const auto clock = chart_catalog_clock(song, 1, 0, doubled);
        ASSERT_TRUE(clock.has_value());
        for (std::uint8_t kind = 0; kind < 54; ++kind) {
            SCOPED_TRACE(testing::Message() << int{kind} << " doubled " << doubled);
            const auto events =
                score_catalog_drums(song, catalog_test::style_settings(kind),
                                    drum_part_policy(default_generation_options()), *clock);
            ASSERT_TRUE(events.has_value());
            std::map<std::uint64_t, int> hands;
            // The rules of order, song end and two hands must hold on written measures too, with
            // the doubled clock as well as the plain one.
            for (std::size_t i = 0; i < events->size(); ++i) {
                const DrumEvent& e = (*events)[i];
                if (i > 0) {
                    EXPECT_LE((*events)[i - 1].tick, e.tick);
                }
                EXPECT_LE(e.tick + e.duration_ticks, song.length_ticks);
                if (e.piece != sequencer::DrumPiece::Kick &&
                    e.piece != sequencer::DrumPiece::PedalHiHat) {
                    ++hands[e.tick];
                    EXPECT_LE(hands[e.tick], 2);
                }
            }
            if (kind == 5 && !doubled) {
                // Rock's snare steps 8 and 24 on the running step count: a 2/4
                // measure of 16 steps, then a 3/8 measure of 24 steps of 60 ticks.
                std::vector<std::uint64_t> snares;
                for (const DrumEvent& e : *events) {
                    if (e.piece == sequencer::DrumPiece::Snare && e.articulation == 0 &&
                        e.tick < 6720) {
                        snares.push_back(e.tick);
                    }
                }
                // Steps run on across measures and repeat after 32. The first 2/4 measure holds
                // steps 0 to 15, so step 8 is at 960. The 3/8 measure starts at 1920 with step 16,
                // and step 24 is 8 x 60 later, at 2400. The next two measures start on steps 40
                // and 56, which are 8 and 24 again, giving 3360 and 5280. Step 72 then falls at
                // 5280 + 16 x 60 = 6240.
                EXPECT_EQ(snares, (std::vector<std::uint64_t>{960, 2400, 3360, 5280, 6240}));
            }
        }
    }
}

}  // namespace
}  // namespace arranger
