#pragma once
// Placing the notes of one hand of a keyboard voicing.
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "harmony/note/chord.hpp"
#include "voicing/error.hpp"

namespace voicing {

// One placed key. Two notes are the same key when their `midi` is equal.
struct VoicedNote {
    float frequency = 0.0f;  // 440 x 2^((midi - 69) / 12) Hz
    std::int16_t midi = 0;
    std::int8_t octave = 0;        // MIDI 60 is octave 4
    std::uint8_t pitch_class = 0;  // C = 0

    bool operator==(const VoicedNote&) const = default;
};

// The notes of one hand, ascending by `midi` without repeats.
struct HandVoicing {
    std::vector<VoicedNote> notes;
    std::int16_t span = 0;  // highest minus lowest `midi`; 0 when empty

    bool operator==(const HandVoicing&) const = default;
};

// What the caller asks of the search. All bounds are MIDI note numbers and
// inclusive.
struct VoicingRequest {
    std::uint64_t max_results = 1;  // 0 counts as 1, above 64 as 64
    std::uint64_t voices = 1;       // per hand; 0 counts as 1
    std::uint16_t range_low = 21;   // the whole keyboard
    std::uint16_t range_high = 108;
    std::uint16_t left_low = 0;
    std::uint16_t left_high = 0;
    std::uint16_t right_low = 0;
    std::uint16_t right_high = 0;
    bool add_fifth = false;    // the left hand adds the chord's fifth
    bool double_bass = false;  // the left hand adds a second bass note
    bool close_gaps = false;   // the right hand closes gaps wider than 14 semitones

    bool operator==(const VoicingRequest&) const = default;
};

// The key of MIDI number `midi`.
VoicedNote note_from_midi(std::int16_t midi);

// The key of `pitch_class` in low..=high nearest to `target` (the lower of two
// at equal distance), or nothing when the range holds none.
std::optional<std::int16_t> nearest_note_of_class(std::int32_t low, std::int32_t high,
                                                  std::uint8_t pitch_class, std::int32_t target);

// The chord's intervals ascending, each dropped whose pitch class repeats the
// one kept just before it; {0} when nothing is left.
std::vector<std::int8_t> chord_tone_intervals(const harmony::Chord& chord);

// Sorts the notes by `midi` and measures the span.
HandVoicing finish_hand(std::vector<VoicedNote> notes);

// The left hand: the bass note near MIDI 40, then the optional fifth and
// doubled bass above it, the lowest min(voices, 3) kept. NoVoicing when the
// hand stays empty or a slash bass has no key in low..=high.
std::expected<HandVoicing, VoicingError> place_left_hand(const harmony::Chord& chord,
                                                         std::uint8_t bass_class, std::int32_t low,
                                                         std::int32_t high,
                                                         const VoicingRequest& request);

// The right hand of one inversion: the chord tones rotated by `inversion`,
// each placed near its place above the root nearest MIDI 60. Ascending; may
// be empty, and holds fewer notes than voices when two land on one key.
std::vector<VoicedNote> place_right_hand(const harmony::Chord& chord,
                                         const std::vector<std::int8_t>& tones,
                                         std::uint64_t inversion, std::int32_t low,
                                         std::int32_t high, const VoicingRequest& request);

}  // namespace voicing
