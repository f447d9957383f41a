/*
 * Implements the object the host talks to, which is component, audio processor and edit controller
 * in one. Most interface methods only forward to a free function inside guarded, which supplies a
 * fallback result, since these noexcept methods must not let an exception out. Activation and bus
 * states are atomics, so they can be read without the application mutex. The host must set up
 * processing before it activates, and both terminate and the destructor deactivate first and then
 * close the edit channel.
 */
#include "player_kit/vst/instance.hpp"

#include <cstring>
#include <utility>

#include "player_kit/vst/state.hpp"
#include "player_kit/vst/view.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3/text/fill.hpp"

namespace player_kit::vst {

using vst3::guarded;
using vst3::kInvalidArgument;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::tresult;

namespace {

// Accepts the audio and event outputs and refuses every input. getBusCount, getBusInfo and
// activateBus all ask here, so they agree on which buses exist.
bool known_output_bus(vst3::MediaType type, vst3::BusDirection dir) noexcept {
    return (type == vst3::MediaTypes::kAudio || type == vst3::MediaTypes::kEvent) &&
           dir == vst3::BusDirections::kOutput;
}

}  // namespace

// The later members read the member application, because the argument is already moved from;
// application must stay declared before them.
PluginInstance::PluginInstance(std::shared_ptr<PluginApplication> app)
    : application(std::move(app)),
      host_link(application->host_link),
      follow(application->follow),
      reset_request(application->reset_request),
      edits(std::make_shared<EditChannel>()) {}

// Repeats the steps of terminate, so an object released without that call still stops and closes
// its channel. After a normal terminate both steps run a second time and must allow that.
PluginInstance::~PluginInstance() {
    (void)set_active(*this, 0);
    close_edit_channel(*this);
}

// A failed application build is passed on as its error text, and no instance is made.
std::expected<std::unique_ptr<PluginInstance>, std::string> new_plugin_instance() {
    auto app = build_plugin_application();
    if (!app) return std::unexpected(std::move(app.error()));
    return std::make_unique<PluginInstance>(std::move(*app));
}

// Leaves a request in a flag instead of changing render state from the calling thread. Playing is
// cleared at once, so the editor's wants_repaint no longer asks for frames on account of playback.
void request_render_reset(PluginInstance& instance) noexcept {
    instance.reset_request->store(true, std::memory_order_release);
    instance.host_link->playing.store(0, std::memory_order_relaxed);
}

tresult set_active(PluginInstance& instance, vst3::TBool state) noexcept {
    if (state != 0) {
        // A block size of 0 means that no setup has been stored yet. Activation is then refused
        // and the active flag stays as it was.
        if (instance.prepared_block_size.load(std::memory_order_acquire) == 0) {
            return kResultFalse;
        }
        instance.active.store(true, std::memory_order_release);
        return kResultOk;
    }
    instance.active.store(false, std::memory_order_release);
    // Deactivation also ends processing, so a host that skips setProcessing(0) does not leave that
    // flag set. The reset is requested even if the instance was already inactive.
    instance.processing.store(false, std::memory_order_release);
    request_render_reset(instance);
    return kResultOk;
}

// IPluginBase

tresult PluginInstance::initialize(vst3::FUnknown*) noexcept {
    return guarded(kResultFalse, [&] {
        // Clears the closed mark, so the same object can be initialized again after a terminate.
        // The host context passed in is not used.
        edits->closed.store(false, std::memory_order_release);
        return kResultOk;
    });
}

tresult PluginInstance::terminate() noexcept {
    return guarded(kResultFalse, [&] {
        (void)set_active(*this, 0);
        // Done after deactivation, in the same order as in the destructor.
        close_edit_channel(*this);
        return kResultOk;
    });
}

// IComponent

tresult PluginInstance::getControllerClassId(vst3::TUID class_id) noexcept {
    return guarded(kResultFalse, [&] {
        if (class_id == nullptr) return kInvalidArgument;
        // The identifier is zeroed although the answer is false, so a host that ignores the result
        // does not read old bytes.
        std::memset(class_id, 0, sizeof(vst3::TUID));
        return kResultFalse;  // no separate controller
    });
}

// Any mode is accepted and none is stored, so the mode changes nothing in this object.
tresult PluginInstance::setIoMode(vst3::IoMode) noexcept {
    return kResultOk;
}

vst3::int32 PluginInstance::getBusCount(vst3::MediaType type, vst3::BusDirection dir) noexcept {
    return known_output_bus(type, dir) ? 1 : 0;
}

tresult PluginInstance::getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                   vst3::BusInfo* bus) noexcept {
    return guarded(kResultFalse, [&] {
        // Checked before the record is touched: on a refused call the host's memory stays
        // unchanged.
        if (index != 0 || !known_output_bus(type, dir) || bus == nullptr) {
            return kInvalidArgument;
        }
        const bool audio = type == vst3::MediaTypes::kAudio;
        *bus = vst3::BusInfo{};
        bus->mediaType = type;
        bus->direction = dir;
        // The audio bus is stereo. The event bus has 16 channels, which matches the 0..15 range
        // that host_note_event keeps.
        bus->channelCount = audio ? 2 : 16;
        vst3::fill_string128(bus->name, audio ? "Stereo" : "MIDI");
        bus->busType = vst3::BusTypes::kMain;
        bus->flags = vst3::BusFlags::kDefaultActive;
        return kResultOk;
    });
}

// There are no input buses, so there is no path from an input to an output to describe.
tresult PluginInstance::getRoutingInfo(vst3::RoutingInfo*, vst3::RoutingInfo*) noexcept {
    return vst3::kNotImplemented;
}

tresult PluginInstance::activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                    vst3::TBool state) noexcept {
    return guarded(kResultFalse, [&] {
        if (index != 0 || !known_output_bus(type, dir)) return kInvalidArgument;
        // The check above lets only audio and event through, so whatever is not audio is the event
        // output.
        auto& flag = type == vst3::MediaTypes::kAudio ? audio_output_active : event_output_active;
        // Any nonzero state counts as on. Only the flag changes here; code that reads it with
        // acquire sees the new value.
        flag.store(state != 0, std::memory_order_release);
        return kResultOk;
    });
}

tresult PluginInstance::setActive(vst3::TBool state) noexcept {
    return guarded(kResultFalse, [&] { return set_active(*this, state); });
}

// setComponentState ends in the same set_state, because component and controller are one object. A
// host that calls both restores the state twice, so restoring must give the same result when
// repeated.
tresult PluginInstance::setState(vst3::IBStream* state) noexcept {
    return guarded(kResultFalse, [&] { return set_state(*this, state); });
}

tresult PluginInstance::getState(vst3::IBStream* state) noexcept {
    return guarded(kResultFalse, [&] { return get_state(*this, state); });
}

// IAudioProcessor

tresult PluginInstance::setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 num_ins,
                                           vst3::SpeakerArrangement* outputs,
                                           vst3::int32 num_outs) noexcept {
    return guarded(kResultFalse,
                   [&] { return set_bus_arrangements(*this, inputs, num_ins, outputs, num_outs); });
}

tresult PluginInstance::getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                          vst3::SpeakerArrangement* arr) noexcept {
    return guarded(kResultFalse, [&] { return get_bus_arrangement(*this, dir, index, arr); });
}

tresult PluginInstance::canProcessSampleSize(vst3::int32 symbolic_sample_size) noexcept {
    return guarded(kResultFalse,
                   [&] { return can_process_sample_size(*this, symbolic_sample_size); });
}

vst3::uint32 PluginInstance::getLatencySamples() noexcept {
    // The fallback has to be a meaningful value here, as there is no error code to return: 0
    // samples means no latency.
    return guarded(vst3::uint32{0}, [&] { return get_latency_samples(*this); });
}

tresult PluginInstance::setupProcessing(vst3::ProcessSetup* setup) noexcept {
    return guarded(kResultFalse, [&] { return setup_processing(*this, setup); });
}

tresult PluginInstance::setProcessing(vst3::TBool state) noexcept {
    return guarded(kResultFalse, [&] { return set_processing(*this, state); });
}

tresult PluginInstance::process(vst3::ProcessData* data) noexcept {
    // The vst:: prefix is needed: inside this class plain process names the member and hides the
    // free function.
    return guarded(kResultFalse, [&] { return vst::process(*this, data); });
}

vst3::uint32 PluginInstance::getTailSamples() noexcept {
    // A fallback of 0 tells the host that there is no tail to render.
    return guarded(vst3::uint32{0}, [&] { return get_tail_samples(*this); });
}

// IEditController

tresult PluginInstance::setComponentState(vst3::IBStream* state) noexcept {
    return guarded(kResultFalse, [&] { return set_state(*this, state); });
}

vst3::int32 PluginInstance::getParameterCount() noexcept {
    // If the count fails, the host sees a plug-in without parameters and has no index to ask for.
    return guarded(vst3::int32{0}, [&] { return get_parameter_count(*this); });
}

tresult PluginInstance::getParameterInfo(vst3::int32 param_index,
                                         vst3::ParameterInfo* info) noexcept {
    return guarded(kResultFalse, [&] { return get_parameter_info(*this, param_index, info); });
}

tresult PluginInstance::getParamStringByValue(vst3::ParamID id, vst3::ParamValue value_normalized,
                                              vst3::TChar* string) noexcept {
    return guarded(kResultFalse,
                   [&] { return get_param_string_by_value(*this, id, value_normalized, string); });
}

tresult PluginInstance::getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                              vst3::ParamValue* value_normalized) noexcept {
    return guarded(kResultFalse,
                   [&] { return get_param_value_by_string(*this, id, string, value_normalized); });
}

vst3::ParamValue PluginInstance::normalizedParamToPlain(
    vst3::ParamID id, vst3::ParamValue value_normalized) noexcept {
    // The conversions return a plain number, so a failure cannot be told from a true 0.0.
    return guarded(0.0, [&] { return normalized_param_to_plain(*this, id, value_normalized); });
}

vst3::ParamValue PluginInstance::plainParamToNormalized(vst3::ParamID id,
                                                        vst3::ParamValue plain_value) noexcept {
    return guarded(0.0, [&] { return plain_param_to_normalized(*this, id, plain_value); });
}

vst3::ParamValue PluginInstance::getParamNormalized(vst3::ParamID id) noexcept {
    return guarded(0.0, [&] { return get_param_normalized(*this, id); });
}

tresult PluginInstance::setParamNormalized(vst3::ParamID id, vst3::ParamValue value) noexcept {
    return guarded(kResultFalse, [&] { return set_param_normalized(*this, id, value); });
}

tresult PluginInstance::setComponentHandler(vst3::IComponentHandler* handler) noexcept {
    return guarded(kResultFalse, [&] { return set_component_handler(*this, handler); });
}

vst3::IPlugView* PluginInstance::createView(vst3::FIDString name) noexcept {
    // The cast gives the fallback the view's pointer type, as a bare nullptr has a type of its
    // own. A null result tells the host that there is no view.
    return guarded(static_cast<vst3::IPlugView*>(nullptr),
                   [&] { return create_view(*this, name); });
}

// IProcessContextRequirements

vst3::uint32 PluginInstance::getProcessContextRequirements() noexcept {
    // These are the fields read_block_context uses: musical position, tempo and the playing bit. A
    // further field read there needs its flag here, or the host may leave it unset.
    return vst3::ProcessContextRequirements::kNeedProjectTimeMusic |
           vst3::ProcessContextRequirements::kNeedTempo |
           vst3::ProcessContextRequirements::kNeedTransportState;
}

}  // namespace player_kit::vst
