/*
 * Loads a fake instrument bundle through the host's module loader, then finds the FakeWorld inside
 * that same loaded module so a test can steer the plug-in and read its call log. The constructor
 * loads the module, saves the world's settings, empties its answers and calls, and fills the
 * descriptor that instance() later instantiates. Tests then process audio through the instance and
 * read back what it was sent with process_calls() or process_events(). The destructor puts the
 * saved settings back.
 */
#pragma once
// The kit's fake instrument bundle, loaded through the host's module loader
// and instantiated for real, as a hosted insert's plug-in. Its world's
// settings and answers are restored when the fixture goes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/model/descriptor.hpp"
#include "vst3_host/runtime/render.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace player::test {

class FakePlugin {
  public:
    // `sub_categories` "Fx" makes the class an effect.
    explicit FakePlugin(std::string sub_categories = "Instrument|Synth") {
        const std::filesystem::path bundle =
            std::filesystem::path(VANTORELLE_FAKE_BUNDLE_DIR) / "FakeInstrument.vst3";
        const std::filesystem::path module =
            bundle / "Contents" / "x86_64-linux" / "FakeInstrument.so";
        auto loaded = vst3_host::load_shared_module(cache_, bundle);
        if (!loaded) {
            ADD_FAILURE() << loaded.error().to_string();
            return;
        }
        module_ = std::move(*loaded);
        // RTLD_NOLOAD only finds a library that is already loaded, so this must follow
        // load_shared_module. The dlclose below gives back just this extra reference, and world_
        // relies on the loader's own one.
        void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        auto* get = reinterpret_cast<void* (*)()>(dlsym(handle, "vantorelle_fake_world"));
        world_ = static_cast<vst3_host::testing::FakeWorld*>(get());
        dlclose(handle);
        saved_ = world_->settings;
        world_->clear_answers();
        world_->clear_calls();
        vst3::Uid uid{};
        const char* text = "FakeComponent001";
        // The text is exactly 16 characters long, so the copy fills the id without the terminating
        // null.
        std::copy(text, text + 16, uid.begin());
        descriptor_.uid = vst3_host::uid_to_text(uid);
        descriptor_.name = "FakeInstrument";
        descriptor_.vendor = "Fake Vendor";
        descriptor_.sub_categories = std::move(sub_categories);
        descriptor_.bundle = bundle;
        descriptor_.module = module;
    }
    ~FakePlugin() {
        // world_ is still null if loading failed and the constructor returned early, so there is
        // nothing to restore.
        if (world_ == nullptr) return;
        world_->settings = saved_;
        world_->clear_answers();
        world_->clear_calls();
    }
    FakePlugin(const FakePlugin&) = delete;
    FakePlugin& operator=(const FakePlugin&) = delete;

    vst3_host::testing::FakeWorld& world() { return *world_; }
    const vst3_host::ClassDescriptor& descriptor() const { return descriptor_; }
    const vst3_host::ModuleHandle& module() const { return *module_; }

    // A processing-ready instance at 48,000 Hz, blocks of 512.
    vst3_host::HostedInstance instance(double rate = 48000.0) {
        auto made = vst3_host::instantiate_class(*module_, descriptor_, "Vantorelle", 512, rate);
        if (!made) {
            // There is no instance to return after a failure, so the message is recorded before
            // the test program stops.
            ADD_FAILURE() << made.error().to_string();
            std::abort();
        }
        return vst3_host::make_hosted_instance(std::move(*made));
    }

    // The arguments of each logged process call.
    std::vector<std::string> process_calls() const {
        std::vector<std::string> out;
        const std::string prefix = "IAudioProcessor::process(";
        for (const auto& call : world_->calls()) {
            // rfind from position 0 tests for a prefix only, and back() is then reached with a
            // non-empty string. "IAudioProcessor::process(a,b)" yields "a,b".
            if (call.rfind(prefix, 0) == 0 && call.back() == ')') {
                out.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
            }
        }
        return out;
    }
    // The events part of each logged process call ("on:60@0,off:62@5").
    std::vector<std::string> process_events() const {
        std::vector<std::string> out;
        for (const auto& call : process_calls()) {
            const auto at = call.find("events:");
            // The 7 skips "events:" itself, and the events run to the end of the arguments. A call
            // without that part adds an empty string, so the result keeps one entry per process
            // call.
            out.push_back(at == std::string::npos ? std::string() : call.substr(at + 7));
        }
        return out;
    }
    void clear_calls() { world_->clear_calls(); }

  private:
    // Members go in reverse order after the destructor body has run, so the module is still held
    // while the world is being restored.
    vst3_host::ModuleCache cache_;
    std::optional<vst3_host::ModuleHandle> module_;
    vst3_host::testing::FakeWorld* world_ = nullptr;
    vst3_host::testing::FakeSettings saved_;
    vst3_host::ClassDescriptor descriptor_;
};

}  // namespace player::test
