/*
 * Prices the move from one candidate to the next and can break that price into its parts. Measured
 * differences between the two fingerings and the alignment of their voices are multiplied by the
 * weights and summed. transition_cost returns only the sum for the edge tables, while
 * explain_transition takes the same steps and keeps the details. The two must change together, or
 * the reported costs will no longer match those the search compared.
 */
#include "fret/phrase/transition.hpp"

#include <cstdlib>

namespace fret {

namespace {

// Widening to int first lets -32768 yield 32768, which a 16-bit signed value cannot hold.
std::uint64_t magnitude(std::int16_t value) {
    return static_cast<std::uint64_t>(std::abs(int{value}));
}

}  // namespace

std::uint64_t TransitionCost::total() const {
    // Wrapping unsigned sum.
    return voice_movement + note_change + bass_movement + top_movement + hand_shift + fret_travel +
           finger_change + string_change;
}

TransitionFeatures transition_features(const PhraseCandidate& from, const PhraseCandidate& to) {
    TransitionFeatures f;
    // Relies on notes being sorted by pitch. Intervals run from the old note to the new, so a bass
    // going from 40 to 43 gives 3 and the reverse gives -3. The pair flag tells an interval of 0
    // from having no notes to compare.
    if (!from.notes.empty() && !to.notes.empty()) {
        f.bass_pair = 1;
        f.bass_interval =
            static_cast<std::int16_t>(int{to.notes.front().pitch} - int{from.notes.front().pitch});
        f.top_pair = 1;
        f.top_interval =
            static_cast<std::int16_t>(int{to.notes.back().pitch} - int{from.notes.back().pitch});
    }
    // The shift follows the lowest fretted fret and needs fretted strings on both sides; a voicing
    // with none has a stored 0 that is not a hand position.
    if (from.has_fretted && to.has_fretted) {
        f.hand_pair = 1;
        f.hand_shift =
            static_cast<std::int16_t>(int{to.lowest_fretted_fret} - int{from.lowest_fretted_fret});
    }
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const StringState a = from.voicing.fingering[i];
        const StringState b = to.voicing.fingering[i];
        const bool fretted_a = a.kind == StringKind::Fretted;
        const bool fretted_b = b.kind == StringKind::Fretted;
        bool kept = false;
        // Fret 3 to 5 on one string adds 2 to the travel, one lift and one placement. Fret 3 to 3
        // counts as kept, and open to fret 2 is one placement with no travel.
        if (fretted_a && fretted_b) {
            f.fret_travel =
                static_cast<std::uint16_t>(f.fret_travel + std::abs(int{b.fret} - int{a.fret}));
            kept = a.fret == b.fret;
            if (kept) f.kept_fingers += 1;
        }
        if (fretted_a && !kept) f.lifted_fingers += 1;
        if (fretted_b && !kept) f.placed_fingers += 1;

        // Frets are compared only on fretted strings, so the fret stored for another kind cannot
        // make a string look changed.
        const bool same_state = a.kind == b.kind && (!fretted_a || a.fret == b.fret);
        const SoundingPitch p = from.voicing.pitches[i];
        const SoundingPitch q = to.voicing.pitches[i];
        const bool same_sound =
            (!p.sounding && !q.sounding) || (p.sounding && q.sounding && p.pitch == q.pitch);
        // Either a new state or a new sound marks the string, and it counts once even when both
        // differ.
        if (!(same_state && same_sound)) f.changed_strings += 1;
    }
    return f;
}

// Each weight is widened to 64 bits before multiplying, so the product is not cut to a narrower
// type. Direction does not matter: a bass weight of 2 costs 10 for an interval of -5 or 5. A
// missing pair costs 0.
TransitionCost transition_components(const VoiceAlignment& alignment,
                                     const TransitionFeatures& features,
                                     const TransitionWeights& w) {
    TransitionCost c;
    c.voice_movement = std::uint64_t{w.voice_movement} * alignment.movement;
    c.note_change =
        std::uint64_t{w.note_change} * (std::uint64_t{alignment.added} + alignment.dropped);
    c.bass_movement =
        features.bass_pair ? std::uint64_t{w.bass_movement} * magnitude(features.bass_interval) : 0;
    c.top_movement =
        features.top_pair ? std::uint64_t{w.top_movement} * magnitude(features.top_interval) : 0;
    c.hand_shift =
        features.hand_pair ? std::uint64_t{w.hand_shift} * magnitude(features.hand_shift) : 0;
    c.fret_travel = std::uint64_t{w.fret_travel} * features.fret_travel;
    c.finger_change = std::uint64_t{w.finger_change} *
                      (std::uint64_t{features.lifted_fingers} + features.placed_fingers);
    c.string_change = std::uint64_t{w.string_change} * features.changed_strings;
    return c;
}

std::uint64_t transition_cost(const PhraseCandidate& from, const PhraseCandidate& to,
                              const TransitionWeights& weights) {
    // Held strings come first because the voice alignment takes them as input.
    const HeldStrings held = held_strings(from.voicing, to.voicing);
    const VoiceAlignment alignment = align_voices(from.notes, to.notes, held, weights);
    const TransitionFeatures features = transition_features(from, to);
    return transition_components(alignment, features, weights).total();
}

TransitionExplanation explain_transition(const PhraseCandidate& from, const PhraseCandidate& to,
                                         const TransitionWeights& weights) {
    TransitionExplanation e;
    const HeldStrings held = held_strings(from.voicing, to.voicing);
    const VoiceAlignment alignment = align_voices(from.notes, to.notes, held, weights);
    e.features = transition_features(from, to);
    e.components = transition_components(alignment, e.features, weights);
    e.voice_movement = alignment.movement;
    e.notes_added = alignment.added;
    e.notes_dropped = alignment.dropped;
    // Given the same notes, held strings and weights as align_voices above; keep the two calls
    // alike so the listed steps belong to the counts already stored.
    e.alignment = alignment_steps(from.notes, to.notes, held, weights);
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        if (held[i]) e.held_strings.push_back(i);
    }
    for (const SoundingNote& a : from.notes) {
        bool shared = false;
        for (const SoundingNote& b : to.notes) shared = shared || b.pitch == a.pitch;
        if (!shared) continue;
        // The notes are in pitch order, so equal pitches are adjacent and looking at the last
        // entry is enough to drop repeats: 40, 52, 52 against 52, 57 gives a single 52.
        if (!e.common_pitches.empty() && e.common_pitches.back() == a.pitch) continue;
        e.common_pitches.push_back(a.pitch);
    }
    return e;
}

}  // namespace fret
