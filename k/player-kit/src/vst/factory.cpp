/*
 * Tells the host about the one plug-in class offered here and builds instances of it on request.
 * The class records are filled from constants and from the name and version taken at construction,
 * while createInstance runs the stored builder to get an application for each new instance. The
 * class identifier reported to the host is the one createInstance later compares with.
 */
#include "player_kit/vst/factory.hpp"

#include <cstring>
#include <utility>

#include "player_kit/vst/instance.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3/text/fill.hpp"

namespace player_kit::vst {

// No pointer is kept here, so the caller takes over the new factory.
PluginFactory* PluginFactory::create(ApplicationBuilder build) {
    return new PluginFactory(std::move(build));
}

PluginFactory::PluginFactory(ApplicationBuilder build)
    : class_name_(plugin_descriptor().display_name),
      class_version_(kPluginVersion),
      build_(std::move(build)) {}

vst3::tresult PluginFactory::getFactoryInfo(vst3::PFactoryInfo* info) noexcept {
    if (info == nullptr) return vst3::kInvalidArgument;
    vst3::fill_text(info->vendor, kPluginVendor);
    vst3::fill_text(info->url, "");
    vst3::fill_text(info->email, "");
    info->flags = vst3::FactoryFlags::kUnicode;
    return vst3::kResultOk;
}

vst3::int32 PluginFactory::countClasses() noexcept {
    return 1;
}

// Only index 0 is accepted, in step with countClasses. getClassInfo2 repeats these fields and adds
// more, so a change to one belongs in both.
vst3::tresult PluginFactory::getClassInfo(vst3::int32 index, vst3::PClassInfo* info) noexcept {
    if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
    // Copies the whole identifier as raw bytes; it must not be longer than the cid field.
    std::memcpy(info->cid, kPluginClassId.data(), kPluginClassId.size());
    info->cardinality = vst3::kManyInstances;
    vst3::fill_text(info->category, vst3::kVstAudioEffectClass);
    vst3::fill_text(info->name, class_name_);
    return vst3::kResultOk;
}

vst3::tresult PluginFactory::getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) noexcept {
    if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
    std::memcpy(info->cid, kPluginClassId.data(), kPluginClassId.size());
    info->cardinality = vst3::kManyInstances;
    vst3::fill_text(info->category, vst3::kVstAudioEffectClass);
    vst3::fill_text(info->name, class_name_);
    info->classFlags = 0;
    vst3::fill_text(info->subCategories, kPluginSubCategories);
    vst3::fill_text(info->vendor, kPluginVendor);
    vst3::fill_text(info->version, class_version_);
    vst3::fill_text(info->sdkVersion, kPluginSdkVersion);
    return vst3::kResultOk;
}

vst3::tresult PluginFactory::createInstance(vst3::FIDString cid, vst3::FIDString iid_bytes,
                                            void** obj) noexcept {
    if (cid == nullptr || iid_bytes == nullptr || obj == nullptr) return vst3::kInvalidArgument;
    *obj = nullptr;
    // The output pointer is already null here, so an unknown class leaves the host no stale
    // pointer.
    if (!vst3::uid_equals(cid, kPluginClassId)) return vst3::kNoInterface;
    // The method is noexcept, so an exception from the builder or the allocation must be turned
    // into a result before it leaves.
    return vst3::guarded(vst3::kResultFalse, [&] {
        auto app = build_();
        // Any builder failure gets this one answer; the reason itself is not passed to the host.
        if (!app) return vst3::kOutOfMemory;
        auto* instance = new PluginInstance(std::move(*app));
        // The object's own answer decides: an identifier it does not answer
        // leaves no reference, and the object goes at once.
        vst3::FUnknown* unknown = instance->as<vst3::IComponent>();
        // The count goes from 1 to 2 here and back to 1 with instance->release(). A successful
        // query makes it 2 and the last release leaves 1, which belongs to the host; after a
        // failed query that release reaches 0 and deletes the object.
        unknown->addRef();
        instance->release();
        const vst3::tresult answer = unknown->queryInterface(iid_bytes, obj);
        unknown->release();
        return answer;
    });
}

}  // namespace player_kit::vst
