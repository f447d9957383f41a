/*
 * Recomputes by hand which steps the bass placement picks for a call and its answer, and compares
 * that with the two choosers. A seed and a phrase number form one key, a salt per role turns it
 * into a fraction, and the fraction selects an index in a short list of steps. The first test adds
 * the lift to the chosen step, the second to the index, and the second also checks which of the
 * pair comes first.
 */
#include "arranger/accompaniment/generate/engine/bass_placement.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "base/mix.hpp"

namespace arranger {
namespace {

// floor(n x unit) of the salted phrase key, worked out by hand.
std::uint64_t draw(std::uint64_t seed, std::uint64_t phrase, std::uint64_t salt, std::uint64_t n) {
    // Phrase 0 leaves the seed as the whole key, and the product may wrap freely because it is
    // unsigned.
    const std::uint64_t h = seed ^ (phrase * 0x9E3779B97F4A7C15ULL);
    // The top 53 bits over 2^53 give a double from 0 up to but not including 1.
    const double u = static_cast<double>(base::mix(h ^ salt) >> 11) / 9007199254740992.0;
    const auto k = static_cast<std::uint64_t>(u * static_cast<double>(n));
    // Holds the index inside the list even if the product rounds up to n.
    return k < n ? k : n - 1;
}

// Call and answer share the phrase key, so only the two salts keep their draws apart.
constexpr std::uint64_t kCallSalt = 0x21a0a626000000ULL;
constexpr std::uint64_t kAnswerSalt = 0x20a729ab800000ULL;

TEST(ChooseCallAnswerSteps, LiftMovesBothStepsTwoLaterUpToTheHalfEnds) {
    const std::uint64_t calls[] = {3, 5, 7, 10, 13, 15};
    const std::uint64_t answers[] = {19, 21, 23, 26, 29, 31};
    bool saw_capped = false;
    for (std::uint64_t seed : {0ULL, 1ULL, 0xDEADBEEFULL, 0x5EED0001ULL}) {
        for (std::uint64_t phrase = 0; phrase < 24; ++phrase) {
            const std::uint64_t g1 = draw(seed, phrase, kCallSalt, 6);
            const std::uint64_t g2 = draw(seed, phrase, kAnswerSalt, 6);
            EXPECT_EQ(choose_call_answer_steps(seed, phrase, 0),
                      (CallAnswerSteps{calls[g1], answers[g2]}));
            // The lift adds to the step and not to the index: call 7 becomes 9, which is not in
            // the list. The last entries, 15 and 31, stay where they are.
            const CallAnswerSteps lifted = choose_call_answer_steps(seed, phrase, 1);
            EXPECT_EQ(lifted.call, g1 == 5 ? 15u : calls[g1] + 2);
            EXPECT_EQ(lifted.answer, g2 == 5 ? 31u : answers[g2] + 2);
            saw_capped = saw_capped || g1 == 5 || g2 == 5;
        }
    }
    // Proves that at least one of the draws met the capped entry; without it the two cap branches
    // could go untested.
    EXPECT_TRUE(saw_capped);
}

TEST(ChooseCallAnswerPositions, RotatesWithinTheListsAndOrdersByKindAndMode) {
    const std::uint64_t calls[] = {4, 8, 12};
    const std::uint64_t answers[] = {20, 24, 28};
    const std::uint64_t wide_calls[] = {2, 4, 6, 8, 10, 14};
    const std::uint64_t wide_answers[] = {18, 22, 24, 26, 30};
    for (std::uint64_t seed : {3ULL, 0xABCDEF12345ULL}) {
        for (std::uint64_t phrase = 0; phrase < 12; ++phrase) {
            for (std::uint64_t lift = 0; lift < 2; ++lift) {
                SCOPED_TRACE(testing::Message() << seed << " " << phrase << " " << lift);
                // Here the lift turns the index and wraps: index 2 lifted by 1 is index 0, so call
                // 12 becomes call 4.
                const std::uint64_t call = calls[(draw(seed, phrase, kCallSalt, 3) + lift) % 3];
                const std::uint64_t answer =
                    answers[(draw(seed, phrase, kAnswerSalt, 3) + lift) % 3];
                // Other kinds: answer first only for mode 0.
                EXPECT_EQ(choose_call_answer_positions(5, seed, phrase, lift, 0),
                          (StepPair{answer, call}));
                EXPECT_EQ(choose_call_answer_positions(5, seed, phrase, lift, 1),
                          (StepPair{call, answer}));
                EXPECT_EQ(choose_call_answer_positions(5, seed, phrase, lift, 2),
                          (StepPair{call, answer}));
                // Kind 23: call first only for mode 2.
                EXPECT_EQ(choose_call_answer_positions(23, seed, phrase, lift, 2),
                          (StepPair{call, answer}));
                EXPECT_EQ(choose_call_answer_positions(23, seed, phrase, lift, 0),
                          (StepPair{answer, call}));
                EXPECT_EQ(choose_call_answer_positions(23, seed, phrase, lift, 1),
                          (StepPair{answer, call}));
                // Kind 29 draws from the wide lists.
                const std::uint64_t wide_call =
                    wide_calls[(draw(seed, phrase, kCallSalt, 6) + lift) % 6];
                // The wide answer list has five entries against six calls, so its draw and its
                // wrap both use 5.
                const std::uint64_t wide_answer =
                    wide_answers[(draw(seed, phrase, kAnswerSalt, 5) + lift) % 5];
                EXPECT_EQ(choose_call_answer_positions(29, seed, phrase, lift, 1),
                          (StepPair{wide_call, wide_answer}));
            }
        }
    }
}

}  // namespace
}  // namespace arranger
