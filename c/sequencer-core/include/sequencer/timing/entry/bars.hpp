#pragma once
// Bars of a clock: the bar grid of one clock point and the walk of a window
// bar by bar.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "sequencer/timing/entry/clock.hpp"

namespace sequencer {

struct BarPosition {
    std::uint64_t bar_ordinal = 0;
    std::uint64_t offset_in_bar = 0;

    bool operator==(const BarPosition&) const = default;
};

// Bar ordinal and offset of a tick in the point's bar grid, computed without
// loss; ArithmeticOverflow when the ordinal does not fit in 64 bits (or lies
// before ordinal 0 for a tick ahead of the point's pickup).
std::expected<BarPosition, TimingError> bar_position_in_point(const ClockPoint& point,
                                                              std::uint64_t tick);

// A stretch of one bar under one meter point.
struct ClockSpan {
    std::span<const std::uint8_t> beat_groups;  // borrowed from the clock
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive
    std::uint64_t unit_ticks = 0;
    std::uint64_t bar_ticks = 0;
    std::uint64_t offset_in_bar = 0;  // at start_tick
    std::uint64_t bar_ordinal = 0;
    TimeSignature time_signature;
};

// Walks the window [start, end) of a clock in spans that never cross a bar
// line or a meter point. The window is clamped to the clock's length (a
// reversed window is empty). The clock must outlive the walk.
class ClockSpanWalk {
  public:
    ClockSpanWalk(const Clock& clock, std::uint64_t start, std::uint64_t end);

    friend std::optional<ClockSpan> next_clock_span(ClockSpanWalk& walk);

  private:
    const Clock* clock_;
    std::uint64_t cursor_;
    std::uint64_t end_;
    std::size_t point_index_;
};

// The next span of the walk, or nothing at the window end.
std::optional<ClockSpan> next_clock_span(ClockSpanWalk& walk);

}  // namespace sequencer
