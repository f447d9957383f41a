/*
 * Creates an instance of a VST3 class, prepares it for a block size and sample rate, renders audio
 * through it in chunks, and takes it down again. instantiate_runtime builds an InstanceRuntime
 * that owns one reference to each plug-in and host object, then prepares it. Rendering checks that
 * preparation still holds, splits the call wherever automation, mapped controllers, the clock or
 * the block limit require, and hands each chunk to the processor. Counters kept by the component
 * handler tell when a layout or a controller mapping has gone stale. The free functions at the end
 * lock the shared runtime and apply bypass and mix.
 */
#include "vst3_host/runtime/render.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numeric.hpp"
#include "vst3/abi/constants.hpp"

namespace vst3_host {

using namespace vst3;

namespace {

// The interface `I` of `object` with one new reference, or null.
template <typename I>
I* query(FUnknown* object) noexcept {
    if (object == nullptr) {
        return nullptr;
    }
    void* out = nullptr;
    // The id passed in and the cast below both come from I, so the raw pointer is read back as the
    // interface that was asked for. An object that answers kResultOk but leaves out null still
    // gives null here.
    if (object->queryInterface(I::iid.data(), &out) != kResultOk) {
        return nullptr;
    }
    return static_cast<I*>(out);
}

// Drops one reference and nulls the caller's pointer, so a second call on the same variable does
// nothing. tear_down relies on this to leave no stale member pointers.
template <typename T>
void release(T*& object) noexcept {
    if (object != nullptr) {
        object->release();
        object = nullptr;
    }
}

// IPluginBase::terminate through a fresh query; nothing when not answered.
void terminate(FUnknown* object) noexcept {
    // The query adds a reference of its own, which is dropped after terminate. The caller's
    // reference is untouched and must still be released separately.
    if (auto* base = query<IPluginBase>(object)) {
        base->terminate();
        base->release();
    }
}

// Carries one owned reference per pointer. After success the caller must release all three;
// instantiate_runtime moves them into the runtime, whose tear_down does it.
struct CreatedComponent {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    HostApplication* application = nullptr;
};

// Creates the component, initializes it with the host application as context, and queries its
// audio processor. Each failure path gives back the references taken so far, so an error leaves
// the caller nothing to release.
std::expected<CreatedComponent, HostError> create_component(const ModuleHandle& module,
                                                            const Uid& cid,
                                                            const std::string& host_name) {
    HostApplication* application = HostApplication::create(host_name);
    void* object = nullptr;
    const tresult created =
        module.factory()->createInstance(cid.data(), IComponent::iid.data(), &object);
    // A result code other than kResultOk can still come with an object, and a good code can come
    // with none. Both count as failure, and an object that did arrive is released first.
    if (created != kResultOk || object == nullptr) {
        if (object != nullptr) {
            static_cast<IComponent*>(object)->release();
        }
        application->release();
        return std::unexpected(HostError::abi_call(labels::kCreateInstanceComponent, created));
    }
    auto* component = static_cast<IComponent*>(object);
    if (auto* base = query<IPluginBase>(component)) {
        const tresult initialized = base->initialize(application->as<IHostApplication>());
        base->release();
        // kNotImplemented is accepted because a component without its own initialize step can
        // still be used; other codes end the creation.
        if (initialized != kResultOk && initialized != kNotImplemented) {
            component->release();
            application->release();
            return std::unexpected(HostError::abi_call(labels::kPluginBaseInitialize, initialized));
        }
    }
    auto* processor = query<IAudioProcessor>(component);
    if (processor == nullptr) {
        // Initialization has already been passed at this point, so the component is terminated
        // before its last reference held here goes. The query keeps no result code, hence the
        // fixed -1 in the error.
        terminate(component);
        component->release();
        application->release();
        return std::unexpected(HostError::abi_call(labels::kQueryAudioProcessor, -1));
    }
    return CreatedComponent{component, processor, application};
}

// separate tells whether the controller is an object of its own, which needs its own terminate, or
// just another interface of the component. connected records that both connection points were
// joined and must be parted again in tear_down.
struct ResolvedController {
    IEditController* controller = nullptr;
    bool separate = false;
    bool connected = false;
};

// Finds the edit controller in one of two ways: the component itself may implement it, or a second
// object is created from the class id the component names. Having no controller is not an error;
// the result then holds null and the runtime goes on without one.
ResolvedController resolve_edit_controller(const ModuleHandle& module, IComponent* component,
                                           HostApplication* application,
                                           HostComponentHandler* handler) noexcept {
    // A combined object was already initialized as a component, so it is neither initialized again
    // nor connected to itself. Only the handler is set, and the reference from the query passes to
    // the caller.
    if (auto* own = query<IEditController>(component)) {
        own->setComponentHandler(handler);
        return {own, false, false};
    }
    TUID controller_cid{};
    if (component->getControllerClassId(controller_cid) != kResultOk) {
        return {};
    }
    void* object = nullptr;
    const tresult created =
        module.factory()->createInstance(controller_cid, IEditController::iid.data(), &object);
    if (created != kResultOk || object == nullptr) {
        if (object != nullptr) {
            static_cast<IEditController*>(object)->release();
        }
        return {};
    }
    auto* controller = static_cast<IEditController*>(object);
    if (auto* base = query<IPluginBase>(controller)) {
        base->initialize(application->as<IHostApplication>());
        base->release();
    }
    controller->setComponentHandler(handler);

    bool connected = false;
    auto* component_point = query<IConnectionPoint>(component);
    auto* controller_point = query<IConnectionPoint>(controller);
    // Both sides must offer a connection point, since messages go both ways. With only one side
    // present, nothing is connected and tear_down has nothing to undo.
    if (component_point != nullptr && controller_point != nullptr) {
        component_point->connect(controller_point);
        controller_point->connect(component_point);
        connected = true;
    }
    release(component_point);
    release(controller_point);

    HostStream* saved = HostStream::create();
    // A separate controller starts without knowledge of the component's values, so the component's
    // state is written to one stream and read by the controller from a second one. If getState
    // fails, the controller is kept as it is.
    if (component->getState(saved) == kResultOk) {
        const StateBytes bytes = saved->take_bytes();
        HostStream* reading = HostStream::create(bytes);
        controller->setComponentState(reading);
        reading->release();
    }
    saved->release();
    return {controller, true, connected};
}

// The transport of one chunk, as ProcessContext fields.
std::expected<std::size_t, HostError> chunk_transport(const StereoProcessContext& context,
                                                      double prepared_rate, std::size_t offset,
                                                      std::size_t length,
                                                      ProcessContext& out) noexcept {
    using namespace ProcessContextState;
    // Starts from a cleared context, so fields without a valid bit in state stay at their
    // defaults. The function returns how many frames this transport covers, which may be fewer
    // than length when a clock supplies it.
    out = ProcessContext{};
    out.sampleRate = prepared_rate;
    TransportSnapshot t = context.transport;
    if (t.state == transport_states::kClock) {
        if (context.clock == nullptr) {
            return std::unexpected(HostError::invalid_clock_position(offset));
        }
        const ClockChunk c = context.clock->chunk(offset, length);
        // A zero count would stop the chunk loop from advancing, and a count above length would
        // run past the chunk that was asked for. For a length of 512, answers from 1 to 512 are
        // accepted.
        if (c.frames == 0 || c.frames > length) {
            return std::unexpected(HostError::clock_frames(c.frames, offset, length));
        }
        // Optional positions are tested only when present. One infinite or NaN value rejects the
        // whole clock answer, so it never reaches the plug-in.
        const bool finite = std::isfinite(c.sample_rate) && std::isfinite(c.tempo) &&
                            std::isfinite(c.project_time_music) &&
                            (!c.bar_position_music || std::isfinite(*c.bar_position_music)) &&
                            (!c.cycle_start_music || std::isfinite(*c.cycle_start_music)) &&
                            (!c.cycle_end_music || std::isfinite(*c.cycle_end_music));
        if (!finite || c.sample_rate <= 0.0 || c.time_sig_numerator <= 0 ||
            c.time_sig_denominator <= 0) {
            return std::unexpected(HostError::invalid_clock_position(offset));
        }
        out.tempo = c.tempo;
        out.timeSigNumerator = c.time_sig_numerator;
        out.timeSigDenominator = c.time_sig_denominator;
        out.projectTimeSamples = c.project_time_samples;
        out.projectTimeMusic = c.project_time_music;
        out.state = kTempoValid | kTimeSigValid | kProjectTimeMusicValid;
        if (c.playing) {
            out.state |= kPlaying;
        }
        if (c.bar_position_music) {
            out.barPositionMusic = *c.bar_position_music;
            out.state |= kBarPositionValid;
        }
        // The cycle is reported only when both ends are known; with just a start or just an end,
        // neither the positions nor the cycle bits are set.
        if (c.cycle_start_music && c.cycle_end_music) {
            out.cycleStartMusic = *c.cycle_start_music;
            out.cycleEndMusic = *c.cycle_end_music;
            out.state |= kCycleValid | kCycleActive;
        }
        if (c.continuous_time_samples) {
            out.continousTimeSamples = *c.continuous_time_samples;
            out.state |= kContTimeValid;
        }
        return c.frames;
    }
    if (t.state == transport_states::kNone) {
        // Without a transport from the caller, the plug-in still gets a complete, stopped one,
        // which then goes through the same limits as a supplied snapshot.
        t = TransportSnapshot{prepared_rate, 120.0, 0, 0.0, 4, 4, transport_states::kStopped};
    }
    // Works on the local copy, so the caller's snapshot keeps its values. A tempo of 10 becomes
    // 20, one of 500 becomes 400, and a zero or negative time signature part becomes 1.
    t.tempo = std::clamp(t.tempo, 20.0, 400.0);
    t.numerator = std::max(t.numerator, 1);
    t.denominator = std::max(t.denominator, 1);
    const auto o = static_cast<std::int64_t>(offset);
    // The snapshot describes the start of the whole call, so each chunk adds its offset. The
    // addition saturates, so a position near the 64-bit limit does not wrap around.
    out.projectTimeSamples = base::sat_add(t.position_samples, o);
    // The prepared rate is preferred and the snapshot's own rate is the fallback. If neither is
    // finite and positive, rate stays 0 and the musical position is left at the start of the call,
    // which avoids a division by zero.
    double rate = 0.0;
    if (prepared_rate > 0.0 && std::isfinite(prepared_rate)) {
        rate = prepared_rate;
    } else if (t.sample_rate > 0.0 && std::isfinite(t.sample_rate)) {
        rate = t.sample_rate;
    }
    out.projectTimeMusic = t.position_quarters;
    if (rate > 0.0) {
        // Converts frames to quarter notes. At tempo 120, rate 48000 and offset 24000 this adds
        // 120 / 60 * 0.5 = 1 quarter to the starting position.
        out.projectTimeMusic =
            t.position_quarters + t.tempo / 60.0 * (static_cast<double>(offset) / rate);
    }
    out.tempo = t.tempo;
    out.timeSigNumerator = t.numerator;
    out.timeSigDenominator = t.denominator;
    out.state = kTempoValid | kTimeSigValid | kProjectTimeMusicValid;
    if (t.state == transport_states::kPlaying) {
        out.state |= kPlaying;
    }
    return length;
}

// One error for every failed lock on the render path: the parameter changes, the event list and
// the instance mutex.
HostError lock_failure() {
    return HostError::plain(HostError::Kind::SharedProcessorUnavailable);
}

}  // namespace

// Validates the request before it touches the plug-in, creates the objects, restores state if
// given, and prepares for processing. Once the runtime holds the pointers, an early return
// destroys it, and its destructor does the whole clean-up.
std::expected<std::unique_ptr<InstanceRuntime>, HostError> instantiate_runtime(
    ModuleHandle module, const ClassDescriptor& descriptor, const InstanceRequest& request,
    const std::optional<StateBlobs>& state) {
    const auto cid = parse_uid_text(descriptor.uid);
    if (!cid) {
        return std::unexpected(cid.error());
    }
    InstanceSetup setup = request.setup;
    if (setup.event_inputs) {
        auto& buses = *setup.event_inputs;
        // Sorting puts equal bus numbers side by side so that adjacent_find can see them: 2, 0, 2
        // becomes 0, 2, 2 and is refused with bus 2. The sorted order is also what the runtime
        // keeps in its setup.
        std::sort(buses.begin(), buses.end());
        if (const auto twice = std::adjacent_find(buses.begin(), buses.end());
            twice != buses.end()) {
            return std::unexpected(HostError::event_input_bus_repeated(*twice));
        }
    }
    auto capture = OutputCapture::create(setup.capture);
    if (!capture) {
        return std::unexpected(capture.error());
    }
    auto created = create_component(module, *cid, request.host_name);
    if (!created) {
        return std::unexpected(created.error());
    }

    std::unique_ptr<InstanceRuntime> runtime(new InstanceRuntime(module));
    // From here the runtime owns these references. They must not be released separately on the
    // error paths below.
    runtime->component_ = created->component;
    runtime->processor_ = created->processor;
    runtime->application_ = created->application;
    runtime->handler_ = HostComponentHandler::create();
    const ResolvedController resolved = resolve_edit_controller(
        module, runtime->component_, runtime->application_, runtime->handler_);
    runtime->controller_ = resolved.controller;
    runtime->separate_ = resolved.separate;
    runtime->connected_ = resolved.connected;
    runtime->changes_ = InputParameterChanges::create(kDefaultParameterQueues);
    runtime->events_ = InputEventList::create(kInputEventCapacity);
    runtime->capture_ = std::move(*capture);
    runtime->descriptor_ = descriptor;
    runtime->host_name_ = request.host_name;
    setup.max_block = std::clamp(setup.max_block, kMinProcessBlock, kMaxProcessBlock);
    runtime->setup_ = std::move(setup);

    if (state) {
        // State is restored before prepare, so that the layout is negotiated with the restored
        // component and not with its defaults.
        if (auto restored = restore_instance_state(*state, *runtime->component_,
                                                   runtime->controller_, runtime->separate_);
            !restored) {
            return std::unexpected(restored.error());
        }
        // Restoring may itself raise these flags, and the prepare that follows already takes up
        // the new layout. Left pending, they would make check_prepared refuse an offline instance.
        // A kReloadComponent flag is not cleared and still counts.
        runtime->handler_->clear_restart_flags(RestartFlags::kIoChanged |
                                               RestartFlags::kLatencyChanged);
    }
    if (auto prepared = runtime->prepare(runtime->setup_.max_block, runtime->setup_.sample_rate);
        !prepared) {
        return std::unexpected(prepared.error());
    }
    return runtime;
}

// Shortcut for an instance with default setup apart from block size and rate, and with no state to
// restore.
std::expected<std::unique_ptr<InstanceRuntime>, HostError> instantiate_class(
    ModuleHandle module, const ClassDescriptor& descriptor, std::string host_name,
    std::uint32_t block_size, double sample_rate) {
    InstanceRequest request;
    request.host_name = std::move(host_name);
    request.setup.max_block = block_size;
    request.setup.sample_rate = sample_rate;
    return instantiate_runtime(std::move(module), descriptor, request, std::nullopt);
}

std::expected<std::unique_ptr<InstanceRuntime>, HostError> instantiate_with_state(
    ModuleHandle module, const ClassDescriptor& descriptor, const InstanceRequest& request,
    const std::optional<InstanceState>& state) {
    std::optional<StateBlobs> blobs;
    if (state) {
        // Decoding against the class uid comes first, so unusable state is reported before a
        // plug-in object is created. Without state, blobs stays empty and the restore step is
        // skipped.
        auto decoded = decode_instance_state(descriptor.uid, *state);
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        blobs = std::move(*decoded);
    }
    return instantiate_runtime(std::move(module), descriptor, request, blobs);
}

InstanceRuntime::~InstanceRuntime() {
    tear_down();
}

// Undoes creation in reverse: processing stops, the two halves are disconnected, the handler is
// detached, the objects are terminated, and only then are the references dropped. It also copes
// with a runtime that was only partly set up, since flags and null pointers skip what never
// happened.
void InstanceRuntime::tear_down() noexcept {
    // This empties the member itself, unlike capture_->reset() elsewhere, which clears the capture
    // for its next use.
    capture_.reset();
    stop_processing();
    if (connected_) {
        auto* component_point = query<IConnectionPoint>(component_);
        auto* controller_point = query<IConnectionPoint>(controller_);
        if (component_point != nullptr && controller_point != nullptr) {
            component_point->disconnect(controller_point);
            controller_point->disconnect(component_point);
        }
        release(component_point);
        release(controller_point);
        connected_ = false;
    }
    if (controller_ != nullptr) {
        // The controller must stop using the handler before the runtime releases it below. Only a
        // separate controller is terminated here, because a combined one is the same object as the
        // component and would be terminated twice.
        controller_->setComponentHandler(nullptr);
        if (separate_) {
            terminate(controller_);
        }
    }
    terminate(component_);
    release(component_);
    release(processor_);
    release(controller_);
    release(application_);
    release(handler_);
    release(changes_);
    release(events_);
    // The module handle goes with the object itself, after every member
    // declared after it.
}

// Brings the instance to the active, processing state for the given block and rate. Rates outside
// 8000 to 384000, infinities and NaN are refused before the current preparation is disturbed,
// while a block size out of range is clamped.
std::expected<void, HostError> InstanceRuntime::prepare(std::uint32_t max_block,
                                                        double sample_rate) {
    if (!std::isfinite(sample_rate) || sample_rate < 8000.0 || sample_rate > 384000.0) {
        return std::unexpected(
            HostError::invalid_audio_configuration(fmt::format("invalid rate {}", sample_rate)));
    }
    const std::uint32_t block = std::clamp(max_block, kMinProcessBlock, kMaxProcessBlock);
    // Keeps the present preparation when it already serves the request. An instance prepared for
    // 1024 frames also takes 512 at the same rate, and rates less than 0.5 apart count as equal; a
    // moved layout counter forces a new preparation.
    if (active_ && processing_ && std::fabs(prepared_rate_ - sample_rate) < 0.5 &&
        prepared_block_ >= block && handler_->io_layout_counter() == io_counter_seen_) {
        return {};
    }
    // Marks an existing MIDI mapping as outdated, so calls with controller events are refused
    // until prepare_mapping has built a new table.
    handler_->bump_controller_mapping();
    stop_processing();
    if (capture_) {
        (void)capture_->reset();
    }
    auto prepared = prepare_steps(block, sample_rate);
    // The steps set active_ and processing_ as they go, so stop_processing can undo just the part
    // that was reached.
    if (!prepared) {
        stop_processing();
    }
    return prepared;
}

// Runs the set-up calls in the order VST3 expects: bus layout and setupProcessing while inactive,
// then bus activation, setActive and finally setProcessing. It does not roll back on failure;
// prepare does that.
std::expected<void, HostError> InstanceRuntime::prepare_steps(std::uint32_t block, double rate) {
    // Read before the first plug-in call, so that a layout change announced during any later step
    // shows up in the comparison at the end.
    const std::uint32_t counter = handler_->io_layout_counter();
    std::optional<StereoLayout> stereo;
    std::optional<PlanarLayout> planar;
    if (setup_.planar) {
        auto layout = negotiate_planar_layout(*component_, *processor_, *setup_.planar);
        if (!layout) {
            return std::unexpected(layout.error());
        }
        planar = std::move(*layout);
    } else {
        auto layout = negotiate_stereo_layout(*component_, *processor_, setup_.stereo);
        if (!layout) {
            return std::unexpected(layout.error());
        }
        stereo = std::move(*layout);
    }
    ProcessSetup process_setup{};
    process_setup.processMode = setup_.offline ? ProcessModes::kOffline : ProcessModes::kRealtime;
    process_setup.symbolicSampleSize = SymbolicSampleSizes::kSample32;
    process_setup.maxSamplesPerBlock = static_cast<int32>(block);
    process_setup.sampleRate = rate;
    if (const tresult result = processor_->setupProcessing(&process_setup); result != kResultOk) {
        return std::unexpected(HostError::abi_call(labels::kSetupProcessing, result));
    }
    // Exactly one of planar and stereo holds a layout here, depending on setup_.planar, so the
    // dereference in each branch is valid.
    if (auto activated = planar ? activate_audio_buses(*component_, *planar)
                                : activate_audio_buses(*component_, *stereo);
        !activated) {
        return activated;
    }
    if (auto activated = activate_event_input_buses(*component_, setup_.event_inputs); !activated) {
        return activated;
    }
    if (capture_) {
        if (auto activated = activate_event_output_buses(*component_, capture_->buses());
            !activated) {
            return activated;
        }
    }
    if (const tresult result = component_->setActive(1);
        result != kResultOk && result != kNotImplemented) {
        return std::unexpected(HostError::abi_call(labels::kSetActive, result));
    }
    // Set at once, because each later failure must lead to setActive(0) in stop_processing.
    active_ = true;
    if (planar) {
        if (auto checked = check_planar_layout(*component_, *processor_, *planar); !checked) {
            return checked;
        }
    }
    if (capture_) {
        auto listed = list_event_buses(*component_, Direction::Output, capture_->buses());
        if (!listed) {
            return std::unexpected(listed.error());
        }
        if (auto kept = capture_->set_bus_channels(*listed); !kept) {
            return kept;
        }
    }
    if (setup_.event_inputs) {
        auto listed = list_event_buses(*component_, Direction::Input,
                                       std::span<const std::uint32_t>(*setup_.event_inputs));
        if (!listed) {
            return std::unexpected(listed.error());
        }
        event_inputs_listed_ = std::move(*listed);
        // Remembers the counter under which the bus list was read; render passes both to the
        // routing check.
        event_inputs_listed_under_ = counter;
    }
    io_counter_seen_ = counter;
    if (stereo) {
        // Existing buffers are kept when they fit the new layout and only resized to the new
        // block. They are replaced before stereo is moved into the member below.
        if (!buffers_.serves(*stereo)) {
            buffers_ = BusBuffers(*stereo, block);
        }
        buffers_.resize(block);
    }
    stereo_layout_ = std::move(stereo);
    planar_layout_ = std::move(planar);
    if (const tresult result = processor_->setProcessing(1);
        result != kResultOk && result != kNotImplemented) {
        return std::unexpected(HostError::abi_call(labels::kSetProcessing, result));
    }
    processing_ = true;
    // The plug-in reported a layout change while it was being prepared, so what was just
    // negotiated may no longer apply. processing_ is already true here, which lets prepare switch
    // processing off again. The prepared rate and block are stored only after this check.
    if (handler_->io_layout_counter() != counter) {
        return std::unexpected(HostError::plain(HostError::Kind::AudioLayoutNeedsPreparation));
    }
    prepared_rate_ = rate;
    prepared_block_ = block;
    return {};
}

// Processing is switched off before the component is deactivated, the reverse of prepare_steps.
// Each flag guards its own call, so calling this twice or on a half-prepared instance is harmless.
void InstanceRuntime::stop_processing() noexcept {
    if (processing_) {
        processor_->setProcessing(0);
        processing_ = false;
    }
    if (active_) {
        component_->setActive(0);
        active_ = false;
    }
}

// Decides whether the last preparation still holds. It runs before a render and again after every
// processed chunk, since the plug-in can ask for a restart from within process.
std::expected<void, HostError> InstanceRuntime::check_prepared() const noexcept {
    using HK = HostError::Kind;
    constexpr int32 kRestartsOffline =
        RestartFlags::kReloadComponent | RestartFlags::kIoChanged | RestartFlags::kLatencyChanged;
    // An offline render cannot pause to prepare again, so a pending reload, layout or latency
    // change ends it. In real time these flags alone do not stop rendering; only the layout
    // counter does.
    if (setup_.offline && (handler_->pending_restart_flags() & kRestartsOffline) != 0) {
        return std::unexpected(HostError::plain(HK::BounceLayoutChanged));
    }
    if (!processing_) {
        return std::unexpected(HostError::plain(HK::SharedProcessorUnavailable));
    }
    if (handler_->io_layout_counter() != io_counter_seen_) {
        // The same stale counter gives different errors, so that the caller learns which part
        // needs preparing: selected event inputs come first, then captured event outputs, then
        // plain audio.
        if (setup_.event_inputs) {
            return std::unexpected(HostError::plain(HK::EventInputsNeedPreparation));
        }
        if (capture_ && !capture_->buses().empty()) {
            return std::unexpected(HostError::plain(HK::EventOutputsNeedPreparation));
        }
        return std::unexpected(HostError::plain(HK::AudioLayoutNeedsPreparation));
    }
    return {};
}

std::expected<void, HostError> InstanceRuntime::render_stereo(
    std::span<float> left, std::span<float> right, const StereoProcessContext& context) noexcept {
    if (setup_.planar) {
        return std::unexpected(HostError::plain(HostError::Kind::UsePlanarEntryPoint));
    }
    // The shorter span sets the frame count, so neither channel is read or written past its end.
    return render(std::min(left.size(), right.size()), context, left, right, RenderExtras{});
}

// Builds a controller table and, if it needs more room, a larger set of parameter queues. Members
// change only after the last check, so a failure leaves the previous table and queues in use.
std::expected<void, HostError> InstanceRuntime::prepare_mapping(const MidiMappingConfig& config) {
    const std::uint32_t counter = handler_->controller_mapping_counter();
    auto table = build_midi_mapping(*component_, controller_, config, counter);
    if (!table) {
        return std::unexpected(table.error());
    }
    const std::size_t previous = mapping_ ? mapping_->targets.size() : 0;
    InputParameterChanges* rebuilt = nullptr;
    // Queues are rebuilt only when the table has more targets than the one before it. The new set
    // has room for every target plus the automation lanes and an allowance for edits.
    if (table->targets.size() > previous) {
        const std::uint64_t queues = static_cast<std::uint64_t>(table->targets.size()) +
                                     kAutomationLaneLimit + kEditQueueAllowance;
        // The sum is formed in 64 bits and must fit a signed 32-bit count, whose largest value is
        // 2147483647.
        if (queues > 2'147'483'647u) {
            return std::unexpected(HostError::plain(HostError::Kind::MidiMappingInvalid));
        }
        rebuilt = InputParameterChanges::create(static_cast<std::size_t>(queues));
    }
    // The mapping changed while the table was being built, so the table may describe old
    // assignments. It is dropped along with the queues made for it.
    if (handler_->controller_mapping_counter() != counter) {
        release(rebuilt);
        return std::unexpected(HostError::plain(HostError::Kind::MidiMappingChanged));
    }
    if (rebuilt != nullptr) {
        release(changes_);
        changes_ = rebuilt;
    }
    mapping_ = std::move(*table);
    mapping_config_ = config;
    return {};
}

// Checks the whole call before any audio is processed: preparation, automation lanes, event
// routing and controller conversion, in that order. Then it renders the chunks and completes the
// capture on success or clears it on failure.
std::expected<void, HostError> InstanceRuntime::render(std::size_t frames,
                                                       const StereoProcessContext& context,
                                                       std::span<float> left,
                                                       std::span<float> right,
                                                       const RenderExtras& extras) noexcept {
    if (auto ready = check_prepared(); !ready) {
        return ready;
    }
    if (auto assigned = lanes_.assign(context.lanes, frames, kAutomationLaneLimit); !assigned) {
        return assigned;
    }
    const bool routing = !extras.routed.empty() || extras.source.has_value();
    if (setup_.event_inputs || routing) {
        RoutingFacts facts;
        facts.processing = processing_;
        facts.io_layout_counter = handler_->io_layout_counter();
        facts.buses_listed_under = event_inputs_listed_under_;
        facts.selected_buses = event_inputs_listed_;
        facts.prepared_rate = prepared_rate_;
        RoutedCall call;
        call.frames = frames;
        call.notes = context.notes;
        call.routed = extras.routed;
        call.source = extras.source;
        call.controllers = extras.controllers;
        if (auto routed = check_event_routing(facts, call, events_->capacity()); !routed) {
            return routed;
        }
    }
    std::size_t mapped = 0;
    const bool mapping_in_use = !extras.controllers.empty();
    if (mapping_in_use) {
        // Converted changes go into storage lent by the caller through extras.mapped. Only the
        // first mapped entries are filled, which is why just that part is passed on to
        // render_chunks.
        auto converted =
            convert_controller_events(mapping(), handler_->controller_mapping_counter(),
                                      extras.controllers, frames, lanes_, extras.mapped);
        if (!converted) {
            return std::unexpected(converted.error());
        }
        mapped = *converted;
    }
    // An empty call still goes through all the checks above, but reaches neither the plug-in nor
    // the capture.
    if (frames == 0) {
        return {};
    }
    if (capture_) {
        if (auto reset = capture_->reset(); !reset) {
            return reset;
        }
    }
    auto rendered = render_chunks(frames, context, left, right, extras, extras.mapped.first(mapped),
                                  mapping_in_use);
    if (capture_) {
        if (rendered) {
            if (auto completed = capture_->complete(); !completed) {
                return completed;
            }
        } else {
            (void)capture_->reset();
        }
    }
    return rendered;
}

// Walks the call from start to frames, filling parameter queues and events afresh for each chunk.
// With 1000 frames, a prepared block of 512 and nothing else to split at, the chunks are 0 to 512
// and 512 to 1000. Finished chunks are already in left and right if a later one fails.
std::expected<void, HostError> InstanceRuntime::render_chunks(
    std::size_t frames, const StereoProcessContext& context, std::span<float> left,
    std::span<float> right, const RenderExtras& extras,
    std::span<const MappedControllerChange> mapped, bool mapping_in_use) noexcept {
    const bool routing = !extras.routed.empty() || extras.source.has_value();
    // Controller edits are taken from the handler once per call; they are placed in the first
    // chunk only, so they are not sent again with later ones.
    drain_.take(*handler_);
    ProcessClock* clock =
        context.transport.state == transport_states::kClock ? context.clock : nullptr;
    std::size_t start = 0;
    while (start < frames) {
        std::size_t end = start + std::min<std::size_t>(prepared_block_, frames - start);
        // The chunk ends at whichever comes first: a point required by an automation lane, one
        // required by a mapped controller, or the block limit. The next line keeps at least one
        // frame, so the loop always advances.
        end = std::min(lane_chunk_end(lanes_, start, end), mapped_chunk_end(mapped, start, end));
        end = std::max(end, start + 1);
        ProcessContext transport;
        const auto covered =
            chunk_transport(context, prepared_rate_, start, end - start, transport);
        if (!covered) {
            return std::unexpected(covered.error());
        }
        // A clock may cover less than was asked for, so the chunk shrinks to match its transport.
        // Everything below must use this new end, which is why the queues and events are filled
        // only afterwards.
        end = start + *covered;
        if (!changes_->clear()) {
            return std::unexpected(lock_failure());
        }
        if (auto filled = fill_lane_queues(*changes_, lanes_, start, end); !filled) {
            return filled;
        }
        auto mapped_parameters = fill_mapped_queues(*changes_, mapped, start, end);
        if (!mapped_parameters) {
            return std::unexpected(mapped_parameters.error());
        }
        if (start == 0) {
            if (auto placed =
                    place_edits(*changes_, drain_, lanes_, mapped, end - start, *mapped_parameters);
                !placed) {
                return placed;
            }
        }
        if (auto notes = fill_note_events(*events_, context.notes, frames, start, end, clock);
            !notes) {
            return notes;
        }
        // Checked for every chunk, because the handler's counter can move while an earlier chunk
        // is processed. Continuing would send the remaining controller changes to outdated
        // parameters.
        if (mapping_in_use &&
            (!mapping_ || mapping_->counter != handler_->controller_mapping_counter())) {
            return std::unexpected(HostError::plain(HostError::Kind::MidiMappingChanged));
        }
        if (routing) {
            if (auto delivered = deliver_routed_events(*events_, extras.routed, start, end);
                !delivered) {
                return delivered;
            }
        }
        const ProcessBuses buses =
            buffers_.bind_chunk(left.subspan(start), right.subspan(start), end - start);
        if (auto processed = process_chunk(start, end, transport, buses); !processed) {
            return processed;
        }
        // Reached only when process_chunk succeeded, so the output of a chunk during which the
        // layout changed is not copied.
        buffers_.copy_main_output(left.subspan(start), right.subspan(start), end - start);
        if (routing && !events_->clear()) {
            return std::unexpected(lock_failure());
        }
        start = end;
    }
    return {};
}

// Sends one chunk to the processor. The capture is opened with the chunk's start, so that what the
// plug-in emits can be related to the whole call.
std::expected<void, HostError> InstanceRuntime::process_chunk(std::size_t start, std::size_t end,
                                                              ProcessContext& transport,
                                                              const ProcessBuses& buses) noexcept {
    if (capture_) {
        if (auto opened = capture_->open(start, end - start); !opened) {
            return opened;
        }
    }
    ProcessData data{};
    data.processMode = setup_.offline ? ProcessModes::kOffline : ProcessModes::kRealtime;
    data.symbolicSampleSize = SymbolicSampleSizes::kSample32;
    data.numSamples = static_cast<int32>(end - start);
    data.numInputs = buses.input_count;
    data.inputs = buses.inputs;
    data.numOutputs = buses.output_count;
    data.outputs = buses.outputs;
    const auto queues = changes_->in_use();
    if (!queues) {
        return std::unexpected(lock_failure());
    }
    // Empty queues and an empty event list are passed as null, so the plug-in can skip both.
    data.inputParameterChanges = *queues > 0 ? changes_ : nullptr;
    data.inputEvents = events_->getEventCount() > 0 ? events_ : nullptr;
    if (capture_) {
        data.outputParameterChanges = capture_->output_parameters();
        data.outputEvents = capture_->output_events();
    }
    data.processContext = &transport;
    if (const tresult result = processor_->process(&data); result != kResultOk) {
        return std::unexpected(HostError::abi_call(labels::kAudioProcessorProcess, result));
    }
    return check_prepared();
}

HostedInstance make_hosted_instance(std::unique_ptr<InstanceRuntime> runtime) {
    HostedInstance instance;
    // The descriptor is copied before the runtime is moved into its cell; after that line the
    // pointer is empty. A new instance starts without bypass and fully wet.
    instance.descriptor_ = runtime->descriptor();
    instance.cell_ = std::make_shared<RuntimeCell>(std::move(runtime));
    instance.bypass_ = std::make_shared<std::atomic<bool>>(false);
    instance.mix_ = std::make_shared<std::atomic<float>>(1.0f);
    return instance;
}

std::expected<void, HostError> prepare_processing(const HostedInstance& instance,
                                                  std::uint32_t max_block, double sample_rate) {
    // Waits for the mutex, unlike the real-time entry point, because preparing must not overlap
    // with a render on the same runtime.
    auto guard = instance.cell().mutex.lock();
    if (!guard) {
        return std::unexpected(HostError::state_encoding("plugin mutex poisoned"));
    }
    return instance.cell().runtime->prepare(max_block, sample_rate);
}

namespace {

// From this mix upwards the dry signal is treated as inaudible, which saves the copy and the
// blend.
constexpr float kFullyWet = 0.9999f;

// Linear mix in place, limited to the shorter span. With mix 0.25, a wet sample of 0.8 and a dry
// one of 0.4 give 0.2 + 0.3 = 0.5.
void blend(std::span<float> out, std::span<const float> dry, float mix) noexcept {
    const std::size_t n = std::min(out.size(), dry.size());
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = out[i] * mix + dry[i] * (1.0f - mix);
    }
}

}  // namespace

// Renders without waiting for the lock and keeps the dry signal in buffers lent by the caller. For
// the mix to take effect, both dry spans need at least as many samples as the shorter channel;
// otherwise the output is fully wet.
std::expected<ProcessStatus, HostError> process_stereo_realtime(
    const HostedInstance& instance, std::span<float> left, std::span<float> right,
    std::span<float> dry_left, std::span<float> dry_right, const StereoProcessContext& context) {
    const float mix = instance.mix();
    if (instance.bypassed() || mix <= 0.0f) {
        // Bypassed and Busy both leave left and right untouched, so the caller's dry input passes
        // through.
        return ProcessStatus::Bypassed;
    }
    auto guard = instance.cell().mutex.try_lock();
    if (!guard) {
        if (guard.error() == LockFailure::Busy) {
            return ProcessStatus::Busy;
        }
        return std::unexpected(lock_failure());
    }
    InstanceRuntime& runtime = *instance.cell().runtime;
    const std::size_t n = std::min(left.size(), right.size());
    if (mix < kFullyWet && dry_left.size() >= n && dry_right.size() >= n) {
        // The dry copy must be made before rendering, because the plug-in's output replaces the
        // input in left and right.
        std::copy_n(left.begin(), n, dry_left.begin());
        std::copy_n(right.begin(), n, dry_right.begin());
        auto rendered = runtime.render_stereo(left.first(n), right.first(n), context);
        if (!rendered) {
            return std::unexpected(rendered.error());
        }
        blend(left, dry_left.first(n), mix);
        blend(right, dry_right.first(n), mix);
        return ProcessStatus::Processed;
    }
    auto rendered = runtime.render_stereo(left, right, context);
    if (!rendered) {
        return std::unexpected(rendered.error());
    }
    return ProcessStatus::Processed;
}

// Blocking counterpart of process_stereo_realtime: it waits for the mutex and allocates its own
// dry copies, so the mix applies without buffers from the caller. Bypass, or a mix of zero or
// less, counts as success and leaves the audio as it came.
std::expected<void, HostError> process_stereo(const HostedInstance& instance, std::span<float> left,
                                              std::span<float> right,
                                              const StereoProcessContext& context) {
    const float mix = instance.mix();
    if (instance.bypassed() || mix <= 0.0f) {
        return {};
    }
    auto guard = instance.cell().mutex.lock();
    if (!guard) {
        return std::unexpected(lock_failure());
    }
    InstanceRuntime& runtime = *instance.cell().runtime;
    const std::size_t n = std::min(left.size(), right.size());
    if (mix < kFullyWet) {
        const std::vector<float> dry_left(left.begin(),
                                          left.begin() + static_cast<std::ptrdiff_t>(n));
        const std::vector<float> dry_right(right.begin(),
                                           right.begin() + static_cast<std::ptrdiff_t>(n));
        auto rendered = runtime.render_stereo(left.first(n), right.first(n), context);
        if (!rendered) {
            return rendered;
        }
        blend(left, dry_left, mix);
        blend(right, dry_right, mix);
        return {};
    }
    return runtime.render_stereo(left, right, context);
}

}  // namespace vst3_host
