#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "harmony/note/error.hpp"

namespace voicing {

// The one error of the voicing search.
struct VoicingError {
    enum class Kind : std::uint8_t {
        Chord,         // the chord name did not parse; `chord` holds the parser's error
        InvalidRange,  // a range of the request is malformed or misses the keyboard
        NoVoicing,     // no voicing fits the request
    };

    Kind kind = Kind::NoVoicing;
    harmony::HarmonyError chord;  // meaningful for Kind::Chord only

    static VoicingError of(Kind kind) { return VoicingError{.kind = kind, .chord = {}}; }
    static VoicingError from_chord(harmony::HarmonyError error) {
        return VoicingError{.kind = Kind::Chord, .chord = std::move(error)};
    }

    // The parser's own text for Chord; "invalid voicing range" and
    // "no voicing fits the request" otherwise.
    std::string to_string() const;

    bool operator==(const VoicingError&) const = default;
};

}  // namespace voicing
