#pragma once
// The written-meter policy: the fourteen written meters that charts may use,
// and how one written bar splits into the simple composition measures that
// the style generators fill.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sequencer/model/meter.hpp"

namespace sequencer {

// The one published chart-meter revision.
inline constexpr std::uint32_t kChartMeterRevision = 1;

enum class StylePulse : std::uint8_t { EvenEighths = 0, Triplet = 1 };

// "EvenEighths" or "Triplet".
std::string debug_string(StylePulse pulse);

// One composition measure inside a written bar. [start_tick, end_tick) is its
// share of the bar; `ticks` is the nominal length of its own meter, which
// differs from the span when a compound meter is played in simple measures.
struct CompositionMeasure {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;
    std::uint64_t ticks = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const CompositionMeasure&) const = default;
};

struct WrittenMeterPlan {
    // 3 2 or 2 3 for 5/x, 4 3 or 3 4 for 7/x, empty otherwise.
    std::vector<std::uint8_t> groupings;
    // In order, covering the written bar from 0 without gaps.
    std::vector<CompositionMeasure> measures;
    std::uint32_t revision = kChartMeterRevision;
    StylePulse pulse = StylePulse::EvenEighths;
    std::uint64_t bar_ticks = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const WrittenMeterPlan&) const = default;
};

struct MeterPolicyError {
    enum class Kind : std::uint8_t {
        UnsupportedRevision,  // revision
        OutsidePolicy,        // meter
        PulseCannotPlay,      // pulse, meter
        InvalidGrouping,      //
        InexactTickGrid,      //
        // Raised by callers that place ticks and spans into composition measures.
        TickOutsideMeasure,  // tick, measure_ticks
        TickNotOnGrid,       // tick
        EmptySpan,           //
        CollapsedSpan,       //
    };

    Kind kind = Kind::OutsidePolicy;
    std::uint32_t revision = 0;
    TimeSignature meter{0, 0};
    StylePulse pulse = StylePulse::EvenEighths;
    std::uint64_t tick = 0;
    std::uint64_t measure_ticks = 0;

    static MeterPolicyError of(Kind kind) { return MeterPolicyError{.kind = kind}; }
    static MeterPolicyError unsupported_revision(std::uint32_t revision);
    static MeterPolicyError outside_policy(TimeSignature meter);
    static MeterPolicyError pulse_cannot_play(StylePulse pulse, TimeSignature meter);
    static MeterPolicyError tick_outside_measure(std::uint64_t tick, std::uint64_t measure_ticks);
    static MeterPolicyError tick_not_on_grid(std::uint64_t tick);

    bool operator==(const MeterPolicyError&) const = default;

    std::string to_string() const;
};

// The fourteen written meters: 2/2, 2/4, 3/2, 3/4, 3/8, 4/4, 5/4, 5/8, 6/4,
// 6/8, 7/4, 7/8, 9/8 and 12/8.
bool is_policy_meter(std::uint8_t numerator, std::uint8_t denominator) noexcept;

// Splits one written bar into composition measures. Checks, in order: the
// revision, the meter, the tick grid (4 x ticks_per_quarter must divide by
// the denominator), the pulse, and the authored grouping (5/x: empty, 3 2 or
// 2 3; 7/x: empty, 4 3 or 3 4; others: empty). Nothing is rounded.
std::expected<WrittenMeterPlan, MeterPolicyError> compose_written_meter(
    std::uint8_t numerator, std::uint8_t denominator, std::uint16_t ticks_per_quarter,
    std::span<const std::uint8_t> authored_grouping, std::uint32_t revision, StylePulse pulse);

}  // namespace sequencer
