/*
 * Arranges a phrase by picking one voicing per step so that fixed costs plus transition costs come
 * out lowest. Both public entry points run the same sequence: validate the input, build
 * candidates, order the steps, hold the predicted work against the budgets, fill the edge tables,
 * search, and score the route found. Later stages lean on the checks of earlier ones, and the
 * first error ends the run. A phrase of one step skips the tables and the search.
 */
#include "fret/phrase/optimizer.hpp"

#include "base/numeric.hpp"
#include "fret/phrase/search.hpp"
#include "fret/phrase/tables.hpp"

namespace fret {

namespace {

using Error = PhraseArrangementError;

std::expected<PhraseArrangement, Error> arrange(const std::vector<PhraseStep>& steps,
                                                const PhraseOptions& options,
                                                const TransitionCheck& check,
                                                std::uint64_t step_limit) {
    // Must come first: the code below uses locked indices without checking their range again.
    if (auto valid = validate_phrase(steps, options, step_limit); !valid) {
        return std::unexpected(valid.error());
    }
    auto candidates = build_phrase_candidates(steps, options.candidate_weights);
    if (!candidates) return std::unexpected(candidates.error());

    if (steps.size() == 1) {
        auto chosen = choose_single_voicing(*candidates, check, options.loops);
        // Both evaluation counts are 0 because no table was filled and no search ran. For a loop,
        // score_route still adds the move from the voicing to itself.
        if (!chosen) return std::unexpected(chosen.error());
        return score_route(candidates->candidates, {*chosen}, options.loops,
                           options.transition_weights, 0, 0);
    }

    const PhraseOrdering ordering = order_phrase(candidates->eligible, options.loops);
    // Works from list sizes alone, so an oversized phrase is refused before a single transition is
    // priced or checked.
    if (auto fits = check_phrase_budgets(*candidates, ordering, options); !fits) {
        return std::unexpected(fits.error());
    }
    auto tables = build_edge_tables(*candidates, ordering, options, check);
    if (!tables) return std::unexpected(tables.error());
    auto solution = solve_phrase_route(*candidates, ordering, *tables, options);
    if (!solution) return std::unexpected(solution.error());
    // The total is worked out again from the route; the tables only decide which voicings win.
    return score_route(candidates->candidates, solution->route, options.loops,
                       options.transition_weights, tables->evaluations, solution->path_evaluations);
}

}  // namespace

// Looks at the step count, then the budgets, then the steps in order, and reports the first
// problem it meets. A step count or budget equal to its limit passes.
std::expected<void, Error> validate_phrase(const std::vector<PhraseStep>& steps,
                                           const PhraseOptions& options, std::uint64_t step_limit) {
    const std::uint64_t n = steps.size();
    if (n == 0) return std::unexpected(Error::empty_phrase());
    if (n > step_limit) {
        // The limit picks the error: kPhraseStepLimit gives the general one, while any other value
        // gives the one that also carries the limit.
        if (step_limit == kPhraseStepLimit) return std::unexpected(Error::phrase_too_long(n));
        return std::unexpected(Error::constrained_phrase_too_long(n, step_limit));
    }
    if (options.max_candidate_edge_evaluations > kMaxCandidateEdgeEvaluations ||
        options.max_path_evaluations > kMaxPathEvaluations) {
        return std::unexpected(Error::invalid_budgets());
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        const PhraseStep& step = steps[i];
        const std::uint64_t count = step.voicings.size();
        if (count == 0) return std::unexpected(Error::step_without_voicings(i));
        if (count > kMaxStepVoicings) return std::unexpected(Error::too_many_voicings(i, count));
        // With 3 voicings a lock on 2 passes and a lock on 3 fails. build_phrase_candidates copies
        // the index as it stands, so this test is what keeps it in range.
        if (step.locked && *step.locked >= count) {
            return std::unexpected(Error::missing_locked_voicing(i, *step.locked));
        }
    }
    return {};
}

// Both outer vectors are indexed by step. An eligible list holds indices into the candidate list
// of its step, so route entries drawn from it can be used on the candidates directly.
std::expected<PhraseCandidates, Error> build_phrase_candidates(const std::vector<PhraseStep>& steps,
                                                               const CandidateWeights& weights) {
    PhraseCandidates out;
    out.candidates.reserve(steps.size());
    out.eligible.reserve(steps.size());
    for (std::uint64_t i = 0; i < steps.size(); ++i) {
        const PhraseStep& step = steps[i];
        std::vector<PhraseCandidate> list;
        list.reserve(step.voicings.size());
        for (std::uint64_t v = 0; v < step.voicings.size(); ++v) {
            // Every voicing is checked before it is measured, including those a lock will rule
            // out, so one bad alternative fails the whole phrase.
            if (auto ok = check_voicing(step.voicings[v]); !ok) {
                return std::unexpected(Error::invalid_step_voicing(i, v, ok.error()));
            }
            list.push_back(phrase_candidate(step.voicings[v], weights));
        }
        std::vector<std::uint64_t> eligible;
        // A lock narrows the eligible list but not the candidates, which keeps indices meaningful:
        // a lock on 2 among 4 voicings leaves four candidates and the eligible list {2}.
        if (step.locked) {
            eligible.push_back(*step.locked);
        } else {
            for (std::uint64_t v = 0; v < list.size(); ++v) eligible.push_back(v);
        }
        out.candidates.push_back(std::move(list));
        out.eligible.push_back(std::move(eligible));
    }
    return out;
}

// Takes the eligible candidate with the lowest fixed cost, the earlier one on a tie. Returns
// no_route when the check rejects them all.
std::expected<std::uint64_t, Error> choose_single_voicing(const PhraseCandidates& candidates,
                                                          const TransitionCheck& check,
                                                          bool loops) {
    if (candidates.eligible.empty()) return std::unexpected(Error::no_route());
    const std::vector<PhraseCandidate>& list = candidates.candidates.front();
    bool found = false;
    std::uint64_t best = 0;
    for (std::uint64_t index : candidates.eligible.front()) {
        const PhraseCandidate& c = list[index];
        // A loop of one step moves from the voicing back to itself, so the check must allow that
        // move. An open phrase has no move to ask about, and an empty check allows everything.
        if (check && loops && !check(0, 0, c.voicing, c.voicing)) continue;
        if (!found || c.fixed_cost < list[best].fixed_cost) {
            found = true;
            best = index;
        }
    }
    if (!found) return std::unexpected(Error::no_route());
    return best;
}

// Predicts the work from the list sizes. The sums and products saturate, so a huge phrase cannot
// wrap round to a small count and slip under a limit. The path count is an upper bound, because
// the search skips positions it cannot reach.
std::expected<void, Error> check_phrase_budgets(const PhraseCandidates& candidates,
                                                const PhraseOrdering& ordering,
                                                const PhraseOptions& options) {
    const std::size_t n = candidates.eligible.size();
    if (n == 0) return {};
    auto c = [&](std::size_t step) -> std::uint64_t { return candidates.eligible[step].size(); };

    std::uint64_t edges = 0;
    for (std::size_t i = 0; i < ordering.edges; ++i) {
        // The modulo matters only for the closing edge of a loop, which pairs the last step with
        // step 0; an open phrase has one edge fewer and stops before it.
        edges = base::sat_add(edges, base::sat_mul(c(i), c((i + 1) % n)));
    }
    if (edges > options.max_candidate_edge_evaluations) {
        return std::unexpected(Error::budget_too_small(ArrangementBudget::CandidateEdges, edges,
                                                       options.max_candidate_edge_evaluations));
    }

    // An open phrase is searched in one run that looks at each edge at most once, so the edge
    // count serves for paths too.
    std::uint64_t paths = edges;
    if (options.loops) {
        // Per start candidate: the first layer from one start, the inner
        // layers in full, and the closing moves back to the start.
        const std::vector<std::uint64_t>& o = ordering.order;
        if (n == 1) {
            // One start position and one closing move per run.
            paths = c(ordering.start);
            if (paths > options.max_path_evaluations) {
                return std::unexpected(Error::budget_too_small(ArrangementBudget::PathSearch, paths,
                                                               options.max_path_evaluations));
            }
            return {};
        }
        // Sizes 2, 3, 4 in search order need 3 + 3 * 4 + 4 = 19 evaluations per run, and 2 runs
        // need 38. The width of the start step multiplies everything, which is why order_phrase
        // begins a loop at the narrowest step.
        std::uint64_t per_run = c(o[1]);
        for (std::size_t k = 2; k < n; ++k) {
            per_run = base::sat_add(per_run, base::sat_mul(c(o[k - 1]), c(o[k])));
        }
        per_run = base::sat_add(per_run, c(o[n - 1]));
        paths = base::sat_mul(c(ordering.start), per_run);
    }
    if (paths > options.max_path_evaluations) {
        return std::unexpected(Error::budget_too_small(ArrangementBudget::PathSearch, paths,
                                                       options.max_path_evaluations));
    }
    return {};
}

// Passes an empty check, which the stages below read as every move being allowed.
std::expected<PhraseArrangement, Error> arrange_phrase(const std::vector<PhraseStep>& steps,
                                                       const PhraseOptions& options,
                                                       std::uint64_t step_limit) {
    return arrange(steps, options, TransitionCheck{}, step_limit);
}

// The check receives both step numbers and both voicings, and a false result rules that move out.
// In a loop it is also asked about the move from the last step to step 0.
std::expected<PhraseArrangement, Error> arrange_constrained_phrase(
    const std::vector<PhraseStep>& steps, const PhraseOptions& options,
    const TransitionCheck& check, std::uint64_t step_limit) {
    return arrange(steps, options, check, step_limit);
}

}  // namespace fret
