#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "fret/octave/voicing.hpp"
#include "fret/phrase/candidate.hpp"

namespace fret {

// Bounds of a phrase arrangement.
inline constexpr std::uint64_t kMaxStepVoicings = 256;
inline constexpr std::uint64_t kMaxCandidateEdgeEvaluations = 4'194'304;
inline constexpr std::uint64_t kMaxPathEvaluations = 64'000'000;

// One harmony of a phrase with its playable voicings.
struct PhraseStep {
    std::optional<std::uint64_t> locked;  // only this voicing may be chosen
    std::vector<Voicing> voicings;        // at most 256

    bool operator==(const PhraseStep&) const = default;
};

struct PhraseOptions {
    std::uint64_t max_candidate_edge_evaluations = 0;  // at most 4,194,304
    std::uint64_t max_path_evaluations = 0;            // at most 64,000,000
    TransitionWeights transition_weights;
    CandidateWeights candidate_weights;
    bool loops = false;  // the last step also moves back to the first

    bool operator==(const PhraseOptions&) const = default;
};

// Answers whether the hand can move from one voicing to another:
// (from step index, to step index, from voicing, to voicing).
using TransitionCheck =
    std::function<bool(std::uint64_t, std::uint64_t, const Voicing&, const Voicing&)>;

// The prepared candidates of every step and the candidate indices the route
// search may choose from (its "eligible positions").
struct PhraseCandidates {
    std::vector<std::vector<PhraseCandidate>> candidates;
    std::vector<std::vector<std::uint64_t>> eligible;

    bool operator==(const PhraseCandidates&) const = default;
};

// The order in which the route search visits the steps.
struct PhraseOrdering {
    std::vector<std::uint64_t> order;
    std::uint64_t edges = 0;  // transitions searched
    std::uint64_t start = 0;

    bool operator==(const PhraseOrdering&) const = default;
};

// In step order without loop; with loop from the first step with the fewest
// eligible voicings, so that a loop needs the fewest runs.
PhraseOrdering order_phrase(const std::vector<std::vector<std::uint64_t>>& eligible, bool loops);

}  // namespace fret
