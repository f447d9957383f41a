#pragma once
// The fake instrument plug-in of the host's test kit, loaded and instantiated
// (512 frames, 48 kHz) for a benchmark; `configure` edits the fake's settings
// before the class is made. Gives nothing, with the run marked skipped, when
// any step fails.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/runtime/render.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace bench_support {

template <class Configure>
std::optional<vst3_host::HostedInstance> fake_instrument(benchmark::State& state,
                                                         vst3_host::ModuleCache& cache,
                                                         Configure configure) {
    const auto bundle = std::filesystem::path(VANTORELLE_FAKE_BUNDLE_DIR) / "FakeInstrument.vst3";
    auto module = vst3_host::load_shared_module(cache, bundle);
    if (!module) {
        state.SkipWithError(module.error().to_string().c_str());
        return std::nullopt;
    }
    const auto library = bundle / "Contents" / "x86_64-linux" / "FakeInstrument.so";
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    auto* world_of = reinterpret_cast<void* (*)()>(dlsym(handle, "vantorelle_fake_world"));
    if (world_of == nullptr) {
        state.SkipWithError("the fake bundle has no world");
        return std::nullopt;
    }
    configure(static_cast<vst3_host::testing::FakeWorld*>(world_of())->settings);
    dlclose(handle);
    vst3_host::ClassDescriptor descriptor;
    vst3::Uid uid{};
    const char* text = "FakeComponent001";
    std::copy(text, text + 16, uid.begin());
    descriptor.uid = vst3::uid_to_text(uid);
    auto runtime = vst3_host::instantiate_class(*module, descriptor, "bench", 512, 48000.0);
    if (!runtime) {
        state.SkipWithError(runtime.error().to_string().c_str());
        return std::nullopt;
    }
    return vst3_host::make_hosted_instance(std::move(*runtime));
}

}  // namespace bench_support
