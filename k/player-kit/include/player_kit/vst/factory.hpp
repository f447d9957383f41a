#pragma once
// The module's plug-in factory: the vendor's and the one class's
// descriptions, and the creation of instances. Every field is written before
// the factory is handed out and only read afterwards, so any thread may call
// it; instances made through it do not keep it alive.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "player_kit/vst/application.hpp"
#include "vst3/abi/factory.hpp"
#include "vst3/com/object.hpp"

namespace player_kit::vst {

// The instrument's class, four big-endian words spelling "TrslVntrVuroz001".
inline constexpr vst3::Uid kPluginClassId =
    vst3::uid_from_words(0x5472736C, 0x566E7472, 0x5675726F, 0x7A303031);

inline constexpr std::string_view kPluginVendor = "Tarsel Software";
inline constexpr std::string_view kPluginVersion = "0.1.0";
inline constexpr std::string_view kPluginSubCategories = "Instrument|Synth";
inline constexpr std::string_view kPluginSdkVersion = "VST 3.8.1";

// Builds the shared player application of a new instance.
using ApplicationBuilder =
    std::function<std::expected<std::shared_ptr<PluginApplication>, std::string>()>;

// IPluginFactory3 is not answered. A fault in any method but createInstance
// stops the process (the methods are noexcept).
class PluginFactory final : public vst3::Object<PluginFactory, vst3::IPluginFactory2> {
  public:
    // A new factory with one reference, the caller's; `build` makes each
    // instance's application (build_plugin_application by default).
    static PluginFactory* create(ApplicationBuilder build = build_plugin_application);

    vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) noexcept override;
    vst3::int32 countClasses() noexcept override;
    vst3::tresult getClassInfo(vst3::int32 index, vst3::PClassInfo* info) noexcept override;
    // Null arguments: kInvalidArgument; another class: kNoInterface; an
    // application that cannot be built: kOutOfMemory; a fault: kResultFalse.
    // Otherwise the new instance's answer to `iid_bytes`, which frees it
    // at once when it does not answer.
    vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid_bytes,
                                 void** obj) noexcept override;
    vst3::tresult getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) noexcept override;

  private:
    friend class vst3::Object<PluginFactory, vst3::IPluginFactory2>;
    explicit PluginFactory(ApplicationBuilder build);
    ~PluginFactory() = default;

    const std::string class_name_;
    const std::string class_version_;
    const ApplicationBuilder build_;
};

}  // namespace player_kit::vst
