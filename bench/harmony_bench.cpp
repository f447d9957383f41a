// Chord-symbol parsing speed over a mixed list: plain, slash, altered and
// Unicode spellings, and a few that fail.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "harmony/harmony.hpp"

namespace {

// Runs two parser entry points, parse_chord_name and parse_chord_symbol, over the same list so
// that their rates can be compared. One iteration is a full pass of 32 symbols, so the reported
// time is per list, not per symbol. The declared size must follow the list: a shorter list would
// be padded with empty strings that still count as symbols.
constexpr std::array<std::string_view, 32> kSymbols = {
    "C",      "G7",     "Dm7",      "Bbmaj7", "F#m7b5",   "Ebm",    "A7sus4", "E9",
    "D/F#",   "Am7/G",  "C6/9",     "Gm7/C",  "Bb7/Ab",   "C6/9/E", "G7b9",   "C7#9#11",
    "Db7alt", "F13#11", "Ab7b9b13", "EbM7b5", "Bm11b5",   "B♭7",    "E♭maj7", "F♯m7",
    "CΔ7",    "Dø7",    "G°7",      "A♭m△7",  "  Cmaj7 ", "C(b9)",  "Xm7",    "C7x",
};

void BM_ParseChordName(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string_view symbol : kSymbols) {
            benchmark::DoNotOptimize(harmony::parse_chord_name(symbol));
        }
    }
    // Symbols that fail to parse count as well. One million passes in 8 seconds would report 4
    // million symbols per second.
    state.counters["symbols_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(kSymbols.size()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseChordName);

void BM_ParseChordSymbol(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string_view symbol : kSymbols) {
            benchmark::DoNotOptimize(harmony::parse_chord_symbol(symbol));
        }
    }
    state.counters["symbols_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(kSymbols.size()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseChordSymbol);

}  // namespace
