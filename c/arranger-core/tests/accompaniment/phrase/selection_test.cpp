/*
 * Checks the seeded and harmonic choices behind motifs: which sixteenth an answer falls on, where
 * a straight tick lands once the feel is applied, and which pitch near a reference carries a given
 * chord tone. The slot draws are computed a second time here, so the expected slots depend on the
 * exact mixing constants. The other two tests use fixed values, including input that must be
 * refused.
 */
#include "arranger/accompaniment/phrase/selection.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "../generate/catalog_composition/fixtures.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "base/mix.hpp"

namespace arranger {
namespace {

// floor(n x unit(x)), worked out apart from the code under test.
std::uint64_t draw(std::uint64_t x, std::uint64_t n) {
    const double u = static_cast<double>(base::mix(x) >> 11) / 9007199254740992.0;
    return static_cast<std::uint64_t>(u * static_cast<double>(n));
}

// A left rotation by 23 bits; the 41 is 64 - 23, so no bit is lost.
std::uint64_t rotl23(std::uint64_t x) {
    return (x << 23) | (x >> 41);
}

TEST(AnswerSlot, DrawsFromThePassListAndLiftsBySecondDraw) {
    // Slots of the first pass lie in the first half of the bar and later ones in the second. Slots
    // 4, 8 and 12 are missing, so a slot that is not lifted never falls on a quarter.
    const std::uint8_t first[] = {2, 3, 5, 6, 7};
    const std::uint8_t later[] = {9, 10, 11, 13, 14};
    bool lifted = false;
    bool capped = false;
    for (std::uint64_t seed : {0ULL, 7ULL, 0xC0FFEEULL}) {
        for (std::uint64_t phrase = 0; phrase < 16; ++phrase) {
            for (std::uint64_t pass = 0; pass < 3; ++pass) {
                const std::uint64_t x = seed ^ (phrase * 0x9E3779B97F4A7C15ULL);
                const std::uint8_t plain =
                    (pass == 0 ? first : later)[draw(x ^ rotl23(pass + 0x52485954), 5)];
                EXPECT_EQ(answer_slot(seed, phrase, pass, false), plain);
                // The pass is not part of this draw, so the answers of one phrase are either all
                // lifted or all left. The cap is for slot 14: 14 + 2 = 16 would be the next bar,
                // so it becomes 15.
                const bool lift = draw(x ^ 0x20A729AB800000ULL, 2) == 1;
                const int expected = lift ? std::min(plain + 2, 15) : plain;
                EXPECT_EQ(answer_slot(seed, phrase, pass, true), expected);
                lifted = lifted || lift;
                capped = capped || (lift && plain == 14);
            }
        }
    }
    // Makes sure the chosen seeds reach both a lift and the cap; otherwise the loop could pass
    // without trying them.
    EXPECT_TRUE(lifted);
    EXPECT_TRUE(capped);
}

TEST(FeltTick, FollowsTheSettingsFeel) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    GrooveSettings settings;
    // A ratio of 2 to 1 puts the off-beat at two thirds of the quarter: 960 x 2 / 3 = 640. The
    // quarter itself does not move.
    settings.feel = {rhythm::Feel::kSwing, 2.0f};
    EXPECT_EQ(felt_tick(song, settings, 480), 640u);
    EXPECT_EQ(felt_tick(song, settings, 960), 960u);
    settings.feel = {rhythm::Feel::kTriplet, 0.0f};
    EXPECT_EQ(felt_tick(song, settings, 480), 640u);
    settings.feel = {rhythm::Feel::kNone, 0.0f};
    EXPECT_EQ(felt_tick(song, settings, 480), 480u);
    // A ratio the feel refuses keeps the tick.
    settings.feel = {rhythm::Feel::kSwing, 7.0f};
    EXPECT_EQ(felt_tick(song, settings, 480), 480u);
}

TEST(ChordTonePick, NearestPitchOfTheToneInRange) {
    struct Case {
        const char* symbol;
        // Index of the chord tone, taken modulo the number of tones: 3 on a triad is the root
        // again, but on Am7 it is the seventh.
        std::uint64_t k;
        std::uint8_t reference;
        std::uint8_t low;
        std::uint8_t high;
        std::optional<std::uint8_t> pitch;
    };
    const Case cases[] = {
        {"D", 0, 40, 28, 55, 38},             // D: 38 (2 away) before 50
        {"D", 0, 44, 28, 55, 38},             // 38 and 50 both 6 away: the lower
        {"D", 1, 40, 28, 55, 42},             // F#
        {"D", 2, 40, 28, 55, 45},             // A
        {"D", 3, 40, 28, 55, 38},             // k wraps over three intervals
        {"Am7", 3, 30, 28, 55, 31},           // G
        {"G/B", 0, 50, 28, 55, 55},           // the root, not the slash bass
        {"D", 0, 40, 39, 49, std::nullopt},   // no D in 39..=49
        {"H7", 0, 40, 28, 55, std::nullopt},  // does not parse
        {"", 0, 40, 28, 55, std::nullopt},
    };
    // In the G/B row the slash bass would give B at 47, only 3 from the reference, so the expected
    // 55 shows that the root is used. For 39..49 the Ds at 38 and 50 lie just outside.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.symbol << " " << c.k << " " << int{c.reference});
        EXPECT_EQ(chord_tone_pick(c.symbol, c.k, c.reference, c.low, c.high), c.pitch);
    }
}

}  // namespace
}  // namespace arranger
