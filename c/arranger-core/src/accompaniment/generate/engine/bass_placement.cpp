/*
 * Chooses where a call and its answer fall within a phrase, as step numbers drawn from the seed
 * and the phrase index. The same inputs give the same steps, and separate salts give call and
 * answer their own draws.
 */
#include "arranger/accompaniment/generate/engine/bass_placement.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "arranger/accompaniment/generate/engine/draws.hpp"

namespace arranger {
namespace {

std::uint64_t phrase_key(std::uint64_t seed, std::uint64_t phrase) noexcept {
    // Phrase 0 uses the seed itself; the unsigned product may wrap, which is well defined.
    return seed ^ (phrase * base::kGolden);
}

// Keeps the index at n - 1 or below. The count n must not be zero, because n - 1 would wrap.
std::uint64_t capped_pick(std::uint64_t key, std::uint64_t n) noexcept {
    return std::min(pick(key, n), n - 1);
}

}  // namespace

CallAnswerSteps choose_call_answer_steps(std::uint64_t seed, std::uint64_t phrase,
                                         std::uint64_t lift) noexcept {
    static constexpr std::array<std::uint64_t, 6> kCalls{3, 5, 7, 10, 13, 15};
    static constexpr std::array<std::uint64_t, 6> kAnswers{19, 21, 23, 26, 29, 31};
    const std::uint64_t h = phrase_key(seed, phrase);
    const std::uint64_t g1 = capped_pick(h ^ kCallStepSalt, 6);
    const std::uint64_t g2 = capped_pick(h ^ kAnswerStepSalt, 6);
    // Lift moves both steps later by two per unit, but the call stays within 15 and the answer
    // within 31. A call of 15 with lift 1 would be 17 and is held at 15.
    return CallAnswerSteps{
        std::min<std::uint64_t>(2 * lift + kCalls[g1], 15),
        std::min<std::uint64_t>(2 * lift + kAnswers[g2], 31),
    };
}

StepPair choose_call_answer_positions(std::uint8_t style_kind, std::uint64_t seed,
                                      std::uint64_t phrase, std::uint64_t lift,
                                      std::uint8_t mode) noexcept {
    static constexpr std::array<std::uint64_t, 6> kWideCalls{2, 4, 6, 8, 10, 14};
    static constexpr std::array<std::uint64_t, 3> kCalls{4, 8, 12};
    static constexpr std::array<std::uint64_t, 5> kWideAnswers{18, 22, 24, 26, 30};
    static constexpr std::array<std::uint64_t, 3> kAnswers{20, 24, 28};
    const bool wide = style_kind == 29;
    const std::span<const std::uint64_t> calls =
        wide ? std::span<const std::uint64_t>(kWideCalls) : std::span<const std::uint64_t>(kCalls);
    const std::span<const std::uint64_t> answers =
        wide ? std::span<const std::uint64_t>(kWideAnswers)
             : std::span<const std::uint64_t>(kAnswers);
    const std::uint64_t h = phrase_key(seed, phrase);
    const std::uint64_t m1 = calls.size();
    const std::uint64_t m2 = answers.size();
    // Here lift moves along the list instead of adding steps, and wraps at the end. In the short
    // list, index 2 with lift 1 returns to index 0, which is step 4.
    const std::uint64_t call = calls[(capped_pick(h ^ kCallStepSalt, m1) + lift) % m1];
    std::uint64_t k = capped_pick(h ^ kAnswerStepSalt, m2) + lift;
    if (k >= m2) k -= m2;
    // A lift above 1 is outside the callers' range; keep the index inside the list.
    const std::uint64_t answer = answers[k % m2];
    // The mode decides only which of the two comes first in the pair. Style kind 23 needs mode 2
    // for the call to lead; for other kinds a nonzero mode is enough.
    const bool call_first = style_kind == 23 ? mode == 2 : mode != 0;
    return call_first ? StepPair{call, answer} : StepPair{answer, call};
}

}  // namespace arranger
