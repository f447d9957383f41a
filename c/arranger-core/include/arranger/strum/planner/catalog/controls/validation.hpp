#pragma once
// Proof that a guitar score obeys the comping controls it carries: every
// hold and shot has its full-chord stroke at its exact tick, no strum runs
// across a suppressed attack boundary, every hold continuation follows its
// hold, and every held string is released exactly where the hold, the next
// chord change or the string's own next note requires.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>

#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"

namespace arranger {

// A harmonic entry that has notes, with its first note onset.
struct SoundingEntry {
    std::uint64_t entry_index = 0;
    std::uint64_t first_onset = 0;

    bool operator==(const SoundingEntry&) const = default;
};

// Success when the score has no playback instructions or obeys them all;
// otherwise the first refusal. Expects a score whose notes, gestures and
// entries passed the structural admission.
std::expected<void, GuitarCaptureError> admit_guitar_controls(const GuitarScore& score);

// Index of the first sounding entry (ascending by entry index) after the
// gesture's own entry; none when no later entry sounds.
std::optional<std::size_t> next_sounding_entry(std::span<const SoundingEntry> entries,
                                               const GuitarGesture& gesture) noexcept;

}  // namespace arranger
