// Bass score figures: build_bass_score over a 64-bar 4/4 song for every
// catalog style kind (the catalog bass with placement, the bass player's
// limits and legato release) and for every bass pattern on the legacy road
// (generator, post-passes and phrase answer, phrase recipe 12); in bars per
// second.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arranger/arranger.hpp"
#include "sequencer/model/song.hpp"

namespace {

// Times build_bass_score along two roads over one shared song. Each benchmark turns its range
// argument into a style kind or a bass pattern, prepares settings from a manifest and hands them
// to run(). That function builds the song and policy once, loops over the builder and sets the
// counters. A builder error aborts the whole program.
constexpr std::uint64_t kBars = 64;
constexpr std::uint64_t kBarTicks = 4 * 960;

// 4/4 at 120 BPM, one chord per bar (a slash chord among them), four
// sections of sixteen bars.
sequencer::Song song() {
    sequencer::Song s;
    s.tempo_bpm = 120.0f;
    s.length_ticks = kBars * kBarTicks;
    const std::uint8_t roles[] = {0, 2, 4, 5};
    for (std::uint64_t i = 0; i < 4; ++i) {
        const std::string id = fmt::format("section-{}", i);
        // Sections meet without gaps: section 1 starts at 16 * 3840 = 61440 and ends at 122880,
        // where section 2 begins.
        s.sections.push_back(
            {id, id, i * 16 * kBarTicks, (i + 1) * 16 * kBarTicks, 1.0f, roles[i]});
    }
    const char* symbols[] = {"C", "Am7", "F/A", "G7"};
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        s.chords.push_back({fmt::format("chord-{}", bar), symbols[bar % 4], "user", bar * kBarTicks,
                            kBarTicks, 1.0f, 0, sequencer::kNoBass, 0});
    }
    return s;
}

// Feel and swing are set both at the top level and inside the copied engine, so a caller that
// changes one of them later has to change both.
arranger::GrooveSettings settings_of(const arranger::StyleManifest& manifest) {
    arranger::GrooveSettings settings;
    settings.feel = manifest.engine.groove_feel;
    settings.swing = manifest.engine.swing;
    settings.engine = manifest.engine;
    settings.phrase_recipe = manifest.phrase_recipe;
    settings.catalog_recipe = manifest.catalog_recipe;
    return settings;
}

void run(benchmark::State& state, const arranger::GrooveSettings& settings, float ceiling) {
    const sequencer::Song s = song();
    const arranger::GenerationOptions policy =
        arranger::bass_part_policy(arranger::default_generation_options());
    // Lists each chord's index, 0 to 63, so no chord of the song is left out of the score.
    std::vector<std::uint64_t> positions;
    for (std::uint64_t i = 0; i < s.chords.size(); ++i) positions.push_back(i);
    std::size_t events = 0;
    for (auto _ : state) {
        const auto result = arranger::build_bass_score(s, positions, settings, policy, ceiling);
        if (!result) {
            std::fprintf(stderr, "%s\n", result.error().to_string().c_str());
            std::abort();
        }
        // Overwritten on each pass, so the counter shows the events of the last score, not a sum.
        events = result->size();
        benchmark::DoNotOptimize(result->data());
    }
    state.counters["bars_per_second"] =
        benchmark::Counter(static_cast<double>(kBars) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["events"] = static_cast<double>(events);
}

void BM_CatalogBassScoreOf64Bars(benchmark::State& state) {
    const auto kind = static_cast<arranger::StyleKind>(state.range(0));
    const arranger::StyleManifest manifest = arranger::builtin_manifest(kind);
    // The tempo ceiling is the style's own maximum, but no more than 320.
    run(state, settings_of(manifest), std::min(manifest.maximum_bpm, 320.0f));
}
BENCHMARK(BM_CatalogBassScoreOf64Bars)->ArgName("kind")->DenseRange(0, 53);

void BM_LegacyBassScoreOf64Bars(benchmark::State& state) {
    const arranger::StyleManifest manifest =
        arranger::family_default_manifest(arranger::family_engine_row(arranger::StyleFamily::Rock));
    arranger::GrooveSettings settings = settings_of(manifest);
    // These changes come after settings_of, which would otherwise overwrite them with the
    // manifest's values. Setting the catalog recipe to NoStyle is what takes the score off the
    // catalog road.
    settings.engine.bass_pattern = static_cast<arranger::BassPattern>(state.range(0));
    settings.phrase_recipe = 12;
    settings.catalog_recipe = arranger::StyleKind::NoStyle;
    run(state, settings, 320.0f);
}
// One run for each pattern value, 0 to 7.
BENCHMARK(BM_LegacyBassScoreOf64Bars)->ArgName("pattern")->DenseRange(0, 7);

}  // namespace
