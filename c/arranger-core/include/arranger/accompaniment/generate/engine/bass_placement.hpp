#pragma once
// Seeded call-and-answer choices on a 32-step bar, shared by the catalog
// drums and the catalog bass. Pure functions: safe from any thread.
#include <cstdint>

namespace arranger {

// Salts of the call and the answer draw.
inline constexpr std::uint64_t kCallStepSalt = 0x21a0a626000000;
inline constexpr std::uint64_t kAnswerStepSalt = 0x20a729ab800000;

struct CallAnswerSteps {
    std::uint64_t call = 0;    // 3..=15, the first half of the bar
    std::uint64_t answer = 0;  // 19..=31, the second half

    bool operator==(const CallAnswerSteps&) const = default;
};

// The call and answer steps of a phrase (bar index / 4); `lift` (bit 1 of the
// bar index) moves both two steps later, the call stopping at 15 and the
// answer at 31.
CallAnswerSteps choose_call_answer_steps(std::uint64_t seed, std::uint64_t phrase,
                                         std::uint64_t lift) noexcept;

// Two positions on the bar from the call and answer lists (wider lists for
// style kind 29); `lift` rotates within the lists. The order of the pair
// follows `mode`: for kind 23, (call, answer) when mode is 2 and (answer,
// call) otherwise; for other kinds, (answer, call) when mode is 0 and (call,
// answer) otherwise.
struct StepPair {
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    bool operator==(const StepPair&) const = default;
};
StepPair choose_call_answer_positions(std::uint8_t style_kind, std::uint64_t seed,
                                      std::uint64_t phrase, std::uint64_t lift,
                                      std::uint8_t mode) noexcept;

}  // namespace arranger
