/*
 * Lets FluidSynth load SoundFonts from memory and wraps its objects with locking and error
 * capture. register_bytes() files a bank under a name; make_instance() passes that name to the
 * library as a file name, and the loader callbacks find the bytes in the registry and read them.
 * One process-wide mutex covers building and deleting synthesizers and settings, while the
 * registry has its own. During a build a LogCapture collects the library's messages, so that a
 * failure can report the library's reason.
 */
#include "fluid_support.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace synth::fluid {
namespace {

// Points to the innermost capture on this thread, so builds on other threads do not mix their
// messages.
thread_local LogCapture* t_capture = nullptr;

void route_log(int level, const char* message, void*) {
    // Lower levels are dropped, and so is everything logged while no capture is active.
    if (t_capture != nullptr && message != nullptr &&
        (level == FLUID_PANIC || level == FLUID_ERR)) {
        t_capture->add(message);
    }
}

// The library's log configuration is process-wide: install the router once.
void install_log_router() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) {
            fluid_set_log_function(level, route_log, nullptr);
        }
    });
}

// A plain, non-recursive mutex: a thread that holds it must not run SettingsDeleter or
// SynthDeleter on a live object, as both lock it again.
std::mutex& library_mutex() {
    static std::mutex mutex;
    return mutex;
}

struct Registry {
    std::mutex mutex;
    // Every live copy under each name: banks with equal bytes may be parsed
    // and dropped at the same time on several threads, and any copy will do.
    std::map<std::string, std::vector<std::weak_ptr<const Bytes>>, std::less<>> banks;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Returns a strong reference, so the bytes cannot vanish after the registry lock is released.
// Expired copies are skipped, and null means that no live copy is left.
std::shared_ptr<const Bytes> lookup(const char* name) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.banks.find(std::string_view(name));
    if (it == r.banks.end()) return nullptr;
    for (const auto& copy : it->second) {
        if (auto bytes = copy.lock()) return bytes;
    }
    return nullptr;
}

// An open file shares ownership of its bytes. The position stays between 0 and the size, which the
// read and seek checks rely on.
struct MemoryFile {
    std::shared_ptr<const Bytes> bytes;
    fluid_long_long_t at = 0;
};

// The loader callbacks are called from C: nothing may throw out of them.
void* memory_open(const char* filename) noexcept {
    try {
        std::shared_ptr<const Bytes> bytes = lookup(filename);
        if (!bytes) return nullptr;
        return new MemoryFile{std::move(bytes), 0};
    } catch (...) {
        return nullptr;
    }
}

int memory_read(void* buf, fluid_long_long_t count, void* handle) noexcept {
    auto* file = static_cast<MemoryFile*>(handle);
    const auto size = static_cast<fluid_long_long_t>(file->bytes->size());
    // A read gives the full count or fails without moving. With size 100 and position 90, a count
    // of 20 exceeds the remaining 10 and fails.
    if (count < 0 || count > size - file->at) return FLUID_FAILED;
    std::memcpy(buf, file->bytes->data() + file->at, static_cast<std::size_t>(count));
    file->at += count;
    return FLUID_OK;
}

int memory_seek(void* handle, fluid_long_long_t offset, int origin) noexcept {
    auto* file = static_cast<MemoryFile*>(handle);
    const auto size = static_cast<fluid_long_long_t>(file->bytes->size());
    fluid_long_long_t base = 0;
    if (origin == SEEK_CUR) {
        base = file->at;
    } else if (origin == SEEK_END) {
        base = size;
    } else if (origin != SEEK_SET) {
        return FLUID_FAILED;
    }
    // Seeking exactly to the end is allowed. With size 100, SEEK_END and -10 lead to 90, while
    // SEEK_END and 1 fail and leave the position alone.
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > size - base)) return FLUID_FAILED;
    file->at = base + offset;
    return FLUID_OK;
}

fluid_long_long_t memory_tell(void* handle) noexcept {
    return static_cast<MemoryFile*>(handle)->at;
}

int memory_close(void* handle) noexcept {
    delete static_cast<MemoryFile*>(handle);
    return FLUID_OK;
}

}  // namespace

// Captures nest like a stack: each remembers the one before and its destructor puts it back, so
// they must be destroyed in reverse order on the thread that made them.
LogCapture::LogCapture() : outer_(t_capture) {
    install_log_router();
    t_capture = this;
}

LogCapture::~LogCapture() {
    t_capture = outer_;
}

void LogCapture::add(const char* message) {
    try {
        errors_.emplace_back(message);
    } catch (...) {
        // Losing a log line is better than unwinding through the library.
    }
}

std::optional<std::string> LogCapture::first_error() const {
    if (errors_.empty()) return std::nullopt;
    return errors_.front();
}

void register_bytes(const std::string& name, const std::shared_ptr<const Bytes>& bytes) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    // Drop copies of banks that are gone, then add this one.
    for (auto& [key, copies] : r.banks) {
        std::erase_if(copies, [](const auto& copy) { return copy.expired(); });
    }
    // Has to follow the pass above, which is what empties the lists.
    std::erase_if(r.banks, [](const auto& entry) { return entry.second.empty(); });
    r.banks[name].push_back(bytes);
}

// Keeps the library's own SF2 parser and replaces just its file access. The caller owns the loader
// until a synthesizer takes it.
fluid_sfloader_t* new_memory_loader(fluid_settings_t* settings) {
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    if (loader == nullptr) return nullptr;
    fluid_sfloader_set_callbacks(loader, memory_open, memory_read, memory_seek, memory_tell,
                                 memory_close);
    return loader;
}

void SettingsDeleter::operator()(fluid_settings_t* s) const {
    const std::lock_guard lock(library_mutex());
    delete_fluid_settings(s);
}

void SynthDeleter::operator()(fluid_synth_t* s) const {
    const std::lock_guard lock(library_mutex());
    delete_fluid_synth(s);
}

std::expected<Instance, std::string> make_instance(double sample_rate, int polyphony,
                                                   const std::string& bank_name) {
    const LogCapture capture;
    Instance instance;  // destroyed (locking) after the lock below is released
    std::unique_lock lock(library_mutex());
    // Prefers the library's first captured error to our own wording. The text is built before the
    // instance is torn down, so messages logged during teardown cannot get into it.
    auto failure = [&](const char* ours) -> std::unexpected<std::string> {
        lock.unlock();
        return std::unexpected(capture.first_error().value_or(ours));
    };
    instance.settings.reset(new_fluid_settings());
    fluid_settings_t* s = instance.settings.get();
    if (s == nullptr) return failure("cannot create synthesizer settings");
    if (fluid_settings_setnum(s, "synth.sample-rate", sample_rate) != FLUID_OK) {
        return failure("the synthesizer refused the sample rate");
    }
    if (fluid_settings_setint(s, "synth.polyphony", polyphony) != FLUID_OK) {
        return failure("the synthesizer refused the polyphony");
    }
    // No effects, no worker threads, no memory locking, and no mutex in the
    // API: a voice belongs to one thread at a time and the audio thread must
    // never lock.
    const bool configured =
        fluid_settings_setint(s, "synth.reverb.active", 0) == FLUID_OK &&
        fluid_settings_setint(s, "synth.chorus.active", 0) == FLUID_OK &&
        fluid_settings_setint(s, "synth.threadsafe-api", 0) == FLUID_OK &&
        fluid_settings_setint(s, "synth.cpu-cores", 1) == FLUID_OK &&
        fluid_settings_setint(s, "synth.lock-memory", 0) == FLUID_OK &&
        fluid_settings_setint(s, "synth.dynamic-sample-loading", 0) == FLUID_OK &&
        fluid_settings_setint(s, "synth.audio-channels", 1) == FLUID_OK &&
        fluid_settings_setint(s, "synth.audio-groups", 1) == FLUID_OK &&
        fluid_settings_setint(s, "synth.midi-channels", 16) == FLUID_OK &&
        fluid_settings_setstr(s, "synth.midi-bank-select", "gs") == FLUID_OK;
    if (!configured) return failure("the synthesizer refused its settings");
    // Reads the rate back and compares it exactly, so an instance set to another rate than the one
    // asked for is not handed out.
    double rate = 0;
    if (fluid_settings_getnum(s, "synth.sample-rate", &rate) != FLUID_OK || rate != sample_rate) {
        return failure("the synthesizer changed the sample rate");
    }
    instance.synth.reset(new_fluid_synth(s));
    if (!instance.synth) return failure("cannot create the synthesizer");
    fluid_sfloader_t* loader = new_memory_loader(s);
    if (loader == nullptr) return failure("cannot create the SoundFont loader");
    fluid_synth_add_sfloader(instance.synth.get(), loader);  // the synthesizer owns it now
    // The name reaches memory_open(), so register_bytes() must have run and the bytes must still
    // be alive, or the load fails.
    if (fluid_synth_sfload(instance.synth.get(), bank_name.c_str(), 1) == FLUID_FAILED) {
        return failure("the SoundFont could not be loaded");
    }
    lock.unlock();
    return instance;
}

}  // namespace synth::fluid
