#pragma once
// The hosted-instrument manager (standalone program only): the one VST3
// plug-in the player can run as an insert on its part. It finds the maker's
// companion plug-in for the part's role (or a bundle the user picked) on the
// thread "instrument-plug-in-discovery", which probes bundles in child
// processes; instantiates it; hands its insert processor to the device
// output; opens its editor in-app or in a window of its own; keeps the
// plug-in state a performance file carries and copies the plug-in for an
// offline export.
//
// Every operation answers a result code (kVst*). All of them run on the
// interface thread except `find_companion_plugin` (the discovery thread) and
// `make_export_processor` (the export job's thread).
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cpal/output/output.hpp"
#include "player/hosting/insert.hpp"
#include "player/library/programs.hpp"
#include "player/session/document.hpp"
#include "player/session/document_file.hpp"
#include "player/session/waker.hpp"
#include "player_kit/app.hpp"
#include "sync/channel/bounded.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/editor/embedded.hpp"
#include "vst3_host/editor/linux.hpp"
#include "vst3_host/model/descriptor.hpp"
#include "vst3_host/runtime/render.hpp"

namespace player_kit {

// Result codes, with the player's text keys.
inline constexpr std::uint8_t kVstMissing = 0;       // "vstMissing"
inline constexpr std::uint8_t kVstIncompatible = 1;  // "vstIncompatible"
inline constexpr std::uint8_t kVstError = 2;         // "vstError"
inline constexpr std::uint8_t kVstWindow = 3;        // "vstWindow"
inline constexpr std::uint8_t kVstDevice = 4;        // "device"
inline constexpr std::uint8_t kVstDone = 5;

// "instrument-plug-in-discovery", cut to Linux's 15 bytes.
inline constexpr const char* kDiscoveryThreadName = "instrument-plug";
// Each bundle's probe child may take this long.
inline constexpr std::chrono::seconds kProbeTimeLimit{8};
// Instances are prepared for blocks of this size.
inline constexpr std::uint32_t kPluginBlock = 512;
// The rate an instance is prepared for while no output runs.
inline constexpr std::uint32_t kIdleSampleRate = 48000;
// The vendor of the maker's companion plug-ins, and the vendor folders of
// the search roots.
inline constexpr std::string_view kCompanionVendor = "Tarsel Software";
inline constexpr std::string_view kVendorFolders[] = {"Tarsel Software", "Tarsel"};

// What identifies the class of a remembered state.
struct ClassKey {
    std::string uid;
    std::string vendor;
    bool operator==(const ClassKey&) const = default;
};

ClassKey class_key_of_state(const player::InsertState& state);

// The UIDs byte-equal, the vendors trimmed and equal ignoring ASCII case.
bool same_class(const ClassKey& key, const vst3_host::ClassDescriptor& descriptor);

// The vendor trimmed is "Tarsel Software" and the name trimmed is one of the
// record's plug-in names, ignoring ASCII case.
bool is_companion_class(const player::CompanionRecord& record, std::string_view vendor,
                        std::string_view name);

// A new, unprepared instance of the loaded class with its current state.
using InstanceCopy = vst3_host::ReplacementSource;

// The discovery's answer: the class to load, or a result code.
using DiscoveryResult = std::variant<vst3_host::ClassDescriptor, std::uint8_t>;

struct LoadedPlugin {
    // Declared so that dropping closes the editors first and releases the
    // instance and its cells last.
    vst3_host::HostedInstance instance;
    player::InsertCell bypass;
    player::InsertCell fault;  // set by the audio thread
    std::uint32_t prepared_rate = kIdleSampleRate;
    std::optional<std::string> active_preset;
    std::optional<vst3_host::EditorWindow> editor_window;
    std::shared_ptr<vst3_host::EmbeddedEditor> embedded_editor;
};

struct PluginHost {
    // The host name is the application's display name.
    PluginHost(const AppDescriptor& app, player::RepaintWaker waker);
    PluginHost(PluginHost&&) noexcept = default;
    PluginHost& operator=(PluginHost&&) = delete;

    // Declared in reverse order of dropping: the discovery receiver first,
    // the loaded plug-in before the module cache.
    std::unique_ptr<vst3_host::ModuleCache> modules;
    player::RepaintWaker waker;
    std::string host_name;
    std::filesystem::path dialog_folder;  // the plug-in file dialog's start folder
    std::optional<player::InsertState> remembered;
    std::optional<LoadedPlugin> loaded;
    bool open_editor_when_loaded = false;
    std::optional<sync_core::ChannelReceiver<DiscoveryResult>> discovery;
};

// The host name lower-cased (ASCII) with spaces turned into '-': the folder
// of the plug-ins shipped with the program.
std::string plugin_folder_name(std::string_view host_name);

// Below, `output` is the player's output; it counts as running only while
// it holds a running stream.

// Q1 to Q4, once per frame.
std::uint8_t poll_plugin_host(PluginHost& host, cpal::AudioOutput* output, float scale);

// R1 to R4: applies the plug-in state of a performance file (or none).
std::uint8_t select_instrument_plugin(PluginHost& host, player::Role role,
                                      std::optional<player::InsertState> state,
                                      cpal::AudioOutput* output);

// V1 to V6: 5 when the discovery thread runs.
std::uint8_t start_plugin_discovery(PluginHost& host, player::Role role,
                                    std::optional<std::filesystem::path> chosen, bool open_editor);

// F1 to F5, on the discovery thread.
DiscoveryResult find_companion_plugin(const player::CompanionRecord& record,
                                      std::string_view folder_name,
                                      const std::optional<std::filesystem::path>& chosen,
                                      const std::optional<ClassKey>& key);

// I1 to I7.
std::uint8_t instantiate_plugin(PluginHost& host, const vst3_host::ClassDescriptor& descriptor,
                                cpal::AudioOutput* output);

// T1 to T3, once for each newly running output.
std::uint8_t attach_plugin_to_output(PluginHost& host, cpal::AudioOutput* output);

// U1 to U4.
std::uint8_t unload_plugin(PluginHost& host, cpal::AudioOutput* output);

// E1 to E5: in-app first, else a window of its own.
std::uint8_t open_plugin_editor(PluginHost& host, float scale);

// C1 to C3.
void close_plugin_editor(PluginHost& host);

// The name of the preset the plug-in reports active, or none.
void refresh_active_preset(LoadedPlugin& plugin);

// K1 to K4.
std::expected<std::optional<player::InsertState>, std::uint8_t> capture_insert_state(
    PluginHost& host);

// X1 to X3: none exports without the plug-in.
std::expected<std::optional<InstanceCopy>, std::uint8_t> copy_plugin_for_export(PluginHost& host);

// An offline insert processor of the copy at the export's rate, or the
// host's error text.
std::expected<std::unique_ptr<player::InsertProcessor>, std::string> make_export_processor(
    InstanceCopy copy, std::uint32_t sample_rate);

// The loaded plug-in's processor for the device output.
std::unique_ptr<player::InsertProcessor> make_insert_processor(const LoadedPlugin& plugin);

}  // namespace player_kit
