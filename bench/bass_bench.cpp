// Walking bass over 64 bars of changes, in bars per second; one fretboard
// solve of a 16,384-note line, in notes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arranger/accompaniment/playability/fretboard/solving.hpp"
#include "arranger/bassline/controls.hpp"
#include "arranger/bassline/input.hpp"
#include "arranger/bassline/jazz/walking.hpp"
#include "arranger/bassline/line.hpp"
#include "sequencer/model/song.hpp"

namespace {

// Two separate benchmarks share this file. One composes a walking line over timed chord changes,
// with a new seed on each pass. The other asks the fretboard solver to place one long generated
// line, the same on each pass. Both build their input before the loop and report a rate from the
// iteration count.
constexpr int kBars = 64;

// The sixteen-chord cycle runs four times. Bars are placed in seconds, two apiece: bar 5 (Dm7 at
// index 4 is bar 4, then G7/B) runs from 10 to 12, and the last ends at 128, where the section
// ends.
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
    // A constant clock at 120 makes four beats last two seconds, which agrees with the bar times
    // in changes().
    controls.clock_kind = arranger::BassLineControls::kConstantClock;
    controls.tempo = 120.0f;
    std::uint64_t seed = 0;
    for (auto _ : state) {
        // Seeds run 0, 1, 2 and so on, so the figure averages over different lines instead of
        // timing a single one.
        auto line = arranger::compose_walking_bass(input, controls, seed++);
        if (!line) state.SkipWithError("walking bass failed");
        benchmark::DoNotOptimize(line);
    }
    state.counters["bars_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBars, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkingBass64Bars);

constexpr std::uint64_t kFretboardNotes = 16384;
constexpr std::uint64_t kEighth = 480;

// Eighth notes walking up and down the neck in steps of up to a fourth, with
// a passing tone on every off-beat.
std::vector<arranger::BassEvent> fretboard_line() {
    std::vector<arranger::BassEvent> line;
    int pitch = 33;
    int step = 2;
    for (std::uint64_t i = 0; i < kFretboardNotes; ++i) {
        arranger::BassEvent event;
        event.tick = i * kEighth;
        event.duration_ticks = kEighth;
        event.pitch = static_cast<std::uint8_t>(pitch);
        event.role = i % 2 == 1 ? arranger::kBassRoleOther : arranger::kBassRoleRoot;
        line.push_back(event);
        // The step turns round before it would leave 28 to 55. From 53 with step 3 the next pitch
        // would be 56, so the step becomes -3 and the pitch 50. Steps are at most 5, so one turn
        // is enough to stay in range.
        if (pitch + step > 55 || pitch + step < 28) step = -step;
        pitch += step;
        // Keeps the direction and sets the next size from 1 to 5 by i % 5: at i = 8, going down,
        // it is -1 - 3 = -4.
        step = step > 0 ? 1 + static_cast<int>(i % 5) : -1 - static_cast<int>(i % 5);
    }
    return line;
}

void BM_BassFretboardSolve16384(benchmark::State& state) {
    sequencer::Song song;
    song.name = "fretboard";
    song.tempo_bpm = 120.0f;
    song.length_ticks = kFretboardNotes * kEighth;
    const std::vector<arranger::BassEvent> line = fretboard_line();
    const arranger::BassHandLimits limits = arranger::kStandardBassHandSettings.plucked;
    for (auto _ : state) {
        // The solver gets a copy it may change, so each pass starts from the same line. The
        // copying is part of the timed work.
        std::vector<arranger::BassEvent> events = line;
        auto result =
            arranger::solve_bass_fretboard_reachability(limits, song, events, 32, 50, true, 200.0f);
        if (!result) state.SkipWithError(result.error().to_string().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.counters["notes_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFretboardNotes, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BassFretboardSolve16384)->Unit(benchmark::kMillisecond);

}  // namespace
