// Walking bass over 64 bars of changes, in bars per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "arranger/bassline/controls.hpp"
#include "arranger/bassline/input.hpp"
#include "arranger/bassline/jazz/walking.hpp"

namespace {

constexpr int kBars = 64;

arranger::BassInput changes() {
    const std::vector<std::string> cycle = {"Dm7", "G7",  "Cmaj7", "A7",  "Dm7", "G7/B",
                                            "C6",  "C6",  "Fmaj7", "Bb7", "Em7", "A7",
                                            "Dm9", "G13", "Cmaj7", "E7"};
    arranger::BassInputSection section;
    section.label = "A";
    section.section_role = 2;
    for (int bar = 0; bar < kBars; ++bar) {
        const float start = 2.0f * static_cast<float>(bar);
        section.measures.push_back({cycle[bar % cycle.size()], start, start + 2.0f});
    }
    section.end_seconds = 2.0f * kBars;
    arranger::BassInput input;
    input.sections.push_back(std::move(section));
    return input;
}

void BM_WalkingBass64Bars(benchmark::State& state) {
    const arranger::BassInput input = changes();
    arranger::BassLineControls controls = arranger::lookup_bass_pattern(7);
    controls.clock_kind = arranger::BassLineControls::kConstantClock;
    controls.tempo = 120.0f;
    std::uint64_t seed = 0;
    for (auto _ : state) {
        auto line = arranger::compose_walking_bass(input, controls, seed++);
        if (!line) state.SkipWithError("walking bass failed");
        benchmark::DoNotOptimize(line);
    }
    state.counters["bars_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBars, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkingBass64Bars);

}  // namespace
