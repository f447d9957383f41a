#pragma once
#include <cstdint>
#include <expected>
#include <vector>

#include "fret/error.hpp"
#include "fret/phrase/layout.hpp"
#include "fret/phrase/tables.hpp"

namespace fret {

struct RouteSolution {
    std::vector<std::uint64_t> route;  // chosen candidate index of every step
    std::uint64_t path_evaluations = 0;

    bool operator==(const RouteSolution&) const = default;
};

// The cheapest route (fixed costs plus transition costs) through the steps in
// the ordering's order; with `options.loops` it also closes back to the
// start. Ties go to the lowest eligible positions. Fails with NoRoute, or
// with BudgetExhausted when the path evaluations would pass the budget.
std::expected<RouteSolution, PhraseArrangementError> solve_phrase_route(
    const PhraseCandidates& candidates, const PhraseOrdering& ordering, const EdgeTables& tables,
    const PhraseOptions& options);

}  // namespace fret
