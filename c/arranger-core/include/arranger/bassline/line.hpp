#pragma once
// What every bass line generator returns: the notes of a line with their fret
// positions, and the line around them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"  // kNoSectionRole
#include "fret/octave/tuning.hpp"

namespace arranger {

// How a bass note is played.
enum class BassArticulation : std::uint8_t {
    Finger = 0,
    Pick = 1,
    PalmMute = 2,
    Slap = 3,
    Pop = 4,
    Ghost = 5,
    Legato = 6,
    Sustain = 7,
};

// "Finger", "Pick", "PalmMute", "Slap", "Pop", "Ghost", "Legato", "Sustain";
// a byte outside the enumeration as its decimal value.
std::string bass_articulation_name(BassArticulation articulation);

// What a note is.
enum class BassNoteTag : std::uint8_t {
    Root = 0,
    Fifth = 1,
    Octave = 2,
    GhostRepeat = 3,
    Approach = 4,
    PalmMute = 5,
    Pick = 6,
    Slap = 7,
    Pop = 8,
    LowB = 9,  // played on a low B string
};

// Note roles. In a walking line `kBassRoleOther` is any other chord tone; in
// a pattern it is the whole step above the root, and `kBassRoleApproach` the
// half step below the root.
inline constexpr std::uint8_t kBassRoleRoot = 0;  // root or slash bass
inline constexpr std::uint8_t kBassRoleFifth = 1;
inline constexpr std::uint8_t kBassRoleOctave = 2;
inline constexpr std::uint8_t kBassRoleThird = 3;
inline constexpr std::uint8_t kBassRoleOther = 4;
inline constexpr std::uint8_t kBassRoleApproach = 5;
inline constexpr std::uint8_t kBassRoleGhost = 6;

// Pitch class that marks "no position" (an unpitched note).
inline constexpr std::uint8_t kNoPositionPitchClass = 12;

// A position whose pitch class is 12 and whose other fields are 0.
fret::FretPosition no_bass_position();
inline bool has_bass_position(const fret::FretPosition& position) {
    return position.pitch.pitch_class != kNoPositionPitchClass;
}

struct BassLineNote {
    std::string chord;  // the chord text the note was made for
    std::vector<BassNoteTag> tags;
    std::optional<std::string> section_label;
    fret::FretPosition position;
    float start = 0.0f;  // seconds
    float end = 0.0f;    // seconds, after start
    float level = 0.0f;  // 0..=1
    std::uint8_t accent = 0;
    std::uint8_t role = kBassRoleRoot;
    BassArticulation articulation = BassArticulation::Finger;
    std::uint8_t section_role = kNoSectionRole;

    bool operator==(const BassLineNote&) const = default;
};

struct BassLine {
    fret::Tuning tuning;
    std::vector<BassLineNote> notes;
    std::vector<std::string> warnings;
    float end = 0.0f;  // seconds
    std::uint8_t style = 0;

    bool operator==(const BassLine&) const = default;
};

}  // namespace arranger
