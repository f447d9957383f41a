#pragma once
#include <cstdint>
#include <vector>

#include "fret/octave/voicing.hpp"

namespace fret {

// Weights of the eight parts of a transition cost.
struct TransitionWeights {
    std::uint16_t voice_movement = 0;  // semitones moved by matched notes
    std::uint16_t note_change = 0;     // notes added plus notes dropped
    std::uint16_t bass_movement = 0;   // interval between the two lowest notes
    std::uint16_t top_movement = 0;    // interval between the two highest notes
    std::uint16_t hand_shift = 0;      // change of the lowest fretted fret
    std::uint16_t fret_travel = 0;     // fret distance of strings fretted in both
    std::uint16_t finger_change = 0;   // fingers lifted plus fingers placed
    std::uint16_t string_change = 0;   // strings whose state or sound changes

    bool operator==(const TransitionWeights&) const = default;
};

// Weights of a candidate's fixed cost.
struct CandidateWeights {
    std::uint16_t span = 0;
    std::uint16_t fingers = 0;
    std::uint16_t barre = 0;

    bool operator==(const CandidateWeights&) const = default;
};

// The barre state of a candidate.
inline constexpr std::uint8_t kNoBarre = 0;
inline constexpr std::uint8_t kWithBarre = 1;
inline constexpr std::uint8_t kNoHandShape = 2;

// One voicing of a phrase step, prepared for the route search.
struct PhraseCandidate {
    std::vector<SoundingNote> notes;  // by pitch, then string
    Voicing voicing;
    std::uint64_t fixed_cost = 0;
    bool has_hand_shape = false;
    std::uint8_t fingers_used = 0;  // meaningful with a hand shape
    bool has_fretted = false;
    std::uint8_t lowest_fretted_fret = 0;  // meaningful when has_fretted
    std::uint8_t barre_state = kNoHandShape;
    std::uint8_t fretted_count = 0;
    std::uint8_t span = 0;  // highest minus lowest fretted fret

    bool operator==(const PhraseCandidate&) const = default;
};

// Prepares a voicing: its notes by pitch, its fretting and its fixed cost.
PhraseCandidate phrase_candidate(const Voicing& voicing, const CandidateWeights& weights);

}  // namespace fret
