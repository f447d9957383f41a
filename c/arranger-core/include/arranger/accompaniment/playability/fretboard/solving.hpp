#pragma once
// The bass fretboard search: a layered shortest path over hand states, one
// layer per kept note, with feasibility rules in milliseconds converted to
// ticks at a stated tempo. Optional notes that no hand state can reach are
// left out; notes may be released early so the hand has time to shift.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/fretboard/hand_limits.hpp"
#include "arranger/accompaniment/playability/fretboard/reachability.hpp"
#include "fret/octave/tuning.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// Frets a hand state may use, and the hand positions it may take.
inline constexpr std::uint8_t kBassHighestFret = 12;
inline constexpr std::uint8_t kBassHighestAnchor = 12;

// The hand states that play pitch class `pitch_class` (0..=11) on `tuning`:
// for each place on frets 0..=12 sounding MIDI 28..=55 (by string from the
// lowest, frets ascending), each anchor 1..=12 whose window holds the fret
// (any anchor for an open string), two states, one per finger or stroke of
// the limits' technique.
std::vector<BassHandState> bass_hand_positions(const BassHandLimits& limits,
                                               const fret::Tuning& tuning,
                                               std::uint8_t pitch_class);

// One position list per value of start..end (end exclusive), each built for
// the value modulo 12; the range 0..12 gives the table indexed by pitch class.
// An empty range gives an empty table.
std::vector<std::vector<BassHandState>> hand_positions_by_pitch_class(std::int16_t start,
                                                                      std::int16_t end,
                                                                      const BassHandLimits& limits,
                                                                      const fret::Tuning& tuning);

// One node of a search layer.
struct BassLayerState {
    std::uint64_t cost = 0;  // accumulated
    std::uint64_t predecessor = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t release = 0;  // ticks the previous kept note is released early
    BassHandState position;

    bool operator==(const BassLayerState&) const = default;
};

// A feasible move between two hand states: its cost and its early release.
struct BassMove {
    std::uint64_t cost = 0;
    std::uint64_t release = 0;

    bool operator==(const BassMove&) const = default;
};

// What a move from a note e to the next kept note f depends on besides the
// two hand states; computed once per pair of notes.
struct BassNotePair {
    std::uint64_t onset_gap = 0;      // start(f) - start(e)
    std::uint64_t after_release = 0;  // start(f) - end(e)
    std::uint64_t release_limit = 0;  // most ticks e may be released early
    int written_interval = 0;         // pitch(f) - pitch(e)
    bool approach = false;            // e resolves as an approach
    bool passing = false;             // bounded written passing motion
    bool octave = false;              // written octave to keep
};

// The transition rule of the search at one tempo.
class BassTransitionRule {
  public:
    BassTransitionRule(const BassHandLimits& limits, std::uint16_t ticks_per_quarter, float tempo,
                       std::uint16_t release_ms, std::uint8_t gate_percent, bool motion_rules);

    // Both notes must be pitched, e ending at or before f's start.
    BassNotePair pair(const BassEvent& e, const BassEvent& f) const;

    // The move from `a` (playing e) to `b` (playing f), or none when the hand
    // cannot make it. It is feasible when the three tests below allow it
    // (pitches, onset, shift from a fretted or an open `a`) and costs 20 per
    // fret of hand position moved, 5 per string crossed, 2 more with the same
    // finger or stroke and 1 more for a late shift.
    std::optional<BassMove> move(const BassNotePair& pair, const BassHandState& a,
                                 const BassHandState& b) const;

    // Whether the written motion and the leap allow going from pitch `from`
    // to pitch `to`.
    bool pitches_allow(const BassNotePair& pair, std::uint8_t from, std::uint8_t to) const;
    // Whether the onsets lie far enough apart to cross `strings` strings with
    // the same (or another) finger or stroke.
    bool onset_allows(const BassNotePair& pair, bool same, std::uint8_t strings) const;
    // The hand shift over `frets` frets of hand position from a fretted (or
    // an open) note: its early release of that note and whether it comes
    // late, or none when it cannot be made.
    struct Shift {
        std::uint64_t release = 0;
        bool late = false;
    };
    std::optional<Shift> shift(const BassNotePair& pair, bool fretted, std::uint8_t frets) const;

  private:
    BassHandLimits limits_;
    bool motion_rules_ = true;
    std::uint8_t gate_percent_ = 100;
    std::uint64_t release_allowance_ = 0;
    // Least onset distance by [same finger or stroke][strings crossed].
    std::vector<std::uint64_t> onset_ticks_[2];
    // Hand-shift ticks by frets of hand position moved.
    std::vector<std::uint64_t> shift_ticks_;
};

// The best (total, predecessor) pair of a candidate so far, with the release
// of that move.
struct BassPredecessor {
    std::uint64_t total = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t index = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t release = 0;

    bool found() const { return index != std::numeric_limits<std::uint64_t>::max(); }
};

// Scans `previous` in index order; a feasible state's total (its cost + the
// move's cost + `own_cost`) replaces the best pair when smaller, or equal
// with a smaller index. `move` maps a previous hand state to an optional
// BassMove. Starts from `best` and returns the final pair.
template <typename Move>
BassPredecessor best_predecessor(std::span<const BassLayerState> previous, Move&& move,
                                 std::uint64_t own_cost, BassPredecessor best) {
    for (std::size_t i = 0; i < previous.size(); ++i) {
        const std::optional<BassMove> step = move(previous[i].position);
        if (!step) continue;
        const std::uint64_t total = previous[i].cost + step->cost + own_cost;
        if (total < best.total || (total == best.total && i < best.index)) {
            best = {total, i, step->release};
        }
    }
    return best;
}

// The index of the state of least cost, the earliest on a tie; none for an
// empty layer.
std::optional<std::size_t> cheapest_state(std::span<const BassLayerState> layer);

// Appends the position of every state of `run`, in order.
void layer_positions(std::span<const BassLayerState> run, std::vector<BassHandState>& out);

// Solves `events` for one hand. Checks, in order: the limits; the song
// (InvalidTimeline with its text); the tempo (finite, at most 320 BPM, at
// least the song's); at most 16,384 events; per event a pitch in 28..=55,
// a nonempty, in-bounds, ordered and monophonic span, and an articulation the
// technique can play. On success `events` becomes the realized notes (kept
// notes in time order, pitches and durations as realized); on failure it is
// unchanged.
std::expected<BassReachability, BassFretboardError> solve_bass_fretboard_reachability(
    const BassHandLimits& limits, const sequencer::Song& song, std::vector<BassEvent>& events,
    std::uint16_t release_ms, std::uint8_t gate_percent, bool motion_rules, float tempo);

// The solver with the written-motion rules on, after checking the release
// (0..=1000 ms) and the retained gate (1..=100 percent).
std::expected<BassReachability, BassFretboardError> plan_bass_fretboard_with_release(
    const BassHandLimits& limits, const sequencer::Song& song, std::vector<BassEvent>& events,
    std::uint16_t release_ms, std::uint8_t gate_percent, float tempo);

}  // namespace arranger
