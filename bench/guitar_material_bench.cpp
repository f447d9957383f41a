// The catalog road's shared-material search: one voicing per chord for a
// 64-chord song of 8 distinct symbols, every chord change checked against the
// hands at the tempo ceiling. Reports milliseconds per search and the
// optimizer's candidate-edge and path evaluations.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "arranger/strum/planner/planning/material.hpp"

namespace {

sequencer::Song sixty_four_chords() {
    constexpr std::array<const char*, 8> kSymbols{"G",   "D/F#", "Em", "C",
                                                  "Am7", "D",    "Bm", "Cmaj7"};
    sequencer::Song song;
    song.time_signature = {4, 4};
    song.length_ticks = 64 * 1920;
    song.sections.push_back({"verse", "A", 0, song.length_ticks, 1.0f, 10});
    for (std::uint64_t i = 0; i < 64; ++i) {
        sequencer::SongChord chord;
        chord.id = "chord-" + std::to_string(i + 1);
        chord.start_tick = i * 1920;
        chord.length_ticks = 1920;
        (void)sequencer::set_chord_symbol_text(chord, kSymbols[(i * 3 + i / 8) % 8]);
        song.chords.push_back(std::move(chord));
    }
    return song;
}

void BM_SharedMaterialCatalog(benchmark::State& state) {
    const sequencer::Song song = sixty_four_chords();
    std::vector<std::uint64_t> anchors;
    for (const sequencer::SongChord& chord : song.chords) anchors.push_back(chord.start_tick);
    const arranger::GuitarConfiguration configuration;
    arranger::MaterialSearchStats stats;
    for (auto _ : state) {
        auto entries = arranger::search_shared_material_catalog(song, configuration, anchors,
                                                                anchors.size(), 160.0f, &stats);
        if (!entries) {
            state.SkipWithError(entries.error().to_string().c_str());
            break;
        }
        benchmark::DoNotOptimize(entries);
    }
    state.counters["edge_evaluations"] = static_cast<double>(stats.candidate_edge_evaluations);
    state.counters["path_evaluations"] = static_cast<double>(stats.path_evaluations);
}
BENCHMARK(BM_SharedMaterialCatalog)->Unit(benchmark::kMillisecond);

}  // namespace
