// Catalog drum figures: the catalog groove score of a 64-bar 4/4 song (clock,
// bar voices, variation strokes, assembly and simultaneous-hit cleanup) for
// every catalog style kind, in bars per second.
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

// Times catalog_groove_score for one style kind at a time over the shared four-section song. The
// range argument picks the built-in manifest, whose values fill the groove settings, while the
// default options are narrowed to the drum policy. All of this is done before the loop, so only
// the scoring is timed. A scoring error aborts the program.
sequencer::Song song() {
    return bench_support::four_by_sixteen_song();
}

void BM_CatalogGrooveScoreOf64Bars(benchmark::State& state) {
    const sequencer::Song s = song();
    const auto kind = static_cast<arranger::StyleKind>(state.range(0));
    const arranger::StyleManifest manifest = arranger::builtin_manifest(kind);
    // Filled from the manifest alone, so runs differ only by style; song and options stay the
    // same.
    arranger::GrooveSettings settings;
    settings.feel = manifest.engine.groove_feel;
    settings.swing = manifest.engine.swing;
    settings.engine = manifest.engine;
    settings.phrase_recipe = manifest.phrase_recipe;
    settings.catalog_recipe = manifest.catalog_recipe;
    const arranger::GenerationOptions options =
        arranger::drum_part_policy(arranger::default_generation_options());

    std::size_t events = 0;
    for (auto _ : state) {
        const auto result = arranger::catalog_groove_score(s, settings, options);
        if (!result) {
            std::fprintf(stderr, "%s\n", result.error().to_string().c_str());
            std::abort();
        }
        // Keeps the size of the latest score, which explains differences in speed between styles
        // with few and many strokes.
        events = result->size();
        benchmark::DoNotOptimize(result->data());
    }
    state.counters["bars_per_second"] =
        benchmark::Counter(static_cast<double>(kBars) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["events"] = static_cast<double>(events);
}
// Runs once for each kind from 0 to 53, 54 runs in all.
BENCHMARK(BM_CatalogGrooveScoreOf64Bars)->ArgName("kind")->DenseRange(0, 53);

}  // namespace
