/*
 * Tests how drum patterns become timed slots: clock_groove_measure for one measure,
 * generate_groove_slots for a whole groove, and the helpers for bar ranges, sorting and hit
 * selection. Most expectations are one-line texts made by render, so a changed time, piece, level
 * or order shows up as a text difference. At 60 BPM a quarter lasts one second, which lets start
 * times be read as quarter positions. Kind 9 takes the separate jazz road, with limits of its own;
 * the other kinds tested here step through a sixteen-position pattern or, for kind 6, build up
 * across the section.
 */
#include "arranger/groove/generation/clocking.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace arranger {
namespace {

using rhythm::Feel;
using sequencer::DrumPiece;

// A setting at 60 BPM, so that seconds and quarters are the same numbers,
// with level 1 so that slot levels are the pattern's own (ghosts halved).
GrooveSetting setting(std::uint8_t groove_kind, std::uint8_t count,
                      sequencer::TimeSignature meter = {4, 4}) {
    // Starts from the feel's own row and overrides what would blur the expected numbers. The kit
    // keeps its pieces, and with timekeeping off no opening crash is added unless a test turns it
    // on.
    GrooveSetting s = drum_feel_settings(groove_kind);
    s.tempo = 60.0f;
    s.groove_feel = Feel{Feel::kNone, 0.0f};
    s.meter = meter;
    s.subdivision_count = count;
    s.swing = 0.0f;
    s.level = 1.0f;
    s.ghost_weight = 0.5f;
    s.timekeeping = false;
    return s;
}

DrumMeasure measure(float start, float end) {
    return DrumMeasure{"C", start, end};
}

char piece_letter(DrumPiece piece) {
    // Indexes the literal by enum value, so the letters have to stay in the order of DrumPiece.
    // Inserting a piece in the enum without a letter here shifts those after it.
    return "KShopRCLMT"[static_cast<int>(piece)];
}

// "start:piece level" per slot, levels in hundredths, '!' accented and '~'
// ghost; starts to 4 decimals.
std::string render(const std::vector<GrooveSlot>& slots) {
    std::string out;
    for (const GrooveSlot& s : slots) {
        // Four decimals, then trailing zeros are cut. The cut stops at the decimal point, so
        // "10.0000" becomes "10." and then "10", and its own zero survives.
        std::string start = fmt::format("{:.4f}", s.start_seconds);
        while (start.back() == '0') start.pop_back();
        if (start.back() == '.') start.pop_back();
        if (!out.empty()) out += ' ';
        out += fmt::format("{}:{}{}{}{}", start, piece_letter(s.piece),
                           static_cast<int>(std::lround(s.level * 100.0f)), s.accent ? "!" : "",
                           s.articulation == 1 ? "~" : "");
    }
    return out;
}

std::string clock(const GrooveSetting& s, float start, float end, bool first = false) {
    // The measure serves as its own section window, with groove role 0. A failure returns the
    // error text in place of the slots, so the same comparison serves the error cases.
    const auto slots = clock_groove_measure(s, measure(start, end), 0, first, {start, end});
    if (!slots) return slots.error().to_string();
    return render(*slots);
}

TEST(GrooveClockPattern, RockSixteenthsInFourFour) {
    // Sixteen positions of 0.25 s. The kick falls on positions 0, 8 and 14, the last at 14 x 0.25
    // = 3.5, and the snare on 4 and 12. At equal times slots are ordered by piece, kick before
    // snare before hat.
    EXPECT_EQ(clock(setting(1, 4), 0, 4),
              "0:K84! 0:h62 0.25:h62 0.5:h62 0.75:h62 1:S82! 1:h62 1.25:h62 1.5:h62 1.75:h62 "
              "2:K84! 2:h62 2.25:h62 2.5:h62 2.75:h62 3:S82! 3:h62 3.25:h62 3.5:K84! 3.5:h62 "
              "3.75:h62");
}

TEST(GrooveClockPattern, SwingMovesOddSixteenthsOfTheHatsOnly) {
    GrooveSetting s = setting(1, 4);
    // An odd sixteenth moves by 0.2 / 4 = 0.05 beats, from 0.25 to 0.3. The kicks and snares of
    // this pattern fall on even positions and stay where they were.
    s.swing = 0.2f;
    EXPECT_EQ(clock(s, 0, 4),
              "0:K84! 0:h62 0.3:h62 0.5:h62 0.8:h62 1:S82! 1:h62 1.3:h62 1.5:h62 1.8:h62 "
              "2:K84! 2:h62 2.3:h62 2.5:h62 2.8:h62 3:S82! 3:h62 3.3:h62 3.5:K84! 3.5:h62 "
              "3.8:h62");
}

TEST(GrooveClockPattern, HitsLastAlmostHalfAPosition) {
    const auto slots = clock_groove_measure(setting(1, 4), measure(0, 4), 0, false, {0, 4});
    ASSERT_TRUE(slots);
    for (const GrooveSlot& s : *slots) {
        // 0.45 of a position of 0.25 s gives 0.1125 s.
        EXPECT_NEAR(s.end_seconds - s.start_seconds, 0.1125, 1e-6);
    }
}

TEST(GrooveClockPattern, ThreeFourPlaysTheFirstTwelvePositions) {
    // Eighth-note hats (two subdivisions over four positions per beat), the
    // opening crash on the first measure.
    EXPECT_EQ(clock(setting(0, 2, {3, 4}), 0, 3),
              "0:K70! 0:h48 0.5:h48 1:S66! 1:h48 1.5:h48 2:K70! 2:h48 2.5:h48");
    GrooveSetting s = setting(0, 2, {3, 4});
    s.timekeeping = true;
    // The crash needs both timekeeping and the flag for a first measure, passed here as true.
    const auto slots = clock_groove_measure(s, measure(0, 3), 0, true, {0, 3});
    ASSERT_TRUE(slots);
    EXPECT_EQ(render(*slots),
              "0:K70! 0:h48 0:C86! 0.5:h48 1:S66! 1:h48 1.5:h48 2:K70! 2:h48 2.5:h48");
    // Slot 2 is the crash, sorted behind the kick and hat of the same time. It rings for 0.1625 s,
    // longer than the 0.1125 s of the other hits.
    EXPECT_FLOAT_EQ((*slots)[2].end_seconds, 0.1625f);
}

TEST(GrooveClockPattern, SixEightIsCompound) {
    // Beat unit of a dotted quarter, two beats; pop halves the subdivisions.
    EXPECT_EQ(clock(setting(5, 2, {6, 8}), 0, 3),
              "0:K78! 0:h48 0.75:h48 1.5:K78! 1.5:S72! 1.5:h48 2.25:h48");
}

TEST(GrooveClockPattern, SevenEightRunsThePatternOnEighths) {
    // Funk with four subdivisions keeps its ghost snares.
    EXPECT_EQ(clock(setting(2, 4, {7, 8}), 0, 3.5f),
              "0:K78! 0:h52 0.25:h36 0.375:S19~ 0.5:S76! 0.5:h52 0.75:K78! 0.75:h36 "
              "0.875:S19~ 1:h52 1.25:K78! 1.25:h36 1.375:S19~ 1.5:S76! 1.5:h52 1.75:h36 "
              "1.875:S19~ 2:K78! 2:h52 2.25:h36 2.375:S19~ 2.5:S76! 2.5:h52 2.75:K78! "
              "2.75:h36 2.875:S19~ 3:h52 3.25:K78! 3.25:h36 3.375:S19~");
}

TEST(GrooveClockPattern, MetalAndPunkFirstHalfBar) {
    // Metal kicks every position with eighth hats; punk's D-beat kick on 6.
    EXPECT_EQ(clock(setting(4, 4), 0, 2),
              "0:K82 0:h55 0.25:K66 0.5:K82 0.5:h55 0.75:K66 1:K82 1:S90! 1:h55 1.25:K66 "
              "1.5:K82 1.5:h55 1.75:K66");
    EXPECT_EQ(clock(setting(7, 2), 0, 2), "0:K90! 0:h68 0.5:h68 1:S92! 1:h68 1.5:K90! 1.5:h68");
}

TEST(GrooveClockPattern, GhostsNeedEnoughSubdivisions) {
    // Funk with two subdivisions: eighth hats, no ghost snares.
    EXPECT_EQ(clock(setting(2, 2), 0, 2), "0:K78! 0:h52 0.5:h36 1:S76! 1:h52 1.5:K78! 1.5:h36");
    // Country train keeps its ghosts at two subdivisions; it has no hi-hat.
    EXPECT_EQ(clock(setting(8, 2), 0, 2), "0:K74! 0:S24~ 0.5:S24~ 1:S82! 1:p40 1.5:S24~");
}

TEST(GrooveClockPattern, GhostsSwingWithTheHats) {
    GrooveSetting s = setting(2, 4);
    s.swing = 0.2f;
    // The ghost snare on position 3 shifts from 0.75 to 0.8 together with the hat there, so the
    // two stay aligned.
    EXPECT_EQ(clock(s, 0, 1), "0:K78! 0:h52 0.3:h36 0.5:h52 0.8:S19~ 0.8:h36");
}

TEST(GrooveClockPattern, SwingIsHeldToZeroThroughFortyFivePercent) {
    // Swing moves the odd sixteenth by swing / 4 beats: 0.45 gives 0.3625.
    const auto first_offbeat_hat = [](float swing) {
        GrooveSetting s = setting(1, 4);
        s.swing = swing;
        const auto slots = clock_groove_measure(s, measure(0, 1), 0, false, {0, 1});
        // Slot 2 is the second hat, behind the kick and hat at 0. The -1 for a failure or too few
        // slots matches none of the expected times.
        return slots && slots->size() >= 3 ? (*slots)[2].start_seconds : -1.0f;
    };
    EXPECT_EQ(first_offbeat_hat(0.45f), 0.3625f);
    EXPECT_EQ(first_offbeat_hat(0.6f), 0.3625f);
    EXPECT_EQ(first_offbeat_hat(-0.2f), 0.25f);
}

TEST(GrooveClockPattern, GhostWeightAndSlotLevelAreHeld) {
    // Funk's first beat: kick 0.78, hats 0.52, 0.36, 0.52, the ghost snare
    // (pattern level 0.38) and a hat 0.36 at 0.75. The ghost's weight is held
    // to 0.1..=0.85 and every slot level to 0..=1.
    const auto levels = [](float level, float ghost_weight) {
        GrooveSetting s = setting(2, 4);
        s.level = level;
        s.ghost_weight = ghost_weight;
        const auto slots = clock_groove_measure(s, measure(0, 1), 0, false, {0, 1});
        // Stays empty on failure, which cannot equal the six levels expected below.
        std::vector<float> out;
        if (slots) {
            for (const GrooveSlot& slot : *slots) out.push_back(slot.level);
        }
        return out;
    };
    const auto beat = [](float ghost) {
        // The ghost comes fifth because it shares 0.75 with the last hat and the snare sorts
        // first. The comparisons are exact, so the products below are written as float expressions
        // and not as rounded decimals.
        return std::vector<float>{0.78f, 0.52f, 0.36f, 0.52f, ghost, 0.36f};
    };
    EXPECT_EQ(levels(1.0f, 0.0f), beat(0.38f * 0.1f));
    EXPECT_EQ(levels(1.0f, 0.1f), beat(0.38f * 0.1f));
    EXPECT_EQ(levels(1.0f, 0.85f), beat(0.38f * 0.85f));
    EXPECT_EQ(levels(1.0f, 1.0f), beat(0.38f * 0.85f));
    // Level 1.5 lifts the kick past 1 (1.17), so it stays at 1; the others
    // (at most 0.78) are lifted in full. A negative level gives silence.
    EXPECT_EQ(levels(1.5f, 0.5f),
              (std::vector<float>{1.0f, 0.52f * 1.5f, 0.36f * 1.5f, 0.52f * 1.5f,
                                  0.38f * 1.5f * 0.5f, 0.36f * 1.5f}));
    // Silent hits are still emitted: six slots with level 0, not an empty list.
    EXPECT_EQ(levels(-1.0f, 0.5f), std::vector<float>(6, 0.0f));
}

TEST(GrooveClockPattern, FeelMovesEveryHit) {
    GrooveSetting s = setting(1, 2);
    // A ratio of 3 gives the first half of each beat three quarters of its time, so an offbeat at
    // 0.5 is felt at 0.75. What lies behind it is squeezed into the last quarter.
    s.groove_feel = Feel{Feel::kSwing, 3.0f};
    const auto slots = clock_groove_measure(s, measure(0, 4), 0, false, {0, 4});
    ASSERT_TRUE(slots);
    EXPECT_EQ(render(*slots),
              "0:K84! 0:h62 0.75:h62 1:S82! 1:h62 1.75:h62 2:K84! 2:h62 2.75:h62 3:S82! 3:h62 "
              "3.75:K84! 3.75:h62");
    // The end is the felt end of a straight hit: 0.5 + 0.1125 lands at 0.80625.
    EXPECT_FLOAT_EQ((*slots)[2].end_seconds, 0.80625f);
}

TEST(GrooveClockPattern, RideSwingLeavesItsTripletsBeforeTheFeel) {
    // Three positions per beat; the triplet grid is straightened, then swung 3:1.
    GrooveSetting s = setting(3, 3);
    s.groove_feel = Feel{Feel::kSwing, 3.0f};
    // The triplets at 1/3 and 2/3 are first straightened to 1/4 and 1/2. The 3:1 feel then
    // stretches the first half of the beat by 1.5, giving 0.375 for the ghost snare and 0.75 for
    // the ride. Swinging the triplets directly would move them twice.
    EXPECT_EQ(clock(s, 0, 4),
              "0:K42 0:R70 0.75:R50 1:p48 1:R50 1.375:S17~ 1.75:R50 2:R70 2.375:K42 2.75:R50 "
              "3:p48 3:R50 3.375:S17~ 3.75:R50");
}

TEST(GrooveClockPattern, PostRockBuildsThroughItsSection) {
    // Two bars in one section: no toms and closed hats in the first 55 %.
    GrooveSetting s = setting(6, 2);
    // Progress is measured over this window of eight seconds and not over each measure, so both
    // calls have to receive the same one. The 55 % mark lies at 4.4 s.
    const GrooveWindow window{0, 8};
    const auto first = clock_groove_measure(s, measure(0, 4), 0, false, window);
    const auto second = clock_groove_measure(s, measure(4, 8), 0, false, window);
    ASSERT_TRUE(first && second);
    std::string pieces;
    for (const auto* slots : {&*first, &*second}) {
        for (const GrooveSlot& slot : *slots) pieces += piece_letter(slot.piece);
        pieces += '|';
    }
    // The second bar opens at 50 %, before the mark, and still has a closed hat. From its second
    // beat on the hats are open and toms join in.
    EXPECT_EQ(pieces, "KhShKhSh|KhSoMKoMSoL|");
    // The kick opening the second bar stands at 4 / 8 = 0.5 of the window, which gives level 0.68.
    EXPECT_FLOAT_EQ((*second)[0].level, 0.58f + 0.2f * 0.5f);
    // The final tom falls at 7.5 s, position 30 of the 32 in the window, for a level of 0.65.
    EXPECT_FLOAT_EQ((*second).back().level, 0.5f + 0.16f * (30.0f / 32.0f));
    // A chorus (groove role 3) opens the hats from the start.
    const auto chorus = clock_groove_measure(s, measure(0, 4), 3, false, window);
    ASSERT_TRUE(chorus);
    // Lower-case h is the letter of the closed hat and of no other piece, so a plain text search
    // is enough.
    EXPECT_EQ(render(*chorus).find("h"), std::string::npos);
}

TEST(GrooveClockJazz, FourFourWalksTheRide) {
    // This setting has no feel, and the jazz road swings it 2:1 by itself: the skip note of beat 1
    // lands at 1 + 2/3, shown as 1.6667.
    EXPECT_EQ(clock(setting(9, 2), 0, 4),
              "0:K24 0:R67 1:K19 1:p56 1:R75 1.6667:S45 1.6667:R43 2:K19 2:R67 3:K19 3:p56 "
              "3:R75 3.6667:R43");
}

TEST(GrooveClockJazz, ThreeFourThirdBarCompsAndGhosts) {
    // Bars are counted from time 0 and not from the start of the call. With three beats to a bar,
    // 6 s begins bar 2 counting from zero, whose snare figure is expected here.
    EXPECT_EQ(clock(setting(9, 3, {3, 4}), 6, 9),
              "6:K24 6:S39 6:R67 6.6667:S45 7:K19 7:p56 7:R75 7.6667:S28~ 7.6667:R43 8:K19 "
              "8:R67");
}

TEST(GrooveClockJazz, SixEightSkipsTwoThirdsOfABeat) {
    const auto slots = clock_groove_measure(setting(9, 2, {6, 8}), measure(0, 3), 0, true, {0, 3});
    ASSERT_TRUE(slots);
    // No opening crash on the jazz road, and no swing in a compound meter.
    EXPECT_EQ(render(*slots), "0:K24 0:R67 1.5:K19 1.5:p56 1.5:R75 2.5:S45 2.5:R43");
    EXPECT_FLOAT_EQ((*slots)[0].end_seconds, 0.15f);
}

TEST(GrooveClockJazz, SevenEightFourthBarWithOneSubdivision) {
    // Measures of 3.5 s put 10.5 at the start of the fourth bar. One subdivision leaves no skip
    // notes on the ride, but the closing snare still falls two thirds into the last beat: 13.5 +
    // 0.5 x 2/3 = 13.8333.
    EXPECT_EQ(clock(setting(9, 1, {7, 8}), 10.5f, 14),
              "10.5:K24 10.5:R67 11:K19 11:p56 11:R75 11.5:K19 11.5:R67 12:K19 12:p56 12:R75 "
              "12.5:K19 12.5:R67 13:K19 13:p56 13:R75 13.5:K19 13.5:R67 13.8333:S37");
}

TEST(GrooveClockJazz, HitsOutsideTheMeasureAreLeftOut) {
    // Half a bar: only the hits of its first two beats.
    EXPECT_EQ(clock(setting(9, 2), 0, 2), "0:K24 0:R67 1:K19 1:p56 1:R75 1.6667:S45 1.6667:R43");
}

TEST(GrooveClock, KitWithoutAPieceDropsItsHits) {
    GrooveSetting s = setting(1, 4);
    // Without hats and crash in the kit, their hits disappear and are not moved to another piece.
    // The opening crash obeys this too, although timekeeping and the first measure both ask for
    // it.
    s.kit_pieces = {DrumPiece::Kick, DrumPiece::Snare};
    s.timekeeping = true;
    EXPECT_EQ(clock(s, 0, 2, true), "0:K84! 1:S82!");
}

TEST(GrooveClock, FailuresAreInvalidDrumTiming) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        GrooveSetting setting;
        float start, end;
    };
    GrooveSetting bad_ratio = setting(1, 4);
    // 3.5 is beyond the accepted ratios; the feel tests above use 3.
    bad_ratio.groove_feel = Feel{Feel::kSwing, 3.5f};
    GrooveSetting bad_meter = setting(1, 4, {4, 3});
    GrooveSetting no_tempo = setting(1, 4);
    no_tempo.tempo.reset();
    GrooveSetting jazz_level = setting(9, 2);
    // The jazz road refuses level 1.5, whereas the pattern road accepts the same setting and
    // limits the level of each slot instead.
    jazz_level.level = 1.5f;
    GrooveSetting jazz_ghost = setting(9, 2);
    jazz_ghost.ghost_weight = nan;
    const Case cases[] = {
        {"swing ratio", bad_ratio, 0, 4},
        {"meter", bad_meter, 0, 4},
        {"tempo", no_tempo, 0, 4},
        {"reversed", setting(1, 4), 4, 4},
        {"not finite", setting(1, 4), 0, nan},
        {"too many steps", setting(1, 4), 0, 300000},
        {"jazz reversed", setting(9, 2), 2, 1},
        {"jazz level", jazz_level, 0, 4},
        {"jazz ghost weight", jazz_ghost, 0, 4},
        {"jazz too many beats", setting(9, 2), 0, 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clock(c.setting, c.start, c.end), "invalid drum timing");
        // The same bad measure, given as a loose one, has to fail the whole generation with the
        // same error and not be skipped.
        const auto all = generate_groove_slots({}, {measure(c.start, c.end)}, c.setting);
        ASSERT_FALSE(all);
        EXPECT_EQ(all.error(), BandError::drum_timing());
    }
}

TEST(GrooveClock, BarRangeBounds) {
    using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
    // The pair holds the first and last bar touched, both inclusive, while the end time is
    // exclusive: 0..4 covers bar 0 alone.
    EXPECT_EQ(groove_bar_range(4, 16, 0.0, 4.0, 4.0, 1.0), Range({0, 0}));
    // Starting at 3 falls in bar 0 and ending at 9 reaches into bar 2, which begins at 8.
    EXPECT_EQ(groove_bar_range(4, 16, 3.0, 9.0, 4.0, 1.0), Range({0, 2}));
    // Negative times round down, so -2 belongs to bar -1. Truncation toward zero would give bar 0.
    EXPECT_EQ(groove_bar_range(4, 16, -2.0, 1.0, 4.0, 1.0), Range({-1, 0}));
    // 250,000 beats of four steps is the most a measure may take.
    EXPECT_TRUE(groove_bar_range(4, 16, 0.0, 250000.0, 4.0, 1.0));
    EXPECT_FALSE(groove_bar_range(4, 16, 0.0, 250001.0, 4.0, 1.0));
    // Far beyond what a 64-bit integer holds, so the size has to be checked on the floating-point
    // value before any conversion.
    EXPECT_FALSE(groove_bar_range(4, 16, 0.0, 1e30, 4.0, 1.0));
    EXPECT_FALSE(groove_bar_range(4, 16, 0.0, std::numeric_limits<double>::infinity(), 4.0, 1.0));
}

TEST(GrooveSlots, SectionsThenLooseMeasuresAllInTimeOrder) {
    GrooveSetting s = setting(0, 1);
    s.timekeeping = true;
    const std::vector<GrooveSection> sections{
        {"verse", {measure(4, 6), measure(6, 8)}, 4, 8, 2},
    };
    // Listed out of time order on purpose. The crash goes to the measure at 10 because it is first
    // in the list, although the one at 0 is earlier; sorting happens after the crashes are placed.
    const std::vector<DrumMeasure> loose{measure(10, 12), measure(0, 2)};
    const auto slots = generate_groove_slots(sections, loose, s);
    ASSERT_TRUE(slots);
    // Crashes open the section's first measure and the first loose measure.
    EXPECT_EQ(render(*slots),
              "0:K70! 0:h48 1:S66! 1:h48 4:K70! 4:h48 4:C86! 5:S66! 5:h48 6:K70! 6:h48 7:S66! "
              "7:h48 10:K70! 10:h48 10:C86! 11:S66! 11:h48");
    for (const GrooveSlot& slot : *slots) {
        const bool in_section = slot.start_seconds >= 4 && slot.start_seconds < 8;
        // Slots take over the role of their section, 2 here; loose measures get a fixed role of
        // their own.
        EXPECT_EQ(slot.groove_role, in_section ? 2 : kLooseGrooveRole);
    }
}

TEST(GrooveSlots, EmptyGrooveIsNotAnError) {
    const auto slots = generate_groove_slots({}, {}, setting(1, 4));
    ASSERT_TRUE(slots);
    EXPECT_TRUE(slots->empty());
}

TEST(GrooveSlots, SortByStartThenPieceKeepsTies) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto slot = [](float start, DrumPiece piece, float level) {
        GrooveSlot s;
        s.start_seconds = start;
        s.piece = piece;
        s.level = level;
        return s;
    };
    std::vector<GrooveSlot> slots{
        slot(1, DrumPiece::Snare, 0.1f), slot(0, DrumPiece::Crash, 0.2f),
        slot(1, DrumPiece::Snare, 0.3f), slot(1, DrumPiece::Kick, 0.4f),
        slot(0, DrumPiece::Kick, 0.5f),
    };
    sort_groove_slots(slots);
    // The two snares at 1 keep their input order, 0.1 before 0.3, so the sort has to be stable.
    // Kick sorts ahead of snare although it was listed later.
    EXPECT_EQ(render(slots), "0:K50 0:C20 1:K40 1:S10 1:S30");
    // A time that does not compare ties with every other: only the piece decides.
    std::vector<GrooveSlot> odd{slot(2, DrumPiece::Snare, 0.1f), slot(nan, DrumPiece::Kick, 0.2f)};
    sort_groove_slots(odd);
    EXPECT_EQ(odd[0].piece, DrumPiece::Kick);
}

TEST(GrooveHits, PatternRoadKeepsWhatItPlaces) {
    // The hits are told apart by their third value: 2 on the kick, 1 on the ghost snare and 0 on
    // the three timekeeping hits.
    const GrooveHit kick{DrumPiece::Kick, 0.8f, 2, true};
    const GrooveHit ghost{DrumPiece::Snare, 0.4f, 1, false};
    const GrooveHit hat{DrumPiece::ClosedHiHat, 0.5f, 0, false};
    const GrooveHit open{DrumPiece::OpenHiHat, 0.5f, 0, false};
    const GrooveHit ride{DrumPiece::Ride, 0.5f, 0, false};
    struct Case {
        std::uint8_t count, kind;
        bool keeps_ghost;
    };
    // The subdivisions a ghost needs depend on the kind: four for kind 1, three for kind 3 and two
    // for kind 8.
    const Case cases[] = {
        {1, 1, false}, {2, 1, false}, {3, 1, false}, {4, 1, true}, {4, 2, true},
        {2, 3, false}, {3, 3, true},  {1, 8, false}, {2, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("count {} kind {}", c.count, c.kind));
        // The timekeeping hits surround the others in the list, so removing them must also leave
        // kick and ghost in their original order. The kick survives in every case.
        std::vector<GrooveHit> hits{hat, kick, open, ghost, ride};
        retain_playable_groove_hits(hits, c.count, c.kind);
        const std::vector<GrooveHit> kept =
            c.keeps_ghost ? std::vector<GrooveHit>{kick, ghost} : std::vector<GrooveHit>{kick};
        EXPECT_EQ(hits, kept);
    }
}

TEST(GrooveHits, OffbeatTimekeeping) {
    using Hit = std::optional<GrooveHit>;
    const auto closed = [](float level) { return Hit(GrooveHit{DrumPiece::ClosedHiHat, level}); };
    EXPECT_EQ(groove_offbeat_hit(0, 1, 0, 0, 1, 0), closed(0.48f));
    EXPECT_EQ(groove_offbeat_hit(2, 3, 0, 0, 1, 0), closed(0.36f));
    EXPECT_EQ(groove_offbeat_hit(4, 1, 0, 0, 1, 0), std::nullopt);
    EXPECT_EQ(groove_offbeat_hit(3, 0, 4, 0, 1, 0), std::nullopt);
    EXPECT_EQ(groove_offbeat_hit(3, 0, 6, 0, 1, 0), Hit(GrooveHit{DrumPiece::Ride, 0.70f}));
    // The arguments 3 and 4 act as a fraction, three quarters of the way through the build: 0.46 +
    // 0.18 x 0.75 = 0.595.
    EXPECT_EQ(groove_offbeat_hit(6, 0, 0, 3, 4, 0),
              Hit(GrooveHit{DrumPiece::OpenHiHat, 0.46f + 0.18f * 0.75f}));
    EXPECT_EQ(groove_offbeat_hit(8, 0, 0, 0, 1, 0), std::nullopt);
    EXPECT_EQ(groove_offbeat_hit(9, 0, 0, 0, 1, 0), std::nullopt);
    EXPECT_TRUE(groove_step_hits(6, 0).empty());
    EXPECT_TRUE(groove_step_hits(9, 0).empty());
}

}  // namespace
}  // namespace arranger
