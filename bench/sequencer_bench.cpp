// Meter-map clock figures: building a clock for a 4,096-bar song with meter
// changes, and how many tick positions it answers per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/mix.hpp"
#include "sequencer/sequencer.hpp"

namespace {

// Measures three uses of a meter-map clock: building it, asking it for scattered positions, and
// walking it span by span. All three start from song_map, which lays meter points end to end and
// sums their lengths, so the points and length_ticks belong together. The first benchmark times
// build_clock itself; the other two get a finished clock from build before their loops start.
constexpr std::uint16_t kTicksPerQuarter = 960;
constexpr std::uint64_t kBars = 4096;

struct SongMap {
    std::vector<sequencer::MeterPoint> points;
    std::uint64_t length_ticks = 0;
};

// A meter change every four bars, cycling through common meters, some with
// authored beat groups.
SongMap song_map() {
    const sequencer::MeterPoint meters[] = {
        {0, 0, {4, 4}, {}},     {0, 0, {3, 4}, {}}, {0, 0, {6, 8}, {3, 3}},
        {0, 0, {5, 8}, {3, 2}}, {0, 0, {7, 8}, {}}, {0, 0, {12, 8}, {3, 3, 3, 3}},
    };
    SongMap map;
    for (std::uint64_t bar = 0; bar < kBars; bar += 4) {
        // A copy, so the table entry keeps its zero start tick. The index steps once per four bars
        // and wraps after six meters: bar 24 gives 24 / 4 = 6, and 6 % 6 is the 4/4 entry again.
        sequencer::MeterPoint point = meters[(bar / 4) % std::size(meters)];
        // Read before the length grows below, so each point starts exactly where the previous four
        // bars end. The first lies at tick 0; after four bars of 4/4 (3,840 ticks each) the second
        // lies at 15,360.
        point.start_tick = map.length_ticks;
        const auto ticks = sequencer::check_meter(
            point.time_signature.numerator, point.time_signature.denominator, kTicksPerQuarter);
        map.points.push_back(point);
        map.length_ticks += 4 * ticks->bar_ticks;
    }
    return map;
}

sequencer::Clock build(const SongMap& map) {
    auto clock = sequencer::build_clock(4, 4, kTicksPerQuarter, map.length_ticks, map.points, 0);
    // There is no benchmark state here to mark as skipped, so a rejected map ends the whole
    // process.
    if (!clock) {
        std::fprintf(stderr, "%s\n", clock.error().to_string().c_str());
        std::abort();
    }
    return *std::move(clock);
}

void BM_BuildClock4096Bars(benchmark::State& state) {
    const SongMap map = song_map();
    for (auto _ : state) {
        auto clock =
            sequencer::build_clock(4, 4, kTicksPerQuarter, map.length_ticks, map.points, 0);
        benchmark::DoNotOptimize(clock);
    }
    state.counters["meter_points"] = static_cast<double>(map.points.size());
}
BENCHMARK(BM_BuildClock4096Bars);

void BM_ClockPositionAt(benchmark::State& state) {
    const SongMap map = song_map();
    const sequencer::Clock clock = build(map);
    // Scattered ticks, fixed ahead so the lookups alone are measured.
    std::vector<std::uint64_t> ticks(4096);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // The + 1 makes length_ticks itself a possible query, so the range is 0 to the song's end
        // inclusive.
        ticks[i] = base::mix(i * base::kGolden) % (map.length_ticks + 1);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto position = sequencer::clock_position_at(clock, ticks[i]);
        benchmark::DoNotOptimize(position);
        // The mask wraps the index because 4,096 is a power of two: 4095 + 1 = 4096, and 4096 &
        // 4095 = 0. Another vector size would need a modulo or another power of two.
        i = (i + 1) & (ticks.size() - 1);
    }
    state.counters["positions_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClockPositionAt);

void BM_WalkAllBars(benchmark::State& state) {
    const sequencer::Clock clock = build(song_map());
    std::int64_t spans = 0;
    for (auto _ : state) {
        // Made anew in each iteration because next_clock_span uses the walk up; one shared walk
        // would leave later iterations with nothing to visit.
        sequencer::ClockSpanWalk walk(clock, 0, clock.length_ticks());
        while (auto span = sequencer::next_clock_span(walk)) {
            benchmark::DoNotOptimize(span);
            ++spans;
        }
    }
    state.counters["spans_per_second"] =
        benchmark::Counter(static_cast<double>(spans), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkAllBars);

}  // namespace
