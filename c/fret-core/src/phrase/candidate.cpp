/*
 * Turns one voicing into the record the phrase search works on: its notes in pitch order, its
 * fretted range, its hand shape and a fixed cost that does not depend on the neighbouring steps.
 */
#include "fret/phrase/candidate.hpp"

#include <algorithm>

#include "base/numeric.hpp"
#include "fret/octave/hand_shape.hpp"

namespace fret {

PhraseCandidate phrase_candidate(const Voicing& voicing, const CandidateWeights& weights) {
    PhraseCandidate c;
    c.voicing = voicing;
    c.notes = sounding_notes(voicing);
    // Transition code reads the bass from the front and the top note from the back, so pitch order
    // is required here.
    std::stable_sort(c.notes.begin(), c.notes.end(),
                     [](const SoundingNote& a, const SoundingNote& b) {
                         if (a.pitch != b.pitch) return a.pitch < b.pitch;
                         return a.string < b.string;
                     });

    // Frets 3, 5 and 3 give low 3, high 5 and span 2. With nothing fretted the starting 255 and 0
    // are meaningless, so both results become 0.
    int low = 255, high = 0;
    for (const StringState& s : voicing.fingering) {
        if (s.kind != StringKind::Fretted) continue;
        c.fretted_count += 1;
        low = std::min(low, int{s.fret});
        high = std::max(high, int{s.fret});
    }
    c.has_fretted = c.fretted_count > 0;
    c.lowest_fretted_fret = c.has_fretted ? static_cast<std::uint8_t>(low) : 0;
    c.span = c.has_fretted ? static_cast<std::uint8_t>(high - low) : 0;

    const std::optional<HandShape> hand = assign_hand_shape(voicing.fingering, true);
    c.has_hand_shape = hand.has_value();
    c.fingers_used = hand ? base::sat_narrow<std::uint8_t>(hand->fingers_used) : 0;
    c.barre_state = !hand ? kNoHandShape : (hand->barre ? kWithBarre : kNoBarre);

    // Without a hand shape the number of fretted strings stands in for the finger count, so the
    // finger weight still applies.
    const std::uint64_t fingers = hand ? hand->fingers_used : c.fretted_count;
    const std::uint64_t barre = hand && hand->barre ? 1 : 0;
    c.fixed_cost = std::uint64_t{weights.span} * c.span + std::uint64_t{weights.fingers} * fingers +
                   std::uint64_t{weights.barre} * barre;
    return c;
}

}  // namespace fret
