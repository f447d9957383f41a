// One frame of the instrument's editor at 1080 × 670 on a host's frame
// surface, through the view a host attaches: the whole "vidid-editor" turn
// (the host's input records, the player's interface under the application's
// mutex, the CPU render, the present). Unchanged: a pointer record at the
// same place asks for the frame. Meter: only the host link's meter peak
// moves. Time per iteration in milliseconds.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <semaphore>

#include "player_kit/vst/instance.hpp"
#include "player_kit/vst/view.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3/surface/surface.hpp"

namespace {

using namespace player_kit::vst;

// Each turn of the editor waits in its input poll for the benchmark's go and
// reports the present.
struct Turns {
    std::binary_semaphore go{0};
    std::binary_semaphore done{0};
    std::atomic<bool> closing{false};
    std::atomic<bool> pointer{false};
};

void present(void* user, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
    benchmark::DoNotOptimize(pixels[std::size_t{width} * height * 4 - 1]);
    static_cast<Turns*>(user)->done.release();
}

std::uint32_t poll(void* user, vst3::SurfaceInputEvent* records, std::uint32_t) {
    auto* turns = static_cast<Turns*>(user);
    if (turns->closing.load()) return 0;
    turns->go.acquire();
    if (!turns->pointer || turns->closing.load()) return 0;
    // Over an empty spot of the footer, the same each time.
    records[0] = vst3::SurfaceInputEvent::pointer_moved(1070.0f, 665.0f, 0);
    return 1;
}

std::uint32_t wait(void*, std::uint32_t) {
    return 1;
}

void cursor(void*, std::int32_t) {}

void BM_PluginEditorFrame(benchmark::State& state) {
    const bool meter = state.range(0) != 0;
    auto made = new_plugin_instance();
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        std::abort();
    }
    PluginInstance& plugin = **made;
    {
        auto guard = plugin.application->mutex.lock();
        if (!guard || !wait_until_ready(*plugin.application)) std::abort();
    }
    Turns turns;
    turns.pointer = !meter;
    const vst3::FrameSurfaceTable table{vst3::FrameSurfaceTable::kVersion,
                                        vst3::FrameSurfaceTable::kSize,
                                        &turns,
                                        &present,
                                        &poll,
                                        &wait,
                                        &cursor};
    vst3::IPlugView* view = create_view(plugin, "editor");
    if (view == nullptr || view->attached(const_cast<vst3::FrameSurfaceTable*>(&table),
                                          "TarselFrameSurface") != vst3::kResultOk) {
        std::abort();
    }
    const std::array<float, 4> peaks = {0.2f, 0.45f, 0.7f, 0.95f};
    std::size_t next = 0;
    // The first frames install fonts, layers and textures.
    const auto turn = [&] {
        if (meter) {
            plugin.host_link->meter_level.store(peaks[next], std::memory_order_relaxed);
            next = (next + 1) % peaks.size();
        } else {
            turns.pointer = true;
        }
        turns.go.release();
        turns.done.acquire();
    };
    turns.pointer = true;
    for (int i = 0; i < 8; ++i) turn();
    turns.pointer = !meter;
    for (auto _ : state) turn();
    turns.closing.store(true);
    turns.go.release();
    view->removed();
    view->release();
}

BENCHMARK(BM_PluginEditorFrame)
    ->ArgName("meter")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
