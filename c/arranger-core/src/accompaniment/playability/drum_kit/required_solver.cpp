/*
 * Picks a candidate for each variable so that a graph of implications holds, or reports that it
 * found no such choice. Literal 2v+k means that variable v takes candidate k, so flipping the low
 * bit gives the opposite choice. Callers fill both edge lists through add_implication;
 * solve_limb_2sat then numbers strongly connected components to detect contradictions before it
 * assigns values. One work counter is charged throughout, and a refused charge ends the solve as
 * OutOfWork, which says nothing about whether a solution exists.
 */
#include "arranger/accompaniment/playability/drum_kit/required_solver.hpp"

#include <limits>
#include <utility>

namespace arranger {
namespace {

constexpr std::uint32_t kNoComponent = std::numeric_limits<std::uint32_t>::max();

enum class Value : std::uint8_t { Unassigned, True, False };

std::unexpected<SolverFailure> out_of_work() {
    return std::unexpected(SolverFailure{SolverFailure::Kind::OutOfWork, 0});
}

// The variable is where the failure was noticed; the clash may involve others too.
std::unexpected<SolverFailure> no_solution(std::size_t variable) {
    return std::unexpected(SolverFailure{SolverFailure::Kind::NoSolution, variable});
}

// Pass 1: literals in the order their depth-first searches finish.
bool finish_order(const AdjacencyTable& forward, WorkCounter& work, std::vector<Literal>& order) {
    const std::size_t literals = forward.size();
    std::vector<bool> visited(literals, false);
    struct Frame {
        Literal literal;
        std::size_t next_edge;
    };
    std::vector<Frame> stack;
    order.reserve(literals);
    for (std::size_t root = 0; root < literals; ++root) {
        if (!work.charge()) return false;
        if (visited[root]) continue;
        visited[root] = true;
        stack.push_back({static_cast<Literal>(root), 0});
        while (!stack.empty()) {
            if (!work.charge()) return false;
            // A push_back below may reallocate the stack and invalidate this reference, so
            // next_edge is advanced before the push and top is not used after it.
            Frame& top = stack.back();
            const std::vector<Literal>& edges = forward[top.literal];
            if (top.next_edge < edges.size()) {
                const Literal to = edges[top.next_edge++];
                if (!visited[to]) {
                    visited[to] = true;
                    stack.push_back({to, 0});
                }
            } else {
                order.push_back(top.literal);
                stack.pop_back();
            }
        }
    }
    return true;
}

// Pass 2: component numbers over the reverse lists, in reverse finish order.
bool components(const AdjacencyTable& reverse, const std::vector<Literal>& order, WorkCounter& work,
                std::vector<std::uint32_t>& component) {
    component.assign(reverse.size(), kNoComponent);
    std::uint32_t next = 0;
    std::vector<Literal> stack;
    // The last literal to finish comes first. Reverse edges from it lead only to its own component
    // or to ones already numbered, so each walk collects exactly one component.
    for (std::size_t k = order.size(); k-- > 0;) {
        if (!work.charge()) return false;
        const Literal root = order[k];
        if (component[root] != kNoComponent) continue;
        component[root] = next;
        stack.push_back(root);
        while (!stack.empty()) {
            if (!work.charge()) return false;
            const Literal literal = stack.back();
            stack.pop_back();
            for (const Literal from : reverse[literal]) {
                if (!work.charge()) return false;
                if (component[from] == kNoComponent) {
                    component[from] = next;
                    stack.push_back(from);
                }
            }
        }
        ++next;
    }
    return true;
}

}  // namespace

AdjacencyTable empty_adjacency_table(std::size_t nodes) {
    return AdjacencyTable(nodes);
}

// Stores the edge in both lists so that the two passes see the same graph. The charge comes first,
// so a false return leaves the graph untouched. Only this direction is added: the solver also
// relies on the contrapositive, from to^1 to from^1, which takes its own call.
bool add_implication(ImplicationGraph& graph, Literal from, Literal to, WorkCounter& work) {
    if (!work.charge()) return false;
    graph.forward[from].push_back(to);
    graph.reverse[to].push_back(from);
    return true;
}

std::expected<std::vector<std::uint8_t>, SolverFailure> solve_limb_2sat(
    const ImplicationGraph& graph, std::span<const std::uint8_t> candidate_counts,
    WorkCounter& work) {
    const std::size_t variables = candidate_counts.size();

    std::vector<Literal> order;
    if (!finish_order(graph.forward, work, order)) return out_of_work();
    std::vector<std::uint32_t> component;
    if (!components(graph.reverse, order, work, component)) return out_of_work();
    for (std::size_t v = 0; v < variables; ++v) {
        if (!work.charge()) return out_of_work();
        // Both literals in one component imply each other, so neither choice can stand.
        if (component[2 * v] == component[2 * v + 1]) return no_solution(v);
    }

    std::vector<Value> value(graph.forward.size(), Value::Unassigned);
    std::vector<std::uint8_t> chosen(variables, 0);
    std::vector<Literal> stack;
    std::vector<Literal> trail;
    for (std::size_t v = 0; v < variables; ++v) {
        bool fixed = false;
        // Lower candidates win when both would work. Counts must not exceed 2, or k would run into
        // the next variable's literals; a count of 0 ends in NoSolution.
        for (std::uint8_t k = 0; k < candidate_counts[v] && !fixed; ++k) {
            if (!work.charge()) return out_of_work();
            stack.assign(1, static_cast<Literal>(2 * v + k));
            trail.clear();
            bool conflict = false;
            while (!stack.empty()) {
                const Literal literal = stack.back();
                stack.pop_back();
                if (!work.charge()) return out_of_work();
                if (value[literal] == Value::True) continue;
                // Suppose v = 3 and an earlier choice made literal 7 true. Then k = 0 finds
                // literal 6 False and fails with an empty trail, and k = 1 finds 7 already True
                // and is accepted.
                if (value[literal] == Value::False) {
                    conflict = true;
                    break;
                }
                value[literal] = Value::True;
                value[literal ^ 1u] = Value::False;
                trail.push_back(literal);
                for (const Literal next : graph.forward[literal]) {
                    if (!work.charge()) return out_of_work();
                    stack.push_back(next);
                }
            }
            if (conflict) {
                // Undoes only what this attempt set, so choices for earlier variables stay. With
                // contrapositive edges present, a propagation that ended without conflict leaves
                // the rest solvable, so those choices need no revisiting.
                for (const Literal literal : trail) {
                    if (!work.charge()) return out_of_work();
                    value[literal] = Value::Unassigned;
                    value[literal ^ 1u] = Value::Unassigned;
                }
                continue;
            }
            chosen[v] = k;
            fixed = true;
        }
        if (!fixed) return no_solution(v);
    }
    return chosen;
}

}  // namespace arranger
