/*
 * Finds, loads, runs and unloads one plug-in for the host program, along with its editor and saved
 * state. Discovery runs on a detached thread and sends its result through a one-slot channel; the
 * poll picks it up, builds the instance, hands a processor to a running output and may open the
 * editor. A saved state waits in the remembered field until an instance has been built from it;
 * from then on the instance is the source. The live processor is given the loaded plug-in's bypass
 * and fault flags, while an export works on its own copy.
 */
#include "player_kit/hosting/host.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "player/hosting/embedded.hpp"
#include "vst3_host/bundle/scanner.hpp"

namespace player_kit {
namespace {

// An empty result also tells callers that there may be no output to dereference, so they test it
// before touching the pointer.
std::optional<std::uint32_t> running_rate(const cpal::AudioOutput* output) noexcept {
    if (output == nullptr) return std::nullopt;
    return cpal::output_sample_rate(*output);
}

player::InsertCell new_cell(bool value) {
    return std::make_shared<std::atomic<bool>>(value);
}

bool editor_dead(const LoadedPlugin& plugin) noexcept {
    return (plugin.editor_window && !plugin.editor_window->alive()) ||
           (plugin.embedded_editor && !plugin.embedded_editor->active());
}

bool editor_open(const LoadedPlugin& plugin) noexcept {
    return (plugin.embedded_editor && plugin.embedded_editor->active()) ||
           (plugin.editor_window && plugin.editor_window->alive());
}

// F2's candidates without a chosen path.
std::vector<std::filesystem::path> companion_candidates(const player::CompanionRecord& record,
                                                        std::string_view folder_name) {
    std::vector<std::filesystem::path> out;
    // Keeps the first mention of a path and leaves out those that don't exist or can't be checked,
    // so the order is the priority.
    const auto add = [&](const std::filesystem::path& path) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return;
        if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    };
    // Paths built from the folder name come before the search roots, so they win when both hold a
    // match.
    for (const auto name : record.plugin_names) {
        if (auto beside = vst3_host::program_plugin_path(folder_name, name)) add(*beside);
    }
    for (const auto& root : vst3_host::default_vst3_search_roots()) {
        for (const auto name : record.plugin_names) {
            // A name N is tried as root/N.vst3 and then as root/vendor/N.vst3 for each vendor
            // folder.
            const std::string file = std::string(name) + ".vst3";
            add(root / file);
            for (const auto vendor : kVendorFolders) add(root / vendor / file);
        }
    }
    return out;
}

bool is_taken(const vst3_host::ClassDescriptor& cls, const player::CompanionRecord& record,
              bool chosen) {
    const bool suits_kind = record.kind == player::ProductKind::Pellam
                                ? vst3_host::is_instrument_class(cls)
                                : vst3_host::is_effect_class(cls);
    if (is_companion_class(record, cls.vendor, cls.name) &&
        (!cls.product_id || *cls.product_id == record.slug) && suits_kind)
        return true;
    // A file picked by path may hold a class of another vendor, name or product, as long as it is
    // an instrument or an effect.
    return chosen && (vst3_host::is_instrument_class(cls) || vst3_host::is_effect_class(cls));
}

}  // namespace

ClassKey class_key_of_state(const player::InsertState& state) {
    return ClassKey{state.uid, state.vendor};
}

// The id must match exactly, while the vendor ignores outer spaces and ASCII case, so "abc "
// equals "ABC".
bool same_class(const ClassKey& key, const vst3_host::ClassDescriptor& descriptor) {
    return key.uid == descriptor.uid &&
           base::equals_ignoring_ascii_case(base::trim_unicode(key.vendor),
                                            base::trim_unicode(descriptor.vendor));
}

bool is_companion_class(const player::CompanionRecord& record, std::string_view vendor,
                        std::string_view name) {
    if (!base::equals_ignoring_ascii_case(base::trim_unicode(vendor), kCompanionVendor))
        return false;
    const auto trimmed = base::trim_unicode(name);
    return std::any_of(
        record.plugin_names.begin(), record.plugin_names.end(),
        [&](std::string_view n) { return base::equals_ignoring_ascii_case(trimmed, n); });
}

// "My Host" becomes "my-host"; each space gives its own dash, and other characters only have their
// ASCII case lowered.
std::string plugin_folder_name(std::string_view host_name) {
    std::string out;
    out.reserve(host_name.size());
    for (const char c : host_name) out.push_back(c == ' ' ? '-' : base::ascii_lower(c));
    return out;
}

PluginHost::PluginHost(const AppDescriptor& app, player::RepaintWaker waker_)
    : modules(std::make_unique<vst3_host::ModuleCache>()),
      waker(std::move(waker_)),
      host_name(app.display_name) {}

// The first class that passes wins, in candidate order. Missing means there was no file to look
// at; incompatible means there were candidates but no class fitted.
DiscoveryResult find_companion_plugin(const player::CompanionRecord& record,
                                      std::string_view folder_name,
                                      const std::optional<std::filesystem::path>& chosen,
                                      const std::optional<ClassKey>& key) {
    // F1.
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty()) return kVstError;
    // F2.
    const auto candidates = chosen ? std::vector<std::filesystem::path>{*chosen}
                                   : companion_candidates(record, folder_name);
    if (candidates.empty()) return kVstMissing;
    const vst3_host::ProbeSettings settings{program, kProbeTimeLimit};
    for (const auto& candidate : candidates) {
        // F3.
        const auto extension = candidate.extension().string();
        if (!base::equals_ignoring_ascii_case(extension, ".vst3")) continue;
        const auto scan = vst3_host::scan_vst3_bundles(std::span(&candidate, 1), settings);
        // F4.
        for (const auto& cls : scan.classes) {
            // A remembered class must be found again by id and vendor, even in a chosen file.
            if (key && !same_class(*key, cls)) continue;
            if (is_taken(cls, record, chosen.has_value())) return cls;  // F5
        }
    }
    return kVstIncompatible;
}

std::uint8_t start_plugin_discovery(PluginHost& host, player::Role role,
                                    std::optional<std::filesystem::path> chosen, bool open_editor) {
    // V1, V2.
    const auto kind = player::product_kind_for_role(role);
    if (!kind) return kVstIncompatible;
    const auto record = player::companion_record(*kind);
    // V3.
    if (host.remembered && !chosen &&
        !is_companion_class(record, host.remembered->vendor, host.remembered->name))
        return kVstMissing;
    // V4.
    std::optional<ClassKey> key;
    // Copied here because the thread must not read the host, which can change or go away while it
    // runs.
    if (host.remembered) key = class_key_of_state(*host.remembered);
    // V5.
    auto [result_tx, result_rx] = sync_core::new_bounded_channel<DiscoveryResult>(1);
    try {
        std::thread thread([record, folder = plugin_folder_name(host.host_name),
                            chosen = std::move(chosen), key = std::move(key), waker = host.waker,
                            result = std::move(result_tx)]() mutable noexcept {
            pthread_setname_np(pthread_self(), kDiscoveryThreadName);
            try {
                // V6.
                auto found = find_companion_plugin(record, folder, chosen, key);
                // Wakes only after the result is in the channel, so the poll that follows finds
                // it.
                if (result.try_send(std::move(found))) waker.wake();
            } catch (...) {
                // The channel closes without a result: the poll reports an error.
            }
        });
        thread.detach();
    } catch (const std::system_error&) {
        return kVstError;
    }
    // Set only after the thread has started. An earlier search loses its receiver here, so its
    // result is ignored.
    host.discovery = std::move(result_rx);
    host.open_editor_when_loaded = open_editor;
    return kVstDone;
}

void refresh_active_preset(LoadedPlugin& plugin) {
    // Cleared first, so the name stays empty when no program is active or its index isn't in the
    // list.
    plugin.active_preset.reset();
    const auto active = vst3_host::active_preset_index(plugin.instance);
    if (active.kind != vst3_host::ActivePreset::Kind::Program) return;
    for (const auto& preset : vst3_host::list_presets(plugin.instance)) {
        if (preset.index == active.index) {
            plugin.active_preset = preset.name;
            return;
        }
    }
}

std::unique_ptr<player::InsertProcessor> make_insert_processor(const LoadedPlugin& plugin) {
    return player::new_insert_processor(plugin.instance, plugin.prepared_rate, plugin.bypass,
                                        plugin.fault, false);
}

// Builds the new plug-in completely before the old one is touched. An early return leaves the
// loaded plug-in, its editor and the remembered state as they were, because the swap comes after a
// running output has accepted the new processor.
std::uint8_t instantiate_plugin(PluginHost& host, const vst3_host::ClassDescriptor& descriptor,
                                cpal::AudioOutput* output) {
    // I1.
    const auto running = running_rate(output);
    // Without a running output an idle rate is used; attaching prepares the instance again if the
    // real rate differs.
    const std::uint32_t rate = running.value_or(kIdleSampleRate);
    // I2.
    if (host.remembered && !same_class(class_key_of_state(*host.remembered), descriptor))
        return kVstIncompatible;
    // I3.
    auto module = vst3_host::load_shared_module(*host.modules, descriptor.bundle);
    if (!module) return kVstError;
    // I4.
    std::expected<std::unique_ptr<vst3_host::InstanceRuntime>, vst3_host::HostError> runtime;
    if (!host.remembered) {
        runtime = vst3_host::instantiate_class(std::move(*module), descriptor, host.host_name,
                                               kPluginBlock, rate);
    } else {
        vst3_host::InstanceRequest request;
        request.host_name = host.host_name;
        request.setup.sample_rate = rate;
        request.setup.max_block = kPluginBlock;
        const vst3_host::InstanceState state{host.remembered->uid,
                                             host.remembered->component_base64,
                                             host.remembered->controller_base64};
        runtime = vst3_host::instantiate_with_state(std::move(*module), descriptor, request, state);
    }
    if (!runtime) return kVstError;
    // I5.
    LoadedPlugin plugin{vst3_host::make_hosted_instance(std::move(*runtime)),
                        new_cell(host.remembered && host.remembered->bypassed),
                        new_cell(false),
                        rate,
                        std::nullopt,
                        std::nullopt,
                        nullptr};
    refresh_active_preset(plugin);
    // I6.
    if (running && !cpal::hand_insert_to_output(*output, make_insert_processor(plugin)))
        return kVstDevice;
    // I7.
    close_plugin_editor(host);
    // The old editor is closed first, while its instance still exists. The remembered state goes
    // last, since from now on capturing reads the live instance.
    host.loaded.reset();
    host.loaded.emplace(std::move(plugin));
    host.remembered.reset();
    return kVstDone;
}

std::uint8_t poll_plugin_host(PluginHost& host, cpal::AudioOutput* output, float scale) {
    // Q1.
    if (host.loaded && editor_dead(*host.loaded)) close_plugin_editor(host);
    // Q2.
    if (!host.discovery) return kVstDone;
    auto got = host.discovery->try_recv();
    // Still searching: nothing is consumed and the next poll looks again.
    if (!got && got.error() == sync_core::TryRecvError::empty) return kVstDone;
    // Dropped before the result is handled, so each search is acted on once. A channel closed
    // without a result becomes an error.
    host.discovery.reset();
    if (!got) return kVstError;
    // Q3.
    if (const auto* code = std::get_if<std::uint8_t>(&*got)) return *code;
    // If this works but the editor then fails to open, the editor's code is returned while the
    // plug-in stays loaded.
    const auto loaded =
        instantiate_plugin(host, std::get<vst3_host::ClassDescriptor>(*got), output);
    if (loaded != kVstDone) return loaded;
    // Q4.
    return host.open_editor_when_loaded ? open_plugin_editor(host, scale) : kVstDone;
}

std::uint8_t select_instrument_plugin(PluginHost& host, player::Role role,
                                      std::optional<player::InsertState> state,
                                      cpal::AudioOutput* output) {
    // R1.
    std::optional<vst3_host::ClassDescriptor> kept;
    // The descriptor is copied before unloading destroys the instance; it lets the same class be
    // built again without a search.
    if (host.loaded && state &&
        same_class(class_key_of_state(*state), host.loaded->instance.descriptor()))
        kept = host.loaded->instance.descriptor();
    // R2.
    if (unload_plugin(host, output) != kVstDone) return kVstDevice;
    // R3.
    host.remembered = std::move(state);
    if (!host.remembered) return kVstDone;
    // R4.
    if (kept) return instantiate_plugin(host, *kept, output);
    // The state has to be remembered before this call, which takes its class key from it.
    return start_plugin_discovery(host, role, std::nullopt, false);
}

std::uint8_t attach_plugin_to_output(PluginHost& host, cpal::AudioOutput* output) {
    // T1.
    if (!host.loaded) return kVstDone;
    const auto rate = running_rate(output);
    if (!rate) return kVstDevice;
    // T2.
    if (*rate != host.loaded->prepared_rate) {
        // Prepared before the processor is made, and the new rate is noted only on success. Going
        // from 44100 to 48000 runs this; an equal rate skips it.
        if (!vst3_host::prepare_processing(host.loaded->instance, kPluginBlock, *rate))
            return kVstError;
        host.loaded->prepared_rate = *rate;
    }
    // T3.
    return cpal::hand_insert_to_output(*output, make_insert_processor(*host.loaded)) ? kVstDone
                                                                                     : kVstDevice;
}

// A running output gives up its processor before the instance is destroyed. If it refuses, the
// plug-in stays loaded, but a pending search has been dropped already.
std::uint8_t unload_plugin(PluginHost& host, cpal::AudioOutput* output) {
    // U1: the thread runs to its end; its result is dropped.
    host.discovery.reset();
    // U2.
    if (running_rate(output) && host.loaded && !cpal::hand_insert_to_output(*output, nullptr))
        return kVstDevice;
    // U3.
    close_plugin_editor(host);
    host.loaded.reset();
    // U4.
    host.remembered.reset();
    return kVstDone;
}

// Prefers an editor inside the program and falls back to a separate window. Calling it while one
// is open changes nothing.
std::uint8_t open_plugin_editor(PluginHost& host, float scale) {
    // E1.
    if (!host.loaded) return kVstMissing;
    auto& plugin = *host.loaded;
    if (editor_open(plugin)) return kVstDone;
    // E2.
    if (plugin.editor_window && !plugin.editor_window->alive()) plugin.editor_window.reset();
    // E3.
    if (auto embedded = player::open_embedded_editor(plugin.instance, host.waker, scale)) {
        plugin.embedded_editor = std::move(*embedded);
        return kVstDone;
    }
    // E4: the in-app failure is dropped.
    auto window = vst3_host::open_editor_window(plugin.instance, plugin.instance.descriptor().name,
                                                std::clamp(scale, 0.75f, 3.0f));
    if (!window) return kVstWindow;
    // E5.
    plugin.editor_window.emplace(std::move(*window));
    return kVstDone;
}

// Closes both editor kinds and then reads the active preset again, as it may have been changed in
// the editor.
void close_plugin_editor(PluginHost& host) {
    // C1.
    if (!host.loaded) return;
    auto& plugin = *host.loaded;
    // C2.
    if (auto embedded = std::move(plugin.embedded_editor))
        vst3_host::close_embedded_editor(*embedded);
    plugin.embedded_editor.reset();
    if (plugin.editor_window) {
        vst3_host::close_editor_window(*plugin.editor_window);
        plugin.editor_window.reset();
    }
    // C3.
    refresh_active_preset(plugin);
}

// Without an instance the remembered state is returned as it is, possibly empty, so a plug-in that
// failed to load keeps its settings. During a search it fails instead.
std::expected<std::optional<player::InsertState>, std::uint8_t> capture_insert_state(
    PluginHost& host) {
    // K1.
    if (host.discovery) return std::unexpected(kVstError);
    // K2.
    if (!host.loaded) return host.remembered;
    // K3.
    const auto& descriptor = host.loaded->instance.descriptor();
    auto saved = vst3_host::save_instance_state(host.loaded->instance);
    if (!saved) return std::unexpected(kVstError);
    // A state with another class id would not match this descriptor when it is restored, so it is
    // refused here.
    if (saved->uid != descriptor.uid) return std::unexpected(kVstIncompatible);
    // K4.
    return player::InsertState{saved->uid,
                               descriptor.name,
                               descriptor.vendor,
                               host.loaded->bypass->load(),
                               std::move(saved->component_base64),
                               std::move(saved->controller_base64)};
}

// Has three outcomes: an error, an empty value when the export should run without a plug-in, or a
// copy. A remembered plug-in that isn't bypassed counts as missing, because it has no instance yet
// and the export would lack its sound.
std::expected<std::optional<InstanceCopy>, std::uint8_t> copy_plugin_for_export(PluginHost& host) {
    // X1.
    if (host.discovery || (host.remembered && !host.remembered->bypassed))
        return std::unexpected(kVstMissing);
    // X2.
    if (!host.loaded || host.loaded->bypass->load()) return std::optional<InstanceCopy>{};
    // X3.
    auto copy = vst3_host::replacement_instance(host.loaded->instance);
    if (!copy) return std::unexpected(kVstError);
    return std::optional<InstanceCopy>(std::move(*copy));
}

std::expected<std::unique_ptr<player::InsertProcessor>, std::string> make_export_processor(
    InstanceCopy copy, std::uint32_t sample_rate) {
    // The new instance gets fresh flags below, so bypassing the live plug-in during an export
    // doesn't affect it.
    auto runtime = vst3_host::activate_instance(std::move(copy), kPluginBlock, sample_rate);
    if (!runtime) return std::unexpected(vst3_host::describe_host_error(runtime.error()));
    return player::new_insert_processor(vst3_host::make_hosted_instance(std::move(*runtime)),
                                        sample_rate, new_cell(false), new_cell(false), true);
}

}  // namespace player_kit
