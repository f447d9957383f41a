#pragma once
// The orders the section arrangement keeps its lists in, and the small
// computations the section search shares. Every sort here is stable.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/section_arrangement/admission_model.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// Tick only, stable (the assembled plan's drums; bass uses
// sort_bass_events_by_tick).
inline void sort_drum_events_by_tick(std::vector<DrumEvent>& events) {
    stable_sort_by(events, [](const DrumEvent& a, const DrumEvent& b) { return a.tick < b.tick; });
}

// Texts compare byte by byte, a prefix first; then the value.
inline bool text_value_order(const std::pair<std::string, std::uint64_t>& a,
                             const std::pair<std::string, std::uint64_t>& b) noexcept {
    return a < b;
}

// First value ascending, then the magnitude of the second, then the second
// (so -3 before 3).
inline bool value_offset_order(const std::pair<std::uint64_t, std::int16_t>& a,
                               const std::pair<std::uint64_t, std::int16_t>& b) noexcept {
    if (a.first != b.first) return a.first < b.first;
    const int ma = a.second < 0 ? -a.second : a.second;
    const int mb = b.second < 0 ? -b.second : b.second;
    if (ma != mb) return ma < mb;
    return a.second < b.second;
}

// First ascending, then second ascending.
inline bool value_pair_order(const std::pair<std::uint64_t, std::uint64_t>& a,
                             const std::pair<std::uint64_t, std::uint64_t>& b) noexcept {
    return a < b;
}

// Appends "{source key}: {note}" for each of the section plan's notes.
void collect_section_notes(std::string_view source_key, const AccompanimentPlan& plan,
                           std::vector<std::string>& out);

// The bass events of mapped notes, in order: labels, tick, duration and
// attribute bytes (the source key and note index are dropped).
std::vector<BassEvent> labelled_bass_events(std::span<const MappedBassNote> notes);

// Ticks the hand needs to shift between two witness entries at `ms_per_fret`:
// 0 when `from` is not held, else ceil(ms x |fret difference| x tempo x
// ticks per quarter / 60000), saturating.
std::uint64_t shift_ticks(const sequencer::Song& song, std::uint16_t ms_per_fret,
                          const FretWitnessEntry& from, const FretWitnessEntry& to);

// `start` plus the deviation of every realized line from its written line,
// slot by slot over the shorter list: a dropped note 100000 + 100 x its
// written velocity, else 1000 per semitone (no pitch counts as 0) plus the
// shortening, at most 999. Saturating.
std::uint64_t projection_difference_cost(const SourceBassMap& sources, std::uint64_t start);

}  // namespace arranger
