#pragma once
// Pieces of the guitar chord search shared by its entry, traversal and leaf
// evaluation.
#include <array>
#include <cstdint>
#include <vector>

#include "fret/material/search.hpp"

namespace fret::detail {

// A validated request with its per-string candidate states.
struct SearchPlan {
    const VoicingRequest* request = nullptr;
    std::array<std::vector<StringState>, kGuitarStrings> candidates;
    std::array<bool, 12> chord_tone{};  // pitch class is among the chord tones
};

// Keeps the `capacity` smallest voicings seen, under the voicing order.
class ResultHeap {
  public:
    explicit ResultHeap(std::uint64_t capacity) : capacity_(capacity) {}

    // False when a voicing of this cost and fingering would be dropped at once,
    // so the caller can skip building it.
    bool admits(float cost, const Fingering& fingering) const;
    void push(VoicingResult result);
    // The kept voicings, cheapest first.
    std::vector<VoicingResult> take_sorted();

  private:
    std::uint64_t capacity_;
    std::vector<VoicingResult> entries_;
};

struct TraversalCounters {
    std::uint64_t nodes = 0;
    std::uint64_t leaves = 0;
    bool truncated = false;
    bool cancelled = false;
};

// Depth-first enumeration of the fingerings of `plan`.
void traverse_voicings(const SearchPlan& plan, const CancelProbe& probe, ResultHeap& heap,
                       TraversalCounters& counters);

// Tests one complete fingering and pushes it to the heap when it qualifies.
void evaluate_leaf(const SearchPlan& plan, const Fingering& fingering, ResultHeap& heap);

}  // namespace fret::detail
