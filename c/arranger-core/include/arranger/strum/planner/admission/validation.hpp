#pragma once
// The structural admission of a guitar score: roles that still agree with
// their style and with one guitar set-up, chord grips that sound the written
// chord on the captured neck, notes that belong to their grip and to exactly
// one stroke, strokes that sweep the strings physically, and rests that are
// really silent. Each check walks one list in order and stops at the first
// violation; nothing is changed.
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "sequencer/timing/entry/clock.hpp"

namespace arranger {

// The roles of the score: each configuration valid, its playing mode, chart
// pulse, source identity and manifest admissible, its texture the one its
// style maps to, the score's tempo within its ceiling, and every role with
// the first role's set-up and hand bounds. No roles pass at once.
std::expected<void, GuitarCaptureError> admit_guitar_roles(const GuitarScore& score);

// The harmonic entries: role index, bounds and order, each string's fret and
// sounding pitch, the string count and span, the stored hand shape, and the
// written chord's characteristic tones, slash bass and material.
std::expected<void, GuitarCaptureError> admit_harmonic_entries(const GuitarScore& score);

// The notes, the gestures that own them, the catalog completeness of every
// harmonic entry, ownership of every note and the rests, against the score's
// clock.
std::expected<void, GuitarCaptureError> admit_notes_and_gestures(const GuitarScore& score,
                                                                 const sequencer::Clock& clock);

// The error of a note, entry or role look-up that a score admitted by the
// checks above cannot fail.
GuitarCaptureError lost_admitted_reference();

// Note key to note. Built from a score's notes, which must outlive it; a
// repeated key keeps its first note.
class GuitarNoteMap {
  public:
    explicit GuitarNoteMap(std::span<const GuitarNote> notes);

    // The note of a key; null when none has it.
    const GuitarNote* find(std::uint64_t key) const noexcept;

  private:
    std::span<const GuitarNote> notes_;
    bool dense_ = true;  // every note's key is its position
    std::vector<std::pair<std::uint64_t, const GuitarNote*>> by_key_;
};

}  // namespace arranger
