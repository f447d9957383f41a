// WAV export of a 32-bar drum take (the longest chart the player accepts) at
// 120 BPM, 64 s of music, into a temporary file: render, output stage and
// libsndfile's writing. The "realtime" counter is seconds of music per
// second of work, i.e. the multiple of real time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "player/chart/grid.hpp"
#include "player/session/worker.hpp"
#include "player_kit/files/wav.hpp"

namespace {

std::expected<player::Score, player::Error> longest_take() {
    player::Settings settings = player::default_take_settings(player::kDrumsProfile);
    std::string chart;
    for (std::uint64_t bar = 0; bar < player::kMaxChartBars; ++bar) {
        static const char* const kChords[] = {"G", "D/F#", "Em", "C"};
        if (bar > 0) chart += " | ";
        chart += kChords[bar % 4];
    }
    player::set_take_chart(settings, chart);
    settings.bpm = 120;
    return player::compose_role_score(settings, player::kDrumsProfile, settings.take);
}

void BM_WavExportLongestTake(benchmark::State& state) {
    const auto score = longest_take();
    if (!score) {
        state.SkipWithError(score.error().to_string().c_str());
        return;
    }
    std::string path = (std::filesystem::temp_directory_path() / "wav-bench-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const double seconds =
        static_cast<double>(player_kit::take_length_frames(*score, 48000)) / 48000.0;
    for (auto _ : state) {
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
            state.SkipWithError("truncate failed");
            break;
        }
        auto frames = player_kit::export_take_wav(fd, *score, 48000, {}, 0.85f);
        if (!frames) {
            state.SkipWithError(frames.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(*frames);
    }
    state.counters["realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ::close(fd);
    ::unlink(path.c_str());
}
BENCHMARK(BM_WavExportLongestTake)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
