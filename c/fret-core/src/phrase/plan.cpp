/*
 * Turns a chosen route into the finished arrangement, with a summary and fixed cost for each step
 * and an explanation for each transition. The total is summed here from the candidates and
 * weights, while the evaluation counts are passed through unchanged.
 */
#include "fret/phrase/plan.hpp"

#include <cstdio>
#include <cstdlib>

namespace fret {

// Fields that have no meaning for a candidate are set to 0, so the has_ flags must be read before
// fingers_used and lowest_fretted_fret.
StepSummary step_summary(const PhraseCandidate& c) {
    StepSummary s;
    s.has_hand_shape = c.has_hand_shape ? 1 : 0;
    s.fingers_used = c.has_hand_shape ? c.fingers_used : 0;
    s.has_fretted = c.has_fretted ? 1 : 0;
    s.lowest_fretted_fret = c.has_fretted ? c.lowest_fretted_fret : 0;
    s.barre_state = c.barre_state;
    s.fretted_count = c.fretted_count;
    s.span = c.span;
    return s;
}

PhraseArrangement score_route(const std::vector<std::vector<PhraseCandidate>>& candidates,
                              const std::vector<std::uint64_t>& route, bool loops,
                              const TransitionWeights& weights,
                              std::uint64_t candidate_edge_evaluations,
                              std::uint64_t path_evaluations) {
    const std::size_t n = route.size();
    // A route that does not fit its candidates is a mistake in the calling code, not bad input, so
    // it aborts instead of returning an error. Both tests must precede chosen, which indexes
    // without checking.
    if (candidates.size() != n) {
        std::fprintf(stderr, "fret: a route of %zu steps scored against %zu steps\n", n,
                     candidates.size());
        std::abort();
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (route[i] >= candidates[i].size()) {
            std::fprintf(stderr, "fret: route step %zu names a missing candidate\n", i);
            std::abort();
        }
    }
    auto chosen = [&](std::size_t step) -> const PhraseCandidate& {
        return candidates[step][route[step]];
    };

    PhraseArrangement a;
    a.route = route;
    a.loops = loops;
    a.candidate_edge_evaluations = candidate_edge_evaluations;
    a.path_evaluations = path_evaluations;
    for (std::size_t i = 0; i < n; ++i) {
        a.summaries.push_back(step_summary(chosen(i)));
        a.fixed_costs.push_back(chosen(i).fixed_cost);
        a.total_cost += chosen(i).fixed_cost;
    }
    // Three steps in a loop have the moves 0 to 1, 1 to 2 and 2 to 0; an open phrase stops after 1
    // to 2. A loop of one step has a single move from 0 to itself.
    const std::size_t transitions = n == 0 ? 0 : (loops ? n : n - 1);
    for (std::size_t k = 0; k < transitions; ++k) {
        const std::size_t next = (k + 1) % n;
        TransitionExplanation e = explain_transition(chosen(k), chosen(next), weights);
        e.from_step = k;
        e.to_step = next;
        a.total_cost += e.components.total();
        a.transitions.push_back(std::move(e));
    }
    return a;
}

}  // namespace fret
