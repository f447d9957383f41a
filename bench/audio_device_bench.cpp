// The device layer's own cost: the "audio-device" thread's CPU time per
// second of 48 kHz stereo float played at 256-frame periods on the clocked
// test device (it consumes at the monotonic clock's pace), with a data
// callback that only writes silence. The counter "thread_cpu_us_per_s" is
// the thread's CPU time in microseconds per second of audio.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio_testing/audio.hpp"
#include "cpal/device/alsa.hpp"

namespace {

std::int64_t thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_ClockedDeviceThreadCpu(benchmark::State& state) {
    audio_testing::AlsaConfig config;
    config.clocked_device("clocked", audio_testing::ClockedDevice{});
    auto scoped = audio_testing::ScopedAlsaConfig::install(config);
    if (!scoped) {
        state.SkipWithError(scoped.error().c_str());
        return;
    }
    // Two seconds: a whole number of 256-frame periods.
    constexpr std::uint64_t kTwoSeconds = 96000;
    double cpu_ns = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<std::uint64_t> frames{0};
        std::atomic<std::int64_t> first_cpu{-1}, last_cpu{-1};
        auto stream = cpal::build_output_stream(
            cpal::Device{"clocked"}, cpal::StreamConfig{256, 48000, 2}, cpal::SampleFormat::f32,
            [&](cpal::DeviceBuffer buffer) {
                auto span = std::get<std::span<float>>(buffer);
                std::fill(span.begin(), span.end(), 0.0f);
                const auto total = frames.fetch_add(256) + 256;
                // Measured from the first period on the device to two seconds later.
                if (total == 512) first_cpu.store(thread_cpu_ns());
                if (total == 512 + kTwoSeconds) last_cpu.store(thread_cpu_ns());
            },
            {});
        if (!stream) {
            state.SkipWithError(stream.error().c_str());
            return;
        }
        (void)stream->play();
        while (last_cpu.load() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cpu_ns += static_cast<double>(last_cpu.load() - first_cpu.load());
        seconds += 2.0;
    }
    state.counters["thread_cpu_us_per_s"] = cpu_ns / 1000.0 / seconds;
}
BENCHMARK(BM_ClockedDeviceThreadCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
