#pragma once
// Drum embellishment of styles without a phrase recipe: one seeded snare or
// kick stroke per bar for seeds of class 1 and 2, and the two snare pickups
// of the country feel at the highest drum variation. Pure function on the
// caller's list: safe from any thread.
#include <cstdint>
#include <optional>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct GrooveSettings;
struct GenerationOptions;

// Appends the embellishment strokes to `events` (the caller sorts). A
// stroke is left out when it falls outside its bar or the song, or within a
// sixty-fourth of a quarter of a stroke of its piece; it plays at 0.62 of
// the bar's loudest stroke of its piece (else of the loudest non-ghost).
void embellish_drum_part(const sequencer::Song& song, const GrooveSettings& settings,
                         const GenerationOptions& drum_options, std::vector<DrumEvent>& events);

// A stroke made by the embellishment or the motif at `tick`: labels and role
// of the chord and section holding it, plain, lasting min(section end, chord
// end, tick + max(q / 8, 1)) - tick. None when no chord or no section holds
// the tick.
std::optional<DrumEvent> phrase_stroke(const sequencer::Song& song, std::uint64_t tick,
                                       sequencer::DrumPiece piece, std::uint8_t velocity,
                                       std::uint8_t articulation);

}  // namespace arranger
