#pragma once
// Pieces of the phrase motif steps: thinning the bass and drums to a phrase
// recipe's grid, approach-note candidates and their order, the inputs of a
// bass re-voicing and the nearest pitch of a class. The bass line kept after
// a motif note is inserted follows `bass_tick_pitch_order`. Pure functions:
// safe from any thread.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/bassline/line.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// Lowest and highest bass pitch of approach notes and chord tones.
inline constexpr std::uint8_t kMotifBassLow = 28;
inline constexpr std::uint8_t kMotifBassHigh = 55;

// Removes bass events off the recipe's grid, in place: a chord's first note
// always stays; recipe 3 keeps quarters and the bar's last eighth, recipes 6
// and 9 keep half notes. Positions are absolute ticks.
void thin_bass_for_phrase(std::vector<BassEvent>& events, const sequencer::Song& song,
                          std::uint8_t recipe, std::uint64_t bar, std::uint64_t quarter);

// Removes drum hits off the recipe's grid, in place: recipes 12 and 13 keep
// ride hits on quarters (12 also every hit of each fourth bar), recipe 6 keeps
// hi-hats on eighths and kicks on the bar and half bar, recipe 9 keeps closed
// hi-hats on quarters. Other pieces and recipes are kept.
void thin_drums_for_phrase(std::vector<DrumEvent>& events, std::uint8_t recipe, std::uint64_t bar,
                           std::uint64_t quarter);

// Target - 2, - 1, + 1, + 2 kept when inside the bass range 28..=55 and less
// than 8 semitones from the reference.
std::vector<std::uint8_t> approach_candidates(std::uint8_t target, std::uint8_t reference);

// Stable order by distance from the reference, nearest first.
void approach_candidate_order(std::vector<std::uint8_t>& candidates, std::uint8_t reference);

// The pitch of every event that has one, in order.
std::vector<std::uint8_t> motif_pitch_list(std::span<const BassEvent> events);

// Per event: an approach note followed by a root.
std::vector<bool> approach_flags(std::span<const BassEvent> events);

// Per event, a 12-bit pitch-class set: its own pitch class, or for a note
// that is no root and stands inside a chord but not at its start, the
// classes of that chord (its own class when the symbol does not parse).
std::vector<std::uint16_t> pitch_class_masks(std::span<const BassEvent> events,
                                             const sequencer::Song& song);

// (distance, pitch) of the pitch of class `pitch_class` in low..=high nearest
// to `reference`, starting from `seed`; the pair held so far (the seed, or a
// lower pitch) wins a tie.
std::pair<std::uint8_t, std::uint8_t> nearest_pitch_of_class(
    std::uint8_t pitch_class, std::uint8_t reference, std::uint8_t low, std::uint8_t high,
    std::pair<std::uint8_t, std::uint8_t> seed) noexcept;

}  // namespace arranger
