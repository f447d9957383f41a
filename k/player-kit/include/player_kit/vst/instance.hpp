#pragma once
// One instance of the instrument: the single object that is component,
// audio processor and edit controller at once. Its method tables forward to
// free functions over the instance (vst/audio, vst/controller, vst/state,
// vst/view).
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "player_kit/vst/application.hpp"
#include "player_kit/vst/audio.hpp"
#include "player_kit/vst/controller.hpp"
#include "vst3/abi/processor.hpp"
#include "vst3/abi/types.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"

namespace player_kit::vst {

// The single object: its IComponent sub-object comes first and answers
// FUnknown and IPluginBase, so one initialize and one terminate serve both
// IComponent and IEditController, as one setState and one getState serve
// both. Every method runs guarded and forwards to the free functions.
struct PluginInstance final
    : public vst3::Object<PluginInstance, vst3::IComponent, vst3::IAudioProcessor,
                          vst3::IEditController, vst3::IProcessContextRequirements> {
    std::shared_ptr<PluginApplication> application;
    std::shared_ptr<player::SharedOutputState> host_link;
    std::shared_ptr<std::atomic<std::uint8_t>> follow;
    std::shared_ptr<std::atomic<bool>> reset_request;
    std::shared_ptr<EditChannel> edits;
    // The processor lock and the renderer it guards; empty until the first
    // successful `setup_processing`.
    vst3::PoisonMutex processor;
    std::optional<PluginRenderer> renderer;
    // Written by the host's control thread, read by the audio thread at the
    // start of each block.
    std::atomic<std::uint32_t> prepared_block_size{0};
    std::atomic<std::uint32_t> tail{0};  // the prepared rate; the tail is twice it
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    std::atomic<bool> audio_output_active{true};
    std::atomic<bool> event_output_active{true};

    // One reference, the creator's.
    explicit PluginInstance(std::shared_ptr<PluginApplication> app);
    // The last reference: deactivates and closes the editing side before
    // the application, the renderer and the channel go.
    ~PluginInstance();

    // IPluginBase
    vst3::tresult initialize(vst3::FUnknown* context) noexcept override;
    vst3::tresult terminate() noexcept override;
    // IComponent
    vst3::tresult getControllerClassId(vst3::TUID class_id) noexcept override;
    vst3::tresult setIoMode(vst3::IoMode mode) noexcept override;
    vst3::int32 getBusCount(vst3::MediaType type, vst3::BusDirection dir) noexcept override;
    vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                             vst3::BusInfo* bus) noexcept override;
    vst3::tresult getRoutingInfo(vst3::RoutingInfo* in_info,
                                 vst3::RoutingInfo* out_info) noexcept override;
    vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                              vst3::TBool state) noexcept override;
    vst3::tresult setActive(vst3::TBool state) noexcept override;
    // Also IEditController's.
    vst3::tresult setState(vst3::IBStream* state) noexcept override;
    vst3::tresult getState(vst3::IBStream* state) noexcept override;
    // IAudioProcessor
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 num_ins,
                                     vst3::SpeakerArrangement* outputs,
                                     vst3::int32 num_outs) noexcept override;
    vst3::tresult getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                    vst3::SpeakerArrangement* arr) noexcept override;
    vst3::tresult canProcessSampleSize(vst3::int32 symbolic_sample_size) noexcept override;
    vst3::uint32 getLatencySamples() noexcept override;
    vst3::tresult setupProcessing(vst3::ProcessSetup* setup) noexcept override;
    vst3::tresult setProcessing(vst3::TBool state) noexcept override;
    vst3::tresult process(vst3::ProcessData* data) noexcept override;
    vst3::uint32 getTailSamples() noexcept override;
    // IEditController
    vst3::tresult setComponentState(vst3::IBStream* state) noexcept override;
    vst3::int32 getParameterCount() noexcept override;
    vst3::tresult getParameterInfo(vst3::int32 param_index,
                                   vst3::ParameterInfo* info) noexcept override;
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue value_normalized,
                                        vst3::TChar* string) noexcept override;
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                        vst3::ParamValue* value_normalized) noexcept override;
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id,
                                            vst3::ParamValue value_normalized) noexcept override;
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id,
                                            vst3::ParamValue plain_value) noexcept override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) noexcept override;
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) noexcept override;
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) noexcept override;
    vst3::IPlugView* createView(vst3::FIDString name) noexcept override;
    // IProcessContextRequirements
    vst3::uint32 getProcessContextRequirements() noexcept override;
};

// A new instance around a new plug-in application (its session opened), its
// one reference owned by the pointer. The application's error text when the
// session cannot be opened.
std::expected<std::unique_ptr<PluginInstance>, std::string> new_plugin_instance();

// Stops rendering and asks the renderer to release held notes at its next
// block: the reset request raised and the host link's transport flag
// cleared.
void request_render_reset(PluginInstance& instance) noexcept;

// IComponent::setActive: activating needs a prepared block size; deactivating
// also clears processing and requests the renderer's reset.
vst3::tresult set_active(PluginInstance& instance, vst3::TBool state) noexcept;

}  // namespace player_kit::vst
