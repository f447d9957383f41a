#pragma once
// Test plug-in kit: fake plug-in objects whose answers a test sets and whose
// calls are logged. Built into tests and into the fake bundles only, never
// into a product library.
//
// Every fake shares one FakeWorld: its settings (classes, buses, parameters),
// its answers (the result a method gives, by method name) and its call log.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vst3/vst3.hpp"
#include "vst3_host/testing/fake_buses.hpp"
#include "vst3_host/testing/fake_state.hpp"

namespace vst3_host::testing {

enum class FakeRole : std::uint8_t {
    Component,     // component with processor and connection point
    SingleObject,  // component, processor and edit controller in one object
    Controller,    // separate edit controller with connection point
};

struct FakeClass {
    vst3::Uid cid{};
    FakeRole role = FakeRole::Component;
    std::string category = vst3::kVstAudioEffectClass;
    std::string name;
    std::string vendor;
    std::string version;
    std::string sub_categories;
    std::string sdk_version;
    std::uint32_t class_flags = 0;
    std::int32_t cardinality = vst3::kManyInstances;
    // The class a component names in getControllerClassId.
    std::optional<vst3::Uid> controller_cid;
};

struct FakeBus {
    vst3::MediaType media = vst3::MediaTypes::kAudio;
    vst3::BusDirection direction = vst3::BusDirections::kOutput;
    std::string name;
    std::int32_t channels = 2;
    vst3::BusType bus_type = vst3::BusTypes::kMain;
    std::uint32_t flags = vst3::BusFlags::kDefaultActive;
};

struct FakeParameter {
    vst3::ParamID id = 0;
    std::string title;
    std::int32_t step_count = 0;
    double default_value = 0.0;
    std::int32_t flags = vst3::ParameterFlags::kCanAutomate;
};

struct FakeMidiAssignment {
    std::int32_t bus = 0;
    std::int16_t channel = 0;
    std::int16_t controller = 0;    // MIDI 1 controller number
    vst3::Midi2Controller midi2{};  // for the MIDI 2 list
    vst3::ParamID parameter = 0;
};

struct FakeProgram {
    std::string name;
    std::string category;
    bool name_fails = false;
    bool category_fails = false;
};

struct FakeSettings {
    int factory_level = 3;  // 1, 2 or 3: the newest factory interface offered
    std::string factory_vendor;
    std::string factory_url;
    std::string factory_email;
    std::int32_t factory_flags = vst3::FactoryFlags::kUnicode;
    std::vector<FakeClass> classes;
    std::optional<std::int32_t> class_count;  // countClasses; else the number of classes
    std::vector<FakeBus> buses;
    std::vector<FakeParameter> parameters;
    std::uint32_t latency_samples = 0;
    std::uint32_t tail_samples = 0;
    FakeStateSettings state;  // what getState writes, what setState received
    FakeBusRules bus_rules;
    // Restart flags the plug-in asks the component handler for from inside
    // IAudioProcessor::process and IComponent::setState; 0 asks nothing.
    std::int32_t restart_on_process = 0;
    std::int32_t restart_on_set_state = 0;
    // process answers without writing the call log (which allocates).
    bool quiet_process = false;
    // Components deny IAudioProcessor to queries.
    bool no_audio_processor = false;
    // createView answers a FakePlugView instead of null.
    bool make_view = false;
    // Output level of each held note; the first byte of a restored
    // component state adds that many 1/256 to every sample.
    float note_level = 0.25f;
    // Separate controllers answer IMidiMapping (1) or IMidiMapping2 (2) with
    // these assignments; 0 answers neither.
    int midi_mapping = 0;
    std::vector<FakeMidiAssignment> midi1;
    std::vector<FakeMidiAssignment> midi2;
    // Separate controllers answer IUnitInfo with one program list (when
    // midi_mapping is 0): `programs`, or `program_count` programs named
    // "Program <i>" beyond them. "TarselActivePreset" reads `active_preset`;
    // unset, the attribute query fails.
    bool unit_info = false;
    std::vector<FakeProgram> programs;
    std::optional<std::int32_t> program_count;
    std::int32_t program_list_id = 7;
    std::optional<std::string> active_preset;
    // Misbehaving factories, for the probe child: getClassInfo ends the
    // process by SIGSEGV (with the default action restored first, so a
    // sanitizer's handler cannot turn it into an exit), countClasses never
    // returns.
    bool crash_in_get_class_info = false;
    bool hang_in_count_classes = false;
};

class FakeWorld {
  public:
    FakeSettings settings;  // set before the fakes are used

    // The result `method` gives ("IComponent::setActive"); a call with an
    // index looks for "method#index" first. Unset methods answer kResultOk.
    void answer(std::string method, vst3::tresult result);
    vst3::tresult result_of(std::string_view method, std::optional<std::int32_t> index = {}) const;

    void log(std::string entry);
    std::vector<std::string> calls() const;
    void clear_calls();

    void clear_answers();

    // The component handler the last controller was given (one reference
    // kept), and a restart request through it.
    void set_handler(vst3::IComponentHandler* handler) noexcept;
    void restart(std::int32_t flags) noexcept;

    int live_objects() const noexcept { return live_.load(std::memory_order_acquire); }
    void object_created() noexcept { live_.fetch_add(1, std::memory_order_acq_rel); }
    void object_destroyed() noexcept { live_.fetch_sub(1, std::memory_order_acq_rel); }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, vst3::tresult, std::less<>> answers_;
    std::vector<std::string> calls_;
    std::atomic<int> live_{0};
    vst3::IComponentHandler* handler_ = nullptr;  // guarded by mutex_
};

// What a fake module does to its process when it hands out its factory,
// besides answering: start a process that keeps running (its ID written to
// `leave_process_pid_file`), and list its open descriptors into
// `descriptor_listing_file`, one "<fd> <target>" a line.
struct FakeProcessActions {
    std::string leave_process_pid_file;
    std::string descriptor_listing_file;
};

// Applies a settings file to `settings` (JSON; every member optional):
//   "level", "factory_vendor", "class_count", "program_count",
//   "program_list_id", "unit_info", "crash_in_get_class_info",
//   "hang_in_count_classes";
//   "classes": [{"uid" (32 hex digits), "name" or "name_hex" (bytes in hex),
//                "vendor", "version", "sub_categories", "category",
//                "role" ("component", "single" or "controller")}]
//     replaces the classes;
//   "generate_classes": n appends n audio classes "Class <i>";
//   "programs": [{"name", "category", "name_fails"}];
//   "answers": {"<method>[#<index>]": result};
//   "leave_process_pid_file", "descriptor_listing_file" (the actions).
// A missing file changes nothing; a file that does not parse aborts.
FakeProcessActions apply_fake_settings_file(FakeWorld& world, const std::string& file);

// Runs the actions; failures abort the process.
void run_fake_process_actions(const FakeProcessActions& actions);

// A new factory at the world's level, with one reference (the caller's).
vst3::IPluginFactory* make_fake_factory(std::shared_ptr<FakeWorld> world);

// A new object for `cls`, answering the interfaces of its role; one reference.
vst3::FUnknown* make_fake_object(std::shared_ptr<FakeWorld> world, const FakeClass& cls);

}  // namespace vst3_host::testing
