/*
 * Converts ticks for ALT TIME in two opposite directions. scale_tick_for_alt_time halves or
 * doubles a tick and reports an error when the result would be inexact or overflow, while
 * scale_span_for_alt_time applies the inverse factor to an event span and clamps instead of
 * failing.
 */
#include "arranger/accompaniment/band/finish.hpp"

#include <algorithm>
#include <limits>

#include "arranger/accompaniment/generate/engine/options.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

// 2^63, the smallest tick whose double no longer fits in 64 bits.
constexpr std::uint64_t kHalfRange = std::uint64_t{1} << 63;

}  // namespace

std::expected<std::uint64_t, BandError> scale_tick_for_alt_time(std::uint8_t mode,
                                                                std::uint64_t tick) {
    switch (mode) {
        case kAltTimeHalf:
            if (tick % 2 != 0) {
                return std::unexpected(BandError::options(
                    "Half-time would lose a chord or section boundary at this tick resolution"));
            }
            return tick / 2;
        case kAltTimeDouble:
            if (tick >= kHalfRange) {
                return std::unexpected(BandError::options("ALT TIME timeline overflowed"));
            }
            return tick * 2;
        default:
            return tick;
    }
}

ScaledSpan scale_span_for_alt_time(std::uint8_t mode, std::uint64_t tick, std::uint64_t duration,
                                   std::uint64_t limit) {
    const std::uint64_t last = limit == 0 ? 0 : limit - 1;
    const std::uint64_t end = base::sat_add(tick, duration);
    std::uint64_t new_tick = tick;
    std::uint64_t new_end = end;
    if (mode == kAltTimeDouble) {
        // Halves rounding up without the overflow of (tick + 1) / 2. Ticks 5 to 8 become 3 to 4, a
        // duration of 1.
        new_tick = tick - tick / 2;
        new_end = end - end / 2;
    } else if (mode == kAltTimeHalf) {
        new_tick = tick >= kHalfRange || tick * 2 > last ? last : tick * 2;
        new_end = end >= kHalfRange ? std::numeric_limits<std::uint64_t>::max() : end * 2;
    }
    new_tick = std::min(new_tick, last);
    const std::uint64_t bounded_end = std::min(limit, new_end);
    // A span that collapses or starts at the limit still lasts one tick, even when limit is 0.
    const std::uint64_t new_duration = bounded_end > new_tick ? bounded_end - new_tick : 1;
    return ScaledSpan{new_tick, new_duration};
}

}  // namespace arranger
