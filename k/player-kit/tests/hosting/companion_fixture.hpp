#pragma once
// Fake companion plug-ins for the hosted-instrument manager's tests: copies
// of the kit's fake instrument module in bundles of their own, each with a
// settings file naming one class (vendor, name, sub-categories) and, when
// asked, an identity file naming a product. Every copy is a module of its
// own once loaded, with its own fake world.
//
// `TempHome` points HOME at a private folder for the test, so that the
// search roots' "~/.vst3" is the test's; `BesideProgram` is the folder of
// the plug-ins shipped next to this test program, removed afterwards.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "audio_testing/audio.hpp"
#include "vst3_host/bundle/scanner.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace player_kit::test {

namespace fs = std::filesystem;

struct CompanionSpec {
    std::string uid = "50656c6c616d00000000000000000001";
    std::string name = "Pellam";
    std::string vendor = "Tarsel Software";
    std::string sub_categories = "Instrument|Synth";
    std::optional<std::string> product;
};

inline fs::path module_of(const fs::path& bundle) {
    return bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
}

// Writes the bundle `bundle` (a "<stem>.vst3" folder).
inline void make_companion(const fs::path& bundle, const CompanionSpec& companion = {}) {
    fs::create_directories(bundle / "Contents" / "x86_64-linux");
    fs::create_directories(bundle / "Contents" / "Resources");
    fs::copy_file(fs::path(VANTORELLE_FAKE_BUNDLE_DIR) / "FakeInstrument.vst3" / "Contents" /
                      "x86_64-linux" / "FakeInstrument.so",
                  module_of(bundle), fs::copy_options::overwrite_existing);
    std::ofstream(bundle / "Contents" / "Resources" / "fake-settings.json")
        << R"({"classes":[{"uid":")" << companion.uid << R"(","name":")" << companion.name
        << R"(","vendor":")" << companion.vendor << R"(","sub_categories":")"
        << companion.sub_categories << R"(","role":"single"}]})";
    if (companion.product) {
        std::ofstream(bundle / "Contents" / "Resources" / "build.json")
            << R"({"schema":"tarsel.vst3-bundle.v1","product":")" << *companion.product << R"("})";
    }
}

// The fake world of a bundle's module once this process has loaded it.
inline vst3_host::testing::FakeWorld* world_of(const fs::path& bundle) {
    void* handle = dlopen(module_of(bundle).c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto* get = reinterpret_cast<void* (*)()>(dlsym(handle, "vantorelle_fake_world"));
    auto* world = get ? static_cast<vst3_host::testing::FakeWorld*>(get()) : nullptr;
    dlclose(handle);
    return world;
}

class TempHome {
  public:
    TempHome() : dir_(audio_testing::TempDir::create().value()) {
        if (const char* home = std::getenv("HOME")) previous_ = home;
        setenv("HOME", dir_.path().c_str(), 1);
    }
    ~TempHome() {
        if (previous_)
            setenv("HOME", previous_->c_str(), 1);
        else
            unsetenv("HOME");
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const fs::path& path() const { return dir_.path(); }
    fs::path vst3() const { return dir_.path() / ".vst3"; }

  private:
    audio_testing::TempDir dir_;
    std::optional<std::string> previous_;
};

// The host name of these tests; its folder form is unique to the process.
inline std::string test_host_name() {
    return "Hosting Test " + std::to_string(::getpid());
}

// <program>/../../lib/<folder>/plugins, made for the test and removed after.
class BesideProgram {
  public:
    explicit BesideProgram(const std::string& folder) {
        const auto probe = vst3_host::program_plugin_path(folder, "X");
        if (!probe) {
            ADD_FAILURE() << "the program's path has no grandparent";
            return;
        }
        plugins_ = probe->parent_path();
        fs::create_directories(plugins_);
    }
    ~BesideProgram() {
        std::error_code ec;
        if (!plugins_.empty()) fs::remove_all(plugins_.parent_path(), ec);
    }
    BesideProgram(const BesideProgram&) = delete;
    BesideProgram& operator=(const BesideProgram&) = delete;
    const fs::path& plugins() const { return plugins_; }

  private:
    fs::path plugins_;
};

// Waits (at most 60 s) until `done` holds.
template <class F>
bool eventually(F done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace player_kit::test
