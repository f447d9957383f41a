#pragma once
#include <cstdint>
#include <expected>
#include <limits>
#include <vector>

#include "fret/error.hpp"
#include "fret/phrase/layout.hpp"

namespace fret {

// Marks a transition the physical check refuses.
inline constexpr std::uint64_t kInfiniteCost = std::numeric_limits<std::uint64_t>::max();

// The costs of one transition, from the eligible positions of a step (rows)
// to those of the next step (columns), row by row.
struct EdgeTable {
    std::vector<std::uint64_t> costs;
    std::uint64_t columns = 0;

    std::uint64_t at(std::uint64_t row, std::uint64_t column) const {
        return costs[row * columns + column];
    }

    bool operator==(const EdgeTable&) const = default;
};

struct EdgeTables {
    std::vector<EdgeTable> tables;  // table i: step i to step (i + 1) mod n
    std::uint64_t evaluations = 0;  // candidate-edge evaluations spent

    bool operator==(const EdgeTables&) const = default;
};

// Evaluates every transition between eligible candidates of neighbouring
// steps, asking `check` (when set) first. Fails with BudgetExhausted when the
// evaluations would pass the options' candidate-edge budget.
std::expected<EdgeTables, PhraseArrangementError> build_edge_tables(
    const PhraseCandidates& candidates, const PhraseOrdering& ordering,
    const PhraseOptions& options, const TransitionCheck& check);

}  // namespace fret
