#pragma once
// Walking bass: one note on every beat (or every second beat) of every chord,
// stepping through chord tones and leading into the next chord by an
// approach note; and the least-cost search of a walking line through given
// targets. Deterministic for a seed. Pure functions: safe from any thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arranger/bassline/controls.hpp"
#include "arranger/bassline/error.hpp"
#include "arranger/bassline/input.hpp"
#include "arranger/bassline/line.hpp"
#include "harmony/note/chord.hpp"
#include "rhythm/clock/beats.hpp"

namespace arranger {

// Most beats of a walking line (and notes of a walking bass).
inline constexpr std::uint64_t kMaxWalkingBeats = 65'536;
// Widest register of the line search, in semitones.
inline constexpr int kMaxWalkingRange = 36;

// One chord of the walking bass.
struct ChordSpan {
    std::string chord;  // as written in its measure
    float start = 0.0f;
    float end = 0.0f;
    harmony::Chord parsed;
    std::optional<std::string> section_label;
    std::uint8_t section_role = kNoSectionRole;

    bool operator==(const ChordSpan&) const = default;
};

// The input's chords in time order, touching repeats of one chord (same
// text, label and role) merged. A chord text that does not parse gives its
// mapped harmony error; a bad, negative or overlapping time gives "invalid
// bass timing".
std::expected<std::vector<ChordSpan>, BassLineError> collect_chord_spans(const BassInput& input);

// The walking line of the input's chords; the seed picks the first direction
// and the approach notes.
std::expected<BassLine, BassLineError> compose_walking_bass(BassInput input,
                                                            BassLineControls controls,
                                                            std::uint64_t seed);

// The least-cost pitch per beat within low..=high: near each target (its
// pitch class preferred), inside each beat's allowed pitch classes (a 12-bit
// set; an approach beat other than the last may leave it), moving at most a
// fifth from beat to beat and by one or two semitones after an approach
// beat. Fails with "no bass position found" on bad arguments (a register
// wider than 36 or above 127, more than 65,536 beats, lists of unequal
// length, a target above 127, an empty or over-wide allowed set) or when no
// line fits.
std::expected<std::vector<std::uint8_t>, BassLineError> search_walking_line(
    std::span<const std::uint8_t> targets, std::span<const std::uint16_t> allowed,
    std::span<const bool> approach, std::uint8_t low, std::uint8_t high);

// The steps of the walking bass, exposed for their tests.

// Beat positions of the notes of one chord (its own start first, then the
// absolute grid of `step` beats) and the chord's end in beats.
struct WalkingBeats {
    std::vector<double> positions;
    double end = 0.0;
};
std::expected<WalkingBeats, BassLineError> walking_beat_positions(const rhythm::BeatClock& clock,
                                                                  std::uint64_t made, float start,
                                                                  float end, double step);

// The playable pitch of class `pitch_class` in low..=high nearest to
// `current` (the lower one on a tie).
std::expected<int, BassLineError> nearest_chord_root_pitch(std::uint8_t pitch_class, int current,
                                                           int low, int high,
                                                           const BassLineControls& controls);

// The next walking pitch over `chord` from `current` going in `direction`
// (+1 or -1), preferring the chord tone the step counter `counter` points at.
std::expected<int, BassLineError> next_walking_pitch(const harmony::Chord& chord, int current,
                                                     int direction, std::uint64_t counter, int low,
                                                     int high, const BassLineControls& controls);

// The approach note from `current` into `target` (the next chord's first
// pitch): of target - 1, + 1, - 2 and + 2, those in low..=high within a fifth
// of `current` and playable, nearest to `current` first; on equal distance
// the one on the side the line comes from (at or below the target going up,
// above it going down). An even seed takes the best, an odd one the second
// best; with no candidate the note repeats `current`.
int walking_approach_pitch(int target, int current, int direction, std::uint64_t seed, int low,
                           int high, const BassLineControls& controls);

}  // namespace arranger
