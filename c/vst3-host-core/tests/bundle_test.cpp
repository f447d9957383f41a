/*
 * Checks the fake VST3 bundles themselves by loading them with dlopen and calling them as a host
 * would. Interface methods are called by slot number through the raw method table, so a wrong
 * order in the declarations cannot hide itself. Exported counters and a call log then show what
 * the fake saw. The main test keeps the module's order of calls: entry, factory, use, release of
 * each reference, exit, and last the unload.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vst3/vst3.hpp"

namespace vst3_host {
namespace {

// The bundle and its module share the name: "FakeKeys" gives
// FakeKeys.vst3/Contents/x86_64-linux/FakeKeys.so below the directory set by the build.
std::filesystem::path module_of(const std::string& name) {
    return std::filesystem::path(VANTORELLE_FAKE_BUNDLE_DIR) / (name + ".vst3") / "Contents" /
           "x86_64-linux" / (name + ".so");
}

// Calls the function stored in the method table of `object` at slot `slot`,
// counted from the ABI's slot lists rather than from our declarations.
template <typename R, typename... Args>
R call_slot(void* object, int slot, Args... args) {
    // An object starts with the pointer to its method table. Entries are 8 bytes wide on this
    // platform, so slot 4 is read at byte 32. The object itself goes in as the first argument, as
    // the method expects.
    const char* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    R (*fn)(void*, Args...) = nullptr;
    std::memcpy(&fn, table + 8 * slot, sizeof fn);
    return fn(object, args...);
}

template <typename T>
T* symbol(void* handle, const char* name) {
    void* address = dlsym(handle, name);
    return static_cast<T*>(address);
}

// Owns the library handle and unloads on destruction, so objects and functions taken from the
// module must not be used after the scope ends. Loading may fail and leave the handle null; tests
// check that first, since dlsym with a null handle would search the whole process instead.
class Module {
  public:
    // RTLD_LOCAL keeps each fake's symbols to itself, which matters because the fakes export the
    // same names.
    explicit Module(const std::filesystem::path& path)
        : handle_(dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL)) {}
    ~Module() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    void* handle() const { return handle_; }
    template <typename F>
    F function(const char* name) const {
        // Copies the address bit for bit into a function pointer, as dlsym returns an object
        // pointer. A missing symbol gives a null function.
        F fn = nullptr;
        void* address = dlsym(handle_, name);
        std::memcpy(&fn, &address, sizeof fn);
        return fn;
    }
    // Returns -1 for a counter that is not exported, a value no real count has, so the comparison
    // fails instead of reading through null.
    int counter(const char* name) const {
        const auto* value = static_cast<const std::atomic<int>*>(dlsym(handle_, name));
        return value == nullptr ? -1 : value->load();
    }

  private:
    void* handle_;
};

// Walks one bundle through its whole life using slot numbers, and ends by comparing the log of
// calls the fake recorded.
TEST(FakeBundle, ListsItsClassesThroughRawSlots) {
    const auto path = module_of("FakeKeys");
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    Module module(path);
    ASSERT_NE(module.handle(), nullptr) << dlerror();

    const auto entry = module.function<vst3::ModuleEntryProc>(vst3::kModuleEntryName);
    const auto get_factory =
        module.function<vst3::GetPluginFactoryProc>(vst3::kGetPluginFactoryName);
    const auto exit = module.function<vst3::ModuleExitProc>(vst3::kModuleExitName);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(get_factory, nullptr);
    ASSERT_NE(exit, nullptr);

    EXPECT_TRUE(entry(module.handle()));
    EXPECT_EQ(module.counter("vantorelle_fake_entry_calls"), 1);
    void* factory = get_factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(module.counter("vantorelle_fake_factory_calls"), 1);

    // IPluginFactory slot 4: countClasses; slot 5: getClassInfo.
    const std::int32_t count = call_slot<std::int32_t>(factory, 4);
    ASSERT_EQ(count, 2);
    vst3::PClassInfo info{};
    // call_slot builds the function type from the argument types, so each must match the method
    // exactly; hence the explicit std::int32_t and void pointer.
    ASSERT_EQ(call_slot<std::int32_t>(factory, 5, std::int32_t{0}, static_cast<void*>(&info)),
              vst3::kResultOk);
    EXPECT_EQ(vst3::decode_text(info.name), "FakeKeys");
    EXPECT_EQ(vst3::decode_text(info.category), "Audio Module Class");
    // The class ID is 16 raw bytes with no terminator, so the length has to be given.
    EXPECT_EQ(std::string(info.cid, 16), "FakeComponent001");
    EXPECT_EQ(info.cardinality, vst3::kManyInstances);
    ASSERT_EQ(call_slot<std::int32_t>(factory, 5, std::int32_t{1}, static_cast<void*>(&info)),
              vst3::kResultOk);
    EXPECT_EQ(vst3::decode_text(info.category), "Component Controller Class");
    // With two classes, index 2 is the first one out of range.
    EXPECT_EQ(call_slot<std::int32_t>(factory, 5, std::int32_t{2}, static_cast<void*>(&info)),
              vst3::kInvalidArgument);

    // Slot 0: queryInterface for IPluginFactory3; slot 8 of that: getClassInfoUnicode.
    void* factory3 = nullptr;
    ASSERT_EQ(call_slot<std::int32_t>(factory, 0, vst3::IPluginFactory3::iid.data(),
                                      static_cast<void*>(&factory3)),
              vst3::kResultOk);
    ASSERT_NE(factory3, nullptr);
    vst3::PClassInfoW wide{};
    ASSERT_EQ(call_slot<std::int32_t>(factory3, 8, std::int32_t{0}, static_cast<void*>(&wide)),
              vst3::kResultOk);
    EXPECT_EQ(vst3::decode_text(wide.name), "FakeKeys");
    EXPECT_EQ(vst3::decode_text(wide.version), "1.2.3");
    EXPECT_EQ(vst3::decode_text(wide.subCategories), "Instrument|Synth");

    // Slot 2: release; the factory was the last live fake.
    EXPECT_EQ(call_slot<std::uint32_t>(factory3, 2), 1u);
    // The query above added a reference of its own, so two releases are needed: the first returns
    // 1, the second 0.
    EXPECT_EQ(call_slot<std::uint32_t>(factory, 2), 0u);
    const auto live = module.function<int (*)()>("vantorelle_fake_live_objects");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 0);

    const auto calls =
        module.function<std::size_t (*)(char*, std::size_t)>("vantorelle_fake_calls");
    ASSERT_NE(calls, nullptr);
    char log[512];
    calls(log, sizeof log);
    // The refused getClassInfo(2) is logged like the others, while queryInterface and release
    // leave no line.
    EXPECT_EQ(std::string(log),
              "IPluginFactory::countClasses()\n"
              "IPluginFactory::getClassInfo(0)\n"
              "IPluginFactory::getClassInfo(1)\n"
              "IPluginFactory::getClassInfo(2)\n"
              "IPluginFactory3::getClassInfoUnicode(0)\n");

    // Exit comes after the live count has reached zero, as no object may outlive its module.
    EXPECT_TRUE(exit());
    EXPECT_EQ(module.counter("vantorelle_fake_exit_calls"), 1);
}

// The two mangled names are functions in the vst3 and base namespaces, which must stay hidden in
// the module. The lookup that succeeds shows that the null results mean hidden, not a broken
// handle.
TEST(FakeBundle, ExportsOnlyTheEntryPointsAndHooks) {
    Module module(module_of("FakeKeys"));
    ASSERT_NE(module.handle(), nullptr) << dlerror();
    EXPECT_EQ(dlsym(module.handle(), "_ZN4vst312uid_to_textEPKc"), nullptr);
    EXPECT_EQ(dlsym(module.handle(),
                    "_ZN4base20replace_invalid_utf8ESt17basic_string_viewIcSt11char_traitsIcEE"),
              nullptr);
    EXPECT_NE(dlsym(module.handle(), "vantorelle_fake_exit_calls"), nullptr);
}

// Each fake gets its own scope, so one is unloaded before the next is loaded.
TEST(FakeBundle, BehaviourIsChosenPerBundle) {
    {
        Module one(module_of("FakeOne"));
        ASSERT_NE(one.handle(), nullptr) << dlerror();
        void* factory = one.function<vst3::GetPluginFactoryProc>(vst3::kGetPluginFactoryName)();
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(call_slot<std::int32_t>(factory, 4), 1);  // single object: one class
        // Starts as a non-null dummy, so finding null afterwards proves that the refused query
        // wrote the output.
        void* newer = reinterpret_cast<void*>(1);
        EXPECT_EQ(call_slot<std::int32_t>(factory, 0, vst3::IPluginFactory2::iid.data(),
                                          static_cast<void*>(&newer)),
                  vst3::kNoInterface);
        EXPECT_EQ(newer, nullptr);
        // Zero after one release shows that the refused query added no reference.
        EXPECT_EQ(call_slot<std::uint32_t>(factory, 2), 0u);
    }
    {
        Module refusing(module_of("FakeRefusing"));
        ASSERT_NE(refusing.handle(), nullptr) << dlerror();
        // The entry call is refused but still counted, so the counter records attempts rather than
        // successes.
        EXPECT_FALSE(refusing.function<vst3::ModuleEntryProc>(vst3::kModuleEntryName)(nullptr));
        EXPECT_EQ(refusing.counter("vantorelle_fake_entry_calls"), 1);
    }
    {
        // This module loads and has its entry point but no factory function, so a host can fail on
        // it only after loading.
        Module bare(module_of("FakeNoFactory"));
        ASSERT_NE(bare.handle(), nullptr) << dlerror();
        EXPECT_EQ(dlsym(bare.handle(), vst3::kGetPluginFactoryName), nullptr);
        EXPECT_NE(dlsym(bare.handle(), vst3::kModuleEntryName), nullptr);
    }
}

TEST(FakeBundle, IdentityFileOnlyWhenAsked) {
    const auto keys = std::filesystem::path(VANTORELLE_FAKE_BUNDLE_DIR) / "FakeKeys.vst3" /
                      "Contents" / "Resources" / "build.json";
    std::ifstream in(keys);
    std::stringstream text;
    text << in.rdbuf();
    // The comparison covers the whole file with its final newline. A file that could not be opened
    // leaves the text empty and fails here.
    EXPECT_EQ(text.str(), "{\"schema\":\"tarsel.vst3-bundle.v1\",\"product\":\"fake.keys\"}\n");
    // A bundle made without an identity has no Resources folder at all, not an empty one.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(VANTORELLE_FAKE_BUNDLE_DIR) /
                                         "FakeOne.vst3" / "Contents" / "Resources"));
}

}  // namespace
}  // namespace vst3_host
