/*
 * Gives tests direct calls into the built module, with no host library in between. The shared
 * object is opened once per process and its entry points are looked up by name. From there the
 * path runs through a factory to an object, and from one interface of that object to another. Each
 * interface pointer handed out is wrapped in an owner of exactly one reference, so the counts the
 * tests check stay predictable.
 */
#pragma once
// The built bundle, loaded as a host loads it: dlopen with local scope, the
// entry, and the factory. The module stays loaded for the test process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vst3/vst3.hpp"

namespace module_test {

inline const std::filesystem::path kBundle = VANTORELLE_BUNDLE;
inline const std::filesystem::path kModule = kBundle / "Contents/x86_64-linux/Vantorelle.so";

struct LoadedModule {
    void* handle = nullptr;
    vst3::GetPluginFactoryProc get_factory = nullptr;
    vst3::ModuleEntryProc entry = nullptr;
    vst3::ModuleExitProc exit = nullptr;
};

inline const LoadedModule& loaded_module() {
    static const LoadedModule loaded = [] {
        LoadedModule module;
        // Local scope keeps the module's symbols out of the global lookup, so they are found only
        // through this handle.
        module.handle = dlopen(kModule.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (module.handle == nullptr) {
            ADD_FAILURE() << "dlopen: " << dlerror();
            std::abort();
        }
        module.get_factory = reinterpret_cast<vst3::GetPluginFactoryProc>(
            dlsym(module.handle, vst3::kGetPluginFactoryName));
        module.entry =
            reinterpret_cast<vst3::ModuleEntryProc>(dlsym(module.handle, vst3::kModuleEntryName));
        module.exit =
            reinterpret_cast<vst3::ModuleExitProc>(dlsym(module.handle, vst3::kModuleExitName));
        // All three are required before anything is returned, so callers can use the pointers
        // without checking them.
        if (module.get_factory == nullptr || module.entry == nullptr || module.exit == nullptr) {
            ADD_FAILURE() << "an entry point is missing";
            std::abort();
        }
        return module;
    }();
    return loaded;
}

// One reference released when it goes.
template <typename T>
class Ref {
  public:
    Ref() = default;
    // Adopts a reference the caller already owns; it does not call addRef().
    explicit Ref(T* object) : object_(object) {}
    // The source is emptied, otherwise both destructors would release the same reference.
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ref& operator=(Ref&&) = delete;
    Ref(const Ref&) = delete;
    ~Ref() {
        if (object_ != nullptr) object_->release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

inline Ref<vst3::IPluginFactory2> factory2() {
    vst3::IPluginFactory* factory = loaded_module().get_factory();
    EXPECT_NE(factory, nullptr);
    void* answer = nullptr;
    EXPECT_EQ(factory->queryInterface(vst3::IPluginFactory2::iid.data(), &answer), vst3::kResultOk);
    // The query added a reference for the answer, so this drops only the one from get_factory and
    // the factory lives on.
    factory->release();
    return Ref<vst3::IPluginFactory2>(static_cast<vst3::IPluginFactory2*>(answer));
}

// Sixteen characters, which fill a class id exactly; the terminator is not part of the id.
inline constexpr char kClassId[] = "TrslVntrVuroz001";

// A new instance through the module's factory, asked for `I`.
template <typename I>
Ref<I> create_instance() {
    auto factory = factory2();
    void* answer = nullptr;
    EXPECT_EQ(factory->createInstance(kClassId, I::iid.data(), &answer), vst3::kResultOk);
    // The local factory is released on return, so the object has to outlive the factory that made
    // it.
    return Ref<I>(static_cast<I*>(answer));
}

// Another interface of the same object, with a reference of its own.
template <typename I, typename From>
Ref<I> query(From* from) {
    void* answer = nullptr;
    EXPECT_EQ(from->queryInterface(I::iid.data(), &answer), vst3::kResultOk);
    return Ref<I>(static_cast<I*>(answer));
}

}  // namespace module_test
