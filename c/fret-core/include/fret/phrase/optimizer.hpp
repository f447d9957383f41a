#pragma once
#include <cstdint>
#include <expected>
#include <vector>

#include "fret/error.hpp"
#include "fret/phrase/layout.hpp"
#include "fret/phrase/plan.hpp"

namespace fret {

// Step limits the guitar planner passes: 64 for an ordinary phrase, 4096 for
// a phrase under physical transition checks.
inline constexpr std::uint64_t kPhraseStepLimit = 64;
inline constexpr std::uint64_t kConstrainedPhraseStepLimit = 4096;

// Chooses one voicing per step so that the fixed costs plus the transition
// costs are smallest. The search size is proved against the option budgets
// before any work; nothing partial or reduced is ever returned.
std::expected<PhraseArrangement, PhraseArrangementError> arrange_phrase(
    const std::vector<PhraseStep>& steps, const PhraseOptions& options, std::uint64_t step_limit);

// The same, admitting only transitions that `check` accepts.
std::expected<PhraseArrangement, PhraseArrangementError> arrange_constrained_phrase(
    const std::vector<PhraseStep>& steps, const PhraseOptions& options,
    const TransitionCheck& check, std::uint64_t step_limit);

// The stages of an arrangement, in calling order.

std::expected<void, PhraseArrangementError> validate_phrase(const std::vector<PhraseStep>& steps,
                                                            const PhraseOptions& options,
                                                            std::uint64_t step_limit);

std::expected<PhraseCandidates, PhraseArrangementError> build_phrase_candidates(
    const std::vector<PhraseStep>& steps, const CandidateWeights& weights);

// The route of a one-step phrase: the cheapest eligible candidate (with a
// check and loop, among those whose move to themselves passes).
std::expected<std::uint64_t, PhraseArrangementError> choose_single_voicing(
    const PhraseCandidates& candidates, const TransitionCheck& check, bool loops);

// Proves that the edge tables and the route search fit the budgets.
std::expected<void, PhraseArrangementError> check_phrase_budgets(const PhraseCandidates& candidates,
                                                                 const PhraseOrdering& ordering,
                                                                 const PhraseOptions& options);

}  // namespace fret
