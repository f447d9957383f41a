#pragma once
// A live hosted instance: creating and initialising one class of a loaded
// module, preparing it for a rate and a block size, rendering stereo blocks
// in host chunks, and the shared `HostedInstance` the player drives from its
// interface and audio threads.
//
// An InstanceRuntime is used by one thread at a time: the one holding the
// HostedInstance's processor lock. Its destruction stops processing,
// disconnects and terminates the plug-in's objects, releases them, and lets
// go of the module handle last.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vst3/vst3.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/com/application.hpp"
#include "vst3_host/com/events.hpp"
#include "vst3_host/com/outputevents.hpp"
#include "vst3_host/com/params.hpp"
#include "vst3_host/com/stream.hpp"
#include "vst3_host/error.hpp"
#include "vst3_host/model/audio.hpp"
#include "vst3_host/model/descriptor.hpp"
#include "vst3_host/runtime/automation.hpp"
#include "vst3_host/runtime/buses.hpp"
#include "vst3_host/runtime/midimapping.hpp"

namespace vst3_host {

class InstanceRuntime;

// Inputs of a render that the stereo entries never pass: events routed from
// another source (checked against the selected event input buses), and
// controller events turned into parameter changes through the prepared MIDI
// mapping, with the room for those changes (the block's limit).
struct RenderExtras {
    std::span<const RoutedEvent> routed;
    std::optional<RoutingSource> source;
    std::span<const ControllerEvent> controllers;
    std::span<MappedControllerChange> mapped;
};

// What instantiation is given besides the module and the class.
struct InstanceRequest {
    std::string host_name;
    InstanceSetup setup;
};

// The common core: creates, initialises and connects the instance, restores
// `state` when given, and prepares processing.
std::expected<std::unique_ptr<InstanceRuntime>, HostError> instantiate_runtime(
    ModuleHandle module, const ClassDescriptor& descriptor, const InstanceRequest& request,
    const std::optional<StateBlobs>& state);

// No state, real-time, the stereo layout, no event-input selection or capture.
std::expected<std::unique_ptr<InstanceRuntime>, HostError> instantiate_class(
    ModuleHandle module, const ClassDescriptor& descriptor, std::string host_name,
    std::uint32_t block_size, double sample_rate);

// Checks and decodes `state` against the class before anything is created.
std::expected<std::unique_ptr<InstanceRuntime>, HostError> instantiate_with_state(
    ModuleHandle module, const ClassDescriptor& descriptor, const InstanceRequest& request,
    const std::optional<InstanceState>& state);

class InstanceRuntime {
  public:
    ~InstanceRuntime();
    InstanceRuntime(const InstanceRuntime&) = delete;
    InstanceRuntime& operator=(const InstanceRuntime&) = delete;

    const ClassDescriptor& descriptor() const noexcept { return descriptor_; }
    const ModuleHandle& module() const noexcept { return module_; }
    const InstanceSetup& setup() const noexcept { return setup_; }
    const std::string& host_name() const noexcept { return host_name_; }
    vst3::IComponent* component() const noexcept { return component_; }
    vst3::IAudioProcessor* processor() const noexcept { return processor_; }
    vst3::IEditController* controller() const noexcept { return controller_; }
    bool separate_controller() const noexcept { return separate_; }
    bool connected() const noexcept { return connected_; }
    HostComponentHandler& handler() const noexcept { return *handler_; }
    HostApplication& application() const noexcept { return *application_; }
    OutputCapture* capture() noexcept { return capture_ ? &*capture_ : nullptr; }

    bool active() const noexcept { return active_; }
    bool processing() const noexcept { return processing_; }
    double prepared_rate() const noexcept { return prepared_rate_; }
    std::uint32_t prepared_block() const noexcept { return prepared_block_; }

    // setupProcessing, bus negotiation and activation, setActive and
    // setProcessing; nothing when already prepared for this rate and block.
    std::expected<void, HostError> prepare(std::uint32_t max_block, double sample_rate);
    // setProcessing(0) and setActive(0) where they were set; results ignored.
    void stop_processing() noexcept;
    // Whether a render may run now.
    std::expected<void, HostError> check_prepared() const noexcept;

    // The stereo entry's render: `left` and `right` in place, over the
    // frames both hold. Never allocates once prepared.
    std::expected<void, HostError> render_stereo(std::span<float> left, std::span<float> right,
                                                 const StereoProcessContext& context) noexcept;

    // The render behind the stereo entries, with the extra inputs.
    std::expected<void, HostError> render(std::size_t frames, const StereoProcessContext& context,
                                          std::span<float> left, std::span<float> right,
                                          const RenderExtras& extras) noexcept;

    // Builds the MIDI controller mapping table and installs it; a failure
    // keeps the previous table.
    std::expected<void, HostError> prepare_mapping(const MidiMappingConfig& config);
    const MidiMappingTable* mapping() const noexcept { return mapping_ ? &*mapping_ : nullptr; }
    const std::optional<MidiMappingConfig>& mapping_config() const noexcept {
        return mapping_config_;
    }

  private:
    friend std::expected<std::unique_ptr<InstanceRuntime>, HostError> instantiate_runtime(
        ModuleHandle, const ClassDescriptor&, const InstanceRequest&,
        const std::optional<StateBlobs>&);

    explicit InstanceRuntime(ModuleHandle module) : module_(std::move(module)) {}

    std::expected<void, HostError> prepare_steps(std::uint32_t block, double rate);
    std::expected<void, HostError> render_chunks(std::size_t frames,
                                                 const StereoProcessContext& context,
                                                 std::span<float> left, std::span<float> right,
                                                 const RenderExtras& extras,
                                                 std::span<const MappedControllerChange> mapped,
                                                 bool mapping_in_use) noexcept;
    std::expected<void, HostError> process_chunk(std::size_t start, std::size_t end,
                                                 vst3::ProcessContext& transport,
                                                 const ProcessBuses& buses) noexcept;
    void tear_down() noexcept;

    // Declared first, so that it is dropped after everything else.
    ModuleHandle module_;
    ClassDescriptor descriptor_;
    std::string host_name_;
    InstanceSetup setup_;

    vst3::IComponent* component_ = nullptr;  // one reference each, ours
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    bool separate_ = false;
    bool connected_ = false;
    HostApplication* application_ = nullptr;
    HostComponentHandler* handler_ = nullptr;
    InputParameterChanges* changes_ = nullptr;
    InputEventList* events_ = nullptr;
    std::optional<OutputCapture> capture_;
    EditDrain drain_;
    LaneSet lanes_;

    bool active_ = false;
    bool processing_ = false;
    double prepared_rate_ = 0.0;
    std::uint32_t prepared_block_ = 0;
    std::uint32_t io_counter_seen_ = 0;
    BusBuffers buffers_;
    std::optional<StereoLayout> stereo_layout_;
    std::optional<PlanarLayout> planar_layout_;
    std::vector<EventBusEntry> event_inputs_listed_;
    std::optional<std::uint32_t> event_inputs_listed_under_;
    std::optional<MidiMappingTable> mapping_;
    std::optional<MidiMappingConfig> mapping_config_;
};

// The runtime behind the processor lock. Destroying the cell (when its last
// HostedInstance goes) tears the runtime down.
struct RuntimeCell {
    explicit RuntimeCell(std::unique_ptr<InstanceRuntime> r) : runtime(std::move(r)) {}
    vst3::PoisonMutex mutex;
    std::unique_ptr<InstanceRuntime> runtime;  // guarded by `mutex`
};

// The player's handle on a live instance. Copies share the runtime, the
// bypass flag and the wet mix level.
class HostedInstance {
  public:
    const ClassDescriptor& descriptor() const noexcept { return descriptor_; }

    bool bypassed() const noexcept { return bypass_->load(std::memory_order_acquire); }
    void set_bypassed(bool bypass) noexcept { bypass_->store(bypass, std::memory_order_release); }
    float mix() const noexcept { return mix_->load(std::memory_order_acquire); }
    void set_mix(float mix) noexcept { mix_->store(mix, std::memory_order_release); }

    RuntimeCell& cell() const noexcept { return *cell_; }

  private:
    friend class EditorView;
    friend HostedInstance make_hosted_instance(std::unique_ptr<InstanceRuntime> runtime);
    HostedInstance() = default;

    ClassDescriptor descriptor_;
    std::shared_ptr<RuntimeCell> cell_;
    std::shared_ptr<std::atomic<bool>> bypass_;
    std::shared_ptr<std::atomic<float>> mix_;
};

// A plug-in's editor view. It shares the instance's cells and holds the
// module, so neither the controller that made the view nor the module goes
// before it.
class EditorView {
  public:
    EditorView(const HostedInstance& instance, vst3::IPlugView* view, ModuleHandle module);
    ~EditorView();
    EditorView(EditorView&& other) noexcept;
    EditorView& operator=(EditorView&&) = delete;
    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    const ClassDescriptor& descriptor() const noexcept { return descriptor_; }
    vst3::IPlugView* view() const noexcept { return view_; }
    RuntimeCell& cell() const noexcept { return *cell_; }

  private:
    ModuleHandle module_;  // declared first: dropped last
    ClassDescriptor descriptor_;
    std::shared_ptr<RuntimeCell> cell_;
    std::shared_ptr<std::atomic<bool>> bypass_;
    std::shared_ptr<std::atomic<float>> mix_;
    vst3::IPlugView* view_ = nullptr;  // one reference, ours
};

struct ActivePreset {
    enum class Kind : std::uint8_t { Undetermined, NoPreset, Program };
    Kind kind = Kind::Undetermined;
    std::uint32_t index = 0;  // 0..8191 for a program

    bool operator==(const ActivePreset&) const = default;
};

inline constexpr std::uint32_t kPresetIndexLimit = 8192;

// What an offline copy of a live instance is made from.
struct ReplacementSource {
    ClassDescriptor descriptor;
    std::string host_name;
    InstanceSetup setup;  // layout, event-input selection and capture of the source
    std::optional<MidiMappingConfig> mapping;
    ModuleHandle module;
    StateBlobs state;
};

// An offline instance of the source's class with the source's state and
// MIDI controller mapping.
std::expected<std::unique_ptr<InstanceRuntime>, HostError> activate_instance(
    ReplacementSource source, std::uint32_t block_size, double sample_rate);

// Not bypassed, mix 1.0. `runtime` must not be null.
HostedInstance make_hosted_instance(std::unique_ptr<InstanceRuntime> runtime);

// Waits for the processor lock and prepares. A poisoned lock is HostError 50.
std::expected<void, HostError> prepare_processing(const HostedInstance& instance,
                                                  std::uint32_t max_block, double sample_rate);

// The audio thread's entry: never waits and never allocates. Bypassed and
// Busy leave both buffers untouched. With a mix below 0.9999 and dry scratch
// buffers that hold the block, the output is blended with the dry input.
std::expected<ProcessStatus, HostError> process_stereo_realtime(
    const HostedInstance& instance, std::span<float> left, std::span<float> right,
    std::span<float> dry_left, std::span<float> dry_right, const StereoProcessContext& context);

// The offline entry: waits for the processor lock; allocates its dry copies.
std::expected<void, HostError> process_stereo(const HostedInstance& instance, std::span<float> left,
                                              std::span<float> right,
                                              const StereoProcessContext& context);

// The instance operations below hold the processor lock for their plug-in
// calls; each names its result for a poisoned lock.

// Poisoned: HostError 50 "plugin mutex poisoned".
std::expected<InstanceState, HostError> save_instance_state(const HostedInstance& instance);
// None without a controller or view, or with a poisoned lock.
std::optional<EditorView> create_editor_view(const HostedInstance& instance);
// The "TarselActivePreset" program attribute; undetermined when poisoned.
ActivePreset active_preset_index(const HostedInstance& instance);
// Poisoned: HostError 47.
std::expected<std::uint32_t, HostError> latency_samples(const HostedInstance& instance);
// Poisoned: HostError 47.
std::expected<ReplacementSource, HostError> replacement_instance(const HostedInstance& instance);
// Empty on any failure.
std::vector<PresetEntry> list_presets(const HostedInstance& instance);

}  // namespace vst3_host
