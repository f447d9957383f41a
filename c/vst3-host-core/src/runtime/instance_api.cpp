/*
 * Offers operations on a hosted plug-in instance: saving state, opening an editor, reading presets
 * and latency, and building a replacement. The free functions that take a HostedInstance lock the
 * mutex of its cell before they touch the runtime, and report a failed lock as an error or an
 * empty result. replacement_instance and activate_instance form a pair: the first captures
 * description, setup, mapping and state, and the second starts a new runtime from them with
 * another block size and sample rate.
 */
#include <charconv>

#include "vst3/text/fill.hpp"
#include "vst3_host/runtime/render.hpp"

namespace vst3_host {

using namespace vst3;

namespace {

HostError unavailable() {
    return HostError::plain(HostError::Kind::SharedProcessorUnavailable);
}

// A signed 32-bit decimal: an optional sign and at least one digit.
std::optional<std::int32_t> parse_decimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Checking the digits first also guarantees that text is not empty when its front is read
        // below.
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        // The bound is one above the largest positive value, so that -2147483648 can still be
        // read; without a minus sign the later test rejects that number. Stopping inside the loop
        // also keeps long digit strings from overflowing the 64-bit value.
        if (value > 2'147'483'648LL) {
            return std::nullopt;
        }
    }
    if (text.front() == '-') {
        value = -value;
    }
    if (value > 2'147'483'647LL) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

// Takes over the caller's reference to the view, which the destructor releases. The copied handles
// let the view carry what it needs from the instance.
EditorView::EditorView(const HostedInstance& instance, IPlugView* view, ModuleHandle module)
    : module_(std::move(module)),
      descriptor_(instance.descriptor_),
      cell_(instance.cell_),
      bypass_(instance.bypass_),
      mix_(instance.mix_),
      view_(view) {}

EditorView::~EditorView() {
    if (view_ != nullptr) {
        view_->release();
    }
}

// The view pointer is exchanged for null, so the moved-from object releases nothing and the
// reference is given back once.
EditorView::EditorView(EditorView&& other) noexcept
    : module_(other.module_),
      descriptor_(std::move(other.descriptor_)),
      cell_(std::move(other.cell_)),
      bypass_(std::move(other.bypass_)),
      mix_(std::move(other.mix_)),
      view_(std::exchange(other.view_, nullptr)) {}

// The source is taken by value because its state blobs are moved into the new runtime.
std::expected<std::unique_ptr<InstanceRuntime>, HostError> activate_instance(
    ReplacementSource source, std::uint32_t block_size, double sample_rate) {
    InstanceRequest request;
    request.host_name = source.host_name;
    request.setup = source.setup;
    // These three settings replace the captured ones; the rest of the setup is carried over.
    request.setup.offline = true;
    request.setup.max_block = block_size;
    request.setup.sample_rate = sample_rate;
    auto runtime =
        instantiate_runtime(source.module, source.descriptor, request, std::move(source.state));
    if (!runtime) {
        return runtime;
    }
    if (source.mapping) {
        // The mapping is prepared on the finished runtime. If that fails, the returned error takes
        // the place of the runtime, which is destroyed with its pointer.
        if (auto mapped = (*runtime)->prepare_mapping(*source.mapping); !mapped) {
            return std::unexpected(mapped.error());
        }
    }
    return runtime;
}

std::expected<InstanceState, HostError> save_instance_state(const HostedInstance& instance) {
    auto guard = instance.cell().mutex.lock();
    if (!guard) {
        return std::unexpected(HostError::state_encoding("plugin mutex poisoned"));
    }
    const InstanceRuntime& runtime = *instance.cell().runtime;
    // The controller is passed on only if the runtime reports a separate one; otherwise the
    // component alone stands for the state.
    return save_state(instance.descriptor().uid, *runtime.component(),
                      runtime.separate_controller() ? runtime.controller() : nullptr);
}

// Returns nothing if the lock fails, the runtime has no controller or the plug-in offers no
// editor.
std::optional<EditorView> create_editor_view(const HostedInstance& instance) {
    IPlugView* view = nullptr;
    std::optional<ModuleHandle> module;
    {
        auto guard = instance.cell().mutex.lock();
        if (!guard) {
            return std::nullopt;
        }
        const InstanceRuntime& runtime = *instance.cell().runtime;
        if (runtime.controller() == nullptr) {
            return std::nullopt;
        }
        view = runtime.controller()->createView(kEditorViewType);
        if (view == nullptr) {
            return std::nullopt;
        }
        // The module handle is copied while the lock is still held, since the runtime is not to be
        // read after this block.
        module = runtime.module();
    }
    return std::optional<EditorView>(std::in_place, instance, view, std::move(*module));
}

// Reads the active preset as a decimal text from a program attribute of the plug-in: "-1" means no
// preset, and "5" means program 5 if it is below kPresetIndexLimit. Any other text, and each
// failure on the way, gives the default result.
ActivePreset active_preset_index(const HostedInstance& instance) {
    auto guard = instance.cell().mutex.lock();
    if (!guard) {
        return {};
    }
    const InstanceRuntime& runtime = *instance.cell().runtime;
    IUnitInfo* units = query_unit_info(runtime.component(), runtime.controller());
    if (units == nullptr) {
        return {};
    }
    String128 value{};
    const tresult result = units->getProgramInfo(0, 0, "TarselActivePreset", value);
    // Released before the result is looked at, so that both outcomes give the reference back.
    units->release();
    if (result != kResultOk) {
        return {};
    }
    const auto number = parse_decimal(decode_text(value));
    if (!number) {
        return {};
    }
    if (*number == -1) {
        return {ActivePreset::Kind::NoPreset, 0};
    }
    if (*number >= 0 && static_cast<std::uint32_t>(*number) < kPresetIndexLimit) {
        return {ActivePreset::Kind::Program, static_cast<std::uint32_t>(*number)};
    }
    return {};
}

std::expected<std::uint32_t, HostError> latency_samples(const HostedInstance& instance) {
    auto guard = instance.cell().mutex.lock();
    if (!guard) {
        return std::unexpected(unavailable());
    }
    return instance.cell().runtime->processor()->getLatencySamples();
}

// Captures all that activate_instance needs under a single lock, so that setup, mapping and state
// belong to the same moment.
std::expected<ReplacementSource, HostError> replacement_instance(const HostedInstance& instance) {
    auto guard = instance.cell().mutex.lock();
    if (!guard) {
        return std::unexpected(unavailable());
    }
    const InstanceRuntime& runtime = *instance.cell().runtime;
    String128 name{};
    if (const tresult result = runtime.application().getName(name); result != kResultOk) {
        return std::unexpected(HostError::abi_call(labels::kHostApplicationGetName, result));
    }
    ReplacementSource source{instance.descriptor(),    decode_text(name), runtime.setup(),
                             runtime.mapping_config(), runtime.module(),  StateBlobs{}};
    // The blobs start out empty above and are filled last, so a failed capture returns an error
    // and no half-filled source.
    auto blobs = capture_state_blobs(
        *runtime.component(), runtime.separate_controller() ? runtime.controller() : nullptr);
    if (!blobs) {
        return std::unexpected(blobs.error());
    }
    source.state = std::move(*blobs);
    return source;
}

// A failed lock or read gives an empty list, which the caller cannot tell from a plug-in without
// presets.
std::vector<PresetEntry> list_presets(const HostedInstance& instance) {
    auto guard = instance.cell().mutex.lock();
    if (!guard) {
        return {};
    }
    const InstanceRuntime& runtime = *instance.cell().runtime;
    auto entries = read_program_list(runtime.component(), runtime.controller(), 2'147'483'647u);
    if (!entries) {
        return {};
    }
    return std::move(*entries);
}

}  // namespace vst3_host
