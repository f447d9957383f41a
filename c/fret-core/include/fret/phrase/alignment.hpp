#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fret/octave/voicing.hpp"
#include "fret/phrase/candidate.hpp"

namespace fret {

// Per string: sounds in both voicings at the same pitch with the same state.
using HeldStrings = std::array<bool, kGuitarStrings>;

HeldStrings held_strings(const Voicing& from, const Voicing& to);

// One step of a note alignment: a match (both notes and their interval), a
// dropped note (from only) or an added note (to only).
struct AlignmentStep {
    std::optional<SoundingNote> from;
    std::optional<SoundingNote> to;
    std::optional<std::int16_t> interval;  // to pitch minus from pitch, for a match

    bool operator==(const AlignmentStep&) const = default;
};

struct VoiceAlignment {
    std::uint16_t movement = 0;  // semitones moved by matched notes
    std::uint8_t added = 0;
    std::uint8_t dropped = 0;

    bool operator==(const VoiceAlignment&) const = default;
};

// The cheapest edit from notes `a` to notes `b` (each sorted by pitch, at
// most six) that matches every held string with itself. On equal cost a
// match wins over a drop and a drop over an add.
VoiceAlignment align_voices(const std::vector<SoundingNote>& a, const std::vector<SoundingNote>& b,
                            const HeldStrings& held, const TransitionWeights& weights);

// The steps of that alignment, from the lowest notes up.
std::vector<AlignmentStep> alignment_steps(const std::vector<SoundingNote>& a,
                                           const std::vector<SoundingNote>& b,
                                           const HeldStrings& held,
                                           const TransitionWeights& weights);

}  // namespace fret
