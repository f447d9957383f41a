// The whole-song road of an ordinary take (generator, meter-aware adapter,
// catalog bass reference) with the rock style: the opening chart of four
// bars and a 32-bar chart. Every settings edit runs it once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "arranger/accompaniment/band/compose.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "player/chart/grid.hpp"

namespace {

sequencer::Song chart_song(const std::string& chart) {
    auto song = player::parse_chord_chart(chart, 106);
    if (!song) {
        std::fprintf(stderr, "whole_song bench: chart refused\n");
        std::abort();
    }
    return *song;
}

void run(benchmark::State& state, const std::string& chart) {
    const sequencer::Song song = chart_song(chart);
    arranger::GenerationOptions options;
    options.intensity = 0.70f;
    options.fill_level = 0.44f;
    options.humanize = static_cast<float>((1.0 - 0.70) * 0.18 + 0.16);
    options.chord_change_accents = 1;
    const arranger::StyleRegistry& registry = arranger::style_registry();
    for (auto _ : state) {
        auto plan = arranger::generate_accompaniment_for_style(song, "rock", options, registry);
        if (!plan) {
            state.SkipWithError(plan.error().to_string().c_str());
            return;
        }
        benchmark::DoNotOptimize(plan->drum_events.data());
    }
}

void BM_WholeSongOpeningChart(benchmark::State& state) {
    run(state, "G | D/F# | Em C | D");
}

void BM_WholeSong32Bars(benchmark::State& state) {
    std::string chart;
    const char* const bars[] = {"G", "D/F#", "Em C", "D", "C", "G/B", "Am7 D", "G"};
    for (int i = 0; i < 32; ++i) {
        if (i) chart += " | ";
        chart += bars[i % 8];
    }
    run(state, chart);
}

BENCHMARK(BM_WholeSongOpeningChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeSong32Bars)->Unit(benchmark::kMillisecond);

}  // namespace
