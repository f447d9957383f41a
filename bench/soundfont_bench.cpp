// SoundFont voices over the built-in drum bank: render speed in multiples of
// real time, and the resident memory of twelve voices sharing one bank.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "player/library/packed.hpp"
#include "synth/voice/pool.hpp"

namespace {

player::SoundBankRef drum_bank() {
    auto bank = player::get_sound_bank(player::kDrumsBank);
    if (!bank) {
        std::fprintf(stderr, "%s\n", bank.error().to_string().c_str());
        std::abort();
    }
    return *bank;
}

double resident_mib() {
    long pages_total = 0, pages_resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    const int read = std::fscanf(f, "%ld %ld", &pages_total, &pages_resident);
    std::fclose(f);
    if (read != 2) return 0;
    return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Runs first, so that the bank is loaded inside the measurement.
void BM_TwelveVoicesResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        const double before = resident_mib();
        const player::SoundBankRef bank = drum_bank();
        const double with_bank = resident_mib();
        std::vector<synth::SoundFontVoice> voices;
        for (int i = 0; i < 12; ++i) {
            auto voice = synth::create_soundfont_voice(bank, 48000, 16);
            if (!voice) {
                state.SkipWithError(voice.error().to_string().c_str());
                return;
            }
            voices.push_back(std::move(*voice));
        }
        const double with_voices = resident_mib();
        state.counters["bank_MiB"] = with_bank - before;
        state.counters["twelve_voices_MiB"] = with_voices - with_bank;
        state.counters["resident_MiB"] = with_voices;
        // Twelve private copies of the samples would add about twelve times this.
        state.counters["bank_file_MiB"] =
            static_cast<double>(player::sound_bank_row(player::kDrumsBank)->rebuilt_size) /
            (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_TwelveVoicesResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A busy groove on one kit member's voice: kick, snare and hi-hat notes every
// eighth note at 120 BPM, rendered in blocks of 512 frames.
void BM_RenderDrumVoice(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    auto voice = synth::create_soundfont_voice(drum_bank(), rate, 16);
    if (!voice) {
        state.SkipWithError(voice.error().to_string().c_str());
        return;
    }
    constexpr std::size_t kBlock = 512;
    std::vector<float> left(kBlock), right(kBlock);
    const std::uint64_t eighth = rate / 4;
    std::uint64_t frame = 0, next_note = 0, step = 0;
    for (auto _ : state) {
        if (frame >= next_note) {
            synth::program_note_on(*voice, 9, 0, 42, 90);
            synth::program_note_on(*voice, 9, 0, step % 4 == 2 ? 38 : 36, 110);
            next_note += eighth;
            ++step;
        }
        synth::render_soundfont_voice(*voice, left, right);
        benchmark::DoNotOptimize(left.data());
        frame += kBlock;
    }
    // Seconds of audio per second of wall time.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frame) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDrumVoice)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

}  // namespace
