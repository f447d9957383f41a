// Saving and restoring a hosted plug-in's state: a 16 MiB component state
// that the plug-in writes (and reads back) in 4 KiB pieces through the host
// stream, and the Base64 packing of the performance document both ways.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/base64.hpp"
#include "vst3/vst3.hpp"
#include "vst3_host/com/stream.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace {

using namespace vst3_host;

// Measures the full save and restore paths and, separately, the Base64 step they contain, all on
// equally large data, so the codec's share can be read off. state_bytes supplies the data, and
// Plugin wraps a fake component that is scripted to write it. Saving runs from the component to
// encoded text; restoring starts from a state saved once before timing, decodes it and feeds it
// back.
constexpr std::size_t kStateBytes = 16u << 20;
// A 16 MiB state takes 4096 writes of this size.
constexpr std::size_t kPiece = 4096;
// The same id goes into saving and decoding, so both name the same class.
constexpr const char* kUid = "0123456789abcdef0123456789abcdef";

std::vector<std::uint8_t> state_bytes() {
    std::vector<std::uint8_t> bytes(kStateBytes);
    // A fixed start value makes each call return the same bytes, so runs can be compared.
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte, since the low bits of such a generator repeat after short periods.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

struct Plugin {
    std::shared_ptr<testing::FakeWorld> world = std::make_shared<testing::FakeWorld>();
    vst3::IComponent* component = nullptr;

    Plugin() {
        world->settings.state.component = {testing::FakeStreamStep::write(state_bytes(), kPiece)};
        world->settings.state.received = nullptr;  // read in pieces, not kept
        testing::FakeClass cls;
        vst3::FUnknown* object = testing::make_fake_object(world, cls);
        void* out = nullptr;
        // A successful query adds a reference of its own. That is why the first pointer can be
        // released below while `component` keeps the object alive until the destructor.
        if (object->queryInterface(vst3::IComponent::iid.data(), &out) != vst3::kResultOk) {
            std::abort();
        }
        component = static_cast<vst3::IComponent*>(out);
        object->release();
    }
    ~Plugin() { component->release(); }
};

void BM_SaveState16MiB(benchmark::State& state) {
    Plugin plugin;
    for (auto _ : state) {
        // Keeps recorded calls from piling up over the iterations; the clearing itself is timed
        // too.
        plugin.world->clear_calls();
        auto saved = save_state(kUid, *plugin.component, nullptr);
        if (!saved) {
            state.SkipWithError("save failed");
            break;
        }
        benchmark::DoNotOptimize(saved->component_base64.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStateBytes));
}
BENCHMARK(BM_SaveState16MiB)->Unit(benchmark::kMillisecond);

void BM_RestoreState16MiB(benchmark::State& state) {
    Plugin plugin;
    // Saved once outside the loop, so only decoding and restoring are timed.
    const auto saved = save_state(kUid, *plugin.component, nullptr);
    if (!saved) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        plugin.world->clear_calls();
        const auto blobs = decode_instance_state(kUid, *saved);
        // `blobs` is dereferenced only after the first test has passed; either failure ends the
        // run.
        if (!blobs || !restore_instance_state(*blobs, *plugin.component, nullptr, false)) {
            state.SkipWithError("restore failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStateBytes));
}
BENCHMARK(BM_RestoreState16MiB)->Unit(benchmark::kMillisecond);

void BM_Base64Encode16MiB(benchmark::State& state) {
    const auto bytes = state_bytes();
    for (auto _ : state) {
        auto text = base::base64_encode(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    // The rate counts raw bytes. The text is a third longer: 16,777,216 bytes become 22,369,624
    // characters.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStateBytes));
}
BENCHMARK(BM_Base64Encode16MiB)->Unit(benchmark::kMillisecond);

void BM_Base64Decode16MiB(benchmark::State& state) {
    // Encoded before the loop, so that only the decoding is timed.
    const auto text = base::base64_encode(state_bytes());
    for (auto _ : state) {
        auto bytes = base::base64_decode(text);
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStateBytes));
}
BENCHMARK(BM_Base64Decode16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
