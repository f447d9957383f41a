#pragma once
// What the SoundFont voices need around the synthesizer library: its log
// routed per thread, banks loaded from memory, and owning handles.
#include <fluidsynth.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace synth::fluid {

using Bytes = std::vector<std::uint8_t>;

// While alive, errors the library logs on this thread are collected here;
// outside a capture the library's log is discarded (the audio thread must
// never write to a stream).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The first error logged, the most specific one.
    std::optional<std::string> first_error() const;
    void add(const char* message);

  private:
    std::vector<std::string> errors_;
    LogCapture* outer_;
};

// Makes bytes loadable by name through memory_loader. The name is derived
// from the bytes' SHA-256, so equal banks share the library's sample cache.
// The registry keeps only a weak reference.
void register_bytes(const std::string& name, const std::shared_ptr<const Bytes>& bytes);

// A SoundFont loader that reads registered bytes.
fluid_sfloader_t* new_memory_loader(fluid_settings_t* settings);

// Creating and deleting synthesizers touches the library's process-wide
// state (its sample cache, its allocator); those calls go through one mutex.
struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const;
};
struct SynthDeleter {
    void operator()(fluid_synth_t* s) const;
};
using SettingsPtr = std::unique_ptr<fluid_settings_t, SettingsDeleter>;
using SynthPtr = std::unique_ptr<fluid_synth_t, SynthDeleter>;

// A synthesizer and its settings; the synthesizer goes first.
struct Instance {
    SettingsPtr settings;
    SynthPtr synth;
};

// Creates an instance at the given rate and polyphony with reverb and chorus
// off, without locking in its API (each instance is used by one thread at a
// time), and loads the named bank into it. An error is the library's own
// text, or ours where it gives none.
std::expected<Instance, std::string> make_instance(double sample_rate, int polyphony,
                                                   const std::string& bank_name);

}  // namespace synth::fluid
