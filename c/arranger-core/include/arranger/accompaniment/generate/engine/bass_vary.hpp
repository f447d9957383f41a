#pragma once
// Bass variation: seeds of class 1 and 2 add one fifth or third per bar to
// a legacy bass line, copied from the note that sounds at that moment; and
// the pieces the bass embellishment shares with it. Pure functions that edit
// the caller's list: safe from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct GrooveSettings;
struct GenerationOptions;

// The note a new note at `tick` copies: scanning `events` from the last
// towards the first, the first one starting at or before the tick that has
// a pitch, is no ghost repeat and carries `chord_id` as its chord label.
std::optional<std::size_t> bass_model_index(std::span<const BassEvent> events, std::uint64_t tick,
                                            const std::string& chord_id);

// The pitch of class `pitch_class` in max(p - 7, 0)..=min(p + 7, 127)
// nearest to p, the lower on a tie; none when the window holds no such pitch.
std::optional<std::uint8_t> nearest_pitch_in_window(std::uint8_t p, std::uint8_t pitch_class);

// Inserts `note` at its tick: the last event starting before that tick is
// cut to end there at the latest, the note appended, and the list stably
// sorted by tick, then pitch.
void insert_bass_note(std::vector<BassEvent>& events, BassEvent note);

// The variation pass: nothing for seed class 0 (seed minus the default seed,
// modulo 3) or `bass_variation` 0; class 1 adds a fifth 1.5 beats into each
// bar, class 2 a third 2.5 beats in. The note replaces a nearby off-beat note
// or fills the room up to the next note or the chord end.
void vary_bass(const sequencer::Song& song, const GrooveSettings& settings,
               const GenerationOptions& bass_policy, std::vector<BassEvent>& events);

}  // namespace arranger
