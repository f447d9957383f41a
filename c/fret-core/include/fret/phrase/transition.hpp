#pragma once
#include <cstdint>
#include <vector>

#include "fret/phrase/alignment.hpp"
#include "fret/phrase/candidate.hpp"

namespace fret {

// What changes between two voicings. Each interval counts only with its
// pair flag (both voicings have such a note or a fretted string).
struct TransitionFeatures {
    std::uint16_t bass_pair = 0;
    std::int16_t bass_interval = 0;  // lowest note of to minus lowest note of from
    std::uint16_t top_pair = 0;
    std::int16_t top_interval = 0;
    std::uint16_t hand_pair = 0;
    std::int16_t hand_shift = 0;  // lowest fretted fret of to minus that of from
    std::uint16_t fret_travel = 0;
    std::uint8_t kept_fingers = 0;  // reported, not weighed
    std::uint8_t lifted_fingers = 0;
    std::uint8_t placed_fingers = 0;
    std::uint8_t changed_strings = 0;

    bool operator==(const TransitionFeatures&) const = default;
};

// The weighted parts of a transition cost, one per transition weight.
struct TransitionCost {
    std::uint64_t voice_movement = 0;
    std::uint64_t note_change = 0;
    std::uint64_t bass_movement = 0;
    std::uint64_t top_movement = 0;
    std::uint64_t hand_shift = 0;
    std::uint64_t fret_travel = 0;
    std::uint64_t finger_change = 0;
    std::uint64_t string_change = 0;

    // The sum of the eight parts, wrapping.
    std::uint64_t total() const;

    bool operator==(const TransitionCost&) const = default;
};

struct TransitionExplanation {
    std::vector<AlignmentStep> alignment;     // from the lowest notes up
    std::vector<std::uint64_t> held_strings;  // string indices, ascending
    std::vector<std::uint8_t> common_pitches;
    TransitionFeatures features;
    std::uint16_t voice_movement = 0;
    std::uint8_t notes_added = 0;
    std::uint8_t notes_dropped = 0;
    TransitionCost components;
    // Set inside an arrangement.
    std::uint64_t from_step = 0;
    std::uint64_t to_step = 0;

    bool operator==(const TransitionExplanation&) const = default;
};

TransitionFeatures transition_features(const PhraseCandidate& from, const PhraseCandidate& to);

TransitionCost transition_components(const VoiceAlignment& alignment,
                                     const TransitionFeatures& features,
                                     const TransitionWeights& weights);

// The cost of moving the hand from one candidate to the next.
std::uint64_t transition_cost(const PhraseCandidate& from, const PhraseCandidate& to,
                              const TransitionWeights& weights);

TransitionExplanation explain_transition(const PhraseCandidate& from, const PhraseCandidate& to,
                                         const TransitionWeights& weights);

}  // namespace fret
