/*
 * Runs drum_motif over songs of equal bars and checks how it edits a drum part in place: it adds
 * answering strokes, and under some recipes thins the groove, moves strokes to another piece or
 * changes their articulation. Expected ticks, pieces and velocities are worked out from
 * answer_slot and from a local copy of the seeded draw, so a change to the seed mixing shows up
 * here. Where the part starts empty, whatever comes back was added by the motif; where it starts
 * with a groove, velocity and tick tell the old strokes from the new.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../generate/catalog_composition/fixtures.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/phrase/motif.hpp"
#include "arranger/accompaniment/phrase/selection.hpp"
#include "base/mix.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

// Multiplier that spreads a phrase number over 64 bits before it is xored with the seed. The
// product wraps modulo 2^64, and phrase 0 gives 0, so in the first phrase the seed goes into the
// draw unchanged.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

std::uint64_t draw(std::uint64_t x, std::uint64_t n) {
    const double u = static_cast<double>(base::mix(x) >> 11) / 9007199254740992.0;
    return static_cast<std::uint64_t>(u * static_cast<double>(n));
}

// The default velocity of 100 doubles as a marker: ThinningAndRecolouring uses it to recognise the
// strokes it put in itself.
DrumEvent hit(std::uint64_t tick, DrumPiece piece, std::uint8_t velocity = 100,
              std::uint8_t articulation = 0) {
    DrumEvent e;
    e.tick = tick;
    e.piece = piece;
    e.velocity = velocity;
    e.articulation = articulation;
    return e;
}

GrooveSettings recipe_settings(std::uint8_t recipe) {
    GrooveSettings settings;
    settings.phrase_recipe = recipe;
    return settings;
}

TEST(DrumMotif, AnswersNeverOnAQuarterAndPerVariation) {
    struct Meter {
        std::uint8_t n;
        std::uint8_t d;
    };
    for (const Meter meter : {Meter{4, 4}, Meter{3, 4}, Meter{6, 8}, Meter{7, 8}}) {
        const sequencer::Song song = catalog_test::bar_song(meter.n, meter.d, 8);
        // Bar length in ticks at 960 per quarter: 3840 for 4/4, 2880 for 3/4 and 6/8, and 3360 for
        // 7/8.
        const std::uint64_t bar = std::uint64_t{meter.n} * 3840 / meter.d;
        for (std::uint8_t recipe = 0; recipe < 17; ++recipe) {
            for (std::uint8_t variation = 0; variation < 3; ++variation) {
                for (std::uint64_t seed : {std::uint64_t{1}, kDefaultGenerationSeed}) {
                    SCOPED_TRACE(testing::Message() << int{meter.n} << "/" << int{meter.d} << " r"
                                                    << int{recipe} << " v" << int{variation});
                    GenerationOptions options;
                    options.seed = seed;
                    options.drum_variation = variation;
                    std::vector<DrumEvent> events;
                    drum_motif(song, recipe_settings(recipe), options, events);
                    std::vector<int> per_bar(8, 0);
                    for (const DrumEvent& e : events) {
                        // Quarters are counted from the start of the song, not of the bar. In 7/8
                        // the second bar starts at 3360, which is 480 past a quarter, so the two
                        // counts differ there.
                        EXPECT_NE(e.tick % 960, 0u);
                        ++per_bar[e.tick / bar];
                    }
                    for (std::size_t b = 0; b < 8; ++b) {
                        // Variation 0 allows one answer in odd bars and none in even ones.
                        // Variation 1 allows two a bar and variation 2 three. These are upper
                        // limits, since an answer may be dropped.
                        const int most = variation == 0 ? (b % 2 == 1 ? 1 : 0) : variation + 1;
                        EXPECT_LE(per_bar[b], most);
                    }
                }
            }
        }
    }
}

TEST(DrumMotif, AnswerStrokesOfOneBar) {
    // Recipe 11 answers on the snare: passes 0 and 1 at 0.6 of the bar's
    // loudest snare, pass 2 at 0.4 from the fixed list.
    const sequencer::Song song = catalog_test::bar_song(4, 4, 8);
    GenerationOptions options;
    options.drum_variation = 2;
    // Sixteenth slots the third pass draws from. None is a multiple of 4, so this pass cannot land
    // on a quarter in 4/4.
    const std::uint64_t slots[] = {1, 3, 7, 9, 11, 15};
    for (std::uint64_t seed = 0; seed < 6; ++seed) {
        options.seed = seed;
        // Both bars belong to phrase 1 (5 / 4 = 6 / 4 = 1) and share their draws, but only bar 6
        // has bit 1 set, so only there may answer_slot lift the slot.
        for (std::uint64_t b : {5ULL, 6ULL}) {
            SCOPED_TRACE(testing::Message() << seed << " bar " << b);
            const std::uint64_t m = b * 3840;
            // The kick is louder than the snare on purpose. The answers must scale from the snare:
            // 0.6 x 90 = 54 and 0.4 x 90 = 36. Scaling from the kick would give about 76 instead
            // of 54.
            std::vector<DrumEvent> events{hit(m, DrumPiece::Snare, 90),
                                          hit(m + 1, DrumPiece::Kick, 127)};
            drum_motif(song, recipe_settings(11), options, events);
            const std::uint64_t phrase = b / 4;
            const std::uint64_t third =
                slots[draw((phrase * kGolden) ^ seed ^ 0x2222A729800000ULL, 6)];
            const std::uint64_t wanted[] = {answer_slot(seed, phrase, 0, (b & 2) != 0),
                                            answer_slot(seed, phrase, 1, (b & 2) != 0), third};
            std::vector<std::uint64_t> expected;
            // Replays the acceptance rules in pass order: a slot on a quarter is dropped, and so
            // is one within 60 ticks of an answer already taken. Slots are 240 ticks apart, so
            // between answers the 60-tick window catches just a repeated slot.
            for (std::size_t i = 0; i < 3; ++i) {
                const std::uint64_t t = m + wanted[i] * 240;
                if (t % 960 == 0) continue;
                if (std::any_of(expected.begin(), expected.end(),
                                [t](std::uint64_t x) { return (x > t ? x - t : t - x) <= 60; })) {
                    continue;
                }
                expected.push_back(t);
            }
            std::vector<std::uint64_t> got;
            for (const DrumEvent& e : events) {
                if (e.tick / 3840 != b || e.tick == m || e.tick == m + 1) continue;
                got.push_back(e.tick);
                EXPECT_EQ(e.piece, DrumPiece::Snare);
                // If the third pass draws a slot an earlier pass asked for, the earlier stroke
                // stands and keeps velocity 54. So 36 is expected just where the tick belongs to
                // the third pass alone.
                const bool third_pass = e.tick == m + third * 240 &&
                                        e.tick != m + wanted[0] * 240 &&
                                        e.tick != m + wanted[1] * 240;
                EXPECT_EQ(e.velocity, third_pass ? 36 : 54);
            }
            // Order counts here: answers are expected in pass order, not sorted by tick, so a
            // third answer on slot 1 comes after the first two.
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(DrumMotif, KickAndTomAnswersAndTheirGuards) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 8);
    GenerationOptions options;
    options.drum_variation = 1;
    // A seed whose phrase 0 draws the low tom (m3 = 0) for bar 2, off the
    // quarters and apart from the first answer.
    std::uint64_t seed = 0;
    // Takes the smallest seed that fits. The quarter test is needed because a lifted slot can
    // reach one: 10 + 2 = 12 is beat four, where the answer would be dropped and no tom could be
    // seen.
    while (draw(seed ^ 0x2B27A4A1800000ULL, 3) != 0 || answer_slot(seed, 0, 1, true) % 4 == 0 ||
           answer_slot(seed, 0, 0, true) == answer_slot(seed, 0, 1, true)) {
        ++seed;
    }
    options.seed = seed;
    std::vector<DrumEvent> events;
    drum_motif(song, recipe_settings(0), options, events);
    // Bar 2 starts at 7680, so a second answer on slot 9 would be at 7680 + 2160 = 9840.
    const std::uint64_t t1 = 2 * 3840 + answer_slot(seed, 0, 1, true) * 240;
    bool saw_tom = false;
    for (const DrumEvent& e : events) {
        if (e.tick == t1 && e.tick / 3840 == 2) {
            EXPECT_EQ(e.piece, DrumPiece::LowTom);
            saw_tom = true;
        } else if (e.tick / 3840 == 2) {
            // The tom replaces the second answer alone; the first one in the same bar stays on the
            // kick.
            EXPECT_EQ(e.piece, DrumPiece::Kick);
        }
        // Bars without bit 1 never get the tom.
        if ((e.tick / 3840 & 2) == 0) {
            EXPECT_EQ(e.piece, DrumPiece::Kick);
        }
    }
    EXPECT_TRUE(saw_tom);

    // Two hand strokes on the answer's tick keep the tom (and a snare) out;
    // one does not. A kick is never kept out by hands.
    {
        std::vector<DrumEvent> busy{hit(t1, DrumPiece::Snare), hit(t1, DrumPiece::ClosedHiHat)};
        drum_motif(song, recipe_settings(0), options, busy);
        EXPECT_TRUE(std::none_of(busy.begin(), busy.end(), [t1](const DrumEvent& e) {
            return e.piece == DrumPiece::LowTom && e.tick == t1;
        }));
        // The kick shares the tick but is played by foot, so the hand count is one and the tom
        // still goes in.
        std::vector<DrumEvent> one{hit(t1, DrumPiece::ClosedHiHat), hit(t1, DrumPiece::Kick)};
        drum_motif(song, recipe_settings(0), options, one);
        EXPECT_TRUE(std::any_of(one.begin(), one.end(), [t1](const DrumEvent& e) {
            return e.piece == DrumPiece::LowTom && e.tick == t1;
        }));
    }
}

TEST(DrumMotif, ThinningAndRecolouring) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 4);
    GenerationOptions options;
    options.drum_variation = 0;
    options.seed = 3;
    // Eighths through four bars make 32 strokes, 16 on quarters and 16 between them. The counts of
    // 16 below come from this split.
    auto groove = [](DrumPiece piece) {
        std::vector<DrumEvent> events;
        for (std::uint64_t t = 0; t < 4 * 3840; t += 480) events.push_back(hit(t, piece));
        return events;
    };
    // Picks out the groove's own strokes. The tick test alone would not do, since an answer on
    // slot 2 or 6 also lies on the 480 grid; the velocity test keeps out answers played at another
    // level.
    auto only = [](const std::vector<DrumEvent>& events, DrumPiece piece) {
        std::vector<DrumEvent> out;
        for (const DrumEvent& e : events) {
            if (e.piece == piece && e.tick % 480 == 0 && e.velocity == 100) out.push_back(e);
        }
        return out;
    };
    // Recipe 7: second halves of beats on the open hi-hat.
    std::vector<DrumEvent> events = groove(DrumPiece::ClosedHiHat);
    drum_motif(song, recipe_settings(7), options, events);
    for (const DrumEvent& e : only(events, DrumPiece::OpenHiHat)) EXPECT_EQ(e.tick % 960, 480u);
    EXPECT_EQ(only(events, DrumPiece::OpenHiHat).size(), 16u);
    EXPECT_EQ(only(events, DrumPiece::ClosedHiHat).size(), 16u);
    // Recipe 3: bars 2 and 3 of every four on the ride.
    events = groove(DrumPiece::OpenHiHat);
    drum_motif(song, recipe_settings(3), options, events);
    for (const DrumEvent& e : only(events, DrumPiece::Ride)) EXPECT_GE(e.tick, 2 * 3840u);
    EXPECT_EQ(only(events, DrumPiece::Ride).size(), 16u);
    EXPECT_EQ(only(events, DrumPiece::OpenHiHat).size(), 16u);
    // Recipe 9: closed hi-hats only on quarters.
    events = groove(DrumPiece::ClosedHiHat);
    drum_motif(song, recipe_settings(9), options, events);
    EXPECT_EQ(only(events, DrumPiece::ClosedHiHat).size(), 16u);
    // Recipes 6 and 13: side-stick snares.
    for (std::uint8_t recipe : {6, 13}) {
        events = groove(DrumPiece::Snare);
        drum_motif(song, recipe_settings(recipe), options, events);
        for (const DrumEvent& e : events) {
            if (e.piece == DrumPiece::Snare) {
                EXPECT_EQ(e.articulation, 3);
            }
        }
    }
    // Recipe 15: off-quarter cymbals coloured by a draw per four bars.
    events = groove(DrumPiece::Ride);
    drum_motif(song, recipe_settings(15), options, events);
    const DrumPiece colours[] = {DrumPiece::ClosedHiHat, DrumPiece::OpenHiHat, DrumPiece::Ride};
    for (const DrumEvent& e : events) {
        if (e.velocity != 100) continue;
        if (e.tick % 960 == 0) {
            EXPECT_EQ(e.piece, DrumPiece::Ride);
            continue;
        }
        // Rebuilds the draw behind each colour. The eighth's place in the bar enters through w
        // (tick 1440 is place 3), which is rotated left by 23 bits, and the group of four bars
        // enters through kGolden. The song is one such group, so the same eighth gets the same
        // colour in each of its bars.
        const std::uint64_t w = (e.tick % 3840) / 480 + 0x4D45544C;
        const std::uint64_t rot = (w << 23) | (w >> 41);
        EXPECT_EQ(e.piece, colours[draw(3 ^ ((e.tick / 3840 / 4) * kGolden) ^ rot, 3)]);
    }
    // Recipe 17: nothing at all.
    events = groove(DrumPiece::Snare);
    // Compared as whole events, so recipe 17 may not change order, velocity or articulation
    // either.
    const std::vector<DrumEvent> before = events;
    drum_motif(song, recipe_settings(17), options, events);
    EXPECT_EQ(events, before);
}

}  // namespace
}  // namespace arranger
