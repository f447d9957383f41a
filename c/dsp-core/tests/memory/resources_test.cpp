/*
 * Follows a budget's totals through construction, moves and destruction of reservations, and
 * checks that releasing too much ends the process.
 */
#include "dsp/memory/resources.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

TEST(SynthesisBudget, ReservationsGiveBackTheirAmountsOnce) {
    auto budget = std::make_shared<dsp::SynthesisBudget>();
    {
        dsp::SynthesisReservation a(budget, 100, 7);
        dsp::SynthesisReservation b(budget, 20, 3);
        EXPECT_EQ(budget->totals(), std::make_pair(std::uint64_t{120}, std::uint64_t{10}));
        dsp::SynthesisReservation moved(std::move(a));  // the moved-from one releases nothing
        b = std::move(moved);                           // b's own amounts go back first
        // Of 120 and 10, b's own 20 and 3 went back, leaving the 100 and 7 that began in a.
        EXPECT_EQ(budget->totals(), std::make_pair(std::uint64_t{100}, std::uint64_t{7}));
    }
    EXPECT_EQ(budget->totals(), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

TEST(SynthesisBudgetDeathTest, ReleasingWhatWasNeverReservedStops) {
    dsp::SynthesisBudget budget;
    budget.reserve(5, 5);
    // Each call exceeds only one total, so both comparisons are tested. The death runs in a child
    // process, so the budget here still holds 5 and 5 for the second call.
    EXPECT_DEATH(budget.release(6, 0), "each synthesis reservation is released exactly once");
    EXPECT_DEATH(budget.release(0, 6), "each synthesis reservation is released exactly once");
}

}  // namespace
