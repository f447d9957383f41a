// Groove clock figures: the groove road's slots of a 64-bar song (measures,
// sections, setting and clocking), in bars per second, for a straight rock
// feel, a sixteenth funk feel with ghosts, a swung post-rock build and the
// jazz combo.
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

// Supplies the shared 64-bar song to a benchmark that runs the whole groove road on it. In every
// iteration the chords are gathered into measures, the measures into section spans, and those,
// with the groove setting, into slots. Each step consumes the result of the one before it, so the
// order is fixed.
sequencer::Song song() {
    return bench_support::four_by_sixteen_song();
}

void BM_GrooveSlotsOf64Bars(benchmark::State& state) {
    const sequencer::Song s = song();
    arranger::GrooveSettings settings;
    settings.engine.drum_feel = static_cast<std::uint8_t>(state.range(0));
    settings.engine.drum_intensity = 1.0f;
    settings.engine.subdivisions = {2, 4};
    // Only the swung case sets a feel; the others keep the default one of GrooveSettings.
    if (state.range(1) != 0) settings.feel = rhythm::Feel{rhythm::Feel::kSwing, 1.6f};
    const arranger::GenerationOptions options = arranger::default_generation_options();
    std::vector<std::string> notes;
    // Found once before timing, since the song does not change between iterations.
    const std::vector<std::uint64_t> positions = arranger::parsable_chord_indices(s.chords, notes);

    std::size_t slots = 0;
    for (auto _ : state) {
        arranger::DrumMeasures measures = arranger::collect_drum_measures(s, positions);
        // This moves the sections out of measures, which is why measures is collected anew in each
        // iteration. The loose part is untouched and is still read below.
        const auto sections = arranger::drum_section_spans(std::move(measures.sections), s);
        const auto setting = arranger::drum_groove_setting(s, settings, options);
        const auto result = arranger::generate_groove_slots(sections, measures.loose, setting);
        if (!result) {
            std::fprintf(stderr, "%s\n", result.error().to_string().c_str());
            std::abort();
        }
        slots = result->size();
        benchmark::DoNotOptimize(result->data());
    }
    // Each iteration covers 64 bars, so 1000 iterations in one second report 64,000.
    state.counters["bars_per_second"] =
        benchmark::Counter(static_cast<double>(kBars) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["slots"] = static_cast<double>(slots);
}
BENCHMARK(BM_GrooveSlotsOf64Bars)
    ->ArgNames({"feel", "swung"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({6, 1})
    ->Args({9, 0});

}  // namespace
