/*
 * Settles which drum hits survive when several fall on the same tick. resolve_simultaneous_hits
 * first removes closed hi-hats covered by an open one, then sorts by priority, then keeps one hit
 * per piece and at most two hand-played pieces per tick. Since the last step keeps whatever comes
 * first, the sort order decides what is lost. The dominance test and the kick tick list can also
 * be used on their own.
 */
#include "arranger/accompaniment/generate/engine/drum_hits.hpp"

#include <algorithm>
#include <bitset>

#include "../../../internal/drum_pieces.hpp"
#include "base/sort.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

using internal::is_timekeeping;

// Kick and pedal hi-hat are played by foot, so they don't use up one of the two hands in
// limit_hits_per_tick.
bool is_hand_piece(DrumPiece piece) noexcept {
    return piece != DrumPiece::Kick && piece != DrumPiece::PedalHiHat;
}

// 1 for fills and plain timekeeping strokes, 0 for everything else.
int conflict_rank(const DrumEvent& e) noexcept {
    // Rank 0 sorts first, so an accented or choked timekeeping stroke competes on equal terms with
    // the other non-fill hits, while a plain one gives way to them.
    if (e.fill != 0) return 1;
    const bool plain_timekeeping = is_timekeeping(e.piece) && e.accent == 0 &&
                                   e.articulation != sequencer::kArticulationAccented &&
                                   e.articulation != sequencer::kArticulationChoke;
    return plain_timekeeping ? 1 : 0;
}

bool tick_less(const DrumEvent& a, const DrumEvent& b) noexcept {
    return a.tick < b.tick;
}

}  // namespace

// The candidate is dominated only by a hit on the same tick that is at least as long and at least
// as loud. An accented candidate also needs an existing hit with a non-zero accent. For example, a
// closed hat at velocity 90 is not dominated by an open hat at velocity 80. The mode enables one
// extra pairing beyond identical piece and articulation.
bool event_dominated_by_existing(const DrumEvent& candidate, const DrumEvent& existing,
                                 std::uint8_t mode) noexcept {
    const bool same =
        candidate.piece == existing.piece && candidate.articulation == existing.articulation;
    const bool closed_under_open =
        mode == kDominatedByOpenHiHat && candidate.piece == DrumPiece::ClosedHiHat &&
        existing.piece == DrumPiece::OpenHiHat && candidate.articulation == existing.articulation;
    const bool ride_under_bell =
        mode == kDominatedByRideBell && candidate.piece == DrumPiece::Ride &&
        existing.piece == DrumPiece::Ride && existing.articulation == sequencer::kArticulationBell;
    if (!(same || closed_under_open || ride_under_bell)) return false;
    if (candidate.tick != existing.tick) return false;
    if (existing.duration_ticks < candidate.duration_ticks) return false;
    if (existing.velocity < candidate.velocity) return false;
    return existing.accent != 0 ||
           (candidate.accent == 0 && candidate.articulation != sequencer::kArticulationAccented);
}

// Returns copies, so the list stays valid while events is being erased from. The sort is what
// makes the binary search in drop_closed_hats_under_open_hats work.
std::vector<DrumEvent> open_hi_hats_by_tick(const std::vector<DrumEvent>& events) {
    std::vector<DrumEvent> open;
    for (const DrumEvent& e : events) {
        if (e.piece == DrumPiece::OpenHiHat) open.push_back(e);
    }
    base::stable_sort_strict_weak(open, tick_less);
    return open;
}

// open_hi_hats must be sorted by tick. A plain closed hat goes whenever an unchoked, audible open
// hat shares its tick, even a quieter one; an accented closed hat goes only if the open hat
// dominates it. Choked closed hats stay.
void drop_closed_hats_under_open_hats(std::vector<DrumEvent>& events,
                                      const std::vector<DrumEvent>& open_hi_hats) {
    std::erase_if(events, [&](const DrumEvent& closed) {
        if (closed.piece != DrumPiece::ClosedHiHat) return false;
        const bool plain =
            closed.accent == 0 && closed.articulation != sequencer::kArticulationAccented;
        const auto [first, last] =
            std::equal_range(open_hi_hats.begin(), open_hi_hats.end(), closed, tick_less);
        return std::any_of(first, last, [&](const DrumEvent& open) {
            const bool counts = open.articulation != sequencer::kArticulationChoke &&
                                closed.articulation != sequencer::kArticulationChoke &&
                                open.velocity != 0;
            return counts &&
                   (plain || event_dominated_by_existing(closed, open, kDominatedByOpenHiHat));
        });
    });
}

// Within a tick the order is rank, then fills before non-fills, then ghost strokes last, then
// piece value as the final tie-break. Hits equal on all of these keep their incoming order through
// the stable sort.
bool drum_conflict_order(const DrumEvent& a, const DrumEvent& b) noexcept {
    if (a.tick != b.tick) return a.tick < b.tick;
    const int rank_a = conflict_rank(a);
    const int rank_b = conflict_rank(b);
    if (rank_a != rank_b) return rank_a < rank_b;
    const bool fill_a = a.fill != 0;
    const bool fill_b = b.fill != 0;
    if (fill_a != fill_b) return fill_a;
    const bool ghost_a = a.articulation == sequencer::kArticulationGhost;
    const bool ghost_b = b.articulation == sequencer::kArticulationGhost;
    if (ghost_a != ghost_b) return ghost_b;
    return a.piece < b.piece;
}

void sort_drum_events_by_priority(std::vector<DrumEvent>& events) {
    base::stable_sort_strict_weak(events, drum_conflict_order);
}

// Expects events grouped by tick with the most important first, since it keeps hits greedily. With
// three different hand pieces and a kick on one tick, the first two hand pieces and the kick
// remain.
void limit_hits_per_tick(std::vector<DrumEvent>& events) {
    std::bitset<256> kept_pieces;
    unsigned hands = 0;
    std::uint64_t tick = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const DrumEvent& e = events[i];
        if (i == 0 || e.tick != tick) {
            tick = e.tick;
            kept_pieces.reset();
            hands = 0;
        }
        const auto piece = static_cast<std::size_t>(e.piece);
        if (kept_pieces.test(piece)) continue;
        if (is_hand_piece(e.piece)) {
            if (hands >= 2) continue;
            ++hands;
        }
        kept_pieces.set(piece);
        // Survivors are compacted towards the front in place; the check avoids moving an element
        // onto itself.
        if (kept != i) events[kept] = std::move(events[i]);
        ++kept;
    }
    events.resize(kept);
}

// Closed hats must go before the limit is applied, or a hat that is about to disappear could take
// a hand slot from another piece.
void resolve_simultaneous_hits(std::vector<DrumEvent>& events) {
    const std::vector<DrumEvent> open = open_hi_hats_by_tick(events);
    drop_closed_hats_under_open_hats(events, open);
    sort_drum_events_by_priority(events);
    limit_hits_per_tick(events);
}

// Ticks come out in the order of events, with repeats kept, so they ascend only if the input does.
std::vector<std::uint64_t> kick_ticks(const std::vector<DrumEvent>& events) {
    std::vector<std::uint64_t> ticks;
    for (const DrumEvent& e : events) {
        if (e.piece == DrumPiece::Kick) ticks.push_back(e.tick);
    }
    return ticks;
}

}  // namespace arranger
