// The player's output and plug-in start-up times, in milliseconds of wall
// time:
// - BM_StartAudioOutputToRunning: `start_audio_output` until the poll sees
//   the output running, on a private PulseAudio null sink (the device opened
//   through ALSA's pulse plug-in, the render stream built, the stream ready);
// - BM_FindCompanionPlugin: `find_companion_plugin` for keys with the fake
//   companion in ~/.vst3 (one probe child started from this program).
// This program is its own probe child: its entry offers its arguments to
// the probe modes first, as the product's does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_testing/audio.hpp"
#include "cpal/output/output.hpp"
#include "player_kit/hosting/host.hpp"
#include "vst3_host/bundle/registry.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The server, the ALSA configuration and the session are made once, ahead of the loop, so their
// cost stays out of the figures. They are declared in the order in which they depend on each
// other: locals are destroyed in reverse, so the server outlives the configuration that names it.
void BM_StartAudioOutputToRunning(benchmark::State& state) {
    auto server = audio_testing::PulseServer::start();
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    // The call in the loop names no device, so the default device is what leads it to the private
    // server.
    audio_testing::AlsaConfig config;
    config.pulse_device("pulse_out", server->server()).default_device("pulse_out");
    auto scoped = audio_testing::ScopedAlsaConfig::install(config);
    if (!scoped) {
        state.SkipWithError(scoped.error().c_str());
        return;
    }
    auto session = player::open_session(player::kDrumsProfile, player::RepaintWaker{});
    if (!session) {
        state.SkipWithError(session.error().message.c_str());
        return;
    }
    // Each pass opens a new output and destroys it at the end of the loop body, after the time has
    // been recorded, so closing the stream is not counted.
    for (auto _ : state) {
        const auto start = Clock::now();
        auto output = cpal::start_audio_output(
            player::Role::drums, player::new_shared_output_state(), player::RepaintWaker{});
        if (!output) {
            state.SkipWithError(output.error().c_str());
            return;
        }
        // The loop ends when the output runs or when a poll returns text, which is an error. The
        // sleep sets the resolution: a stream that becomes ready just after a poll is seen about
        // 200 microseconds late.
        while (!output->running) {
            if (auto text = cpal::poll_audio_output(*output, *session)) {
                state.SkipWithError(text->c_str());
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Manual times are given in seconds; the registration's unit only changes how they are
        // printed.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_StartAudioOutputToRunning)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_FindCompanionPlugin(benchmark::State& state) {
    auto home = audio_testing::TempDir::create();
    if (!home) {
        state.SkipWithError(home.error().c_str());
        return;
    }
    // A VST3 bundle on Linux holds its binary under the bundle's own name, so FakeInstrument.so is
    // copied as Pellam.so.
    const fs::path bundle = home->path() / ".vst3" / "Pellam.vst3";
    fs::create_directories(bundle / "Contents" / "x86_64-linux");
    fs::create_directories(bundle / "Contents" / "Resources");
    fs::copy_file(fs::path(VANTORELLE_FAKE_BUNDLE_DIR) / "FakeInstrument.vst3" / "Contents" /
                      "x86_64-linux" / "FakeInstrument.so",
                  bundle / "Contents" / "x86_64-linux" / "Pellam.so");
    // The stream is a temporary, so the settings are flushed and the file is closed at the end of
    // this statement, before a probe can read them.
    std::ofstream(bundle / "Contents" / "Resources" / "fake-settings.json")
        << R"({"classes":[{"uid":"50656c6c616d00000000000000000001","name":"Pellam",)"
        << R"("vendor":"Tarsel Software","sub_categories":"Instrument|Synth","role":"single"}]})";
    // `setenv` may invalidate the pointer from `getenv`, so the text is copied first. Afterwards
    // `previous` serves only as a test for whether HOME was set.
    const char* previous = std::getenv("HOME");
    const std::string saved = previous ? previous : "";
    setenv("HOME", home->path().c_str(), 1);
    const auto record = player::companion_record(player::ProductKind::Pellam);
    for (auto _ : state) {
        const auto start = Clock::now();
        auto found = player_kit::find_companion_plugin(record, "plugin-host-bench", std::nullopt,
                                                       std::nullopt);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The check comes after the time is recorded, so it adds nothing to it. A failure leaves
        // by `break` and not `return`, because HOME must still be restored below.
        if (!std::holds_alternative<vst3_host::ClassDescriptor>(found)) {
            state.SkipWithError("the fake companion was not found");
            break;
        }
    }
    // A HOME that was set but empty is put back as empty; one that was not set is removed again.
    if (previous)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}
BENCHMARK(BM_FindCompanionPlugin)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // With an argc of 0 both ends of the range are `argv`, which gives an empty list and not a
    // range that runs backwards.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // This must come before the benchmark library sees the arguments: a probe child's arguments
    // are not its flags, and it would report them as unrecognized and exit with 1.
    if (const auto code = vst3_host::run_probe_mode(arguments)) return *code;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
