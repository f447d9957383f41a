#pragma once
// The test's own handle on a fake bundle's module: it reads the module's
// ModuleEntry and ModuleExit counters with dlsym, and keeps them readable
// whatever the loader under test opens or closes.
#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace vst3_host::test {

inline std::filesystem::path fake_bundle(const std::string& name) {
    return std::filesystem::path(VANTORELLE_FAKE_BUNDLE_DIR) / (name + ".vst3");
}

inline std::filesystem::path fake_module(const std::string& name) {
    return fake_bundle(name) / "Contents" / "x86_64-linux" / (name + ".so");
}

class FakeModuleCounters {
  public:
    explicit FakeModuleCounters(const std::string& name)
        : handle_(dlopen(fake_module(name).c_str(), RTLD_LAZY | RTLD_LOCAL)) {}
    ~FakeModuleCounters() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    FakeModuleCounters(const FakeModuleCounters&) = delete;
    FakeModuleCounters& operator=(const FakeModuleCounters&) = delete;

    bool ok() const { return handle_ != nullptr; }
    int entries() const { return counter("vantorelle_fake_entry_calls"); }
    int exits() const { return counter("vantorelle_fake_exit_calls"); }
    // ModuleEntry while entered or ModuleExit while not entered.
    int unpaired() const { return counter("vantorelle_fake_unpaired_calls"); }

  private:
    int counter(const char* name) const {
        const auto* value = static_cast<const std::atomic<int>*>(dlsym(handle_, name));
        return value == nullptr ? -1 : value->load();
    }

    void* handle_;
};

}  // namespace vst3_host::test
