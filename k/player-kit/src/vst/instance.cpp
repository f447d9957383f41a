#include "player_kit/vst/instance.hpp"

#include <utility>

namespace player_kit::vst {

PluginInstance::PluginInstance(std::shared_ptr<PluginApplication> app)
    : application(std::move(app)),
      host_link(application->host_link),
      follow(application->follow),
      reset_request(application->reset_request),
      edits(std::make_shared<EditChannel>()) {}

std::expected<std::unique_ptr<PluginInstance>, std::string> new_plugin_instance() {
    auto app = build_plugin_application();
    if (!app) return std::unexpected(std::move(app.error()));
    return std::make_unique<PluginInstance>(std::move(*app));
}

void request_render_reset(PluginInstance& instance) noexcept {
    instance.reset_request->store(true, std::memory_order_release);
    instance.host_link->playing.store(0, std::memory_order_relaxed);
}

vst3::tresult set_active(PluginInstance& instance, vst3::TBool state) noexcept {
    if (state != 0) {
        if (instance.prepared_block_size.load(std::memory_order_acquire) == 0) {
            return vst3::kResultFalse;
        }
        instance.active.store(true, std::memory_order_release);
        return vst3::kResultOk;
    }
    instance.active.store(false, std::memory_order_release);
    instance.processing.store(false, std::memory_order_release);
    request_render_reset(instance);
    return vst3::kResultOk;
}

}  // namespace player_kit::vst
