#pragma once
// Where the catalog bass meets the meter: the samba's late sixteenth pulled
// a sixteenth earlier under a swung or triplet feel. Pure function: safe
// from any thread.
#include <cstdint>

namespace sequencer {
struct Song;
}

namespace arranger {

struct CatalogClock;
struct GrooveSettings;

// Style kind whose bass anticipates the fourth sixteenth of a pulse.
inline constexpr std::uint8_t kLateSixteenthStyleKind = 46;

// For style kind 46 under a swing or triplet feel (not on a uniform clock in
// a compound meter): a tick on the fourth sixteenth of its measure's pulse,
// inside a chord, moves a quarter pulse earlier unless it is the chord's
// start or would leave the chord. Every other tick comes back unchanged.
std::uint64_t late_sixteenth_bass_shift(const sequencer::Song& song, const GrooveSettings& settings,
                                        std::uint8_t style_kind, const CatalogClock& clock,
                                        std::uint64_t tick);

}  // namespace arranger
