/*
 * Implements VST 3 factories, components and controllers that answer from settings and write down
 * how a host calls them. All objects of one module share a FakeWorld, which holds the settings,
 * the answers that override results, the call log and the host's component handler.
 * make_fake_factory picks a factory by interface level; its createInstance finds the class by uid,
 * has make_fake_object build the object for that role, and queries it for the wanted interface.
 * The objects are stacked from part templates over FakeBase, whose call() logs a method and then
 * looks up its answer.
 */
#include "vst3_host/testing/fakes.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "vst3_host/testing/fake_frame_peers.hpp"

namespace vst3_host::testing {

using namespace vst3;

// The key is a method name such as "IComponent::getBusInfo", or that name with "#1" added to
// affect index 1 alone. A second answer for the same key replaces the first.
void FakeWorld::answer(std::string method, tresult result) {
    std::lock_guard lock(mutex_);
    answers_[std::move(method)] = result;
}

// The most specific answer wins: first "method#index" if an index is given, then the plain method
// name, then kResultOk.
tresult FakeWorld::result_of(std::string_view method, std::optional<std::int32_t> index) const {
    std::lock_guard lock(mutex_);
    if (index) {
        const auto it = answers_.find(fmt::format("{}#{}", method, *index));
        if (it != answers_.end()) {
            return it->second;
        }
    }
    const auto it = answers_.find(method);
    return it == answers_.end() ? kResultOk : it->second;
}

void FakeWorld::log(std::string entry) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(entry));
}

// Returns a copy, so the caller can go through it while other threads keep logging.
std::vector<std::string> FakeWorld::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeWorld::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void FakeWorld::clear_answers() {
    std::lock_guard lock(mutex_);
    answers_.clear();
}

// The new handler is referenced before the old one is released, so passing the same handler again
// cannot drop its last reference in between. Null just clears the stored handler.
void FakeWorld::set_handler(IComponentHandler* handler) noexcept {
    if (handler != nullptr) {
        handler->addRef();
    }
    IComponentHandler* old = nullptr;
    {
        std::lock_guard lock(mutex_);
        old = handler_;
        handler_ = handler;
    }
    // Released after the lock is gone, because release runs host code that may call back into the
    // world.
    if (old != nullptr) {
        old->release();
    }
}

void FakeWorld::restart(std::int32_t flags) noexcept {
    IComponentHandler* handler = nullptr;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
        if (handler != nullptr) {
            // This extra reference keeps the handler alive through the call below even if
            // set_handler replaces it meanwhile.
            handler->addRef();
        }
    }
    if (handler != nullptr) {
        // Called without the lock: a host may react to the restart by calling the fakes, and their
        // logging takes the same mutex.
        handler->restartComponent(flags);
        handler->release();
    }
}

namespace {

// The address itself is not logged, so that entries stay the same from run to run and can be
// compared as text.
std::string pointer_text(const void* p) {
    return p == nullptr ? "null" : "ptr";
}

// Shared base of every fake: world, live count, logging and answers. Every
// method of a fake is noexcept, so a failure of the kit itself (memory for the
// log) ends the test program instead of unwinding into the caller's table.
template <typename Derived, typename... Interfaces>
class FakeBase : public Object<Derived, Interfaces...> {
  public:
    // Constructor and destructor report to the world in pairs, so a reference the host forgets to
    // release shows up as an object still alive.
    explicit FakeBase(std::shared_ptr<FakeWorld> world) : world_(std::move(world)) {
        world_->object_created();
    }
    ~FakeBase() { world_->object_destroyed(); }

  protected:
    // Logs first and looks up the answer second, so refused calls are in the log too. The index
    // only selects the answer; a method that wants it in the log must also put it into args.
    tresult call(std::string_view method, std::string args = {},
                 std::optional<std::int32_t> index = {}) {
        world_->log(fmt::format("{}({})", method, args));
        return world_->result_of(method, index);
    }
    FakeWorld& world() { return *world_; }

    // getState: the answer, and on kResultOk the world's steps on the stream.
    tresult save_state(std::string_view method, const std::vector<FakeStreamStep>& steps,
                       IBStream* stream) {
        const tresult result = call(method, pointer_text(stream));
        // A step that the stream refuses becomes the result of getState. With any answer other
        // than kResultOk the stream is not touched.
        return result == kResultOk ? run_stream_steps(steps, stream) : result;
    }
    // setState and setComponentState: the stream's bytes go to the state log.
    tresult restore_state(std::string_view method, IBStream* stream) {
        // The stream is drained before the answer is looked up, so a restore that is set to fail
        // still records the bytes it was offered.
        std::vector<std::uint8_t> bytes = read_rest(stream);
        if (const auto& received = world_->settings.state.received) {
            received->add(std::string(method), std::move(bytes));
        }
        return call(method, pointer_text(stream));
    }
    // Gives createInstance a shared owner to hand on, so the objects it makes keep the world alive
    // after the factory is gone.
    std::shared_ptr<FakeWorld> world_ptr() { return world_; }

  private:
    std::shared_ptr<FakeWorld> world_;
};

// The index counts only buses of the same media type and direction. With audio out, event in,
// audio out in the list, audio output 1 is the third entry. An index that is negative or too large
// gives null.
const FakeBus* find_bus(const FakeSettings& settings, MediaType type, BusDirection dir,
                        int32 index) {
    int32 seen = 0;
    for (const auto& bus : settings.buses) {
        if (bus.media == type && bus.direction == dir) {
            if (seen == index) {
                return &bus;
            }
            ++seen;
        }
    }
    return nullptr;
}

// IPluginBase, IComponent and IAudioProcessor.
template <typename Base>
class ComponentPart : public Base {
  public:
    using Base::Base;

    tresult initialize(FUnknown* context) noexcept override {
        return this->call("IPluginBase::initialize", pointer_text(context));
    }
    tresult terminate() noexcept override { return this->call("IPluginBase::terminate"); }

    tresult getControllerClassId(TUID classId) noexcept override {
        const tresult result = this->call("IComponent::getControllerClassId");
        if (classId == nullptr) {
            return kInvalidArgument;
        }
        // Without a controller id the default success turns into kResultFalse, while a failure set
        // by the test is passed on as it is.
        if (!controller_cid_) {
            return result == kResultOk ? kResultFalse : result;
        }
        std::memcpy(classId, controller_cid_->data(), 16);
        return result;
    }
    tresult setIoMode(IoMode mode) noexcept override {
        return this->call("IComponent::setIoMode", fmt::format("{}", mode));
    }
    int32 getBusCount(MediaType type, BusDirection dir) noexcept override {
        this->call("IComponent::getBusCount", fmt::format("{},{}", type, dir));
        return fake_bus_count(this->world().settings, type, dir);
    }
    // The answer is looked up by bus index alone, so "IComponent::getBusInfo#0" affects bus 0 of
    // each media type and direction.
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index,
                       BusInfo* info) noexcept override {
        const tresult result =
            this->call("IComponent::getBusInfo", fmt::format("{},{},{}", type, dir, index), index);
        const FakeBus* bus = find_bus(this->world().settings, type, dir, index);
        // A bad argument outranks the set answer, and info is written only when the call succeeds.
        if (info == nullptr || bus == nullptr) {
            return kInvalidArgument;
        }
        if (result != kResultOk) {
            return result;
        }
        *info = BusInfo{};
        info->mediaType = bus->media;
        info->direction = bus->direction;
        info->channelCount = bus->channels;
        fill_text(info->name, bus->name);
        info->busType = bus->bus_type;
        info->flags = bus->flags;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo*, RoutingInfo*) noexcept override {
        const tresult result = this->call("IComponent::getRoutingInfo");
        // Reports kNotImplemented unless the test sets an answer other than kResultOk.
        return result == kResultOk ? kNotImplemented : result;
    }
    // TBool is an integer type, so any non-zero state is logged as 1 to keep the entry uniform.
    tresult activateBus(MediaType type, BusDirection dir, int32 index,
                        TBool state) noexcept override {
        return this->call("IComponent::activateBus",
                          fmt::format("{},{},{},{}", type, dir, index, state != 0 ? 1 : 0), index);
    }
    tresult setActive(TBool state) noexcept override {
        return this->call("IComponent::setActive", state != 0 ? "1" : "0");
    }
    tresult setState(IBStream* state) noexcept override { return this->restore_component(state); }
    tresult getState(IBStream* state) noexcept override {
        return this->save_state("IComponent::getState", this->world().settings.state.component,
                                state);
    }

    // Logs the arrangements as "in:0x3,out:0x3", inputs first. A null array is logged as if it
    // were empty, whatever its count says.
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                               SpeakerArrangement* outputs, int32 numOuts) noexcept override {
        std::string args;
        for (int32 i = 0; inputs != nullptr && i < numIns; ++i) {
            args += fmt::format("{}in:{:#x}", args.empty() ? "" : ",", inputs[i]);
        }
        for (int32 i = 0; outputs != nullptr && i < numOuts; ++i) {
            args += fmt::format("{}out:{:#x}", args.empty() ? "" : ",", outputs[i]);
        }
        const tresult answered = this->call("IAudioProcessor::setBusArrangements", args);
        // The answer is passed on instead of being returned here, so fake_set_bus_arrangements
        // decides how it combines with the settings.
        return fake_set_bus_arrangements(this->world().settings, inputs, numIns, outputs, numOuts,
                                         answered);
    }
    tresult getBusArrangement(BusDirection dir, int32 index,
                              SpeakerArrangement* arr) noexcept override {
        // No index goes to call(), so only an answer for the whole method applies here, not one
        // with "#index".
        const tresult result =
            this->call("IAudioProcessor::getBusArrangement", fmt::format("{},{}", dir, index));
        return fake_bus_arrangement(this->world().settings, dir, index, arr, result);
    }
    tresult canProcessSampleSize(int32 size) noexcept override {
        const tresult result =
            this->call("IAudioProcessor::canProcessSampleSize", fmt::format("{}", size));
        // Sizes other than kSample32 are refused whatever the answer, in line with render, which
        // writes 32-bit buffers only.
        return size == SymbolicSampleSizes::kSample32 ? result : kResultFalse;
    }
    uint32 getLatencySamples() noexcept override {
        this->call("IAudioProcessor::getLatencySamples");
        return this->world().settings.latency_samples;
    }
    tresult setupProcessing(ProcessSetup* setup) noexcept override {
        if (setup == nullptr) {
            // A null setup is logged as "null" and still gets the set answer.
            return this->call("IAudioProcessor::setupProcessing", "null");
        }
        return this->call("IAudioProcessor::setupProcessing",
                          fmt::format("{},{},{},{}", setup->processMode, setup->symbolicSampleSize,
                                      setup->maxSamplesPerBlock, setup->sampleRate));
    }
    tresult setProcessing(TBool state) noexcept override {
        return this->call("IAudioProcessor::setProcessing", state != 0 ? "1" : "0");
    }
    // Logs "n ctx:<state>,<samples>,<quarters>,<tempo>,<num>/<den>,<rate>
    // params:<queues> events:<type>:<pitch>@<offset>..." and writes every
    // output channel: the held notes' levels from their exact frames, plus
    // the restored state's offset.
    tresult process(ProcessData* data) noexcept override {
        const FakeSettings& settings = this->world().settings;
        tresult result = kResultOk;
        if (data == nullptr) {
            result = this->call("IAudioProcessor::process", "null");
        } else if (settings.quiet_process) {
            // Quiet processing skips building and logging the entry but still obeys a set answer.
            // Null data is tested first, so it is logged even then.
            result = this->world().result_of("IAudioProcessor::process");
        } else {
            result = this->call("IAudioProcessor::process", describe(*data));
        }
        // The host is asked to restart from inside process, before any output is written and even
        // when the answer is a failure.
        if (settings.restart_on_process != 0) {
            this->world().restart(settings.restart_on_process);
        }
        // A refused block leaves the output buffers as they were, and its note events do not reach
        // the held notes.
        if (result != kResultOk || data == nullptr) {
            return result;
        }
        render(*data, settings.note_level);
        return kResultOk;
    }
    uint32 getTailSamples() noexcept override {
        this->call("IAudioProcessor::getTailSamples");
        return this->world().settings.tail_samples;
    }

    // Set by make_fake_object right after construction; without it getControllerClassId has no id
    // to give.
    void set_controller_cid(std::optional<Uid> cid) { controller_cid_ = cid; }

  protected:
    tresult restore_component(IBStream* state) {
        std::vector<std::uint8_t> bytes = read_rest(state);
        // The first byte becomes a level that render adds to each sample: 128 gives 0.5 and 255
        // just under 1. An empty or null stream resets it to 0. This has to come before the bytes
        // are moved into the log.
        offset_ = bytes.empty() ? 0.0f : static_cast<float>(bytes[0]) / 256.0f;
        if (const auto& received = this->world().settings.state.received) {
            received->add("IComponent::setState", std::move(bytes));
        }
        const tresult result = this->call("IComponent::setState", pointer_text(state));
        // The restart follows the log entry for setState but happens before setState returns, so
        // the host is called while still waiting for this method.
        if (const int32 flags = this->world().settings.restart_on_set_state; flags != 0) {
            this->world().restart(flags);
        }
        return result;
    }

  private:
    // A block of 64 samples with no context, an empty parameter list and a note-on for pitch 60 at
    // offset 0 reads "64 params:0 events:on:60@0".
    static std::string describe(const ProcessData& data) {
        std::string text = fmt::format("{}", data.numSamples);
        if (const ProcessContext* c = data.processContext) {
            text += fmt::format(" ctx:{:#x},{},{},{},{}/{},{}", c->state, c->projectTimeSamples,
                                c->projectTimeMusic, c->tempo, c->timeSigNumerator,
                                c->timeSigDenominator, c->sampleRate);
        }
        // -1 stands for no parameter list at all, which keeps it apart from a list with 0 queues.
        text += fmt::format(" params:{}", data.inputParameterChanges == nullptr
                                              ? -1
                                              : data.inputParameterChanges->getParameterCount());
        text += " events:";
        if (IEventList* events = data.inputEvents) {
            for (int32 i = 0; i < events->getEventCount(); ++i) {
                Event e{};
                if (events->getEvent(i, &e) == kResultOk) {
                    const int16 pitch =
                        e.type == Event::kNoteOnEvent ? e.noteOn.pitch : e.noteOff.pitch;
                    text += fmt::format("{}{}:{}@{}", i == 0 ? "" : ",",
                                        e.type == Event::kNoteOnEvent ? "on" : "off", pitch,
                                        e.sampleOffset);
                }
            }
        }
        return text;
    }

    // Applies the block's note events at their frames and writes one mono value to all output
    // channels. Events are taken in list order, so they need ascending offsets: one placed behind
    // a later offset waits until that frame.
    void render(const ProcessData& data, float level) noexcept {
        // A fixed array on the stack keeps heap allocation out of the audio path; up to 64 events
        // of a block are considered.
        std::array<Event, 64> events{};
        int32 count = 0;
        if (data.inputEvents != nullptr) {
            const int32 total = std::min<int32>(data.inputEvents->getEventCount(), 64);
            for (int32 i = 0; i < total; ++i) {
                if (data.inputEvents->getEvent(i, &events[static_cast<std::size_t>(count)]) ==
                    kResultOk) {
                    // Moves on only after a successful read, so an event that fails to load is
                    // overwritten by the next and the array stays without gaps.
                    ++count;
                }
            }
        }
        int32 next = 0;
        // Notes still held from earlier blocks sound from the first frame.
        float sum = held_sum(level);
        for (int32 frame = 0; frame < data.numSamples; ++frame) {
            bool changed = false;
            // An event takes effect on its own frame: a note-on at offset 10 changes sample 10 and
            // leaves sample 9 as it was. Several events at one offset are all applied before the
            // sample is written.
            for (; next < count && events[static_cast<std::size_t>(next)].sampleOffset <= frame;
                 ++next) {
                const Event& e = events[static_cast<std::size_t>(next)];
                // The range test guards held_, which has 128 entries; events with other pitches
                // change nothing.
                if (e.type == Event::kNoteOnEvent && e.noteOn.pitch >= 0 && e.noteOn.pitch < 128) {
                    held_[static_cast<std::size_t>(e.noteOn.pitch)] = e.noteOn.velocity;
                    changed = true;
                } else if (e.type == Event::kNoteOffEvent && e.noteOff.pitch >= 0 &&
                           e.noteOff.pitch < 128) {
                    held_[static_cast<std::size_t>(e.noteOff.pitch)] = 0.0f;
                    changed = true;
                }
            }
            if (changed) {
                // Summing afresh, instead of adding and subtracting levels, keeps rounding errors
                // from building up: when the last note ends the value is exactly offset_ again.
                sum = held_sum(level);
            }
            for (int32 bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus) {
                const AudioBusBuffers& buffers = data.outputs[bus];
                for (int32 ch = 0; ch < buffers.numChannels; ++ch) {
                    // A host may pass null for a bus or a single channel; those are skipped and
                    // the others still get their samples.
                    if (buffers.channelBuffers32 != nullptr &&
                        buffers.channelBuffers32[ch] != nullptr) {
                        buffers.channelBuffers32[ch][frame] = sum;
                    }
                }
            }
        }
    }

    // Level times velocity is added for each held note. With a level of 0.5, an offset of 0 and
    // velocities 1.0 and 0.5, the result is 0.75.
    float held_sum(float level) const noexcept {
        float sum = offset_;
        for (const float velocity : held_) {
            if (velocity > 0.0f) {
                sum += level * velocity;
            }
        }
        return sum;
    }

    // Empty when the class names no separate controller.
    std::optional<Uid> controller_cid_;
    // Velocity by pitch, where 0 means not held. It lasts from block to block, and only note
    // events change it; setActive and setProcessing do not clear it.
    std::array<float, 128> held_{};
    // Taken from the last restored component state, from 0 up to 255/256.
    float offset_ = 0.0f;
};

// IPluginBase and IEditController.
template <typename Base>
class ControllerPart : public Base {
  public:
    using Base::Base;

    tresult initialize(FUnknown* context) noexcept override {
        return this->call("IPluginBase::initialize", pointer_text(context));
    }
    tresult terminate() noexcept override { return this->call("IPluginBase::terminate"); }

    // The bytes are only recorded; parameter values do not follow from them.
    tresult setComponentState(IBStream* state) noexcept override {
        return this->restore_state("IEditController::setComponentState", state);
    }
    tresult setState(IBStream* state) noexcept override {
        return this->restore_state("IEditController::setState", state);
    }
    tresult getState(IBStream* state) noexcept override {
        return this->save_state("IEditController::getState",
                                this->world().settings.state.controller, state);
    }
    int32 getParameterCount() noexcept override {
        this->call("IEditController::getParameterCount");
        return static_cast<int32>(this->world().settings.parameters.size());
    }
    // An index outside the list gives kInvalidArgument even if an answer is set. An answer such as
    // "IEditController::getParameterInfo#2" makes one parameter fail while the others work.
    tresult getParameterInfo(int32 index, ParameterInfo* info) noexcept override {
        const tresult result =
            this->call("IEditController::getParameterInfo", fmt::format("{}", index), index);
        const auto& parameters = this->world().settings.parameters;
        if (info == nullptr || index < 0 || static_cast<std::size_t>(index) >= parameters.size()) {
            return kInvalidArgument;
        }
        if (result != kResultOk) {
            return result;
        }
        const FakeParameter& parameter = parameters[static_cast<std::size_t>(index)];
        *info = ParameterInfo{};
        info->id = parameter.id;
        fill_text(info->title, parameter.title);
        fill_text(info->shortTitle, parameter.title);
        info->stepCount = parameter.step_count;
        info->defaultNormalizedValue = parameter.default_value;
        // All parameters belong to the root unit, also in the controller that offers IUnitInfo.
        info->unitId = kRootUnitId;
        info->flags = parameter.flags;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value, TChar* string) noexcept override {
        const tresult result =
            this->call("IEditController::getParamStringByValue", fmt::format("{},{}", id, value));
        if (string == nullptr) {
            return kInvalidArgument;
        }
        // The text is the bare normalized value, the same for all parameters, and it is written
        // even when the answer is a failure.
        fill_string128(string, fmt::format("{}", value));
        return result;
    }
    // The text is not parsed: the value is 0 for any input, and only the id is logged.
    tresult getParamValueByString(ParamID id, TChar*, ParamValue* value) noexcept override {
        const tresult result =
            this->call("IEditController::getParamValueByString", fmt::format("{}", id));
        if (value == nullptr) {
            return kInvalidArgument;
        }
        *value = 0.0;
        return result;
    }
    // Plain and normalized values are the same here, so both conversions return their input.
    ParamValue normalizedParamToPlain(ParamID id, ParamValue value) noexcept override {
        this->call("IEditController::normalizedParamToPlain", fmt::format("{},{}", id, value));
        return value;
    }
    ParamValue plainParamToNormalized(ParamID id, ParamValue value) noexcept override {
        this->call("IEditController::plainParamToNormalized", fmt::format("{},{}", id, value));
        return value;
    }
    // Gives the default value from the settings, or 0 for an unknown id. setParamNormalized only
    // logs, so a value set there does not show up here.
    ParamValue getParamNormalized(ParamID id) noexcept override {
        this->call("IEditController::getParamNormalized", fmt::format("{}", id));
        for (const auto& parameter : this->world().settings.parameters) {
            if (parameter.id == id) {
                return parameter.default_value;
            }
        }
        return 0.0;
    }
    tresult setParamNormalized(ParamID id, ParamValue value) noexcept override {
        return this->call("IEditController::setParamNormalized", fmt::format("{},{}", id, value));
    }
    tresult setComponentHandler(IComponentHandler* handler) noexcept override {
        // The world keeps the handler, with its own reference, so that restart can reach it from
        // any fake, the component included. It is stored even when the answer below is a failure.
        this->world().set_handler(handler);
        return this->call("IEditController::setComponentHandler", pointer_text(handler));
    }
    // Whether a view exists depends on make_view alone; the requested name is logged but not
    // checked.
    IPlugView* createView(FIDString name) noexcept override {
        this->call("IEditController::createView", name == nullptr ? "null" : name);
        if (!this->world().settings.make_view) {
            return nullptr;
        }
        return FakePlugView::create();
    }
};

// IConnectionPoint: keeps a reference to its peer while connected.
template <typename Base>
class ConnectionPart : public Base {
  public:
    using Base::Base;
    // Gives the peer back if the host destroys the object without disconnecting it first.
    ~ConnectionPart() { drop_peer(); }

    tresult connect(IConnectionPoint* other) noexcept override {
        const tresult result = this->call("IConnectionPoint::connect", pointer_text(other));
        if (other == nullptr) {
            return kInvalidArgument;
        }
        // Only an accepted connection replaces the peer; a refused one leaves the earlier peer in
        // place.
        if (result == kResultOk) {
            drop_peer();
            other->addRef();
            peer_ = other;
        }
        return result;
    }
    tresult disconnect(IConnectionPoint* other) noexcept override {
        const tresult result = this->call("IConnectionPoint::disconnect", pointer_text(other));
        // The peer is dropped whatever the answer is. A pointer that is not the current peer
        // changes nothing, yet the caller still gets the set answer.
        if (other != nullptr && other == peer_) {
            drop_peer();
        }
        return result;
    }
    tresult notify(IMessage* message) noexcept override {
        // A null message and a message without an id are both logged as "null".
        const char* id = message == nullptr ? nullptr : message->getMessageID();
        return this->call("IConnectionPoint::notify", id == nullptr ? "null" : id);
    }

  private:
    // Clearing the pointer makes a second call harmless, as when the destructor runs after a
    // disconnect.
    void drop_peer() {
        if (peer_ != nullptr) {
            peer_->release();
            peer_ = nullptr;
        }
    }
    // Counted by hand: while this is not null, the object owns one reference to it.
    IConnectionPoint* peer_ = nullptr;
};

// The separate processing half of a plug-in: it has a connection point but no edit controller.
class FakeComponent final
    : public ConnectionPart<
          ComponentPart<FakeBase<FakeComponent, IComponent, IAudioProcessor, IConnectionPoint>>> {
  public:
    using ConnectionPart::ConnectionPart;

    // Can hide IAudioProcessor although the class implements it, for a component that cannot
    // process audio. The out pointer is cleared, as a failed query has to do.
    tresult queryInterface(const TUID queried, void** obj) noexcept override {
        if (queried != nullptr && obj != nullptr && world().settings.no_audio_processor &&
            uid_equals(queried, IAudioProcessor::iid)) {
            *obj = nullptr;
            return kNoInterface;
        }
        return ConnectionPart::queryInterface(queried, obj);
    }
};

// Component and controller in one object, without a connection point. ControllerPart lies on top,
// so its initialize and terminate are the ones that run, and each call is logged once.
class FakeSingleObject final
    : public ControllerPart<
          ComponentPart<FakeBase<FakeSingleObject, IComponent, IAudioProcessor, IEditController>>> {
  public:
    using ControllerPart::ControllerPart;

    // One method serves IComponent and IEditController alike; it acts as the
    // component's.
    tresult setState(IBStream* state) noexcept override { return this->restore_component(state); }
    // Needed because ControllerPart's version would save the controller's steps in place of the
    // component's.
    tresult getState(IBStream* state) noexcept override {
        return this->save_state("IComponent::getState", this->world().settings.state.component,
                                state);
    }
};

// The plain controller, used when the settings ask for neither MIDI mapping nor unit information.
class FakeController final
    : public ConnectionPart<
          ControllerPart<FakeBase<FakeController, IEditController, IConnectionPoint>>> {
  public:
    using ConnectionPart::ConnectionPart;
};

// IMidiMapping over the world's MIDI 1 assignments. An answer set for
// "IMidiMapping::getMidiControllerAssignment" replaces every reply.
template <typename Base>
class MidiMappingPart : public Base {
  public:
    using Base::Base;

    // Asks for the answer without logging, so a host that probes each channel and controller
    // number does not fill the call log.
    tresult getMidiControllerAssignment(int32 bus, int16 channel, CtrlNumber number,
                                        ParamID* id) noexcept override {
        const tresult answer = this->world().result_of("IMidiMapping::getMidiControllerAssignment");
        if (answer != kResultOk) {
            return answer;
        }
        for (const auto& a : this->world().settings.midi1) {
            // Bus, channel and controller number must all match. The first matching entry wins,
            // and id is left alone when there is none.
            if (a.bus == bus && a.channel == channel && a.controller == number) {
                *id = a.parameter;
                return kResultOk;
            }
        }
        return kResultFalse;
    }
};

// IMidiMapping2 over both lists.
template <typename Base>
class MidiMapping2Part : public MidiMappingPart<Base> {
  public:
    using MidiMappingPart<Base>::MidiMappingPart;

    // The direction is ignored: input and output report the same count.
    uint32 getNumMidi1ControllerAssignments(BusDirection) noexcept override {
        this->call("IMidiMapping2::getNumMidi1ControllerAssignments");
        return static_cast<uint32>(this->world().settings.midi1.size());
    }
    uint32 getNumMidi2ControllerAssignments(BusDirection) noexcept override {
        this->call("IMidiMapping2::getNumMidi2ControllerAssignments");
        return static_cast<uint32>(this->world().settings.midi2.size());
    }
    tresult getMidi1ControllerAssignments(
        BusDirection, const Midi1ControllerParamIDAssignmentList* list) noexcept override {
        const tresult result = this->call("IMidiMapping2::getMidi1ControllerAssignments");
        const auto& all = this->world().settings.midi1;
        // The caller provides the array and its length. With room for 2 and 3 assignments in the
        // settings, the first 2 are copied; with more room than assignments, the rest of the array
        // stays as it was.
        for (uint32 i = 0; list != nullptr && i < list->count && i < all.size(); ++i) {
            list->map[i] = {all[i].parameter, all[i].bus, static_cast<MidiChannel>(all[i].channel),
                            all[i].controller};
        }
        return result;
    }
    tresult getMidi2ControllerAssignments(
        BusDirection, const Midi2ControllerParamIDAssignmentList* list) noexcept override {
        const tresult result = this->call("IMidiMapping2::getMidi2ControllerAssignments");
        const auto& all = this->world().settings.midi2;
        // Bounded in the same way by the caller's count and the number of assignments, and the
        // entries are copied even when the answer is a failure.
        for (uint32 i = 0; list != nullptr && i < list->count && i < all.size(); ++i) {
            list->map[i] = {all[i].parameter, all[i].bus, static_cast<MidiChannel>(all[i].channel),
                            all[i].midi2};
        }
        return result;
    }
};

// IUnitInfo with one program list.
template <typename Base>
class UnitInfoPart : public Base {
  public:
    using Base::Base;

    // Reports one unit but gives no details about it: getUnitInfo is not implemented, and neither
    // call is logged.
    int32 getUnitCount() noexcept override { return 1; }
    tresult getUnitInfo(int32, UnitInfo*) noexcept override { return kNotImplemented; }
    int32 getProgramListCount() noexcept override {
        this->call("IUnitInfo::getProgramListCount");
        return 1;
    }
    tresult getProgramListInfo(int32 index, ProgramListInfo* info) noexcept override {
        const tresult result =
            this->call("IUnitInfo::getProgramListInfo", fmt::format("{}", index));
        // The one program list has index 0. Its name stays empty, as only the id and the program
        // count are filled in.
        if (info == nullptr || index != 0) {
            return kInvalidArgument;
        }
        *info = ProgramListInfo{};
        info->id = this->world().settings.program_list_id;
        info->programCount = count();
        return result;
    }
    // Not logged, so reading a long program list leaves the call log alone. A program marked
    // name_fails reports kResultFalse, as does an index outside the list, and the buffer is not
    // written.
    tresult getProgramName(ProgramListID list, int32 index, String128 name) noexcept override {
        const FakeProgram* program = find(list, index);
        if (program == nullptr || program->name_fails) {
            return kResultFalse;
        }
        fill_string128(name, program->name);
        return kResultOk;
    }
    tresult getProgramInfo(ProgramListID list, int32 index, const char8* attribute,
                           String128 value) noexcept override {
        const std::string_view id = attribute == nullptr ? "" : attribute;
        this->call("IUnitInfo::getProgramInfo", fmt::format("{},{},{}", list, index, id));
        const auto& settings = this->world().settings;
        // Answered before any program is looked up, so the list id and index do not matter for
        // this attribute.
        if (id == "TarselActivePreset") {
            if (!settings.active_preset) {
                return kResultFalse;
            }
            fill_string128(value, *settings.active_preset);
            return kResultOk;
        }
        const FakeProgram* program = find(list, index);
        // "Category" is the only attribute a program has; others give kResultFalse, as does a
        // program marked category_fails.
        if (id != "Category" || program == nullptr || program->category_fails) {
            return kResultFalse;
        }
        fill_string128(value, program->category);
        return kResultOk;
    }
    tresult hasProgramPitchNames(ProgramListID, int32) noexcept override { return kResultFalse; }
    tresult getProgramPitchName(ProgramListID, int32, int16, String128) noexcept override {
        return kResultFalse;
    }
    UnitID getSelectedUnit() noexcept override { return kRootUnitId; }
    tresult selectUnit(UnitID) noexcept override { return kResultFalse; }
    tresult getUnitByBus(MediaType, BusDirection, int32, int32, UnitID*) noexcept override {
        return kResultFalse;
    }
    tresult setUnitProgramData(int32, int32, IBStream*) noexcept override { return kResultFalse; }

  private:
    // A program_count in the settings overrides the number of programs listed, so a long list can
    // be reported without spelling it out.
    int32 count() {
        const auto& settings = this->world().settings;
        return settings.program_count.value_or(static_cast<int32>(settings.programs.size()));
    }
    // With 2 programs listed and program_count 5, index 1 gives the second entry, index 4 a
    // generated "Program 4", and index 5 null. A wrong list id gives null too.
    const FakeProgram* find(ProgramListID list, int32 index) {
        const auto& settings = this->world().settings;
        if (list != settings.program_list_id || index < 0 || index >= count()) {
            return nullptr;
        }
        if (static_cast<std::size_t>(index) < settings.programs.size()) {
            return &settings.programs[static_cast<std::size_t>(index)];
        }
        // Reuses one member, so the returned pointer is good only until the next generated program
        // is requested.
        generated_ = FakeProgram{fmt::format("Program {}", index), "", false, false};
        return &generated_;
    }
    FakeProgram generated_;
};

// A controller that also offers IUnitInfo; make_fake_object picks it when unit_info is set and no
// MIDI mapping is chosen.
class FakeUnitController final
    : public UnitInfoPart<ConnectionPart<ControllerPart<
          FakeBase<FakeUnitController, IEditController, IConnectionPoint, IUnitInfo>>>> {
  public:
    using UnitInfoPart::UnitInfoPart;
};

// Offers only the older mapping interface, so a host has to ask for each assignment in turn.
class FakeMidiController final
    : public MidiMappingPart<ConnectionPart<ControllerPart<
          FakeBase<FakeMidiController, IEditController, IConnectionPoint, IMidiMapping>>>> {
  public:
    using MidiMappingPart::MidiMappingPart;
};

// Offers both mapping interfaces over the same settings, so a host can fetch whole lists or query
// single MIDI 1 controllers.
class FakeMidi2Controller final
    : public MidiMapping2Part<ConnectionPart<ControllerPart<FakeBase<
          FakeMidi2Controller, IEditController, IConnectionPoint, IMidiMapping, IMidiMapping2>>>> {
  public:
    using MidiMapping2Part::MidiMapping2Part;
};

// The IPluginFactory methods that all factory levels share. Factory is the interface the class
// offers, and the parts for higher levels build on this one.
template <typename Derived, typename Factory>
class FactoryPart : public FakeBase<Derived, Factory> {
  public:
    using FakeBase<Derived, Factory>::FakeBase;

    tresult getFactoryInfo(PFactoryInfo* info) noexcept override {
        const tresult result = this->call("IPluginFactory::getFactoryInfo");
        // The null check comes before the answer, and info is filled only on success.
        if (info == nullptr) {
            return kInvalidArgument;
        }
        if (result != kResultOk) {
            return result;
        }
        const FakeSettings& settings = this->world().settings;
        fill_text(info->vendor, settings.factory_vendor);
        fill_text(info->url, settings.factory_url);
        fill_text(info->email, settings.factory_email);
        info->flags = settings.factory_flags;
        return kResultOk;
    }
    int32 countClasses() noexcept override {
        this->call("IPluginFactory::countClasses");
        const FakeSettings& settings = this->world().settings;
        // Simulates a module that hangs, after the call has been logged. pause returns when a
        // signal has been handled, so the loop goes back to waiting.
        while (settings.hang_in_count_classes) {
            ::pause();
        }
        // A class_count in the settings may differ from the real list: with 5 reported and 2
        // classes present, getClassInfo returns kInvalidArgument for indexes 2 to 4.
        return settings.class_count.value_or(static_cast<int32>(settings.classes.size()));
    }
    tresult getClassInfo(int32 index, PClassInfo* info) noexcept override {
        const tresult result =
            this->call("IPluginFactory::getClassInfo", fmt::format("{}", index), index);
        // Restoring the default action first keeps an installed handler from catching the signal,
        // so the process really dies of it. getClassInfo2 and getClassInfoUnicode do not look at
        // this setting.
        if (this->world().settings.crash_in_get_class_info) {
            ::signal(SIGSEGV, SIG_DFL);
            ::raise(SIGSEGV);
        }
        const FakeClass* cls = class_at(index);
        if (info == nullptr || cls == nullptr) {
            return kInvalidArgument;
        }
        if (result != kResultOk) {
            return result;
        }
        std::memcpy(info->cid, cls->cid.data(), 16);
        info->cardinality = cls->cardinality;
        fill_text(info->category, cls->category);
        fill_text(info->name, cls->name);
        return kResultOk;
    }
    // Each successful call makes a new object that shares this factory's world. A uid that no
    // class has gives kResultFalse, and if two classes share a uid the first one is used.
    tresult createInstance(FIDString cid, FIDString iid, void** obj) noexcept override {
        const tresult result = this->call(
            "IPluginFactory::createInstance",
            cid == nullptr ? "null"
                           : uid_to_text(cid) + "," + (iid == nullptr ? "null" : uid_to_text(iid)));
        // Checked first because the next line writes through obj; clearing it early means that the
        // failing returns after it leave the caller with null.
        if (obj == nullptr) {
            return kInvalidArgument;
        }
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr) {
            return kInvalidArgument;
        }
        if (result != kResultOk) {
            return result;
        }
        for (const auto& cls : this->world().settings.classes) {
            if (uid_equals(cid, cls.cid)) {
                FUnknown* object = make_fake_object(this->world_ptr(), cls);
                const tresult queried = object->queryInterface(iid, obj);
                // The query takes a reference for the caller, and this gives up the one from
                // creation. If the query failed, nothing holds the object any more and it is
                // destroyed here.
                object->release();
                return queried;
            }
        }
        return kResultFalse;
    }

  protected:
    // Null for an index outside the list. The pointer goes into the settings' own list, so it must
    // not be kept across a change to the classes.
    const FakeClass* class_at(int32 index) {
        const auto& classes = this->world().settings.classes;
        if (index < 0 || static_cast<std::size_t>(index) >= classes.size()) {
            return nullptr;
        }
        return &classes[static_cast<std::size_t>(index)];
    }
};

// Adds the extended class information of IPluginFactory2; the level 2 and level 3 factories both
// build on it.
template <typename Derived, typename Factory>
class Factory2Part : public FactoryPart<Derived, Factory> {
  public:
    using FactoryPart<Derived, Factory>::FactoryPart;

    // Has an answer key of its own, so a test can make "IPluginFactory2::getClassInfo2#1" fail
    // while getClassInfo still works for the same class.
    tresult getClassInfo2(int32 index, PClassInfo2* info) noexcept override {
        const tresult result =
            this->call("IPluginFactory2::getClassInfo2", fmt::format("{}", index), index);
        const FakeClass* cls = this->class_at(index);
        if (info == nullptr || cls == nullptr) {
            return kInvalidArgument;
        }
        if (result != kResultOk) {
            return result;
        }
        std::memcpy(info->cid, cls->cid.data(), 16);
        info->cardinality = cls->cardinality;
        fill_text(info->category, cls->category);
        fill_text(info->name, cls->name);
        info->classFlags = cls->class_flags;
        fill_text(info->subCategories, cls->sub_categories);
        fill_text(info->vendor, cls->vendor);
        fill_text(info->version, cls->version);
        fill_text(info->sdkVersion, cls->sdk_version);
        return kResultOk;
    }
};

// Offers only the first factory interface, so a host gets no vendor, version or subcategories per
// class from it.
class FakeFactory1 final : public FactoryPart<FakeFactory1, IPluginFactory> {
  public:
    using FactoryPart::FactoryPart;
};

class FakeFactory2 final : public Factory2Part<FakeFactory2, IPluginFactory2> {
  public:
    using Factory2Part::Factory2Part;
};

class FakeFactory3 final : public Factory2Part<FakeFactory3, IPluginFactory3> {
  public:
    using Factory2Part::Factory2Part;

    // Fills the same fields as getClassInfo2 from the same class; PClassInfoW holds its name,
    // vendor and version as UTF-16 text.
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) noexcept override {
        const tresult result =
            this->call("IPluginFactory3::getClassInfoUnicode", fmt::format("{}", index), index);
        const FakeClass* cls = this->class_at(index);
        if (info == nullptr || cls == nullptr) {
            return kInvalidArgument;
        }
        if (result != kResultOk) {
            return result;
        }
        std::memcpy(info->cid, cls->cid.data(), 16);
        info->cardinality = cls->cardinality;
        fill_text(info->category, cls->category);
        fill_text(info->name, cls->name);
        info->classFlags = cls->class_flags;
        fill_text(info->subCategories, cls->sub_categories);
        fill_text(info->vendor, cls->vendor);
        fill_text(info->version, cls->version);
        fill_text(info->sdkVersion, cls->sdk_version);
        return kResultOk;
    }
    // The context is only logged; no reference to it is kept.
    tresult setHostContext(FUnknown* context) noexcept override {
        return this->call("IPluginFactory3::setHostContext", pointer_text(context));
    }
};

}  // namespace

// The world must not be null, since its level is read first. Levels other than 1 and 2 get the
// IPluginFactory3 version. The caller owns the returned factory and has to release it.
IPluginFactory* make_fake_factory(std::shared_ptr<FakeWorld> world) {
    switch (world->settings.factory_level) {
        case 1:
            return new FakeFactory1(std::move(world));
        case 2:
            return new FakeFactory2(std::move(world));
        default:
            return new FakeFactory3(std::move(world));
    }
}

// The caller owns the returned object. Settings are read before the world is moved into the
// constructor, as the pointer is empty afterwards.
FUnknown* make_fake_object(std::shared_ptr<FakeWorld> world, const FakeClass& cls) {
    switch (cls.role) {
        case FakeRole::Component: {
            auto* object = new FakeComponent(std::move(world));
            object->set_controller_cid(cls.controller_cid);
            // The object inherits FUnknown once per interface, so the conversion has to name one
            // of them; here it goes through IComponent.
            return object->as<IComponent>();
        }
        case FakeRole::SingleObject: {
            auto* object = new FakeSingleObject(std::move(world));
            object->set_controller_cid(cls.controller_cid);
            return object->as<IComponent>();
        }
        case FakeRole::Controller:
            // The MIDI setting outranks unit_info: with midi_mapping 1 and unit_info set, the
            // result is a FakeMidiController without IUnitInfo.
            switch (world->settings.midi_mapping) {
                case 1:
                    return (new FakeMidiController(std::move(world)))->as<IEditController>();
                case 2:
                    return (new FakeMidi2Controller(std::move(world)))->as<IEditController>();
                default:
                    if (world->settings.unit_info) {
                        return (new FakeUnitController(std::move(world)))->as<IEditController>();
                    }
                    return (new FakeController(std::move(world)))->as<IEditController>();
            }
    }
    return nullptr;
}

}  // namespace vst3_host::testing
