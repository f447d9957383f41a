// The catalog score builder as the guitar capture runs it once per canonical
// source: a 32-bar chart ("G | D/F# | Em C | D" eight times, 960 ticks per
// quarter) in the pop style at its preferred tempo, from the stroke plan to
// the verified score, in milliseconds per source.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "arranger/strum/planner/catalog/builder.hpp"
#include "arranger/style/builtin.hpp"

namespace {

sequencer::Song chart() {
    sequencer::Song song;
    song.time_signature = {4, 4};
    song.length_ticks = 32 * 3840;
    song.sections.push_back({"verse", "A", 0, song.length_ticks, 1.0f, 10});
    struct Chord {
        std::string_view symbol;
        std::uint64_t start;
        std::uint64_t length;
    };
    constexpr Chord kFour[] = {{"G", 0, 3840},
                               {"D/F#", 3840, 3840},
                               {"Em", 7680, 1920},
                               {"C", 9600, 1920},
                               {"D", 11520, 3840}};
    for (std::uint64_t round = 0; round < 8; ++round) {
        for (const Chord& c : kFour) {
            sequencer::SongChord chord;
            chord.id = fmt::format("chord-{}", song.chords.size() + 1);
            chord.start_tick = round * 4 * 3840 + c.start;
            chord.length_ticks = c.length;
            if (!sequencer::set_chord_symbol_text(chord, c.symbol)) std::abort();
            song.chords.push_back(chord);
        }
    }
    return song;
}

void BM_BuildCatalogGuitarScore(benchmark::State& state) {
    const arranger::StyleManifest manifest =
        arranger::builtin_manifest(arranger::StyleKind::ModernPop);
    sequencer::Song song = chart();
    song.tempo_bpm = manifest.preferred_bpm;
    std::size_t notes = 0;
    for (auto _ : state) {
        auto score = arranger::build_catalog_guitar_score(
            song, manifest, {}, arranger::kTimeModeNormal, nullptr, std::nullopt);
        if (!score) {
            state.SkipWithError(score.error().to_string().c_str());
            break;
        }
        notes = score->notes.size();
        benchmark::DoNotOptimize(score);
    }
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_BuildCatalogGuitarScore)->Unit(benchmark::kMillisecond);

}  // namespace
