/*
 * Finds the cheapest route through a phrase by dynamic programming over the edge tables. Each
 * layer is one step in search order, and a position in it is an index into the eligible list of
 * that step. An open phrase needs one run with all start positions at once, while a loop needs one
 * run per start position because the route must return to the candidate it left. The runs share
 * one path budget and one predecessor array, so a route has to be read out before the next run
 * overwrites it.
 */
#include "fret/phrase/search.hpp"

#include <cstdio>
#include <cstdlib>

namespace fret {

namespace {

// Counts path evaluations against their budget across all runs of a search.
class PathBudget {
  public:
    explicit PathBudget(std::uint64_t limit) : limit_(limit) {}

    // False when the budget is spent; otherwise counts one evaluation.
    bool spend() {
        // Testing before counting lets a limit of 5 admit five evaluations and refuse the sixth,
        // so used_ cannot pass limit_.
        if (used_ == limit_) return false;
        used_ += 1;
        return true;
    }
    std::uint64_t used() const { return used_; }
    std::uint64_t limit() const { return limit_; }

  private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
};

// Spending fails only once the used count equals the limit, so the limit serves for both numbers.
PhraseArrangementError exhausted(const PathBudget& budget) {
    return PhraseArrangementError::budget_exhausted(ArrangementBudget::PathSearch, budget.limit(),
                                                    budget.limit());
}

[[noreturn]] void mismatched_tables() {
    std::fprintf(stderr, "fret: edge tables do not fit the phrase they were built for\n");
    std::abort();
}

// One shortest-route run over the layers of a phrase.
class RouteRun {
  public:
    // Packs the predecessors of all layers into one array. Widths 2, 3 and 4 give offsets 0, 2, 5
    // and 9, so position 1 of layer 2 sits in slot 6. The arguments are held by reference and must
    // outlive the run.
    RouteRun(const PhraseCandidates& candidates, const PhraseOrdering& ordering,
             const EdgeTables& tables)
        : candidates_(candidates), ordering_(ordering), tables_(tables) {
        const std::size_t n = ordering.order.size();
        offsets_.resize(n + 1);
        for (std::size_t t = 0; t < n; ++t) {
            offsets_[t + 1] = offsets_[t] + eligible(t).size();
        }
        predecessors_.assign(offsets_[n], 0);
    }

    std::size_t layers() const { return ordering_.order.size(); }

    const std::vector<std::uint64_t>& eligible(std::size_t layer) const {
        return candidates_.eligible[ordering_.order[layer]];
    }

    // A position must go through the eligible list to become a candidate index; with a locked
    // step, position 0 may stand for candidate 2.
    std::uint64_t fixed_cost(std::size_t layer, std::size_t position) const {
        const std::size_t step = ordering_.order[layer];
        return candidates_.candidates[step][eligible(layer)[position]].fixed_cost;
    }

    // The table from layer `layer` to the next one (or back to the start).
    const EdgeTable& table_after(std::size_t layer) const {
        // Tables are stored by phrase step, not by layer. Rotating a loop keeps neighbours
        // together, so the table of this step still leads to the next layer.
        return tables_.tables[ordering_.order[layer]];
    }

    // Fills the values of layers 1.. from `values` (layer 0) and leaves the
    // values of the last layer in `values`.
    std::expected<void, PhraseArrangementError> advance(std::vector<std::uint64_t>& values,
                                                        PathBudget& budget) {
        // Each value is the lowest cost of reaching that position with its own fixed cost
        // included, or kInfiniteCost if it cannot be reached.
        for (std::size_t t = 1; t < layers(); ++t) {
            const EdgeTable& table = table_after(t - 1);
            const std::size_t width = eligible(t).size();
            next_.assign(width, kInfiniteCost);
            // Slots of unreachable positions may keep entries from an earlier run. That does no
            // harm, since route_to starts at a reachable end and each predecessor it follows was
            // reachable too.
            std::uint16_t* preds = predecessors_.data() + offsets_[t];
            for (std::size_t j = 0; j < width; ++j) {
                const std::uint64_t fixed = fixed_cost(t, j);
                for (std::size_t k = 0; k < values.size(); ++k) {
                    // An unreachable source is skipped before spending, while a forbidden edge is
                    // found only by reading the table and so uses up one evaluation.
                    if (values[k] == kInfiniteCost) continue;
                    if (!budget.spend()) return std::unexpected(exhausted(budget));
                    const std::uint64_t edge = table.at(k, j);
                    if (edge == kInfiniteCost) continue;
                    const std::uint64_t v = values[k] + edge + fixed;
                    // The strict comparison keeps the lowest k on a tie. Values 5 and 4 with edges
                    // 1 and 2 and a fixed cost of 3 both reach 9, and k = 0 stays.
                    if (v < next_[j]) {
                        next_[j] = v;
                        preds[j] = static_cast<std::uint16_t>(k);
                    }
                }
            }
            values.swap(next_);
        }
        return {};
    }

    // The route ending at `end` in the last layer, as candidate indices by step.
    std::vector<std::uint64_t> route_to(std::size_t end) const {
        const std::size_t n = layers();
        std::vector<std::uint64_t> route(n, 0);
        std::size_t position = end;
        // Walks back from the last layer to layer 0, which has no predecessor. Storing by step
        // number undoes the rotation, so the route comes out in phrase order.
        for (std::size_t t = n; t-- > 0;) {
            route[ordering_.order[t]] = eligible(t)[position];
            if (t > 0) position = predecessors_[offsets_[t] + position];
        }
        return route;
    }

  private:
    const PhraseCandidates& candidates_;
    const PhraseOrdering& ordering_;
    const EdgeTables& tables_;
    std::vector<std::size_t> offsets_;         // first predecessor slot of each layer
    std::vector<std::uint16_t> predecessors_;  // eligible positions fit: at most 256
    std::vector<std::uint64_t> next_;
};

// Aborts unless each table has a row per eligible position of its step and a column per position
// of the following one, as the search indexes by those positions. The cap on list sizes also keeps
// positions within the 16-bit predecessors.
void check_shapes(const PhraseCandidates& candidates, const PhraseOrdering& ordering,
                  const EdgeTables& tables) {
    const std::size_t n = candidates.eligible.size();
    if (ordering.order.size() != n || tables.tables.size() < ordering.edges) mismatched_tables();
    for (std::size_t i = 0; i < ordering.edges; ++i) {
        const EdgeTable& t = tables.tables[i];
        const std::size_t rows = candidates.eligible[i].size();
        const std::size_t columns = candidates.eligible[(i + 1) % n].size();
        if (t.columns != columns || t.costs.size() != rows * columns) mismatched_tables();
    }
    for (const auto& list : candidates.eligible) {
        if (list.size() > kMaxStepVoicings) mismatched_tables();
    }
}

}  // namespace

std::expected<RouteSolution, PhraseArrangementError> solve_phrase_route(
    const PhraseCandidates& candidates, const PhraseOrdering& ordering, const EdgeTables& tables,
    const PhraseOptions& options) {
    const std::size_t n = candidates.eligible.size();
    if (n == 0) return std::unexpected(PhraseArrangementError::no_route());
    // check_shapes only compares the tables with ordering.edges, so a loop must be shown
    // separately to have its closing edge.
    if (options.loops && ordering.edges != n) mismatched_tables();
    check_shapes(candidates, ordering, tables);

    RouteRun run(candidates, ordering, tables);
    PathBudget budget(options.max_path_evaluations);
    const std::size_t start_width = run.eligible(0).size();
    const std::size_t last = n - 1;

    bool found = false;
    std::uint64_t best_total = 0;
    std::vector<std::uint64_t> best_route;
    std::vector<std::uint64_t> values;

    const std::size_t runs = options.loops ? start_width : 1;
    for (std::size_t s = 0; s < runs; ++s) {
        values.assign(start_width, kInfiniteCost);
        for (std::size_t k = 0; k < start_width; ++k) {
            // A loop run opens position s alone. With all starts open, the cheapest way to an end
            // might begin at a different candidate from the one the loop closes on.
            if (!options.loops || k == s) values[k] = run.fixed_cost(0, k);
        }
        if (auto advanced = run.advance(values, budget); !advanced) {
            return std::unexpected(advanced.error());
        }

        bool run_found = false;
        std::uint64_t run_total = 0;
        std::size_t run_end = 0;
        if (!options.loops) {
            for (std::size_t k = 0; k < values.size(); ++k) {
                if (values[k] == kInfiniteCost) continue;
                if (!run_found || values[k] < run_total) {
                    run_found = true;
                    run_total = values[k];
                    run_end = k;
                }
            }
        } else {
            // Close the loop back to start position s; its fixed cost is
            // already in the start layer.
            const EdgeTable& closing = run.table_after(last);
            for (std::size_t k = 0; k < values.size(); ++k) {
                if (values[k] == kInfiniteCost) continue;
                // Closing moves draw on the same budget, as check_phrase_budgets allowed for when
                // it added the last width to each run.
                if (!budget.spend()) return std::unexpected(exhausted(budget));
                const std::uint64_t edge = closing.at(k, s);
                if (edge == kInfiniteCost) continue;
                const std::uint64_t total = values[k] + edge;
                if (!run_found || total < run_total) {
                    run_found = true;
                    run_total = total;
                    run_end = k;
                }
            }
        }
        // A later run must be strictly cheaper to win, so ties go to the earlier start position.
        // The route is copied now because the next run reuses the predecessors.
        if (run_found && (!found || run_total < best_total)) {
            found = true;
            best_total = run_total;
            best_route = run.route_to(run_end);
        }
    }
    if (!found) return std::unexpected(PhraseArrangementError::no_route());
    return RouteSolution{std::move(best_route), budget.used()};
}

}  // namespace fret
