#pragma once
// The meter-map clock: which meter governs every tick of a timeline, which
// bar the tick lies in and how far into that bar. Built once and checked
// completely; queries on a built clock only fail for ticks past its end.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sequencer/model/meter.hpp"
#include "sequencer/timing/remapping.hpp"

namespace sequencer {

// Most points a clock holds or collects.
inline constexpr std::size_t kMaxMeterPoints = 65536;
// Most spans a clock remapping takes.
inline constexpr std::size_t kMaxRemappingSpans = 65536;

// Reasons of TimingError::Kind::InvalidSpan.
inline constexpr std::string_view kSpanReasonNonempty =
    "source and performance spans must be nonempty";
inline constexpr std::string_view kSpanReasonContiguous =
    "performance spans must be contiguous and start at zero";
inline constexpr std::string_view kSpanReasonLengths = "source and performance lengths must match";

struct TimingError {
    enum class Kind : std::uint8_t {
        InvalidMeter,        // meter
        ZeroResolution,      //
        InexactResolution,   // meter, ticks_per_quarter
        ZeroLength,          //
        TooManyMeterPoints,  //
        PointOutOfRange,     // index, length_ticks
        UnorderedPoints,     // index
        InvalidBeatGroups,   // index
        InvalidPhase,        // index, phase_ticks, bar_ticks
        InvalidRange,        // start, end, length_ticks
        InvalidSpanCount,    //
        InvalidSpan,         // index, reason
        ArithmeticOverflow,  //
    };

    Kind kind = Kind::ArithmeticOverflow;
    TimeSignature meter{0, 0};
    std::uint16_t ticks_per_quarter = 0;
    std::size_t index = 0;
    std::uint64_t length_ticks = 0;
    std::uint64_t phase_ticks = 0;
    std::uint64_t bar_ticks = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string_view reason = {};  // always one of the kSpanReason texts

    static TimingError of(Kind kind) { return TimingError{.kind = kind}; }
    static TimingError invalid_meter(TimeSignature meter);
    static TimingError inexact_resolution(TimeSignature meter, std::uint16_t ticks_per_quarter);
    static TimingError point_out_of_range(std::size_t index, std::uint64_t length_ticks);
    static TimingError unordered_points(std::size_t index);
    static TimingError invalid_beat_groups(std::size_t index);
    static TimingError invalid_phase(std::size_t index, std::uint64_t phase_ticks,
                                     std::uint64_t bar_ticks);
    static TimingError invalid_range(std::uint64_t start, std::uint64_t end,
                                     std::uint64_t length_ticks);
    static TimingError invalid_span(std::size_t index, std::string_view reason);

    bool operator==(const TimingError&) const = default;

    // The fixed display text, e.g. "range 0..4000 is outside timeline 0..3840".
    std::string to_string() const;
    // Variant and field names: "InvalidPhase { index: 1, phase_ticks: 4000, bar_ticks: 3840 }".
    std::string debug_string() const;
};

// Tick sizes of a meter at a resolution.
struct MeterTicks {
    std::uint64_t unit_ticks = 0;  // one note of the denominator's value
    std::uint64_t bar_ticks = 0;   // numerator units

    bool operator==(const MeterTicks&) const = default;
};

// One meter region of a clock.
struct ClockPoint {
    std::vector<std::uint8_t> beat_groups;
    std::uint64_t start_tick = 0;
    std::uint64_t phase_ticks = 0;  // offset into the bar at start_tick; below bar_ticks
    TimeSignature time_signature;
    std::uint64_t unit_ticks = 0;
    std::uint64_t bar_ticks = 0;
    std::uint64_t first_bar_ordinal = 0;  // ordinal of the bar holding start_tick

    bool operator==(const ClockPoint&) const = default;
};

class Clock;

std::expected<Clock, TimingError> build_clock(std::uint8_t numerator, std::uint8_t denominator,
                                              std::uint16_t ticks_per_quarter,
                                              std::uint64_t length_ticks,
                                              std::span<const MeterPoint> meter_points,
                                              std::uint64_t first_bar_ordinal);

// A validated meter map. Only build_clock makes one, so every clock holds at
// least one point, the first at tick 0, with strictly increasing starts, and
// every tick up to its length has a representable bar ordinal.
class Clock {
  public:
    const std::vector<ClockPoint>& points() const { return points_; }
    std::uint64_t length_ticks() const { return length_ticks_; }
    TimeSignature time_signature() const { return time_signature_; }
    std::uint16_t ticks_per_quarter() const { return ticks_per_quarter_; }

    bool operator==(const Clock&) const = default;

  private:
    Clock() = default;
    friend std::expected<Clock, TimingError> build_clock(std::uint8_t, std::uint8_t, std::uint16_t,
                                                         std::uint64_t, std::span<const MeterPoint>,
                                                         std::uint64_t);

    std::vector<ClockPoint> points_;
    std::uint64_t length_ticks_ = 0;
    TimeSignature time_signature_;
    std::uint16_t ticks_per_quarter_ = 0;
};

// Where a tick lies. The beat groups are borrowed from the clock.
struct ClockPosition {
    std::span<const std::uint8_t> beat_groups;
    std::uint64_t unit_ticks = 0;
    std::uint64_t bar_ticks = 0;
    std::uint64_t offset_in_bar = 0;
    std::uint64_t bar_ordinal = 0;
    TimeSignature time_signature;
};

// The unit and bar ticks of a meter, or InvalidMeter, ZeroResolution or
// InexactResolution, checked in that order.
std::expected<MeterTicks, TimingError> check_meter(std::uint8_t numerator, std::uint8_t denominator,
                                                   std::uint16_t ticks_per_quarter);

// The position of a tick; the tick equal to the length is the end position.
// InvalidRange {tick, tick, length} beyond the length.
std::expected<ClockPosition, TimingError> clock_position_at(const Clock& clock, std::uint64_t tick);

// Index of the last point starting at or before the tick.
std::optional<std::size_t> meter_point_index_at(const Clock& clock, std::uint64_t tick);

// The clock of the window [start, end), rebased to 0; its bar ordinals are
// those of the source.
std::expected<Clock, TimingError> slice_clock(const Clock& clock, std::uint64_t start,
                                              std::uint64_t end);

// The clock of a performed timeline made of source spans laid end to end;
// bar ordinals start at 0.
std::expected<Clock, TimingError> remap_clock(const Clock& clock,
                                              std::span<const RemappingSpan> spans);

// True when the point adds nothing to the map: at index 0 it is the initial
// meter without phase or groups; later it repeats the previous point's meter
// and groups and continues its bar grid.
bool is_redundant_meter_point(const Clock& clock, std::size_t index, const ClockPoint& point);

// The clock's points as a song's meter map, redundant points left out.
std::vector<MeterPoint> canonical_meter_points(const Clock& clock);

}  // namespace sequencer
