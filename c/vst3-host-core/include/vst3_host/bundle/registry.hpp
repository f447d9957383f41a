#pragma once
// Module loading: opens a bundle's module file, enters it, takes its plug-in
// factory, and shares the loaded module between everything that uses it.
// One module file is open at most once at a time: a process-wide registry of
// loaded modules and the caller's module cache both key modules by the
// canonical path of their file and hold them weakly.
//
// Locks: the cache lock is never held while a module loads; a load takes the
// registry lock, then the process-wide load lock, then the registry lock
// again; a module's last release takes the load lock, then the registry lock.
// Every load and every last release is serialised by the load lock, so a
// module's ModuleEntry and ModuleExit always alternate.
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vst3/abi/factory.hpp"
#include "vst3/abi/processor.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3_host/error.hpp"
#include "vst3_host/model/descriptor.hpp"

namespace vst3_host {

// The canonical path of a module file as realpath resolves it; the path's
// own text when realpath fails.
std::string module_key(const std::filesystem::path& module);

namespace detail {
class Library;
}

// One opened module file. Shared by reference count; its last release
// releases the factory, calls ModuleExit when the module was entered, and
// lets go of the library (which stays mapped once a ModuleHandle was made
// for it).
class SharedModule {
  public:
    struct Parts;
    explicit SharedModule(Parts parts);
    ~SharedModule();
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;

    const std::filesystem::path& module_path() const { return module_path_; }
    const std::string& key() const { return key_; }
    // The module's one factory reference: callers use it and never release it.
    vst3::IPluginFactory* factory() const { return factory_; }
    void* library_handle() const { return library_handle_; }
    // ModuleEntry was found and returned true.
    bool entered() const { return entered_; }

  private:
    friend class ModuleHandle;

    std::filesystem::path module_path_;
    std::string key_;
    vst3::IPluginFactory* factory_;
    std::shared_ptr<detail::Library> library_;
    void* library_handle_;
    bool entered_;
};

class WeakModuleHandle;

// A shared reference to one loaded module, held by every instance, editor
// view and replacement source of one of its classes. Copies share the handle.
class ModuleHandle {
  public:
    // Enters the module's library into the process-wide table of live
    // libraries, which keeps it mapped until the process exits.
    explicit ModuleHandle(std::shared_ptr<SharedModule> module);

    const SharedModule& module() const { return **holder_; }
    vst3::IPluginFactory* factory() const { return module().factory(); }

    // True for copies of one handle.
    bool operator==(const ModuleHandle& other) const { return holder_ == other.holder_; }

  private:
    friend class WeakModuleHandle;
    explicit ModuleHandle(std::shared_ptr<const std::shared_ptr<SharedModule>> holder)
        : holder_(std::move(holder)) {}

    std::shared_ptr<const std::shared_ptr<SharedModule>> holder_;
};

class WeakModuleHandle {
  public:
    WeakModuleHandle() = default;
    explicit WeakModuleHandle(const ModuleHandle& handle) : holder_(handle.holder_) {}

    // The handle while any copy of it is alive.
    std::optional<ModuleHandle> lock() const;

  private:
    std::weak_ptr<const std::shared_ptr<SharedModule>> holder_;
};

// The caller's cache of module handles by module key. It must outlive the
// loads that use it; the handles it records stay owned by their users.
struct ModuleCache {
    vst3::PoisonMutex mutex;
    std::map<std::string, WeakModuleHandle> entries;  // guarded by `mutex`
};

// The loader: the live module for the file's key, or a new one. Errors:
// HostError 1 when dlopen fails or ModuleEntry answers false, HostError 2
// when GetPluginFactory is missing or answers null (after ModuleExit when
// the module was entered). A failed load closes what it opened.
std::expected<std::shared_ptr<SharedModule>, HostError> load_module_file(
    const std::filesystem::path& module);

// The live handle that `cache` holds for the bundle's module, or a handle
// for a module loaded now (HostError 0 when the bundle has no module file).
std::expected<ModuleHandle, HostError> load_shared_module(ModuleCache& cache,
                                                          const std::filesystem::path& bundle);

// One program of a plug-in's first program list.
struct PresetEntry {
    std::string name;
    std::string category;  // may be empty
    std::uint64_t index = 0;
    std::int32_t list_id = 0;
    bool user = false;  // the category is "User", ignoring ASCII case

    bool operator==(const PresetEntry&) const = default;
};

// The programs of one class, as the presets mode of the probe child lists
// them.
struct PresetListing {
    std::vector<PresetEntry> presets;

    bool operator==(const PresetListing&) const = default;
};

// IUnitInfo of the controller when it answers, else of the component; one
// new reference, or null.
vst3::IUnitInfo* query_unit_info(vst3::IComponent* component, vst3::IEditController* controller);

// The programs of the first program list in program order; programs whose
// name cannot be read are left out. No unit info or no list gives an empty
// list; more programs than `limit` is HostError 4.
std::expected<std::vector<PresetEntry>, HostError> read_program_list(
    vst3::IComponent* component, vst3::IEditController* controller, std::uint64_t limit);

// Most classes a factory may report.
inline constexpr std::uint32_t kMaxFactoryClasses = 4096;
// Most programs the presets mode of the probe child lists.
inline constexpr std::uint64_t kMaxChildPrograms = 8192;

// The audio classes of a loaded factory, in class index order. Each class is
// read through the newest factory interface that answers for its index;
// classes that no interface describes, or whose category is not exactly
// "Audio Module Class", are left out. A class without a vendor gets the
// factory's. A count above 4,096 (or negative) is HostError 3.
std::expected<std::vector<ClassDescriptor>, HostError> enumerate_audio_classes(
    vst3::IPluginFactory* factory, const std::filesystem::path& bundle,
    const std::filesystem::path& module, const std::optional<std::string>& product_id);

// Loads the module file (no cache: meant for the probe child, which loads
// exactly one module), lists its audio classes and releases it again.
std::expected<std::vector<ClassDescriptor>, HostError> inspect_module(
    const std::filesystem::path& bundle, const std::filesystem::path& module);

// The presets mode of the probe child: instantiates the class named by
// `uid_text` and reads its first program list (at most 8,192 programs).
std::expected<PresetListing, HostError> list_presets_in_child(
    const std::filesystem::path& bundle, const std::filesystem::path& module,
    std::string_view uid_text, std::string host_name, double sample_rate, std::uint64_t block_size);

// The child modes of the program, offered the command-line arguments after
// the program name before anything else runs:
//   --vst3-probe <bundle> <module>
//   --vst3-presets <bundle> <module> <class UID> <host name> <sample rate> <block size>
// None when the arguments name neither mode (the program goes on with its
// normal start-up); otherwise the exit status: 2 for wrong arguments, 1 when
// the scan channel is missing or the reply could not be written, 0 once a
// reply (whether "Ok" or "Err") was written to the scan channel.
std::optional<int> run_probe_mode(std::span<const std::string> arguments);

// The scan channel of a probe child: a close-on-exec duplicate of standard
// input, which must be a socket.
std::expected<int, std::error_code> take_scan_channel();

}  // namespace vst3_host
