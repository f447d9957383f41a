#pragma once
// The exact solver for the required strokes: a two-choice satisfiability
// problem over limb candidates, solved by strongly connected components and
// a propagating assignment that keeps each stroke's first candidate unless
// earlier choices forbid it. Every step is charged to the work counter.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger/accompaniment/playability/drum_kit/constraints.hpp"

namespace arranger {

// Literal 2v: stroke v plays its candidate 0; literal 2v + 1: its candidate
// 1. The negation of a literal flips its lowest bit.
using Literal = std::uint16_t;
using AdjacencyTable = std::vector<std::vector<Literal>>;

struct ImplicationGraph {
    AdjacencyTable forward;
    AdjacencyTable reverse;
};

// `nodes` empty lists.
AdjacencyTable empty_adjacency_table(std::size_t nodes);

// Records from -> to (charged one unit): `to` joins forward[from] and `from`
// joins reverse[to]. False when out of work.
[[nodiscard]] bool add_implication(ImplicationGraph& graph, Literal from, Literal to,
                                   WorkCounter& work);

struct SolverFailure {
    enum class Kind : std::uint8_t { NoSolution, OutOfWork };
    Kind kind = Kind::NoSolution;
    std::size_t variable = 0;  // where no solution was found

    bool operator==(const SolverFailure&) const = default;
};

// The chosen candidate (0 or 1) of every variable, in variable order.
// `candidate_counts` holds 1 or 2 per variable; the graph has two literals
// per variable.
std::expected<std::vector<std::uint8_t>, SolverFailure> solve_limb_2sat(
    const ImplicationGraph& graph, std::span<const std::uint8_t> candidate_counts,
    WorkCounter& work);

}  // namespace arranger
