#pragma once
// The input of the legacy bass line generators: the song's chords grouped
// into sections like the drums' measures. Pure function: safe from any thread.
#include <cstdint>
#include <vector>

#include "arranger/bassline/input.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// `collect_drum_measures` over the chord positions; every grouped section
// becomes a `BassInputSection` (`bass_section_spans`), the loose measures
// pass through unchanged.
BassInput bass_input_measures(const sequencer::Song& song,
                              const std::vector<std::uint64_t>& chord_positions);

}  // namespace arranger
