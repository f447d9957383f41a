#pragma once
// The bass line of the pattern styles: one line section per chord, joined in
// time order. The walking style is handed to the walking generator.
// Pure functions: safe from any thread.
#include <expected>
#include <vector>

#include "arranger/bassline/controls.hpp"
#include "arranger/bassline/error.hpp"
#include "arranger/bassline/input.hpp"
#include "arranger/bassline/line.hpp"

namespace arranger {

// The only warning of a line: it has no note.
inline constexpr const char* kEmptyBassLineWarning = "bass line contains no events";

// Style byte of the pattern whose approach notes are re-aimed at their root.
inline constexpr std::uint8_t kWalkingJazzStyle = 3;

std::expected<BassLine, BassLineError> compose_line_bass(BassInput input,
                                                         BassLineControls controls);

// Stable sort by start, then end; times that cannot be compared count as equal.
void sort_line_notes(std::vector<BassLineNote>& notes);

// Moves each half-step-below note that leads straight into a root to the
// neighbour of that root nearest to the note before it (below on a tie).
void retarget_walking_jazz_approaches(std::vector<BassLineNote>& notes,
                                      const BassLineControls& controls);

}  // namespace arranger
