// The device callback of the player's output: one 256-frame period of 48 kHz
// stereo converted to S16, with a drum take playing, and the same with the
// kit's fake instrument loaded through the host as the hosted insert.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "cpal/device/callback/buffer.hpp"
#include "player/hosting/insert.hpp"
#include "player/parts/score.hpp"
#include "player/session/worker.hpp"
#include "player/stream.hpp"
#include "player/stream/device.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/model/descriptor.hpp"
#include "vst3_host/runtime/render.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace {

// Sets up a complete output chain without an audio device and times the function that fills one
// device buffer. A hand-written drum bar and a built instrument are published through the link,
// the render stream reads them from the other end, and the callback state turns the result into
// interleaved 16-bit samples. Both benchmarks share this chain and the same measuring loop; the
// second one also publishes a hosted insert before measuring. The sample rate here is used for
// every stage, so the stages agree on it.
constexpr std::uint32_t kRate = 48000;

// One bar at 120 BPM: kick, crash, snare and eighth-note hats.
std::shared_ptr<const player::Score> drum_bar() {
    // The bar is 3840 ticks, four quarters of 960. Hats fall every 480 ticks, and the snare at 960
    // and 2880, on the second and fourth quarter.
    player::Score score;
    score.role = player::Role::drums;
    score.ticks_per_quarter = 960;
    score.tempo = 120.0f;
    score.length_ticks = 3840;
    const auto note = [](std::uint64_t start, std::uint64_t end, std::uint8_t pitch,
                         std::uint8_t velocity, std::uint8_t take) {
        player::ScoreEvent e;
        e.start_tick = start;
        e.end_tick = end;
        e.pitch = pitch;
        e.lane = pitch;
        e.velocity = velocity;
        e.take = take;
        return e;
    };
    score.events = {note(0, 480, 36, 120, 0), note(0, 3840, 49, 110, 0)};
    for (std::uint64_t i = 0; i < 8; ++i) {
        score.events.push_back(
            note(i * 480, i * 480 + 240, 42, 90, static_cast<std::uint8_t>(i % 4)));
    }
    score.events.push_back(note(960, 1200, 38, 115, 1));
    score.events.push_back(note(2880, 3120, 38, 122, 2));
    // The snares were appended after hats that start later, so the events need sorting by start.
    // The stable sort keeps insertion order on ties: at tick 0 that is kick, crash, hat.
    std::stable_sort(score.events.begin(), score.events.end(),
                     [](const auto& a, const auto& b) { return a.start_tick < b.start_tick; });
    // Finalizing changes the score in place, so it has to happen before the score is wrapped as
    // const and shared.
    if (!player::finalize_score(score)) std::abort();
    return std::make_shared<const player::Score>(std::move(score));
}

// Keeps the publishing ends next to the callback state that consumes from them, so both sides live
// as long as the measurement.
struct Output {
    player::OutputLink link;
    sync_core::MailboxProducer<player::InsertOffer> inserts;
    cpal::DeviceCallbackState state;
};

// Returns an output that is already playing: instrument and score are published and the playing
// flag is set before the first callback runs.
std::unique_ptr<Output> playing_output() {
    auto [link, render] = player::new_render_stream(player::Role::drums, kRate);
    auto [producer, consumer] = sync_core::new_owned_mailbox<player::InsertOffer>(4);
    auto instrument = player::build_playing_instrument(player::Role::drums, kRate, player::Sound{});
    if (!instrument) std::abort();
    link.instruments.publish(std::make_unique<player::PlayingInstrument>(std::move(*instrument)));
    link.scores.publish(
        std::make_unique<player::ScoreFrame>(player::ScoreFrame{player::KitMix{}, drum_bar(), 1}));
    auto control = player::new_shared_output_state();
    control->playing.store(1);
    auto out = std::make_unique<Output>(Output{std::move(link), std::move(producer), {}});
    out->state.render = player::new_device_render_stream(std::move(render), std::move(consumer),
                                                         control, nullptr, kRate);
    // The per-channel buffers hold 256 frames, equal to buffer_frames and to half the 512
    // interleaved samples that run passes in. A change of period size has to touch all of these.
    out->state.left.assign(256, 0.0f);
    out->state.right.assign(256, 0.0f);
    out->state.channels = 2;
    out->state.buffer_frames = 256;
    out->state.sample_rate = kRate;
    return out;
}

void run(benchmark::State& state, Output& output) {
    std::vector<std::int16_t> device(256 * 2);
    // Runs 64 periods untimed, 16,384 frames or about a third of a second of audio, so one-time
    // work in the first callbacks stays out of the figure.
    for (int i = 0; i < 64; ++i) cpal::fill_device_buffer(output.state, std::span(device));
    for (auto _ : state) {
        cpal::fill_device_buffer(output.state, std::span(device));
        benchmark::DoNotOptimize(device.data());
    }
    // Counts frames, not samples: a stereo frame is one item.
    state.SetItemsProcessed(state.iterations() * 256);
}

void BM_DevicePeriodS16(benchmark::State& state) {
    auto output = playing_output();
    run(state, *output);
}
BENCHMARK(BM_DevicePeriodS16)->Unit(benchmark::kMicrosecond);

void BM_DevicePeriodS16WithFakeInstrumentInsert(benchmark::State& state) {
    const std::filesystem::path bundle =
        std::filesystem::path(VANTORELLE_FAKE_BUNDLE_DIR) / "FakeInstrument.vst3";
    // Locals are destroyed in reverse order, so the output and the plugin instance inside it go
    // before the module and the cache. Moving these below the output would reverse that.
    vst3_host::ModuleCache cache;
    auto module = vst3_host::load_shared_module(cache, bundle);
    if (!module) {
        state.SkipWithError(module.error().to_string().c_str());
        return;
    }
    const auto path = bundle / "Contents" / "x86_64-linux" / "FakeInstrument.so";
    // RTLD_NOLOAD gives a handle only to a library that is already loaded, so the flag below is
    // set in the very copy the host uses. It therefore has to come after load_shared_module.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    auto* get = reinterpret_cast<void* (*)()>(dlsym(handle, "vantorelle_fake_world"));
    static_cast<vst3_host::testing::FakeWorld*>(get())->settings.quiet_process = true;
    // Drops only the reference taken by dlopen above; the host's own load is separate.
    dlclose(handle);
    vst3_host::ClassDescriptor descriptor;
    vst3::Uid uid{};
    const char* text = "FakeComponent001";
    // Copies exactly the 16 characters and leaves out the terminator.
    std::copy(text, text + 16, uid.begin());
    descriptor.uid = vst3_host::uid_to_text(uid);
    descriptor.name = "FakeInstrument";
    descriptor.vendor = "Fake Vendor";
    descriptor.sub_categories = "Instrument|Synth";
    descriptor.bundle = bundle;
    descriptor.module = path;
    auto runtime = vst3_host::instantiate_class(*module, descriptor, "Vantorelle", 512, kRate);
    if (!runtime) {
        state.SkipWithError(runtime.error().to_string().c_str());
        return;
    }
    auto output = playing_output();
    // Published before run, so the warm-up periods can already take up the insert and the timed
    // ones measure it in place.
    output->inserts.publish(std::make_unique<player::InsertOffer>(player::InsertOffer{
        player::new_insert_processor(vst3_host::make_hosted_instance(std::move(*runtime)), kRate,
                                     std::make_shared<std::atomic<bool>>(false),
                                     std::make_shared<std::atomic<bool>>(false), false)}));
    run(state, *output);
}
BENCHMARK(BM_DevicePeriodS16WithFakeInstrumentInsert)->Unit(benchmark::kMicrosecond);

}  // namespace
