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

namespace {

constexpr std::uint64_t kBars = 64;
constexpr std::uint64_t kBarTicks = 4 * 960;

// 4/4 at 120 BPM, one chord per bar, four sections of sixteen bars.
sequencer::Song song() {
    sequencer::Song s;
    s.tempo_bpm = 120.0f;
    s.length_ticks = kBars * kBarTicks;
    const std::uint8_t roles[] = {0, 2, 4, 5};
    for (std::uint64_t i = 0; i < 4; ++i) {
        const std::string id = fmt::format("section-{}", i);
        s.sections.push_back(
            {id, id, i * 16 * kBarTicks, (i + 1) * 16 * kBarTicks, 1.0f, roles[i]});
    }
    const char* symbols[] = {"C", "Am", "F", "G7"};
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        s.chords.push_back({fmt::format("chord-{}", bar), symbols[bar % 4], "user", bar * kBarTicks,
                            kBarTicks, 1.0f, 0, sequencer::kNoBass, 0});
    }
    return s;
}

void BM_CatalogGrooveScoreOf64Bars(benchmark::State& state) {
    const sequencer::Song s = song();
    const auto kind = static_cast<arranger::StyleKind>(state.range(0));
    const arranger::StyleManifest manifest = arranger::builtin_manifest(kind);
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
        events = result->size();
        benchmark::DoNotOptimize(result->data());
    }
    state.counters["bars_per_second"] =
        benchmark::Counter(static_cast<double>(kBars) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_CatalogGrooveScoreOf64Bars)->ArgName("kind")->DenseRange(0, 53);

}  // namespace
