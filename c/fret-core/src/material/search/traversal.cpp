/*
 * Enumerates fingerings depth-first, one string per recursion level, and passes each complete one
 * to evaluate_leaf. All levels write into a single fingering buffer, so a leaf must be evaluated
 * before the walk moves on. Branches are cut by sounding count, inner mutes and fret span, while
 * the shared counters carry the stop flags back up.
 */
#include <algorithm>

#include "internal.hpp"

namespace fret::detail {

namespace {

class Traversal {
  public:
    Traversal(const SearchPlan& plan, const CancelProbe& probe, ResultHeap& heap,
              TraversalCounters& counters)
        : plan_(plan), request_(*plan.request), probe_(probe), heap_(heap), counters_(counters) {}

    // `low` and `high` bound the fretted frets of strings below `depth`
    // (low > high while none is fretted).
    void visit(std::size_t depth, unsigned sounding, bool sounded, bool gap, int low, int high) {
        counters_.nodes += 1;
        // The probe is polled only at multiples of the interval, so a cancel request may wait that
        // many nodes.
        if (counters_.nodes % kVoicingProbeInterval == 0 && probe_ && probe_()) {
            counters_.cancelled = true;
            return;
        }
        if (counters_.nodes >= kVoicingNodeLimit || counters_.leaves == kVoicingLeafLimit) {
            counters_.truncated = true;
            return;
        }
        // Even if all remaining strings sound, the minimum must be reachable: one sounding string
        // at depth 4 of 6 allows three at most.
        if (sounding + (kGuitarStrings - depth) < request_.min_sounding) return;
        if (depth == kGuitarStrings) {
            counters_.leaves += 1;
            evaluate_leaf(plan_, fingering_, heap_);
            return;
        }
        for (const StringState& state : plan_.candidates[depth]) {
            const bool sounds = state.kind != StringKind::Muted;
            // A gap is a mute after a sounding string. Leading mutes never set it, and trailing
            // ones do no harm because nothing sounds after them.
            if (gap && sounds && !request_.interior_mutes_allowed) continue;
            fingering_[depth] = state;
            int next_low = low, next_high = high;
            if (state.kind == StringKind::Fretted) {
                next_low = std::min(low, int{state.fret});
                next_high = std::max(high, int{state.fret});
            }
            const int span = next_low <= next_high ? next_high - next_low : 0;
            if (span > int{request_.max_span}) continue;
            visit(depth + 1, sounding + (sounds ? 1u : 0u), sounded || sounds,
                  gap || (!sounds && sounded), next_low, next_high);
            // Each level must stop here, or its caller would go on with the next candidate.
            if (counters_.truncated || counters_.cancelled) break;
        }
    }

  private:
    const SearchPlan& plan_;
    const VoicingRequest& request_;
    const CancelProbe& probe_;
    ResultHeap& heap_;
    TraversalCounters& counters_;
    Fingering fingering_{};
};

}  // namespace

void traverse_voicings(const SearchPlan& plan, const CancelProbe& probe, ResultHeap& heap,
                       TraversalCounters& counters) {
    Traversal traversal(plan, probe, heap, counters);
    traversal.visit(0, 0, false, false, 255, -1);
}

}  // namespace fret::detail
