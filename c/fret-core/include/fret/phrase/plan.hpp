#pragma once
#include <cstdint>
#include <vector>

#include "fret/phrase/candidate.hpp"
#include "fret/phrase/transition.hpp"

namespace fret {

// The fretting of a chosen candidate.
struct StepSummary {
    std::uint8_t has_hand_shape = 0;
    std::uint8_t fingers_used = 0;  // 0 without hand shape
    std::uint8_t has_fretted = 0;
    std::uint8_t lowest_fretted_fret = 0;  // 0 when none is fretted
    std::uint8_t barre_state = 0;          // kNoBarre, kWithBarre or kNoHandShape
    std::uint8_t fretted_count = 0;
    std::uint8_t span = 0;

    bool operator==(const StepSummary&) const = default;
};

// The scored choice of one voicing per step.
struct PhraseArrangement {
    std::vector<std::uint64_t> route;  // chosen candidate index of every step
    std::vector<StepSummary> summaries;
    std::vector<std::uint64_t> fixed_costs;
    std::vector<TransitionExplanation> transitions;
    std::uint64_t total_cost = 0;
    std::uint64_t candidate_edge_evaluations = 0;
    std::uint64_t path_evaluations = 0;
    bool loops = false;

    bool operator==(const PhraseArrangement&) const = default;
};

StepSummary step_summary(const PhraseCandidate& candidate);

// Scores a route through the candidates of every step (route[i] indexes
// candidates[i]); a looping phrase also moves from its last step to its first.
PhraseArrangement score_route(const std::vector<std::vector<PhraseCandidate>>& candidates,
                              const std::vector<std::uint64_t>& route, bool loops,
                              const TransitionWeights& weights,
                              std::uint64_t candidate_edge_evaluations,
                              std::uint64_t path_evaluations);

}  // namespace fret
