#include "vst3_host/bundle/registry.hpp"

#include <dlfcn.h>
#include <stdlib.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "registry_locks.hpp"
#include "vst3/abi/module.hpp"
#include "vst3_host/bundle/scanner.hpp"

namespace vst3_host {

namespace detail {

// One dlopen of a module file; closed when its last reference goes.
class Library {
  public:
    explicit Library(void* handle) : handle_(handle) {}
    ~Library() { dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* handle() const { return handle_; }

  private:
    void* handle_;
};

}  // namespace detail

struct SharedModule::Parts {
    std::filesystem::path module_path;
    std::string key;
    vst3::IPluginFactory* factory = nullptr;
    std::shared_ptr<detail::Library> library;
    bool entered = false;
};

namespace {

// The process-wide state lives until exit and is never destroyed, so a module
// released while the process ends still finds it.
struct Registry {
    vst3::PoisonMutex mutex;
    std::map<std::string, std::weak_ptr<SharedModule>> modules;  // guarded by mutex
};

Registry& registry() {
    static auto* const instance = new Registry;
    return *instance;
}

struct LiveLibraries {
    vst3::PoisonMutex mutex;
    std::map<void*, std::shared_ptr<detail::Library>> libraries;  // guarded by mutex
};

LiveLibraries& live_libraries() {
    static auto* const instance = new LiveLibraries;
    return *instance;
}

// Serialises every load and every last release. It also knows the modules
// built and not yet released: a module whose last reference is gone but
// whose release has not yet taken this lock is "releasing", and a load of
// the same key waits for that release, so ModuleExit of the old module runs
// before ModuleEntry of the new one.
struct LoadLock {
    std::mutex mutex;
    std::condition_variable released;
    struct Open {
        const SharedModule* module;
        std::string key;
        std::weak_ptr<SharedModule> weak;
    };
    std::vector<Open> open;  // guarded by mutex

    bool releasing(const std::string& key) const {
        for (const Open& entry : open) {
            if (entry.key == key && entry.weak.expired()) {
                return true;
            }
        }
        return false;
    }
};

LoadLock& load_lock() {
    static auto* const instance = new LoadLock;
    return *instance;
}

std::shared_ptr<SharedModule> find_registered(const std::string& key) {
    auto guard = registry().mutex.lock();
    if (!guard) {
        return nullptr;  // poisoned: the lookup is skipped
    }
    const auto it = registry().modules.find(key);
    return it == registry().modules.end() ? nullptr : it->second.lock();
}

template <typename F>
F symbol_of(void* library, const char* name) {
    void* address = dlsym(library, name);
    F function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

std::string loader_error() {
    const char* text = dlerror();
    return text == nullptr ? std::string("unknown dynamic loader error") : std::string(text);
}

// Undoes a load that got as far as the factory: the factory reference, the
// module's entry, the library.
void abandon(vst3::IPluginFactory* factory, void* library, bool entered) {
    if (factory != nullptr) {
        factory->release();
    }
    if (entered) {
        if (const auto exit = symbol_of<vst3::ModuleExitProc>(library, vst3::kModuleExitName)) {
            exit();
        }
    }
    dlclose(library);
}

}  // namespace

namespace detail {

vst3::PoisonMutex& module_registry_mutex() {
    return registry().mutex;
}

vst3::PoisonMutex& live_library_mutex() {
    return live_libraries().mutex;
}

}  // namespace detail

std::string module_key(const std::filesystem::path& module) {
    char* resolved = realpath(module.c_str(), nullptr);
    if (resolved == nullptr) {
        return module.native();
    }
    std::string key(resolved);
    free(resolved);
    return key;
}

SharedModule::SharedModule(Parts parts)
    : module_path_(std::move(parts.module_path)),
      key_(std::move(parts.key)),
      factory_(parts.factory),
      library_(std::move(parts.library)),
      library_handle_(library_->handle()),
      entered_(parts.entered) {}

// The last release.
SharedModule::~SharedModule() {
    LoadLock& loads = load_lock();
    std::lock_guard hold(loads.mutex);
    if (factory_ != nullptr) {
        factory_->release();
        factory_ = nullptr;
    }
    if (entered_ && library_ != nullptr) {
        if (const auto exit =
                symbol_of<vst3::ModuleExitProc>(library_->handle(), vst3::kModuleExitName)) {
            exit();
        }
    }
    library_.reset();
    if (auto guard = registry().mutex.lock()) {
        const auto it = registry().modules.find(key_);
        if (it != registry().modules.end() && it->second.expired()) {
            registry().modules.erase(it);
        }
    }
    std::erase_if(loads.open, [this](const LoadLock::Open& entry) { return entry.module == this; });
    loads.released.notify_all();
}

ModuleHandle::ModuleHandle(std::shared_ptr<SharedModule> module) {
    {
        // A poisoned table is used all the same: it only ever grows.
        auto guard = live_libraries().mutex.lock_anyway();
        live_libraries().libraries.try_emplace(module->library_handle(), module->library_);
    }
    holder_ = std::make_shared<const std::shared_ptr<SharedModule>>(std::move(module));
}

std::optional<ModuleHandle> WeakModuleHandle::lock() const {
    auto holder = holder_.lock();
    if (holder == nullptr) {
        return std::nullopt;
    }
    return ModuleHandle(std::move(holder));
}

std::expected<std::shared_ptr<SharedModule>, HostError> load_module_file(
    const std::filesystem::path& module) {
    std::string key = module_key(module);
    if (auto found = find_registered(key)) {
        return found;
    }

    LoadLock& loads = load_lock();
    std::unique_lock hold(loads.mutex);
    // A module of this key whose release is under way leaves first. Its last
    // reference may go between the wait and the lookup, so a failed lookup
    // looks for a release again.
    for (;;) {
        loads.released.wait(hold, [&] { return !loads.releasing(key); });
        if (auto found = find_registered(key)) {
            return found;
        }
        if (!loads.releasing(key)) {
            break;
        }
    }

    dlerror();
    void* library = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return std::unexpected(HostError::library_load(module, loader_error()));
    }
    bool entered = false;
    if (const auto entry = symbol_of<vst3::ModuleEntryProc>(library, vst3::kModuleEntryName)) {
        if (!entry(library)) {
            dlclose(library);
            return std::unexpected(HostError::library_load(module, "ModuleEntry returned false"));
        }
        entered = true;
    }
    const auto get_factory =
        symbol_of<vst3::GetPluginFactoryProc>(library, vst3::kGetPluginFactoryName);
    vst3::IPluginFactory* factory = get_factory != nullptr ? get_factory() : nullptr;
    if (factory == nullptr) {
        abandon(nullptr, library, entered);
        return std::unexpected(HostError::missing_factory_export(module));
    }

    std::shared_ptr<SharedModule> shared;
    try {
        auto owned = std::make_shared<detail::Library>(library);
        shared = std::make_shared<SharedModule>(
            SharedModule::Parts{module, key, factory, std::move(owned), entered});
        loads.open.push_back(LoadLock::Open{shared.get(), key, shared});
    } catch (...) {
        if (shared != nullptr) {
            // Its release needs the load lock, which this thread holds.
            hold.unlock();
            shared.reset();
            throw;
        }
        abandon(factory, library, entered);
        throw;
    }
    if (auto guard = registry().mutex.lock()) {
        registry().modules[key] = shared;
    }
    return shared;
}

std::expected<ModuleHandle, HostError> load_shared_module(ModuleCache& cache,
                                                          const std::filesystem::path& bundle) {
    const auto module = bundle_module_path(bundle);
    if (!module) {
        return std::unexpected(module.error());
    }
    const std::string key = module_key(*module);
    if (auto guard = cache.mutex.lock()) {
        const auto it = cache.entries.find(key);
        if (it != cache.entries.end()) {
            if (auto live = it->second.lock()) {
                return std::move(*live);
            }
        }
    }

    // Loaded without the cache lock.
    const auto again = bundle_module_path(bundle);
    if (!again) {
        return std::unexpected(again.error());
    }
    auto loaded = load_module_file(*again);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    ModuleHandle handle(std::move(*loaded));

    // A handle that another caller recorded meanwhile wins; the new one is
    // dropped only after the cache lock is released, so that a last release
    // never runs under it.
    std::optional<ModuleHandle> superseded;
    std::optional<ModuleHandle> result;
    {
        auto guard = cache.mutex.lock();
        if (!guard) {
            return handle;
        }
        WeakModuleHandle& entry = cache.entries[key];
        if (auto recorded = entry.lock()) {
            result = std::move(recorded);
            superseded = std::move(handle);
        } else {
            entry = WeakModuleHandle(handle);
            result = std::move(handle);
        }
    }
    return std::move(*result);
}

}  // namespace vst3_host
