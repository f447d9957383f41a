#pragma once
// Checks of a chart-meter plan's capture: that the plan's clock is the one it
// was composed on, that every performed occurrence plays exactly its source's
// meters, and that every written bar is one the meter policy admits under the
// plan's chart-meter revision and pulse. All failures are options errors.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/entry/clock.hpp"

namespace arranger {

// Most sources and meter points of a capture, and most written bars one
// check admits.
inline constexpr std::size_t kMaxCapturedChartPoints = 65536;
inline constexpr std::uint64_t kMaxCapturedChartBars = 65536;

// The plan's schema: the keyboard map's while it has one, else its own.
std::uint32_t effective_plan_schema(const AccompanimentPlan& plan);

// A plan with a chart capture must pass validate_chart_meter_capture; one
// without may claim neither schema 6 nor a chart pulse, in its options or a
// section's ("chart pulse settings require an explicit schema 6 clock
// capture").
std::expected<void, BandError> check_chart_pulse_capture(const AccompanimentPlan& plan);

// The capture against the plan that holds it: membership, point budget,
// primary clock, source set and policies, written meters of every clock, and
// the occurrences tiling the performance with their sources' meters.
std::expected<void, BandError> validate_chart_meter_capture(const ChartMeterCapture& capture,
                                                            const AccompanimentPlan& plan);

// A copy of the chart-meter plan of one source section with its capture
// attached (the song's meter points, `sources`, schema 6), validated and
// verified against the song.
std::expected<AccompanimentPlan, BandError> attach_chart_meter_capture(
    const AccompanimentPlan& plan, const sequencer::Song& song,
    std::map<std::string, CapturedChartSource, std::less<>> sources);

// The capture against its plan and the current performed song: the capture
// check, the song's own validation, the played rhythm instructions (they need
// a rhythm capture, which must replay on the song: "chart clock capture
// cannot discard played rhythm instructions"), the captured guitar
// recomposed on the song, and the plan's clock and the capture's meter map
// equal to the song's ("captured chart clock differs from the current
// performed song").
std::expected<void, BandError> verify_attached_chart_capture(const ChartMeterCapture& capture,
                                                             const AccompanimentPlan& plan,
                                                             const sequencer::Song& song);

// The capture's meter map on the plan's meter, resolution and length.
std::expected<sequencer::Clock, BandError> capture_primary_clock(const ChartMeterCapture& capture,
                                                                 const AccompanimentPlan& plan);

// A source's own meter map over its window length ("invalid captured chart
// source range" for an empty window).
std::expected<sequencer::Clock, BandError> captured_source_clock(const CapturedChartSource& source,
                                                                 std::uint16_t ticks_per_quarter);

// Composes every bar of the clock under the revision and pulse (the
// measures are dropped), counting the bars in `bars`: more than 65,536 over
// one check fail with "captured chart sources exceed the bar budget".
std::expected<void, BandError> admit_clock_written_meters(const sequencer::Clock& clock,
                                                          std::uint32_t revision,
                                                          std::uint8_t pulse, std::uint64_t& bars);

// Equal meter, resolution and length, and the same meter points once
// redundant ones are left out on each side.
bool chart_clocks_equal(const sequencer::Clock& a, const sequencer::Clock& b);

// The capture's own points plus every source's; more than 65,536 fail with
// "captured chart maps exceed the point budget".
std::expected<std::size_t, BandError> count_capture_points(
    const std::map<std::string, CapturedChartSource, std::less<>>& sources, std::size_t own_points);

}  // namespace arranger
