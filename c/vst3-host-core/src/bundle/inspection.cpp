// What the probe child does inside its own process: listing the audio
// classes of one module, and the programs of one of its classes.
#include <algorithm>
#include <cstring>
#include <limits>

#include "vst3/text/fill.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/bundle/scanner.hpp"
#include "vst3_host/runtime/render.hpp"

namespace vst3_host {

using namespace vst3;

namespace {

// One reference obtained through queryInterface, released on scope exit.
template <typename Interface>
class Queried {
  public:
    // A null object or a query that doesn't answer kResultOk leaves the pointer null, so callers
    // must test get() before use. On success the queried interface carries its own reference,
    // separate from the one behind `object`.
    explicit Queried(FUnknown* object) {
        void* out = nullptr;
        if (object != nullptr && object->queryInterface(Interface::iid.data(), &out) == kResultOk) {
            pointer_ = static_cast<Interface*>(out);
        }
    }
    ~Queried() {
        if (pointer_ != nullptr) {
            pointer_->release();
        }
    }
    // A copy would hold the same pointer and release its single reference a second time.
    Queried(const Queried&) = delete;
    Queried& operator=(const Queried&) = delete;

    Interface* get() const { return pointer_; }

  private:
    Interface* pointer_ = nullptr;
};

// One class as the factory describes it, before the category test.
struct ClassRecord {
    Uid cid{};
    std::string category;
    std::string name;
    std::string vendor;
    std::string version;
    std::string sub_categories;
};

// Shared by all three info structs. The wide one holds its name in 16-bit characters, so
// decode_text has to accept both widths.
template <typename Info>
void take_common(const Info& info, ClassRecord& record) {
    std::memcpy(record.cid.data(), info.cid, record.cid.size());
    record.category = decode_text(info.category);
    record.name = decode_text(info.name);
}

// The first of getClassInfoUnicode, getClassInfo2 and getClassInfo that
// answers kResultOk for `index`; none when all of them fail.
std::optional<ClassRecord> read_class(IPluginFactory* factory, IPluginFactory2* factory2,
                                      IPluginFactory3* factory3, int32 index) {
    // Filled only after a call has succeeded, so a failed newer call leaves nothing behind for the
    // older one to mix with. The fallback is decided per index: neighbouring classes may come from
    // different calls.
    ClassRecord record;
    if (factory3 != nullptr) {
        PClassInfoW info{};
        if (factory3->getClassInfoUnicode(index, &info) == kResultOk) {
            take_common(info, record);
            record.vendor = decode_text(info.vendor);
            record.version = decode_text(info.version);
            record.sub_categories = decode_text(info.subCategories);
            return record;
        }
    }
    if (factory2 != nullptr) {
        PClassInfo2 info{};
        if (factory2->getClassInfo2(index, &info) == kResultOk) {
            take_common(info, record);
            record.vendor = decode_text(info.vendor);
            record.version = decode_text(info.version);
            record.sub_categories = decode_text(info.subCategories);
            return record;
        }
    }
    // The oldest struct has no vendor, version or subcategories. Those strings stay empty, and
    // only the vendor gets a substitute later.
    PClassInfo info{};
    if (factory->getClassInfo(index, &info) == kResultOk) {
        take_common(info, record);
        return record;
    }
    return std::nullopt;
}

}  // namespace

// Reads the factory's vendor first as a fallback, then turns each audio effect class into a
// descriptor. The descriptors own their strings and paths, so they stay usable after the module is
// unloaded. `factory` must not be null.
std::expected<std::vector<ClassDescriptor>, HostError> enumerate_audio_classes(
    IPluginFactory* factory, const std::filesystem::path& bundle,
    const std::filesystem::path& module, const std::optional<std::string>& product_id) {
    std::string factory_vendor;
    {
        PFactoryInfo info{};
        if (factory->getFactoryInfo(&info) == kResultOk) {
            factory_vendor = decode_text(info.vendor);
        }
    }
    const int32 count = factory->countClasses();
    // The cast lets one comparison cover negative counts too: -1 becomes 4294967295, above any
    // limit that fits in an int32.
    if (static_cast<std::uint32_t>(count) > kMaxFactoryClasses) {
        return std::unexpected(HostError::unsupported_class_count(count));
    }
    // Both references are released when this function returns, while the caller still holds the
    // module whose code release() runs.
    const Queried<IPluginFactory3> factory3(factory);
    const Queried<IPluginFactory2> factory2(factory);

    std::vector<ClassDescriptor> classes;
    for (int32 i = 0; i < count; ++i) {
        std::optional<ClassRecord> record = read_class(factory, factory2.get(), factory3.get(), i);
        // An unreadable class or one of another category is skipped without an error. A factory
        // with one effect and its separate controller class counts 2 and yields one descriptor; an
        // empty list is still a success.
        if (!record || record->category != kVstAudioEffectClass) {
            continue;
        }
        ClassDescriptor descriptor;
        descriptor.uid = uid_to_text(record->cid);
        descriptor.name = std::move(record->name);
        // The factory's vendor is copied, not moved, because later classes may need it as well.
        descriptor.vendor = record->vendor.empty() ? factory_vendor : std::move(record->vendor);
        descriptor.version = std::move(record->version);
        descriptor.category = std::move(record->category);
        descriptor.sub_categories = std::move(record->sub_categories);
        descriptor.bundle = bundle;
        descriptor.module = module;
        descriptor.product_id = product_id;
        classes.push_back(std::move(descriptor));
    }
    return classes;
}

std::expected<std::vector<ClassDescriptor>, HostError> inspect_module(
    const std::filesystem::path& bundle, const std::filesystem::path& module) {
    const std::optional<std::string> product_id = read_bundle_product_id(bundle);
    auto loaded = load_module_file(module);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    // The module is released (ModuleExit, unload) when `loaded` goes.
    return enumerate_audio_classes((*loaded)->factory(), bundle, module, product_id);
}

std::expected<PresetListing, HostError> list_presets_in_child(const std::filesystem::path& bundle,
                                                              const std::filesystem::path& module,
                                                              std::string_view uid_text,
                                                              std::string host_name,
                                                              double sample_rate,
                                                              std::uint64_t block_size) {
    // Parsed before the module is loaded, so a malformed uid fails without running any plug-in
    // code.
    const auto cid = parse_uid_text(uid_text);
    if (!cid) {
        return std::unexpected(cid.error());
    }
    auto loaded = load_module_file(module);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    ModuleHandle handle(std::move(*loaded));
    // No product id is looked up, since the descriptors serve only to find and create the class
    // and the listing returns just the programs.
    const auto classes = enumerate_audio_classes(handle.factory(), bundle, module, std::nullopt);
    if (!classes) {
        return std::unexpected(classes.error());
    }
    // Points into `classes`, which therefore has to stay alive and unchanged until the instance is
    // created.
    const ClassDescriptor* descriptor = find_class_by_uid(*classes, *cid);
    if (descriptor == nullptr) {
        return std::unexpected(HostError::class_not_found(std::string(uid_text)));
    }
    // Instantiation clamps the block to its own range; a larger request
    // only needs to stay larger.
    const auto block = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(block_size, std::numeric_limits<std::uint32_t>::max()));
    // The handle is copied, so the runtime keeps its own hold on the module. A block_size of
    // 5000000000 arrives as 4294967295; a bare cast would have wrapped it to 705032704.
    auto instance =
        instantiate_class(handle, *descriptor, std::move(host_name), block, sample_rate);
    if (!instance) {
        return std::unexpected(std::move(instance.error()));
    }
    // The component and controller pointers are borrowed from the runtime, so the programs must be
    // read before the reset below.
    auto programs =
        read_program_list((*instance)->component(), (*instance)->controller(), kMaxChildPrograms);
    // Tear-down runs before the module handle goes.
    instance->reset();
    // Tested only after the reset, so a failed read tears the instance down in the same order as a
    // successful one.
    if (!programs) {
        return std::unexpected(std::move(programs.error()));
    }
    return PresetListing{std::move(*programs)};
}

}  // namespace vst3_host
