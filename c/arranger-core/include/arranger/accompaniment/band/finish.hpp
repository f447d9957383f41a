#pragma once
// The band finishing pass: the tick rules of the ALT TIME modes.
#include <cstdint>
#include <expected>

#include "arranger/accompaniment/band/error.hpp"

namespace arranger {

// A tick of the written song on the ALT TIME timeline: half time (1) halves
// it and refuses an odd tick ("Half-time would lose a chord or section boundary
// at this tick resolution"), double time (2) doubles it and refuses a tick of
// 2^63 or more ("ALT TIME timeline overflowed"); other modes keep it. Refusals
// are options errors.
std::expected<std::uint64_t, BandError> scale_tick_for_alt_time(std::uint8_t mode,
                                                                std::uint64_t tick);

struct ScaledSpan {
    std::uint64_t tick = 0;
    std::uint64_t duration = 0;

    bool operator==(const ScaledSpan&) const = default;
};

// A span of the ALT TIME timeline mapped back onto a written song of `limit`
// ticks: half time (1) doubles start and end, double time (2) halves them
// rounding up, other modes keep them. The start stays below the limit (0 for
// a limit of 0) and the duration is at least 1. Never fails.
ScaledSpan scale_span_for_alt_time(std::uint8_t mode, std::uint64_t tick, std::uint64_t duration,
                                   std::uint64_t limit);

}  // namespace arranger
