#pragma once
// One instance of the instrument: the record behind the single object that
// is component, audio processor and edit controller at once. The method
// tables forward to free functions over this record (vst/audio,
// vst/controller, vst/state).
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "player_kit/vst/application.hpp"
#include "player_kit/vst/audio.hpp"
#include "player_kit/vst/controller.hpp"
#include "vst3/abi/types.hpp"
#include "vst3/com/mutex.hpp"

namespace player_kit::vst {

struct PluginInstance {
    // One count for all five interfaces; 1 at creation.
    std::atomic<std::int64_t> references{1};
    std::shared_ptr<PluginApplication> application;
    std::shared_ptr<player::SharedOutputState> host_link;
    std::shared_ptr<std::atomic<std::uint8_t>> follow;
    std::shared_ptr<std::atomic<bool>> reset_request;
    std::shared_ptr<EditChannel> edits;
    // The processor lock and the renderer it guards; empty until the first
    // successful `setup_processing`.
    vst3::PoisonMutex processor;
    std::optional<PluginRenderer> renderer;
    // Written by the host's control thread, read by the audio thread at the
    // start of each block.
    std::atomic<std::uint32_t> prepared_block_size{0};
    std::atomic<std::uint32_t> tail{0};  // the prepared rate; the tail is twice it
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    std::atomic<bool> audio_output_active{true};
    std::atomic<bool> event_output_active{true};

    explicit PluginInstance(std::shared_ptr<PluginApplication> app);
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;
};

// A new instance around a new plug-in application (its session opened). The
// application's error text when the session cannot be opened.
std::expected<std::unique_ptr<PluginInstance>, std::string> new_plugin_instance();

// Stops rendering and asks the renderer to release held notes at its next
// block: the reset request raised and the host link's transport flag
// cleared.
void request_render_reset(PluginInstance& instance) noexcept;

// IComponent::setActive: activating needs a prepared block size; deactivating
// also clears processing and requests the renderer's reset.
vst3::tresult set_active(PluginInstance& instance, vst3::TBool state) noexcept;

}  // namespace player_kit::vst
