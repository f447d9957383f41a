/*
 * Lets a test steer a loaded fake plug-in and watch what the host does to it. The constructor
 * loads the module and fetches the world inside it; a test then changes settings or answers
 * through world(), builds a runtime with make() or from module() and descriptor(), and reads the
 * results from calls_of() and live_instances(). Settings are saved and put back, while answers and
 * the call log are simply cleared at both ends.
 */
#pragma once
// A fake instrument bundle loaded through the module loader, with its
// world's settings and answers restored when it goes. Fixtures of one
// bundle share its world: one made while another lives starts from (and
// restores) the other's settings.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_module_counters.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/model/descriptor.hpp"
#include "vst3_host/runtime/render.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace vst3_host::test {

// The text has exactly 16 characters, one for each byte of the UID, so the copy fills it and
// leaves out the terminating zero.
inline std::string fake_component_uid() {
    vst3::Uid uid{};
    const char* text = "FakeComponent001";
    std::copy(text, text + 16, uid.begin());
    return uid_to_text(uid);
}

class FakeInstrument {
  public:
    explicit FakeInstrument(const std::string& name) {
        auto loaded = load_shared_module(cache_, fake_bundle(name));
        if (!loaded) {
            ADD_FAILURE() << loaded.error().to_string();
            return;
        }
        module_ = std::move(*loaded);
        // RTLD_NOLOAD yields a handle only for a module that is already loaded, so this has to
        // follow load_shared_module(); it ensures that the world found is the one the host's copy
        // uses.
        void* handle = dlopen(fake_module(name).c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        auto* get = reinterpret_cast<void* (*)()>(dlsym(handle, "vantorelle_fake_world"));
        world_ = static_cast<testing::FakeWorld*>(get());
        // Gives back just the reference taken by dlopen above. module_ still holds the module,
        // which keeps world_ pointing at mapped memory.
        dlclose(handle);
        saved_ = world_->settings;
        baseline_ = world_->live_objects();
        world_->clear_answers();
        world_->clear_calls();
        descriptor_.uid = fake_component_uid();
        descriptor_.name = name;
        descriptor_.bundle = fake_bundle(name);
        descriptor_.module = fake_module(name);
    }
    // Clears answers instead of restoring them, so a fixture that ends while another on the same
    // bundle lives also removes the answers that one had set.
    ~FakeInstrument() {
        world_->settings = saved_;
        world_->clear_answers();
        world_->clear_calls();
    }

    const ModuleHandle& module() const { return *module_; }
    testing::FakeWorld& world() { return *world_; }
    const ClassDescriptor& descriptor() const { return descriptor_; }
    std::vector<std::string> calls() const { return world_->calls(); }
    // Fakes alive beyond those that lived when the test began (the factory).
    int live_instances() const { return world_->live_objects() - baseline_; }
    // The logged calls that start with `prefix`.
    std::vector<std::string> calls_of(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& call : world_->calls()) {
            // Matches at position 0 only, so an interface name with its colons selects all calls
            // of that interface, and a full call with its arguments selects just that form.
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }

    // Reports a failed creation itself and returns null, so a test needs no more than ASSERT_TRUE
    // on the pointer. Tests that expect an error call instantiate_runtime() directly to see it.
    std::unique_ptr<InstanceRuntime> make(InstanceRequest request = default_request()) {
        auto made = instantiate_runtime(*module_, descriptor_, request, std::nullopt);
        if (!made) {
            ADD_FAILURE() << made.error().to_string();
            return nullptr;
        }
        return std::move(*made);
    }

    static InstanceRequest default_request() {
        InstanceRequest request;
        request.host_name = "Vantorelle";
        request.setup.sample_rate = 48000.0;
        request.setup.max_block = 512;
        return request;
    }

  private:
    ModuleCache cache_;
    std::optional<ModuleHandle> module_;
    testing::FakeWorld* world_ = nullptr;
    testing::FakeSettings saved_;
    int baseline_ = 0;
    ClassDescriptor descriptor_;
};

inline NoteInput note_on(std::int32_t offset, std::int16_t pitch, float velocity = 1.0f) {
    NoteInput note;
    note.sample_offset = offset;
    note.pitch = pitch;
    note.velocity = velocity;
    return note;
}

inline NoteInput note_off(std::int32_t offset, std::int16_t pitch) {
    NoteInput note = note_on(offset, pitch, 0.0f);
    note.note_off = 1;
    return note;
}

}  // namespace vst3_host::test
