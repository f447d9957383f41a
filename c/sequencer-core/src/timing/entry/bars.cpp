/*
 * Converts ticks to bar positions and cuts a tick range into spans that each lie within one bar
 * and under one meter point. bar_position_in_point does the arithmetic for one point, and
 * next_clock_span calls it while it moves a ClockSpanWalk forward to the end of its range. The
 * walk keeps a plain pointer to the clock, which must outlive it.
 */
#include "sequencer/timing/entry/bars.hpp"

#include <algorithm>
#include <limits>

#include "../../internal/wide.hpp"
#include "base/numeric.hpp"

namespace sequencer {

using internal::i128;

std::expected<BarPosition, TimingError> bar_position_in_point(const ClockPoint& point,
                                                              std::uint64_t tick) {
    const auto overflow = std::unexpected(TimingError::of(TimingError::Kind::ArithmeticOverflow));
    if (point.bar_ticks == 0) return overflow;
    const i128 bar = point.bar_ticks;
    // Signed 128-bit values let the difference go below zero without wrapping. With 3840-tick
    // bars, a point at 1000 with phase 0 and tick 0, d is -1000, which becomes offset 2840 in the
    // bar before the point's first.
    const i128 d = i128{tick} - i128{point.start_tick} + i128{point.phase_ticks};
    // Floor division, so a tick ahead of the point lands in an earlier bar.
    i128 whole_bars = d / bar;
    i128 offset = d % bar;
    if (offset < 0) {
        offset += bar;
        whole_bars -= 1;
    }
    const i128 ordinal = whole_bars + i128{point.first_bar_ordinal};
    if (ordinal < 0 || ordinal > i128{std::numeric_limits<std::uint64_t>::max()}) return overflow;
    return BarPosition{static_cast<std::uint64_t>(ordinal), static_cast<std::uint64_t>(offset)};
}

ClockSpanWalk::ClockSpanWalk(const Clock& clock, std::uint64_t start, std::uint64_t end)
    : clock_(&clock), cursor_(0), end_(std::min(end, clock.length_ticks())), point_index_(0) {
    // The cursor is set here because it depends on the clamped end. A start at or past the end
    // gives a walk without spans.
    cursor_ = std::min(start, end_);
    point_index_ = meter_point_index_at(clock, cursor_).value_or(0);
}

std::optional<ClockSpan> next_clock_span(ClockSpanWalk& walk) {
    if (walk.cursor_ >= walk.end_) return std::nullopt;
    const auto& points = walk.clock_->points();
    while (walk.point_index_ + 1 < points.size() &&
           points[walk.point_index_ + 1].start_tick <= walk.cursor_) {
        ++walk.point_index_;
    }
    const ClockPoint& point = points[walk.point_index_];
    const auto at = bar_position_in_point(point, walk.cursor_);
    if (!at) internal::invariant_breach("validated clock positions cannot overflow");
    const std::uint64_t next_point = walk.point_index_ + 1 < points.size()
                                         ? points[walk.point_index_ + 1].start_tick
                                         : walk.clock_->length_ticks();
    const std::uint64_t bar_line = base::sat_add(walk.cursor_, point.bar_ticks - at->offset_in_bar);
    // All three candidates lie past the cursor, since the offset is less than a bar and the loop
    // above has passed every point already reached. Each call therefore moves the walk forward.
    const std::uint64_t span_end = std::min({bar_line, next_point, walk.end_});
    ClockSpan span{.beat_groups = point.beat_groups,
                   .start_tick = walk.cursor_,
                   .end_tick = span_end,
                   .unit_ticks = point.unit_ticks,
                   .bar_ticks = point.bar_ticks,
                   .offset_in_bar = at->offset_in_bar,
                   .bar_ordinal = at->bar_ordinal,
                   .time_signature = point.time_signature};
    walk.cursor_ = span_end;
    return span;
}

}  // namespace sequencer
