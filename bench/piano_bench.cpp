// How many modal-piano voices render in real time at 48 kHz on one core.
// The counter "realtime_voices" is the number of voices times the audio
// seconds rendered per second of CPU time: above it, a core cannot keep up.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/synth.hpp"

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 512;
constexpr int kBlocksPerStrike = 94;  // about one second of audio

// `voices` keys spread over the 88, all sounding under the pedal and struck
// again about once a second so none decays to silence.
void BM_PianoVoices(benchmark::State& state) {
    const auto voices = static_cast<std::size_t>(state.range(0));
    synth::PianoRuntime piano = synth::create_piano_runtime(voices, kRate);
    std::vector<std::uint8_t> keys;
    for (std::size_t i = 0; i < voices; ++i) {
        keys.push_back(static_cast<std::uint8_t>(21 + (87 * i) / (voices > 1 ? voices - 1 : 1)));
    }
    synth::set_sustain_pedal(piano, true);
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    int block = 0;
    for (auto _ : state) {
        if (block % kBlocksPerStrike == 0) {
            for (const std::uint8_t key : keys) synth::piano_note(piano, key, 0.0f, 0.7f);
        }
        ++block;
        synth::render_piano(piano, left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const double audio_seconds = static_cast<double>(state.iterations()) * kBlock / kRate;
    state.counters["realtime_voices"] = benchmark::Counter(
        static_cast<double>(voices) * audio_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PianoVoices)->Arg(1)->Arg(8)->Arg(24)->Arg(64)->UseRealTime();

// One block of a silent piano: only the output gain moves.
void BM_PianoSilent(benchmark::State& state) {
    synth::PianoRuntime piano = synth::create_piano_runtime(24, kRate);
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    for (auto _ : state) {
        synth::render_piano(piano, left, right);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_PianoSilent);

}  // namespace
