// The band finishing pass with catalog guitar over a 32-bar song of four
// eight-bar sections performed A B C D: four canonical sources planned,
// their seams admitted, the performed guitar assembled and the plan proven.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "arranger/accompaniment/band/finish.hpp"
#include "arranger/style/builtin.hpp"
#include "sequencer/model/song.hpp"

namespace {

using namespace arranger;

// Measures finish_band over one fixed song and plan. song() writes the four sections and their
// chords, and the benchmark builds a sequence over the same section ids. It then makes a bare plan
// that shares the band's style, options and timbre. One untimed call proves that the inputs give a
// guitar before the loop repeats that call.
constexpr std::uint64_t kBar = 3840;
constexpr std::uint64_t kSectionBars = 8;
constexpr std::uint64_t kSections = 4;

// Aborts instead of returning, so a refused input ends the run with no figure. The view is copied
// into a string because fprintf needs a terminating null.
[[noreturn]] void die(std::string_view what) {
    std::fprintf(stderr, "band_finish bench: %s\n", std::string(what).c_str());
    std::abort();
}

sequencer::Song song() {
    static constexpr const char* kSymbols[] = {"G", "D", "Em", "C", "Am", "F", "C", "G"};
    sequencer::Song s;
    s.name = "bench";
    s.tempo_bpm = 106.0f;
    s.length_ticks = kSections * kSectionBars * kBar;
    for (std::uint64_t i = 0; i < kSections; ++i) {
        const std::string id(1, static_cast<char>('a' + i));
        s.sections.push_back({id, id, i * kSectionBars * kBar, (i + 1) * kSectionBars * kBar, 1.0f,
                              sequencer::kSectionKindNone});
    }
    for (std::uint64_t bar = 0; bar < kSections * kSectionBars; ++bar) {
        sequencer::SongChord chord;
        chord.id = fmt::format("c{}", bar + 1);
        chord.start_tick = bar * kBar;
        chord.length_ticks = kBar;
        // The bar/8 term starts each section one symbol later, so the four differ: bar 0 takes
        // index 0 (G), bar 8 takes 9 % 8 = 1 (D), bar 16 takes 2 (Em) and bar 24 takes 3 (C).
        if (!sequencer::set_chord_symbol_text(chord, kSymbols[(bar + bar / 8) % 8])) die("chord");
        s.chords.push_back(std::move(chord));
    }
    return s;
}

void BM_FinishBandCatalogGuitar(benchmark::State& state) {
    const sequencer::Song written = song();
    SectionBandSettings band;
    band.manifest = builtin_manifest(StyleKind::ModernPop);
    band.style_id = std::string(band.manifest->id.text());
    band.options.seed = 77;
    band.options.guitar = GuitarOptions{};
    sequencer::PerformanceSequence sequence;
    for (std::uint64_t i = 0; i < kSections; ++i) {
        const std::string id(1, static_cast<char>('a' + i));
        // The second field has to match a section id from song(), "a" to "d"; the step's own id is
        // "sa" to "sd".
        sequence.steps.push_back({"s" + id, id, 1});
    }
    AccompanimentPlan plan;
    plan.tempo_bpm = written.tempo_bpm;
    plan.length_ticks = written.length_ticks;
    // Copied after the seed and guitar are set, so that plan and band hold the same options.
    plan.options = band.options;
    plan.style_id = band.style_id;
    plan.style_manifest = band.manifest;
    plan.timbre = band.manifest->timbre;
    const auto first = finish_band(written, sequence, band, {}, std::nullopt, plan);
    if (!first) die(first.error());
    // Without this check the loop could time a pass that had no guitar, or fewer sources than
    // sections.
    if (!first->guitar_capture || first->guitar_capture->sources.size() != kSections) {
        die("no guitar of four sources");
    }
    for (auto _ : state) {
        auto finished = finish_band(written, sequence, band, {}, std::nullopt, plan);
        benchmark::DoNotOptimize(finished);
    }
}
BENCHMARK(BM_FinishBandCatalogGuitar)->Unit(benchmark::kMillisecond);

}  // namespace
