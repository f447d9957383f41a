#pragma once
// The generic list operations of the generation engine: event copies, stable
// sorts, in-place filters and small collections. The orders and predicates
// come from the steps that use them; none of these fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/generate/orderings.hpp"
#include "base/sort.hpp"

namespace arranger {

// Independent deep copies.
inline std::vector<BassEvent> clone_bass_events(std::span<const BassEvent> events) {
    return {events.begin(), events.end()};
}
inline std::vector<DrumEvent> clone_drum_events(std::span<const DrumEvent> events) {
    return {events.begin(), events.end()};
}

// Appends `more`, in order.
inline void extend_drum_events(std::vector<DrumEvent>& events, std::span<const DrumEvent> more) {
    events.insert(events.end(), more.begin(), more.end());
}

// Stable sort by a "sorts strictly before" test: equal elements keep their
// order. Safe for tests that are not strict weak orders.
template <typename T, typename Less>
void stable_sort_by(std::vector<T>& items, Less less) {
    base::stable_merge_sort(items, less);
}

// The event orders below are strict weak orders on integer keys, where every
// stable sort gives the same list; lists that are already in order (the
// usual case) cost one pass.
inline void sort_drum_events_by_tick_piece(std::vector<DrumEvent>& events) {
    base::stable_sort_strict_weak(events, drum_event_order);
}
// Sorts indices into `events` by tick, then piece, then index.
inline void sort_drum_event_indices_by_tick_piece(std::vector<std::uint64_t>& indices,
                                                  std::span<const DrumEvent> events) {
    stable_sort_by(indices, [events](std::uint64_t a, std::uint64_t b) {
        if (drum_event_order(events[a], events[b])) return true;
        if (drum_event_order(events[b], events[a])) return false;
        return a < b;
    });
}
inline void sort_bass_events_by_tick(std::vector<BassEvent>& events) {
    base::stable_sort_strict_weak(events, bass_tick_order);
}
inline void sort_bass_events_by_tick_pitch(std::vector<BassEvent>& events) {
    base::stable_sort_strict_weak(events, bass_tick_pitch_order);
}
inline void sort_indices_ascending(std::vector<std::uint64_t>& indices) {
    base::stable_sort_strict_weak(indices, [](std::uint64_t a, std::uint64_t b) { return a < b; });
}

// Stable insertion sort by tick of a short list whose first `sorted_prefix`
// elements are already in order.
template <typename Event>
void insertion_sort_events_by_tick(std::span<Event> events, std::size_t sorted_prefix) {
    for (std::size_t i = std::max<std::size_t>(sorted_prefix, 1); i < events.size(); ++i) {
        for (std::size_t j = i; j > 0 && events[j].tick < events[j - 1].tick; --j) {
            std::swap(events[j], events[j - 1]);
        }
    }
}

// Keeps the elements for which `keep` holds, in their order.
template <typename T, typename Keep>
void retain_if(std::vector<T>& items, Keep keep) {
    std::erase_if(items, [&keep](const T& item) { return !keep(item); });
}

// Keeps the first event of every run of consecutive events on one tick.
void drop_repeated_bass_ticks(std::vector<BassEvent>& events);

// The indices start..end (empty when end <= start).
std::vector<std::uint64_t> collect_index_range(std::uint64_t start, std::uint64_t end);

// The index of the first element of smallest cost, or none for an empty list;
// a later element wins only when strictly cheaper.
template <typename T, typename Cost>
std::optional<std::size_t> first_min_by_cost(std::span<const T> items, Cost cost) {
    if (items.empty()) return std::nullopt;
    std::size_t best = 0;
    auto best_cost = cost(items[0]);
    for (std::size_t i = 1; i < items.size(); ++i) {
        auto c = cost(items[i]);
        if (c < best_cost) {
            best = i;
            best_cost = std::move(c);
        }
    }
    return best;
}

}  // namespace arranger
