/*
 * Chooses the order in which the search visits the steps: as written for an open phrase, or
 * rotated for a loop so that a step with the fewest eligible candidates comes first.
 */
#include "fret/phrase/layout.hpp"

namespace fret {

PhraseOrdering order_phrase(const std::vector<std::vector<std::uint64_t>>& eligible, bool loops) {
    const std::size_t n = eligible.size();
    PhraseOrdering o;
    if (!loops) {
        for (std::size_t i = 0; i < n; ++i) o.order.push_back(i);
        o.edges = n == 0 ? 0 : n - 1;
        o.start = 0;
        return o;
    }
    std::size_t start = 0;
    // Sizes 4, 2, 3, 2 give start 1 and order 1, 2, 3, 0, since the strict comparison keeps the
    // earliest of equals.
    for (std::size_t i = 1; i < n; ++i) {
        if (eligible[i].size() < eligible[start].size()) start = i;
    }
    for (std::size_t k = 0; k < n; ++k) o.order.push_back((start + k) % n);
    o.edges = n;
    o.start = start;
    return o;
}

}  // namespace fret
