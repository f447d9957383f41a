#include "fret/phrase/tables.hpp"

#include "fret/phrase/transition.hpp"

namespace fret {

std::expected<EdgeTables, PhraseArrangementError> build_edge_tables(
    const PhraseCandidates& candidates, const PhraseOrdering& ordering,
    const PhraseOptions& options, const TransitionCheck& check) {
    const std::size_t n = candidates.eligible.size();
    const std::uint64_t limit = options.max_candidate_edge_evaluations;
    EdgeTables out;
    if (n == 0) return out;
    out.tables.reserve(ordering.edges);
    for (std::size_t i = 0; i < ordering.edges; ++i) {
        const std::size_t m = (i + 1) % n;
        const std::vector<std::uint64_t>& rows = candidates.eligible[i];
        const std::vector<std::uint64_t>& columns = candidates.eligible[m];
        EdgeTable table;
        table.columns = columns.size();
        table.costs.reserve(rows.size() * columns.size());
        for (std::uint64_t k : rows) {
            const PhraseCandidate& from = candidates.candidates[i][k];
            for (std::uint64_t j : columns) {
                if (out.evaluations == limit) {
                    return std::unexpected(PhraseArrangementError::budget_exhausted(
                        ArrangementBudget::CandidateEdges, limit, limit));
                }
                const PhraseCandidate& to = candidates.candidates[m][j];
                if (check && !check(i, m, from.voicing, to.voicing)) {
                    table.costs.push_back(kInfiniteCost);
                } else {
                    table.costs.push_back(transition_cost(from, to, options.transition_weights));
                }
                out.evaluations += 1;
            }
        }
        out.tables.push_back(std::move(table));
    }
    return out;
}

}  // namespace fret
