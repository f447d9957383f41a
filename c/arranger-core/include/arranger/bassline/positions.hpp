#pragma once
// Where bass notes are played: fret positions for exact pitches and for pitch
// classes, and the notes of the pattern lines built from timed cells.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "arranger/bassline/controls.hpp"
#include "arranger/bassline/error.hpp"
#include "arranger/bassline/line.hpp"
#include "fret/octave/tuning.hpp"

namespace harmony {
struct Chord;
}

namespace arranger {

// What a pattern cell plays. Any other value is played as the root.
enum class BassTargetKind : std::uint8_t {
    Root = 0,  // root or slash bass
    Fifth = 1,
    Octave = 2,
    Third = 3,
    WholeStepAbove = 4,
    HalfStepBelow = 5,
    Ghost = 6,  // repeat of the anchor
};

// One pattern cell placed in time.
struct TimedCell {
    float start = 0.0f;  // seconds
    float end = 0.0f;    // seconds
    float level = 0.0f;
    float gate = 0.0f;  // share of the step that sounds
    std::uint8_t target_kind = 0;
    BassArticulation articulation = BassArticulation::Finger;
    std::uint8_t accent = 0;

    bool operator==(const TimedCell&) const = default;
};

// A position with its cost, as the position choice ranks them.
struct BassPositionCandidate {
    fret::FretPosition position;
    float score = 0.0f;
};

// The ranking of position candidates: score ascending (scores that cannot be
// compared count as equal), then fret, then string number. Not a strict weak
// order; sort with base::stable_merge_sort.
bool bass_position_order(const BassPositionCandidate& a, const BassPositionCandidate& b);

// Where the exact `pitch` is played: the lowest fret, then the lowest string,
// among the positions up to the highest fret (open strings only with the
// open-strings flag). No position (pitch class 12) when there is none.
fret::FretPosition bass_position_for_pitch(std::int16_t pitch, const BassLineControls& controls);

// Cost of a position; lower is better. The distance to `reference` (or, with
// no reference, the height above the lowest string) plus 0.12 a fret, plus
// 0.08 a string number with the string-cost flag, minus 0.35 for an open
// string with the open-strings flag.
float score_bass_candidate(const fret::FretPosition& position, bool use_reference,
                           std::int16_t reference, const BassLineControls& controls);

// The cheapest allowed position of `pitch_class` up to the highest fret, or
// "no bass position found".
std::expected<fret::FretPosition, BassLineError> best_bass_position(
    std::uint8_t pitch_class, const BassLineControls& controls, bool use_reference,
    std::int16_t reference);

// The note of one timed pattern cell over `chord`; `anchor` is the position
// of the chord's bass (root or slash bass) chosen without a reference.
std::expected<BassLineNote, BassLineError> build_line_note(
    std::string_view chord_text, const harmony::Chord& chord, const fret::FretPosition& anchor,
    const TimedCell& cell, const BassLineControls& controls,
    const std::optional<std::string>& section_label, std::uint8_t section_role);

}  // namespace arranger
