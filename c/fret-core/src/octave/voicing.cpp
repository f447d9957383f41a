/*
 * Builds the sounding pitches for a fingering, checks a finished voicing, and lists the notes that
 * sound. Pitches and fingering are parallel arrays over the same string index, and the checks
 * exist to keep them in agreement.
 */
#include "fret/octave/voicing.hpp"

namespace fret {

std::expected<Voicing, PhraseArrangementError> realize_voicing(const OpenPitches& open_pitches,
                                                               const Fingering& fingering) {
    Voicing v;
    v.fingering = fingering;
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const int open = open_pitches[i];
        // Tested before the string state, so an excessive open pitch fails even on a muted string.
        if (open > 127) {
            return std::unexpected(
                PhraseArrangementError::invalid_voicing("An open-string pitch exceeds MIDI 127"));
        }
        const StringState s = fingering[i];
        switch (s.kind) {
            case StringKind::Muted:
                v.pitches[i] = {false, 0};
                break;
            case StringKind::Open:
                v.pitches[i] = {true, static_cast<std::uint8_t>(open)};
                break;
            default: {
                // Fretted; a kind byte outside the three states is held to the same rules.
                if (s.fret == 0) {
                    return std::unexpected(PhraseArrangementError::invalid_voicing(
                        "Fret zero must be represented as Open"));
                }
                if (s.fret > kMaxFret) {
                    return std::unexpected(PhraseArrangementError::invalid_voicing(
                        "A fret exceeds the instrument range"));
                }
                const int pitch = open + int{s.fret};
                // The sum is tested as an int before narrowing: open 120 at fret 10 gives 130 and
                // an error.
                if (pitch > 127) {
                    return std::unexpected(PhraseArrangementError::invalid_voicing(
                        "A fretted pitch exceeds MIDI 127"));
                }
                v.pitches[i] = {true, static_cast<std::uint8_t>(pitch)};
                break;
            }
        }
    }
    return v;
}

// Without the open pitches, this can compare only sounding flags and ranges, not whether a pitch
// equals open string plus fret.
std::expected<void, std::string> check_voicing(const Voicing& voicing) {
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const StringState s = voicing.fingering[i];
        const SoundingPitch p = voicing.pitches[i];
        bool bad = false;
        switch (s.kind) {
            case StringKind::Muted:
                // The stored pitch of a muted string is not examined.
                bad = p.sounding;
                break;
            case StringKind::Open:
                bad = !p.sounding || p.pitch > 127;
                break;
            default:
                bad = !p.sounding || s.fret == 0 || s.fret > kMaxFret || p.pitch > 127;
                break;
        }
        if (bad) {
            return std::unexpected(
                std::string("String frets and sounding pitches disagree or exceed their range"));
        }
    }
    return {};
}

std::vector<SoundingNote> sounding_notes(const Voicing& voicing) {
    std::vector<SoundingNote> notes;
    notes.reserve(kGuitarStrings);
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        // Notes follow string index, not pitch, and keep that index so that held strings can be
        // looked up later. There is at most one note per string, which fits the fixed tables of
        // the voice alignment.
        if (voicing.pitches[i].sounding) notes.push_back({i, voicing.pitches[i].pitch});
    }
    return notes;
}

}  // namespace fret
