// A fake VST3 module for tests: the three entry points over the kit's fakes,
// plus counters and the call log as test hooks that a test reads with dlsym.
// Its behaviour is chosen when the bundle is built:
//   VANTORELLE_FAKE_NAME          class name (text)
//   VANTORELLE_FAKE_LEVEL         newest factory interface offered: 1, 2 or 3
//   VANTORELLE_FAKE_SINGLE_OBJECT component and controller are one object
//   VANTORELLE_FAKE_ENTRY_FAILS   ModuleEntry answers false
//   VANTORELLE_FAKE_NO_FACTORY    GetPluginFactory is not exported
//   VANTORELLE_FAKE_NO_ENTRY      ModuleEntry is not exported (ModuleExit is)
//   VANTORELLE_FAKE_NULL_FACTORY  GetPluginFactory answers null
// A test can reshape a copy of a bundle at run time: a settings file
// Contents/Resources/fake-settings.json beside the module's folder (see
// apply_fake_settings_file) is read when the world is made, and its process
// actions run when GetPluginFactory is first called.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "vst3_host/testing/fakes.hpp"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vst3_host::testing::FakeClass;
using vst3_host::testing::FakeRole;
using vst3_host::testing::FakeWorld;

constexpr vst3::Uid ascii_uid(const char (&text)[17]) {
    vst3::Uid uid{};
    for (std::size_t i = 0; i < 16; ++i) {
        uid[i] = text[i];
    }
    return uid;
}

vst3_host::testing::FakeProcessActions process_actions;

// The settings file of the bundle this module was loaded from, by the path
// it was loaded under.
std::string settings_file() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&settings_file), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::filesystem::path module(info.dli_fname);
    return (module.parent_path().parent_path() / "Resources" / "fake-settings.json").string();
}

std::shared_ptr<FakeWorld> make_world() {
    auto world = std::make_shared<FakeWorld>();
    auto& settings = world->settings;
    settings.factory_level = VANTORELLE_FAKE_LEVEL;
    settings.factory_vendor = "Fake Factory Vendor";
    FakeClass component;
    component.cid = ascii_uid("FakeComponent001");
    component.name = VANTORELLE_FAKE_NAME;
    component.vendor = "Fake Vendor";
    component.version = "1.2.3";
    component.sub_categories = "Instrument|Synth";
    component.sdk_version = "VST 3.8.1";
#ifdef VANTORELLE_FAKE_SINGLE_OBJECT
    component.role = FakeRole::SingleObject;
    settings.classes = {component};
#else
    component.role = FakeRole::Component;
    component.controller_cid = ascii_uid("FakeController01");
    FakeClass controller = component;
    controller.cid = ascii_uid("FakeController01");
    controller.role = FakeRole::Controller;
    controller.category = vst3::kVstComponentControllerClass;
    controller.controller_cid.reset();
    settings.classes = {component, controller};
#endif
    settings.buses = {{vst3::MediaTypes::kAudio, vst3::BusDirections::kOutput, "Out", 2,
                       vst3::BusTypes::kMain, vst3::BusFlags::kDefaultActive},
                      {vst3::MediaTypes::kEvent, vst3::BusDirections::kInput, "MIDI In", 16,
                       vst3::BusTypes::kMain, vst3::BusFlags::kDefaultActive}};
    process_actions = vst3_host::testing::apply_fake_settings_file(*world, settings_file());
    return world;
}

// Made on first use and kept until the module is unloaded.
FakeWorld& world_ref(std::shared_ptr<FakeWorld>* keep = nullptr) {
    static const std::shared_ptr<FakeWorld> world = make_world();
    if (keep != nullptr) {
        *keep = world;
    }
    return *world;
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) std::atomic<int> vantorelle_fake_entry_calls{0};
__attribute__((visibility("default"))) std::atomic<int> vantorelle_fake_exit_calls{0};
__attribute__((visibility("default"))) std::atomic<int> vantorelle_fake_factory_calls{0};
// ModuleEntry while entered, or ModuleExit while not entered: a host that
// enters a module twice without leaving it between.
__attribute__((visibility("default"))) std::atomic<int> vantorelle_fake_unpaired_calls{0};
}

namespace {
std::atomic<bool> entered{false};
}

// The module's world, for tests that change its settings and answers.
FAKE_EXPORT void* vantorelle_fake_world() {
    return &world_ref();
}

// Fakes of this module that are still alive.
FAKE_EXPORT int vantorelle_fake_live_objects() {
    return world_ref().live_objects();
}

// Copies the call log (one call a line) into `buffer` as far as it fits with
// a terminating zero; returns the full length.
FAKE_EXPORT std::size_t vantorelle_fake_calls(char* buffer, std::size_t size) {
    try {
        std::string text;
        for (const auto& call : world_ref().calls()) {
            text += call;
            text += '\n';
        }
        if (buffer != nullptr && size > 0) {
            const std::size_t n = std::min(text.size(), size - 1);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
        }
        return text.size();
    } catch (...) {
        return 0;
    }
}

#ifndef VANTORELLE_FAKE_NO_ENTRY
FAKE_EXPORT bool ModuleEntry(void*) {
    vantorelle_fake_entry_calls.fetch_add(1);
#ifdef VANTORELLE_FAKE_ENTRY_FAILS
    return false;
#else
    if (entered.exchange(true)) {
        vantorelle_fake_unpaired_calls.fetch_add(1);
    }
    return true;
#endif
}
#endif

FAKE_EXPORT bool ModuleExit() {
    vantorelle_fake_exit_calls.fetch_add(1);
    if (!entered.exchange(false)) {
        vantorelle_fake_unpaired_calls.fetch_add(1);
    }
    return true;
}

#ifndef VANTORELLE_FAKE_NO_FACTORY
FAKE_EXPORT vst3::IPluginFactory* GetPluginFactory() {
    vantorelle_fake_factory_calls.fetch_add(1);
#ifdef VANTORELLE_FAKE_NULL_FACTORY
    return nullptr;
#endif
    try {
        std::shared_ptr<FakeWorld> world;
        world_ref(&world);
        static const bool acted =
            (vst3_host::testing::run_fake_process_actions(process_actions), true);
        (void)acted;
        return vst3_host::testing::make_fake_factory(std::move(world));
    } catch (...) {
        return nullptr;
    }
}
#endif
