// Keyboard comping speed: the whole keyboard part (harmony, phrasing and the
// part's own checks) of a 64-bar chart, in bars per second.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "arranger/comp/keys/compose.hpp"
#include "sequencer/model/song.hpp"

namespace {

// Builds a fixed chart once and times compose_keys_part on it, in a separate run for each of four
// pattern numbers. The song and controls stay the same for all iterations of a run, so runs differ
// in the pattern alone. Chord times and lengths derive from kBar, and both the song length and the
// reported rate derive from kBars.
constexpr std::uint64_t kBar = 3840;
constexpr std::size_t kBars = 64;

// Sixteen bars of jazz-pop changes with a two-chord bar, played four times.
constexpr std::array<std::string_view, 16> kChanges = {
    "Cmaj7", "Am7",  "Dm9", "G13", "Em7b5", "A7b9",   "Dm7", "G7sus4",
    "Fmaj7", "Bb13", "Em7", "A7",  "Dm7",   "Db7#11", "C6",  "N.C.",
};

sequencer::Song chart() {
    sequencer::Song song;
    song.name = "Bench chart";
    song.tempo_bpm = 112.0f;
    song.length_ticks = kBars * kBar;
    song.sections.push_back({.id = "a",
                             .label = "A",
                             .start_tick = 0,
                             .end_tick = song.length_ticks,
                             .weight = 1.0f,
                             .kind = 4});
    for (std::size_t bar = 0; bar < kBars; ++bar) {
        const std::string_view symbol = kChanges[bar % kChanges.size()];
        // True for bars 3 and 11 of each 16-bar round, so the 64 bars hold 72 chords.
        const bool split = bar % 8 == 3;  // two chords in this bar
        for (std::size_t half = 0; half < (split ? 2u : 1u); ++half) {
            sequencer::SongChord chord;
            chord.id = fmt::format("c{}", song.chords.size());
            // In bar 3 the halves start at 11520 and 13440, and together they fill the bar without
            // a gap.
            chord.start_tick = bar * kBar + half * (kBar / 2);
            chord.length_ticks = split ? kBar / 2 : kBar;
            // The no-chord bar bypasses the symbol parser: it keeps its text and is marked as
            // unknown quality. It falls on the last bar of a round, which is never split.
            if (symbol == "N.C.") {
                chord.symbol = std::string(symbol);
                chord.quality = sequencer::kUnknownChordQuality;
            } else if (!sequencer::set_chord_symbol_text(chord, half == 0 ? symbol : "Ab7")) {
                std::abort();
            }
            song.chords.push_back(std::move(chord));
        }
    }
    return song;
}

void BM_ComposeKeysPart(benchmark::State& state) {
    const sequencer::Song song = chart();
    arranger::KeyboardControls controls;
    controls.seed = 42;
    controls.intensity = 0.7f;
    controls.dynamics = 0.4f;
    controls.fill = 0.5f;
    controls.humanize = 0.3f;
    controls.feel = {1, 2.0f};
    // The pattern number comes from the benchmark argument, 1 to 4 as registered below.
    controls.pattern = static_cast<arranger::KeyboardPattern>(state.range(0));
    controls.mode = 2;
    for (auto _ : state) {
        auto part = arranger::compose_keys_part(song, controls);
        if (!part) state.SkipWithError(part.error().c_str());
        benchmark::DoNotOptimize(part);
    }
    // One iteration composes 64 bars, so 1000 iterations in 2 seconds report 32,000 bars per
    // second.
    state.counters["bars_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kBars),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeKeysPart)->ArgName("pattern")->DenseRange(1, 4);

}  // namespace
