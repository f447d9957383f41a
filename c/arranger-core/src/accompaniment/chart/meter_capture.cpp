/*
 * Checks that the chart clocks captured for source sections agree with the clock of the whole
 * performance. Stored meter points are rebuilt into clocks, their bars are tested against the
 * written meter rules, and each occurrence's slice of its source clock is compared with the
 * stretch of the performed clock it fills. Meter points and bars each have a budget that is summed
 * over all sources. check_chart_pulse_capture accepts plans with or without a capture and hands
 * the captured ones to the full validation.
 */
#include "arranger/accompaniment/chart/meter_capture.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "sequencer/model/meter_policy.hpp"
#include "sequencer/timing/entry/bars.hpp"

namespace arranger {
namespace {

constexpr std::uint32_t kChartSchema = 6;

BandError fail(std::string_view message) {
    return BandError::options(std::string(message));
}

std::expected<sequencer::Clock, BandError> clock_or_error(
    std::expected<sequencer::Clock, sequencer::TimingError> clock) {
    if (!clock) return std::unexpected(BandError::options(clock.error().to_string()));
    return std::move(*clock);
}

// The sizes are compared first because std::equal takes no end for `settings` and would run past a
// shorter map. Walking both maps in step relies on them sharing one key order.
bool same_keys(const std::map<std::string, CapturedChartSource, std::less<>>& sources,
               const SectionSettingsMap& settings) {
    return sources.size() == settings.size() &&
           std::equal(sources.begin(), sources.end(), settings.begin(),
                      [](const auto& a, const auto& b) { return a.first == b.first; });
}

// The settings entry of a key that membership proved present.
const std::optional<ChartPulse>& entry_pulse(const AccompanimentPlan& plan,
                                             const std::string& key) {
    // The lookup result is dereferenced untested, so callers must have passed same_keys and, for
    // an occurrence, have matched its section with a source key.
    return plan.section_settings.find(key)->second.options.chart_pulse;
}

}  // namespace

std::uint32_t effective_plan_schema(const AccompanimentPlan& plan) {
    return plan.keyboard ? plan.keyboard->schema_version : plan.schema_version;
}

// Without a capture, neither schema 6 nor a pulse in the plan or in any section is accepted, so
// pulse settings cannot stand without the clocks they depend on.
std::expected<void, BandError> check_chart_pulse_capture(const AccompanimentPlan& plan) {
    if (plan.chart_capture) return validate_chart_meter_capture(*plan.chart_capture, plan);
    const bool section_pulse = std::ranges::any_of(plan.section_settings, [](const auto& entry) {
        return entry.second.options.chart_pulse.has_value();
    });
    if (effective_plan_schema(plan) == kChartSchema || plan.options.chart_pulse || section_pulse) {
        return std::unexpected(
            fail("chart pulse settings require an explicit schema 6 clock capture"));
    }
    return {};
}

std::expected<sequencer::Clock, BandError> capture_primary_clock(const ChartMeterCapture& capture,
                                                                 const AccompanimentPlan& plan) {
    return clock_or_error(
        sequencer::build_clock(plan.time_signature.numerator, plan.time_signature.denominator,
                               plan.ticks_per_quarter, plan.length_ticks, capture.meter_points, 0));
}

std::expected<sequencer::Clock, BandError> captured_source_clock(const CapturedChartSource& source,
                                                                 std::uint16_t ticks_per_quarter) {
    // Guards the subtraction below, which needs an end past the start. The resulting clock begins
    // at 0, so a source from 1920 to 5760 gives one of 3840 ticks, and positions must be made
    // relative to start_tick before they are used with it.
    if (source.start_tick >= source.end_tick) {
        return std::unexpected(fail("invalid captured chart source range"));
    }
    return clock_or_error(
        sequencer::build_clock(source.numerator, source.denominator, ticks_per_quarter,
                               source.end_tick - source.start_tick, source.meter_points, 0));
}

// `bars` is a running total owned by the caller, which lets one limit cover several clocks. It is
// raised before the test, so exactly kMaxCapturedChartBars bars pass and the next one fails. The
// composed meter is discarded; only whether it can be composed matters.
std::expected<void, BandError> admit_clock_written_meters(const sequencer::Clock& clock,
                                                          std::uint32_t revision,
                                                          std::uint8_t pulse, std::uint64_t& bars) {
    sequencer::ClockSpanWalk walk(clock, 0, clock.length_ticks());
    while (const auto span = sequencer::next_clock_span(walk)) {
        ++bars;
        if (bars > kMaxCapturedChartBars) {
            return std::unexpected(fail("captured chart sources exceed the bar budget"));
        }
        const auto composed = sequencer::compose_written_meter(
            span->time_signature.numerator, span->time_signature.denominator,
            clock.ticks_per_quarter(), span->beat_groups, revision,
            static_cast<sequencer::StylePulse>(pulse));
        if (!composed) return std::unexpected(BandError::options(composed.error().to_string()));
    }
    return {};
}

// Compares canonical meter points, not the lists from which the clocks were built.
bool chart_clocks_equal(const sequencer::Clock& a, const sequencer::Clock& b) {
    return a.time_signature() == b.time_signature() &&
           a.ticks_per_quarter() == b.ticks_per_quarter() && a.length_ticks() == b.length_ticks() &&
           sequencer::canonical_meter_points(a) == sequencer::canonical_meter_points(b);
}

// The count starts with the performance's own points and is tested after each source, so it stops
// at the first one that goes over. A total equal to the limit is accepted.
std::expected<std::size_t, BandError> count_capture_points(
    const std::map<std::string, CapturedChartSource, std::less<>>& sources,
    std::size_t own_points) {
    std::size_t total = own_points;
    if (total > kMaxCapturedChartPoints) {
        return std::unexpected(fail("captured chart maps exceed the point budget"));
    }
    for (const auto& [key, source] : sources) {
        total += source.meter_points.size();  // both terms are bounded by memory, no wrap
        if (total > kMaxCapturedChartPoints) {
            return std::unexpected(fail("captured chart maps exceed the point budget"));
        }
    }
    return total;
}

std::expected<void, BandError> validate_chart_meter_capture(const ChartMeterCapture& capture,
                                                            const AccompanimentPlan& plan) {
    const auto& occurrences = plan.occurrences;
    // These tests come first because later steps dereference the plan's pulse and look up section
    // settings without checking. A capture may have no sources only if the plan has no
    // occurrences, and then section_settings must be empty too.
    const bool members =
        capture.schema == kCaptureSchema && effective_plan_schema(plan) == kChartSchema &&
        capture.sources.size() <= kMaxCapturedSources &&
        occurrences.size() <= kMaxCapturedSources &&
        same_keys(capture.sources, plan.section_settings) &&
        capture.sources.empty() == occurrences.empty() && plan.options.chart_pulse.has_value();
    if (!members) {
        return std::unexpected(
            fail("chart meter capture requires schema 6 and exact source membership"));
    }
    // Counted before any clock is built, so that the budget also bounds the work of building them.
    if (auto points = count_capture_points(capture.sources, capture.meter_points.size()); !points) {
        return std::unexpected(std::move(points.error()));
    }
    auto primary = capture_primary_clock(capture, plan);
    if (!primary) return std::unexpected(std::move(primary.error()));

    // The set drops repeats and sorts the names: sections played as B, A, B become A, B and must
    // match the source keys one for one. A source that is never performed fails, as does a
    // performed section without a source.
    std::set<std::string_view> performed;
    for (const SectionOccurrence& occurrence : occurrences)
        performed.insert(occurrence.source_section);
    if (!std::ranges::equal(
            performed, capture.sources,
            [](std::string_view key, const auto& source) { return key == source.first; })) {
        return std::unexpected(
            fail("chart capture must contain exactly its performed source clocks"));
    }

    const ChartPulse& plan_pulse = *plan.options.chart_pulse;
    if (!occurrences.empty()) {
        const auto& first = entry_pulse(plan, occurrences.front().source_section);
        if (!first || *first != plan_pulse) {
            return std::unexpected(
                fail("chart plan's primary pulse differs from its first source"));
        }
    }

    std::uint64_t bars = 0;
    // Without sources the performed clock itself is tested. Otherwise testing the sources is
    // enough, because every performed window must later equal a slice of one of them.
    if (capture.sources.empty()) {
        if (auto admitted =
                admit_clock_written_meters(*primary, plan_pulse.revision, plan_pulse.pulse, bars);
            !admitted) {
            return admitted;
        }
    }
    // A source adds its bars once, however often it is performed.
    for (const auto& [key, source] : capture.sources) {
        const auto& pulse = entry_pulse(plan, key);
        if (!pulse || pulse->pulse != source.pulse || pulse->revision != source.meter_revision) {
            return std::unexpected(fail("captured chart policy differs from its source settings"));
        }
        auto clock = captured_source_clock(source, plan.ticks_per_quarter);
        if (!clock) return std::unexpected(std::move(clock.error()));
        if (auto admitted =
                admit_clock_written_meters(*clock, source.meter_revision, source.pulse, bars);
            !admitted) {
            return admitted;
        }
    }
    if (occurrences.empty()) return {};

    std::uint64_t cursor = 0;
    // `cursor` is the end of the previous occurrence, so the first must start at 0, and gaps,
    // overlaps and empty occurrences fail. After an occurrence from 0 to 3840 the next has to
    // start at exactly 3840.
    for (const SectionOccurrence& occurrence : occurrences) {
        if (occurrence.start != cursor || occurrence.end <= occurrence.start) {
            return std::unexpected(
                fail("captured chart occurrences must cover one contiguous performance"));
        }
        const auto found = capture.sources.find(occurrence.source_section);
        if (found == capture.sources.end()) {
            return std::unexpected(fail("chart occurrence has no captured source clock"));
        }
        const CapturedChartSource& source = found->second;
        // The window must lie inside the source range and be as long as the stretch it fills. The
        // order tests run before the lengths are compared, so both differences are positive by
        // then.
        if (!(source.start_tick <= occurrence.source_start &&
              occurrence.source_start < occurrence.source_end &&
              occurrence.source_end <= source.end_tick &&
              occurrence.source_end - occurrence.source_start ==
                  occurrence.end - occurrence.start)) {
            return std::unexpected(fail("chart occurrence is outside its canonical source"));
        }
        // For a source from 1920 to 5760, an occurrence that plays 3840 to 5760 takes the slice
        // from 1920 to 3840 of the source clock. The performed side is cut from the primary clock
        // at the occurrence's own start and end.
        auto source_clock = captured_source_clock(source, plan.ticks_per_quarter);
        if (!source_clock) return std::unexpected(std::move(source_clock.error()));
        auto source_window = clock_or_error(
            sequencer::slice_clock(*source_clock, occurrence.source_start - source.start_tick,
                                   occurrence.source_end - source.start_tick));
        if (!source_window) return std::unexpected(std::move(source_window.error()));
        auto performed_window =
            clock_or_error(sequencer::slice_clock(*primary, occurrence.start, occurrence.end));
        if (!performed_window) return std::unexpected(std::move(performed_window.error()));
        if (!chart_clocks_equal(*source_window, *performed_window)) {
            return std::unexpected(
                fail("performed chart meter, grouping or phase differs from its source"));
        }
        cursor = occurrence.end;
    }
    // The loop proves only that there are no gaps; this proves that the last occurrence reaches
    // the end.
    if (cursor != plan.length_ticks) {
        return std::unexpected(
            fail("captured chart occurrences do not cover the whole performance"));
    }
    return {};
}

}  // namespace arranger
