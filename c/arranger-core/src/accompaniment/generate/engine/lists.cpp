/*
 * Small list helpers: one thins bass events that share a tick, the other builds a run of indices.
 */
#include "arranger/accompaniment/generate/engine/lists.hpp"

namespace arranger {

// Compares neighbours only, so events must be ordered by tick; the first of each run survives.
void drop_repeated_bass_ticks(std::vector<BassEvent>& events) {
    auto last =
        std::unique(events.begin(), events.end(),
                    [](const BassEvent& a, const BassEvent& b) { return a.tick == b.tick; });
    events.erase(last, events.end());
}

// The end is excluded: 2 and 5 give 2, 3, 4. The early return also keeps end - start from
// wrapping.
std::vector<std::uint64_t> collect_index_range(std::uint64_t start, std::uint64_t end) {
    std::vector<std::uint64_t> indices;
    if (end <= start) return indices;
    indices.reserve(static_cast<std::size_t>(end - start));
    for (std::uint64_t i = start; i < end; ++i) indices.push_back(i);
    return indices;
}

}  // namespace arranger
