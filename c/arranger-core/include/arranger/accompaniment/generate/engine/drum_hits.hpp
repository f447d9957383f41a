#pragma once
// Rules over a part's drum hits: what one drummer can strike at once (a
// closed hi-hat cannot sound under a ringing open one, a drum is struck once
// per instant, two hands), the order those rules are applied in, and the kick
// ticks that touch measures bass notes against. Pure functions that edit the
// caller's list: safe from any thread.
#include <cstdint>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// Pairing modes of `event_dominated_by_existing`.
inline constexpr std::uint8_t kDominatedByOpenHiHat = 0;  // closed hi-hat under an open one
inline constexpr std::uint8_t kDominatedByRideBell = 1;   // ride stroke under a ride bell

// True when `existing` makes `candidate` redundant: the two are paired (same
// piece and articulation; or, by mode, a closed hi-hat under an open hi-hat
// of the same articulation, or a ride stroke under a bell), share the tick,
// the existing hit lasts at least as long and is at least as loud, and it is
// accented unless the candidate is neither accented nor of articulation 2.
bool event_dominated_by_existing(const DrumEvent& candidate, const DrumEvent& existing,
                                 std::uint8_t mode) noexcept;

// Copies of the open hi-hat hits, ordered by tick (equal ticks in list order).
std::vector<DrumEvent> open_hi_hats_by_tick(const std::vector<DrumEvent>& events);

// Removes every closed hi-hat that a ringing open hi-hat of its tick masks:
// an open hit with velocity above 0, neither hit a choke, and the closed hit
// plain (not accented, articulation not 2) or dominated by the open one.
// `open_hi_hats` comes from `open_hi_hats_by_tick`. Survivors keep their order.
void drop_closed_hats_under_open_hats(std::vector<DrumEvent>& events,
                                      const std::vector<DrumEvent>& open_hi_hats);

// The conflict order: tick; then plain timekeeping strokes and fills after
// everything else; then fills first; then non-ghost first; then piece.
bool drum_conflict_order(const DrumEvent& a, const DrumEvent& b) noexcept;

// Stable sort by `drum_conflict_order`.
void sort_drum_events_by_priority(std::vector<DrumEvent>& events);

// On a list sorted by `drum_conflict_order`: removes a second hit of a piece
// on one tick, and hand strokes (every piece but kick and pedal hi-hat) after
// the second on one tick. Survivors keep their order.
void limit_hits_per_tick(std::vector<DrumEvent>& events);

// The three rules in order: closed hi-hats under open ones, the conflict
// order, then one stroke per piece and two hands per tick.
void resolve_simultaneous_hits(std::vector<DrumEvent>& events);

// The tick of every kick, in list order.
std::vector<std::uint64_t> kick_ticks(const std::vector<DrumEvent>& events);

}  // namespace arranger
