// Drum part figures: build_drum_part over a 64-bar 4/4 song on both roads
// (the groove clock of the rock family manifest, and the catalog score of
// classic rock), with fills, humanizing and, on the catalog road, the
// drummer's recovery; in bars per second.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arranger/arranger.hpp"
#include "sequencer/model/song.hpp"
#include "support/four_by_sixteen.hpp"

namespace {

using bench_support::kBars;
using bench_support::kBarTicks;

sequencer::Song song() {
    return bench_support::four_by_sixteen_song();
}

arranger::StyleManifest road_manifest(std::int64_t road) {
    return road == 0 ? arranger::family_default_manifest(
                           arranger::family_engine_row(arranger::StyleFamily::Rock))
                     : arranger::builtin_manifest(arranger::StyleKind::ClassicRock);
}

void BM_BuildDrumPartOf64Bars(benchmark::State& state) {
    const sequencer::Song s = song();
    const arranger::StyleManifest manifest = road_manifest(state.range(0));
    arranger::GrooveSettings settings;
    settings.feel = manifest.engine.groove_feel;
    settings.swing = manifest.engine.swing;
    settings.engine = manifest.engine;
    settings.phrase_recipe = manifest.phrase_recipe;
    settings.catalog_recipe = manifest.catalog_recipe;
    const arranger::GenerationOptions options =
        arranger::drum_part_policy(arranger::default_generation_options());
    std::vector<std::uint64_t> positions;
    for (std::uint64_t i = 0; i < s.chords.size(); ++i) positions.push_back(i);

    std::size_t events = 0;
    for (auto _ : state) {
        const auto result =
            arranger::build_drum_part(s, positions, settings, options, manifest.maximum_bpm);
        if (!result) {
            std::fprintf(stderr, "%s\n", result.error().to_string().c_str());
            std::abort();
        }
        events = result->size();
        benchmark::DoNotOptimize(result->data());
    }
    state.counters["bars_per_second"] =
        benchmark::Counter(static_cast<double>(kBars) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["events"] = static_cast<double>(events);
}
// Road 0: groove clock (no catalog recipe); road 1: catalog score.
BENCHMARK(BM_BuildDrumPartOf64Bars)->ArgName("road")->DenseRange(0, 1);

}  // namespace
