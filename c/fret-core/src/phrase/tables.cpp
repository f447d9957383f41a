/*
 * Fills one table of transition costs per edge of the phrase, with a row for each eligible
 * candidate of a step and a column for each of the next, wrapping to step 0 for the closing edge
 * of a loop. Costs go through a cache keyed on distinct candidates, so a repeated pair is priced
 * once. Forbidden and cached cells count as evaluations too, which keeps the count in line with
 * the prediction in check_phrase_budgets.
 */
#include "fret/phrase/tables.hpp"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/mix.hpp"
#include "fret/phrase/transition.hpp"

namespace fret {

namespace {

// Hashes the fingering and pitches into a lookup key. Different voicings may share a key, so it
// only narrows the search and first_number compares in full.
std::uint64_t voicing_key(const Voicing& voicing) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const StringState s = voicing.fingering[i];
        const SoundingPitch p = voicing.pitches[i];
        // Kind, fret, sounding flag and pitch start at bits 24, 16, 8 and 0. Feeding the previous
        // key into each round carries the earlier strings forward.
        key = base::mix(key ^ (std::uint64_t{static_cast<std::uint8_t>(s.kind)} << 24 |
                               std::uint64_t{s.fret} << 16 |
                               std::uint64_t{p.sounding ? 1u : 0u} << 8 | p.pitch));
    }
    return key;
}

// Candidates recur from step to step (a chart repeats its chords), and the
// cost of a transition depends on its two candidates alone: each distinct
// candidate gets a number, and each pair of numbers its cost once.
class TransitionCosts {
  public:
    TransitionCosts(const PhraseCandidates& candidates, const TransitionWeights& weights)
        : candidates_(candidates), weights_(weights), numbers_(candidates.candidates.size()) {}

    // The cost from candidate k of step i to candidate j of step m.
    std::uint64_t cost(std::size_t i, std::uint64_t k, std::size_t m, std::uint64_t j) {
        // Packs two 32-bit numbers into one key. A move from 2 to 5 and a move from 5 to 2 get
        // different keys, as they must, since cost depends on direction.
        const std::uint64_t pair = (number(i, k) << 32) | number(m, j);
        const auto found = costs_.find(pair);
        if (found != costs_.end()) return found->second;
        const std::uint64_t cost =
            transition_cost(candidates_.candidates[i][k], candidates_.candidates[m][j], weights_);
        costs_.emplace(pair, cost);
        return cost;
    }

  private:
    static constexpr std::uint32_t kUnnumbered = 0xFFFFFFFFu;

    // Numbers are given out on first use and remembered by step, so the hash and comparison run
    // once per candidate, and candidates that are not eligible are not numbered at all.
    std::uint64_t number(std::size_t step, std::uint64_t k) {
        std::vector<std::uint32_t>& numbers = numbers_[step];
        if (numbers.empty()) numbers.assign(candidates_.candidates[step].size(), kUnnumbered);
        if (numbers[k] == kUnnumbered) numbers[k] = first_number(candidates_.candidates[step][k]);
        return numbers[k];
    }

    std::uint32_t first_number(const PhraseCandidate& candidate) {
        std::vector<std::uint32_t>& same_key = by_key_[voicing_key(candidate.voicing)];
        // Full equality decides whether a candidate is already known; a shared key alone would
        // give two different candidates the same costs.
        for (const std::uint32_t n : same_key) {
            if (*distinct_[n] == candidate) return n;
        }
        const auto n = static_cast<std::uint32_t>(distinct_.size());
        // Keeps a pointer into the candidate lists, so they must not be changed or moved while
        // this object is in use.
        distinct_.push_back(&candidate);
        same_key.push_back(n);
        return n;
    }

    const PhraseCandidates& candidates_;
    const TransitionWeights& weights_;
    std::vector<std::vector<std::uint32_t>> numbers_;  // by step, by candidate
    std::vector<const PhraseCandidate*> distinct_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> by_key_;
    std::unordered_map<std::uint64_t, std::uint64_t> costs_;
};

}  // namespace

std::expected<EdgeTables, PhraseArrangementError> build_edge_tables(
    const PhraseCandidates& candidates, const PhraseOrdering& ordering,
    const PhraseOptions& options, const TransitionCheck& check) {
    const std::size_t n = candidates.eligible.size();
    const std::uint64_t limit = options.max_candidate_edge_evaluations;
    EdgeTables out;
    if (n == 0) return out;
    TransitionCosts costs(candidates, options.transition_weights);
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
                // Tested before the cell is worked on, so a limit of N allows exactly N cells and
                // the check is not called for another.
                if (out.evaluations == limit) {
                    return std::unexpected(PhraseArrangementError::budget_exhausted(
                        ArrangementBudget::CandidateEdges, limit, limit));
                }
                const PhraseCandidate& to = candidates.candidates[m][j];
                // The check is given step numbers and may answer differently for the same two
                // voicings elsewhere, so it is asked for every cell and its answer stays out of
                // the cost cache. The search skips cells holding kInfiniteCost.
                if (check && !check(i, m, from.voicing, to.voicing)) {
                    table.costs.push_back(kInfiniteCost);
                } else {
                    table.costs.push_back(costs.cost(i, k, m, j));
                }
                out.evaluations += 1;
            }
        }
        out.tables.push_back(std::move(table));
    }
    return out;
}

}  // namespace fret
