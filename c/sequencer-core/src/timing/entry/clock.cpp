/*
 * Builds and reshapes the clock that maps ticks to meters and bars. build_clock checks each meter
 * point and derives its bar ordinal from the point before it. slice_clock and remap_clock gather
 * points from an existing clock with collect_window_points and hand them to build_clock, so their
 * results obey the same rules. Position lookups find the governing point by binary search and
 * leave the bar arithmetic to bar_position_in_point. canonical_meter_points goes the other way and
 * reduces a clock to the points that change something.
 */
#include "sequencer/timing/entry/clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "../../internal/wide.hpp"
#include "sequencer/timing/entry/bars.hpp"

namespace sequencer {

using Kind = TimingError::Kind;

TimingError TimingError::invalid_meter(TimeSignature meter) {
    return TimingError{.kind = Kind::InvalidMeter, .meter = meter};
}
TimingError TimingError::inexact_resolution(TimeSignature meter, std::uint16_t ticks_per_quarter) {
    return TimingError{
        .kind = Kind::InexactResolution, .meter = meter, .ticks_per_quarter = ticks_per_quarter};
}
// The index counts in the caller's list of meter points. In the built clock the same point may sit
// one place later, behind the implicit first point.
TimingError TimingError::point_out_of_range(std::size_t index, std::uint64_t length_ticks) {
    return TimingError{.kind = Kind::PointOutOfRange, .index = index, .length_ticks = length_ticks};
}
TimingError TimingError::unordered_points(std::size_t index) {
    return TimingError{.kind = Kind::UnorderedPoints, .index = index};
}
TimingError TimingError::invalid_beat_groups(std::size_t index) {
    return TimingError{.kind = Kind::InvalidBeatGroups, .index = index};
}
TimingError TimingError::invalid_phase(std::size_t index, std::uint64_t phase_ticks,
                                       std::uint64_t bar_ticks) {
    return TimingError{.kind = Kind::InvalidPhase,
                       .index = index,
                       .phase_ticks = phase_ticks,
                       .bar_ticks = bar_ticks};
}
TimingError TimingError::invalid_range(std::uint64_t start, std::uint64_t end,
                                       std::uint64_t length_ticks) {
    return TimingError{
        .kind = Kind::InvalidRange, .length_ticks = length_ticks, .start = start, .end = end};
}
TimingError TimingError::invalid_span(std::size_t index, std::string_view reason) {
    return TimingError{.kind = Kind::InvalidSpan, .index = index, .reason = reason};
}

// Each case reads only the fields that the factory for its kind has filled, so a new field in a
// message has to be set in that factory too.
std::string TimingError::to_string() const {
    switch (kind) {
        case Kind::InvalidMeter:
            return fmt::format("invalid time signature {}", meter.debug_string());
        case Kind::ZeroResolution:
            return "quarter-note resolution must be nonzero";
        case Kind::InexactResolution:
            return fmt::format("meter {} has fractional denominator-unit ticks at resolution {}",
                               meter.debug_string(), ticks_per_quarter);
        case Kind::ZeroLength:
            return "timeline length must be nonzero";
        case Kind::TooManyMeterPoints:
            return fmt::format("meter-point count exceeds {}", kMaxMeterPoints);
        case Kind::PointOutOfRange:
            return fmt::format("meter point {} must start before timeline end {}", index,
                               length_ticks);
        case Kind::UnorderedPoints:
            return fmt::format("meter points must have strictly increasing start ticks (point {})",
                               index);
        case Kind::InvalidBeatGroups:
            return fmt::format("meter point {} groups must be positive and sum to the numerator",
                               index);
        case Kind::InvalidPhase:
            return fmt::format("meter point {} phase {} must be less than bar length {}", index,
                               phase_ticks, bar_ticks);
        case Kind::InvalidRange:
            return fmt::format("range {}..{} is outside timeline 0..{}", start, end, length_ticks);
        case Kind::InvalidSpanCount:
            return fmt::format("remapping needs 1..={} spans", kMaxRemappingSpans);
        case Kind::InvalidSpan:
            return fmt::format("remapping span {}: {}", index, reason);
        case Kind::ArithmeticOverflow:
            return "bar ordinal exceeds the integer timeline range";
    }
    return "unknown timing error";
}

// Gives the kind and its fields by name, where to_string gives a sentence. Doubled braces print as
// single ones in fmt, so the text looks like UnorderedPoints { index: 2 }.
std::string TimingError::debug_string() const {
    switch (kind) {
        case Kind::InvalidMeter:
            return fmt::format("InvalidMeter {{ meter: {} }}", meter.debug_string());
        case Kind::ZeroResolution:
            return "ZeroResolution";
        case Kind::InexactResolution:
            return fmt::format("InexactResolution {{ meter: {}, ticks_per_quarter: {} }}",
                               meter.debug_string(), ticks_per_quarter);
        case Kind::ZeroLength:
            return "ZeroLength";
        case Kind::TooManyMeterPoints:
            return "TooManyMeterPoints";
        case Kind::PointOutOfRange:
            return fmt::format("PointOutOfRange {{ index: {}, length_ticks: {} }}", index,
                               length_ticks);
        case Kind::UnorderedPoints:
            return fmt::format("UnorderedPoints {{ index: {} }}", index);
        case Kind::InvalidBeatGroups:
            return fmt::format("InvalidBeatGroups {{ index: {} }}", index);
        case Kind::InvalidPhase:
            return fmt::format("InvalidPhase {{ index: {}, phase_ticks: {}, bar_ticks: {} }}",
                               index, phase_ticks, bar_ticks);
        case Kind::InvalidRange:
            return fmt::format("InvalidRange {{ start: {}, end: {}, length_ticks: {} }}", start,
                               end, length_ticks);
        case Kind::InvalidSpanCount:
            return "InvalidSpanCount";
        case Kind::InvalidSpan:
            return fmt::format("InvalidSpan {{ index: {}, reason: \"{}\" }}", index, reason);
        case Kind::ArithmeticOverflow:
            return "ArithmeticOverflow";
    }
    return "Unknown";
}

// Gives the ticks of one denominator unit and of one bar. At 960 ticks per quarter a whole note
// has 3840 ticks, so 6/8 has units of 3840 / 8 = 480 and bars of 6 * 480 = 2880.
std::expected<MeterTicks, TimingError> check_meter(std::uint8_t numerator, std::uint8_t denominator,
                                                   std::uint16_t ticks_per_quarter) {
    const TimeSignature meter{numerator, denominator};
    // This has to come before the modulo below, which divides by the denominator.
    if (!check_time_signature(numerator, denominator)) {
        return std::unexpected(TimingError::invalid_meter(meter));
    }
    if (ticks_per_quarter == 0) return std::unexpected(TimingError::of(Kind::ZeroResolution));
    const std::uint64_t whole = 4 * std::uint64_t{ticks_per_quarter};
    // Units must be whole ticks, or bar lines would fall between ticks. At a resolution of 1 a
    // whole note has 4 ticks, so any meter over 8 is refused.
    if (whole % denominator != 0) {
        return std::unexpected(TimingError::inexact_resolution(meter, ticks_per_quarter));
    }
    const std::uint64_t unit = whole / denominator;
    return MeterTicks{unit, unit * numerator};
}

namespace {

// No groups at all means that no grouping is stated, which fits any meter. For a numerator of 7
// the groups 2, 2, 3 fit, while 4, 4 miss the sum and 3, 0, 4 contain a zero.
bool beat_groups_fit(const std::vector<std::uint8_t>& groups, std::uint8_t numerator) {
    if (groups.empty()) return true;
    // Each group is at least 1, so more groups than the numerator can never fit.
    if (groups.size() > numerator) return false;
    // The sum is wider than the groups, so it cannot wrap round to a matching value.
    unsigned sum = 0;
    for (std::uint8_t g : groups) {
        if (g == 0) return false;
        sum += g;
    }
    return sum == numerator;
}

}  // namespace

// Fails on the first bad input and hands out a clock only when it is complete. The points of the
// result start at tick 0, rise strictly and have ordinals that can be represented up to the end.
std::expected<Clock, TimingError> build_clock(std::uint8_t numerator, std::uint8_t denominator,
                                              std::uint16_t ticks_per_quarter,
                                              std::uint64_t length_ticks,
                                              std::span<const MeterPoint> meter_points,
                                              std::uint64_t first_bar_ordinal) {
    const auto initial = check_meter(numerator, denominator, ticks_per_quarter);
    if (!initial) return std::unexpected(initial.error());
    if (length_ticks == 0) return std::unexpected(TimingError::of(Kind::ZeroLength));
    // A clock needs a point at tick 0. When the list does not begin there, one is made from the
    // given meter, and it takes up one place of the limit. When the list does begin there, its own
    // point governs, while time_signature_ still keeps the given meter; validate_song compares the
    // two.
    const bool implicit_first = meter_points.empty() || meter_points.front().start_tick > 0;
    if (meter_points.size() > kMaxMeterPoints - (implicit_first ? 1 : 0)) {
        return std::unexpected(TimingError::of(Kind::TooManyMeterPoints));
    }

    Clock clock;
    clock.length_ticks_ = length_ticks;
    clock.time_signature_ = TimeSignature{numerator, denominator};
    clock.ticks_per_quarter_ = ticks_per_quarter;
    clock.points_.reserve(meter_points.size() + (implicit_first ? 1 : 0));
    if (implicit_first) {
        clock.points_.push_back(ClockPoint{.beat_groups = {},
                                           .start_tick = 0,
                                           .phase_ticks = 0,
                                           .time_signature = clock.time_signature_,
                                           .unit_ticks = initial->unit_ticks,
                                           .bar_ticks = initial->bar_ticks,
                                           .first_bar_ordinal = first_bar_ordinal});
    }

    for (std::size_t i = 0; i < meter_points.size(); ++i) {
        const MeterPoint& point = meter_points[i];
        // The end tick is excluded, since a point there would govern nothing.
        if (point.start_tick >= length_ticks) {
            return std::unexpected(TimingError::point_out_of_range(i, length_ticks));
        }
        // Strictly rising starts give each point at least one tick to govern and let
        // meter_point_index_at use a binary search.
        if (i > 0 && point.start_tick <= meter_points[i - 1].start_tick) {
            return std::unexpected(TimingError::unordered_points(i));
        }
        const TimeSignature meter = point.time_signature;
        const auto ticks = check_meter(meter.numerator, meter.denominator, ticks_per_quarter);
        if (!ticks) return std::unexpected(ticks.error());
        if (!beat_groups_fit(point.beat_groups, meter.numerator)) {
            return std::unexpected(TimingError::invalid_beat_groups(i));
        }
        // The phase says how far into its bar the point starts, so it must be less than one bar of
        // the point's own meter, not of the meter before.
        if (point.phase_ticks >= ticks->bar_ticks) {
            return std::unexpected(
                TimingError::invalid_phase(i, point.phase_ticks, ticks->bar_ticks));
        }

        // Only a point at tick 0 has none before it and takes the first ordinal as given.
        std::uint64_t ordinal = first_bar_ordinal;
        if (!clock.points_.empty()) {
            const ClockPoint& previous = clock.points_.back();
            const auto at = bar_position_in_point(previous, point.start_tick);
            if (!at) return std::unexpected(at.error());
            // A point on the previous grid's bar line takes that bar; a point
            // that keeps the meter and lands where its phase says continues
            // the bar it falls in; anything else opens a new bar.
            const bool continues =
                at->offset_in_bar == 0 ||
                (at->offset_in_bar == point.phase_ticks && meter == previous.time_signature);
            ordinal = at->bar_ordinal;
            // The addition changes the ordinal in place, and it is skipped when the point
            // continues the bar.
            if (!continues && __builtin_add_overflow(ordinal, 1, &ordinal)) {
                return std::unexpected(TimingError::of(Kind::ArithmeticOverflow));
            }
        }
        clock.points_.push_back(ClockPoint{.beat_groups = point.beat_groups,
                                           .start_tick = point.start_tick,
                                           .phase_ticks = point.phase_ticks,
                                           .time_signature = meter,
                                           .unit_ticks = ticks->unit_ticks,
                                           .bar_ticks = ticks->bar_ticks,
                                           .first_bar_ordinal = ordinal});
    }

    // Every tick up to the end must have a representable bar ordinal.
    if (!bar_position_in_point(clock.points_.back(), length_ticks)) {
        return std::unexpected(TimingError::of(Kind::ArithmeticOverflow));
    }
    return clock;
}

// The point in force is the one just before the first that starts after the tick. With points at
// 0, 3840 and 7680, tick 3839 gives 0 and tick 3840 gives 1. No value comes back when no point
// starts at or before the tick.
std::optional<std::size_t> meter_point_index_at(const Clock& clock, std::uint64_t tick) {
    const auto& points = clock.points();
    const auto after = std::upper_bound(
        points.begin(), points.end(), tick,
        [](std::uint64_t t, const ClockPoint& point) { return t < point.start_tick; });
    if (after == points.begin()) return std::nullopt;
    return static_cast<std::size_t>(after - points.begin()) - 1;
}

namespace {

// Position of a tick within a built clock; callers have checked the range.
ClockPosition position_in_clock(const Clock& clock, std::uint64_t tick, std::size_t* index_out) {
    const auto index = meter_point_index_at(clock, tick);
    if (!index) internal::invariant_breach("a nonempty clock has its canonical point at zero");
    const ClockPoint& point = clock.points()[*index];
    const auto at = bar_position_in_point(point, tick);
    if (!at) internal::invariant_breach("validated clock positions cannot overflow");
    // collect_window_points uses the index to go on from the governing point; clock_position_at
    // passes null because it needs the position alone.
    if (index_out != nullptr) *index_out = *index;
    return ClockPosition{.beat_groups = point.beat_groups,
                         .unit_ticks = point.unit_ticks,
                         .bar_ticks = point.bar_ticks,
                         .offset_in_bar = at->offset_in_bar,
                         .bar_ordinal = at->bar_ordinal,
                         .time_signature = point.time_signature};
}

// Appends the meter points of the source window [start, end) of a clock,
// placed from `target` on: the governing point first, with the window start's
// offset as its phase, then every later point that starts inside the window.
std::expected<void, TimingError> collect_window_points(const Clock& clock, std::uint64_t start,
                                                       std::uint64_t end, std::uint64_t target,
                                                       std::vector<MeterPoint>& out,
                                                       std::uint64_t* first_ordinal) {
    std::size_t index = 0;
    const ClockPosition at = position_in_clock(clock, start, &index);
    if (first_ordinal != nullptr) *first_ordinal = at.bar_ordinal;
    // The limit is tested before each append, because remap_clock passes the same list for all its
    // spans and it grows from call to call.
    if (out.size() >= kMaxMeterPoints) {
        return std::unexpected(TimingError::of(Kind::TooManyMeterPoints));
    }
    // The phase keeps bar lines where they fell in the source. A window that starts at tick 5000
    // in 3840-tick bars gets phase 1160, so its first bar line comes 2680 ticks later, as before.
    out.push_back(MeterPoint{.start_tick = target,
                             .phase_ticks = at.offset_in_bar,
                             .time_signature = at.time_signature,
                             .beat_groups = {at.beat_groups.begin(), at.beat_groups.end()}});
    const auto& points = clock.points();
    // The points after the governing one start later than the window does, so the subtraction
    // below cannot wrap.
    for (std::size_t j = index + 1; j < points.size() && points[j].start_tick < end; ++j) {
        if (out.size() >= kMaxMeterPoints) {
            return std::unexpected(TimingError::of(Kind::TooManyMeterPoints));
        }
        std::uint64_t placed = 0;
        // A point keeps its distance from the window's start. One at 7680, in a window that begins
        // at 3840 and is placed at 11520, moves to 3840 + 11520 = 15360.
        if (__builtin_add_overflow(points[j].start_tick - start, target, &placed)) {
            return std::unexpected(TimingError::of(Kind::ArithmeticOverflow));
        }
        out.push_back(MeterPoint{.start_tick = placed,
                                 .phase_ticks = points[j].phase_ticks,
                                 .time_signature = points[j].time_signature,
                                 .beat_groups = points[j].beat_groups});
    }
    return {};
}

}  // namespace

// The end tick is accepted as a position although no point may start there. A 15360-tick clock in
// plain 4/4 with 3840-tick bars, counted from 0, gives bar 4 with offset 0 at its end.
std::expected<ClockPosition, TimingError> clock_position_at(const Clock& clock,
                                                            std::uint64_t tick) {
    if (tick > clock.length_ticks()) {
        return std::unexpected(TimingError::invalid_range(tick, tick, clock.length_ticks()));
    }
    return position_in_clock(clock, tick, nullptr);
}

// A slice starts again at tick 0 but keeps the bar numbers of its source. Cut at tick 7680 from a
// 4/4 clock with 3840-tick bars counted from 0, it opens in bar 2.
std::expected<Clock, TimingError> slice_clock(const Clock& clock, std::uint64_t start,
                                              std::uint64_t end) {
    if (end < start || end > clock.length_ticks()) {
        return std::unexpected(TimingError::invalid_range(start, end, clock.length_ticks()));
    }
    if (start == end) return std::unexpected(TimingError::of(Kind::ZeroLength));
    std::vector<MeterPoint> points;
    std::uint64_t first_ordinal = 0;
    if (auto collected = collect_window_points(clock, start, end, 0, points, &first_ordinal);
        !collected) {
        return std::unexpected(collected.error());
    }
    // The list cannot be empty, since collect_window_points begins with the governing point. That
    // point lies at tick 0 of the new clock, so header and first point agree.
    const TimeSignature meter = points.front().time_signature;
    return build_clock(meter.numerator, meter.denominator, clock.ticks_per_quarter(), end - start,
                       points, first_ordinal);
}

// Spans may repeat, skip or reorder stretches of the source, but on the performance side they must
// follow each other from tick 0. For example, source 3840..7680 may go to 0..3840, and source
// 0..3840 then to 3840..7680.
std::expected<Clock, TimingError> remap_clock(const Clock& clock,
                                              std::span<const RemappingSpan> spans) {
    if (spans.empty() || spans.size() > kMaxRemappingSpans) {
        return std::unexpected(TimingError::of(Kind::InvalidSpanCount));
    }
    const std::uint64_t length = clock.length_ticks();
    // Holds the end of the span before, which the next one must start at; the first must start at
    // 0. All spans are checked before any point is gathered.
    std::uint64_t running_end = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const RemappingSpan& span = spans[i];
        if (span.source_start > span.source_end || span.source_end > length) {
            return std::unexpected(
                TimingError::invalid_range(span.source_start, span.source_end, length));
        }
        // The order of source start and end was tested just above, so equality is all that is left
        // to refuse on that side.
        if (span.source_end == span.source_start ||
            span.performance_end <= span.performance_start) {
            return std::unexpected(TimingError::invalid_span(i, kSpanReasonNonempty));
        }
        if (span.performance_start != running_end) {
            return std::unexpected(TimingError::invalid_span(i, kSpanReasonContiguous));
        }
        if (span.source_end - span.source_start != span.performance_end - span.performance_start) {
            return std::unexpected(TimingError::invalid_span(i, kSpanReasonLengths));
        }
        running_end = span.performance_end;
    }

    std::vector<MeterPoint> points;
    // Each span brings its governing point along even when the meter does not change at the seam,
    // and these points count towards the limit. canonical_meter_points can drop the needless ones
    // later.
    for (const RemappingSpan& span : spans) {
        if (auto collected = collect_window_points(clock, span.source_start, span.source_end,
                                                   span.performance_start, points, nullptr);
            !collected) {
            return std::unexpected(collected.error());
        }
    }
    const TimeSignature meter = points.front().time_signature;
    // Bars are numbered afresh from 0. Where a span stops 1920 ticks into a 3840-tick bar and the
    // next begins on a bar line, phase 0 does not match offset 1920, so build_clock opens a new
    // bar at the seam.
    return build_clock(meter.numerator, meter.denominator, clock.ticks_per_quarter(), running_end,
                       points, 0);
}

// A point is redundant when the grid before it already predicts it: same meter, same groups, and a
// phase equal to the offset at its tick. After 4/4 from tick 0 with 3840-tick bars, a 4/4 point at
// 3840 with phase 0 is redundant; at 4800 it is not, because the offset there is 960.
bool is_redundant_meter_point(const Clock& clock, std::size_t index, const ClockPoint& point) {
    // The first point is measured against the one that build_clock would add by itself from the
    // header meter: phase 0 and no groups.
    if (index == 0) {
        return point.time_signature == clock.time_signature() && point.phase_ticks == 0 &&
               point.beat_groups.empty();
    }
    // An index equal to the number of points is allowed and tests a point that would follow the
    // last one.
    if (index > clock.points().size()) return false;
    const ClockPoint& previous = clock.points()[index - 1];
    if (point.time_signature != previous.time_signature ||
        point.beat_groups != previous.beat_groups) {
        return false;
    }
    const auto at = bar_position_in_point(previous, point.start_tick);
    // A position that cannot be worked out counts as not redundant, so the point is kept.
    return at && at->offset_in_bar == point.phase_ticks;
}

// Each point is compared with its direct neighbour in the clock, not with the last one kept. That
// is enough, because a dropped neighbour continues the same grid. A clock in one plain meter that
// matches its header gives an empty list.
std::vector<MeterPoint> canonical_meter_points(const Clock& clock) {
    std::vector<MeterPoint> out;
    const auto& points = clock.points();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (is_redundant_meter_point(clock, i, points[i])) continue;
        out.push_back(MeterPoint{.start_tick = points[i].start_tick,
                                 .phase_ticks = points[i].phase_ticks,
                                 .time_signature = points[i].time_signature,
                                 .beat_groups = points[i].beat_groups});
    }
    return out;
}

}  // namespace sequencer
