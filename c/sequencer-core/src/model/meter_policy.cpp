/*
 * Turns a written meter into a plan of one or more composition measures that together fill exactly
 * one written bar. compose_written_meter checks the revision, the meter table, the tick grid, the
 * pulse and the grouping in that order and returns the first failure. Once these pass, the meter
 * picks the measures, and the pulse decides between two layouts for 6/8 and 12/8. A local builder
 * lays the measures end to end from tick 0.
 */
#include "sequencer/model/meter_policy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace sequencer {
namespace {

using Kind = MeterPolicyError::Kind;

// Meters are matched as written, not by length: 3/2 and 6/4 fill the same ticks but are separate
// entries. A meter added here also needs a look at the pulse rules, the groupings and the switch
// in compose_written_meter, whose default case would otherwise take it as a single measure.
constexpr std::array<TimeSignature, 14> kPolicyMeters = {{
    {2, 2},
    {2, 4},
    {3, 2},
    {3, 4},
    {3, 8},
    {4, 4},
    {5, 4},
    {5, 8},
    {6, 4},
    {6, 8},
    {7, 4},
    {7, 8},
    {9, 8},
    {12, 8},
}};

// Even eighths rule out only 9/8. The triplet pulse rules out 3/8, 5/8 and 7/8, but still plays
// 6/8, 9/8 and 12/8.
bool pulse_can_play(StylePulse pulse, std::uint8_t numerator, std::uint8_t denominator) {
    switch (pulse) {
        case StylePulse::EvenEighths:
            return !(numerator == 9 && denominator == 8);
        case StylePulse::Triplet:
            return !(denominator == 8 && (numerator == 3 || numerator == 5 || numerator == 7));
    }
    return false;  // not a pulse of the policy
}

bool same_grouping(std::span<const std::uint8_t> authored, std::uint8_t first,
                   std::uint8_t second) {
    return authored.size() == 2 && authored[0] == first && authored[1] == second;
}

// The grouping of a 5/x or 7/x bar (the default when none is authored), or
// nothing when the authored one is not allowed.
std::expected<std::vector<std::uint8_t>, MeterPolicyError> resolve_grouping(
    std::uint8_t numerator, std::span<const std::uint8_t> authored) {
    const auto invalid = std::unexpected(MeterPolicyError::of(Kind::InvalidGrouping));
    if (numerator == 5 || numerator == 7) {
        // The larger group comes first by default: 3+2 for five and 4+3 for seven. The reversed
        // order has to be authored.
        const std::uint8_t big = numerator == 5 ? 3 : 4;
        const std::uint8_t small = numerator == 5 ? 2 : 3;
        if (authored.empty() || same_grouping(authored, big, small)) {
            return std::vector<std::uint8_t>{big, small};
        }
        if (same_grouping(authored, small, big)) return std::vector<std::uint8_t>{small, big};
        return invalid;
    }
    // Other numerators take no grouping at all, so even a plausible one such as 3+3 for 6/8 is
    // refused.
    if (!authored.empty()) return invalid;
    return std::vector<std::uint8_t>{};
}

// Keeps a running cursor so that each measure starts where the previous one ended, leaving no gap
// or overlap.
class MeasureBuilder {
  public:
    explicit MeasureBuilder(std::uint64_t quarter) : quarter_(quarter) {}

    // A measure of meter numerator/denominator over `span` ticks.
    void add(std::uint8_t numerator, std::uint8_t denominator, std::uint64_t span) {
        // Multiplying before dividing keeps the result exact for the meters used here. The nominal
        // length may differ from the span: 2/4 at 480 ticks per quarter is nominally 960 ticks but
        // may be laid over 1440.
        const std::uint64_t nominal = numerator * 4 * quarter_ / denominator;
        measures_.push_back({cursor_, cursor_ + span, nominal, numerator, denominator});
        cursor_ += span;
    }
    // A measure whose span is its own nominal length.
    void add_whole(std::uint8_t numerator, std::uint8_t denominator) {
        add(numerator, denominator, numerator * 4 * quarter_ / denominator);
    }

    // Moves the list out without resetting the cursor, so call it once, after the last add.
    std::vector<CompositionMeasure> take() { return std::move(measures_); }

  private:
    std::uint64_t quarter_;
    std::uint64_t cursor_ = 0;
    std::vector<CompositionMeasure> measures_;
};

}  // namespace

std::string debug_string(StylePulse pulse) {
    switch (pulse) {
        case StylePulse::EvenEighths:
            return "EvenEighths";
        case StylePulse::Triplet:
            return "Triplet";
    }
    // Reached only by a value outside the enumerators, which is shown as its number.
    return fmt::format("StylePulse({})", static_cast<unsigned>(pulse));
}

MeterPolicyError MeterPolicyError::unsupported_revision(std::uint32_t revision) {
    return MeterPolicyError{.kind = Kind::UnsupportedRevision, .revision = revision};
}

MeterPolicyError MeterPolicyError::outside_policy(TimeSignature meter) {
    return MeterPolicyError{.kind = Kind::OutsidePolicy, .meter = meter};
}

MeterPolicyError MeterPolicyError::pulse_cannot_play(StylePulse pulse, TimeSignature meter) {
    return MeterPolicyError{.kind = Kind::PulseCannotPlay, .meter = meter, .pulse = pulse};
}

MeterPolicyError MeterPolicyError::tick_outside_measure(std::uint64_t tick,
                                                        std::uint64_t measure_ticks) {
    return MeterPolicyError{
        .kind = Kind::TickOutsideMeasure, .tick = tick, .measure_ticks = measure_ticks};
}

MeterPolicyError MeterPolicyError::tick_not_on_grid(std::uint64_t tick) {
    return MeterPolicyError{.kind = Kind::TickNotOnGrid, .tick = tick};
}

std::string MeterPolicyError::to_string() const {
    switch (kind) {
        case Kind::UnsupportedRevision:
            return fmt::format("unsupported published chart-meter revision {}", revision);
        case Kind::OutsidePolicy:
            return fmt::format(
                "this written meter is outside the published fourteen-meter policy: {}",
                meter.debug_string());
        case Kind::PulseCannotPlay:
            return fmt::format("the declared style pulse {} cannot play written meter {}",
                               debug_string(pulse), meter.debug_string());
        case Kind::InvalidGrouping:
            return "authored grouping is not an allowed division of this written meter";
        case Kind::InexactTickGrid:
            return "tick resolution cannot represent this written meter exactly";
        case Kind::TickOutsideMeasure:
            return fmt::format("tick {} is outside the prepared composition measure of {} ticks",
                               tick, measure_ticks);
        case Kind::TickNotOnGrid:
            return fmt::format("composition tick {} is not exact on the written tick grid", tick);
        case Kind::EmptySpan:
            return "composition span is empty or reversed";
        case Kind::CollapsedSpan:
            return "composition span collapses on the chosen written tick grid";
    }
    return "unknown meter policy error";
}

bool is_policy_meter(std::uint8_t numerator, std::uint8_t denominator) noexcept {
    return std::ranges::find(kPolicyMeters, TimeSignature{numerator, denominator}) !=
           kPolicyMeters.end();
}

std::expected<WrittenMeterPlan, MeterPolicyError> compose_written_meter(
    std::uint8_t numerator, std::uint8_t denominator, std::uint16_t ticks_per_quarter,
    std::span<const std::uint8_t> authored_grouping, std::uint32_t revision, StylePulse pulse) {
    const TimeSignature meter{numerator, denominator};
    if (revision != kChartMeterRevision) {
        return std::unexpected(MeterPolicyError::unsupported_revision(revision));
    }
    // Has to precede the grid check, which divides by the denominator: the table holds no zero
    // denominator.
    if (!is_policy_meter(numerator, denominator)) {
        return std::unexpected(MeterPolicyError::outside_policy(meter));
    }
    const std::uint64_t q = ticks_per_quarter;
    // One denominator unit must be a whole number of ticks. Meters over 8 therefore need an even
    // resolution, while those over 2 or 4 accept any nonzero one.
    if (q == 0 || (4 * q) % denominator != 0) {
        return std::unexpected(MeterPolicyError::of(Kind::InexactTickGrid));
    }
    if (!pulse_can_play(pulse, numerator, denominator)) {
        return std::unexpected(MeterPolicyError::pulse_cannot_play(pulse, meter));
    }
    auto groupings = resolve_grouping(numerator, authored_grouping);
    if (!groupings) return std::unexpected(groupings.error());

    const std::uint64_t unit = 4 * q / denominator;
    const bool triplet = pulse == StylePulse::Triplet;
    MeasureBuilder measures(q);
    // Packs the meter into one number, so 6/8 becomes 608. The keys cannot collide, since every
    // policy denominator is below 100.
    switch (numerator * 100 + denominator) {
        case 202:
            measures.add_whole(4, 4);
            break;
        case 302:
        case 604:
            measures.add_whole(3, 4);
            measures.add_whole(3, 4);
            break;
        case 504:
        case 704:
            // One measure per group, in the resolved order: 5/4 grouped 2+3 gives 2/4 and then
            // 3/4.
            for (const std::uint8_t group : *groupings) measures.add_whole(group, 4);
            break;
        case 608:
            // With 480 ticks per quarter the bar is 6 * 240 = 1440 ticks. Even eighths get a 3/4
            // measure of that same nominal length, while triplets get a 2/4 measure of nominal 960
            // stretched over it, three ticks for every two.
            measures.add(triplet ? 2 : 3, 4, 6 * unit);
            break;
        case 708:
            for (const std::uint8_t group : *groupings) {
                // The group of four eighths becomes 2/4 and the group of three becomes 3/8. At 480
                // ticks per quarter that is 960 + 720 = 1680, the full bar.
                if (group == 4) {
                    measures.add_whole(2, 4);
                } else {
                    measures.add_whole(3, 8);
                }
            }
            break;
        case 908:
            // Only the triplet pulse gets here, as even eighths were refused earlier. The nominal
            // 3/4 is stretched by the same three to two as in 6/8.
            measures.add(3, 4, 9 * unit);
            break;
        case 1208:
            if (triplet) {
                measures.add(4, 4, 12 * unit);
            } else {
                measures.add_whole(3, 4);
                measures.add_whole(3, 4);
            }
            break;
        default:  // 2/4, 3/4, 3/8, 4/4 and 5/8: the written meter itself
            // A 5/8 bar stays one measure whatever its grouping; the grouping is only passed on in
            // the plan.
            measures.add_whole(numerator, denominator);
            break;
    }
    // The groupings are moved out here, after the loops above have finished reading them.
    return WrittenMeterPlan{
        .groupings = std::move(*groupings),
        .measures = measures.take(),
        .revision = kChartMeterRevision,
        .pulse = pulse,
        .bar_ticks = numerator * unit,
        .numerator = numerator,
        .denominator = denominator,
    };
}

}  // namespace sequencer
