// Composing a whole take as the session worker does: the opening take of the
// drums profile, and a 32-bar chart (the grid's longest) at the same
// settings. Figures in milliseconds.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "player/chart/grid.hpp"
#include "player/parts/arrangement.hpp"

namespace {

using namespace player;

void compose_once(benchmark::State& state, const Settings& settings) {
    for (auto _ : state) {
        auto take = compose_take_arrangement(kDrumsProfile, settings);
        if (!take) {
            std::fprintf(stderr, "compose_take_arrangement bench: %s\n",
                         take.error().to_string().c_str());
            std::abort();
        }
        benchmark::DoNotOptimize(take->plan.drum_events.data());
    }
}

void BM_ComposeTakeArrangementOpeningTake(benchmark::State& state) {
    compose_once(state, default_take_settings(kDrumsProfile));
}

// 32 bars of one to four chords each, cycling through a few progressions.
void BM_ComposeTakeArrangement32Bars(benchmark::State& state) {
    static constexpr const char* kBars[] = {"G",      "D/F#", "Em C",  "D",
                                            "Am7 D7", "G Em", "C D G", "Bm E7 Am D"};
    std::string chart;
    for (std::size_t bar = 0; bar < kMaxChartBars; ++bar) {
        if (bar) chart += " | ";
        chart += kBars[bar % std::size(kBars)];
    }
    Settings settings = default_take_settings(kDrumsProfile);
    settings.chart = chart;
    compose_once(state, settings);
}

}  // namespace

BENCHMARK(BM_ComposeTakeArrangementOpeningTake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeTakeArrangement32Bars)->Unit(benchmark::kMillisecond);
