#include "player_kit/vst/view.hpp"

#include "player_kit/vst/instance.hpp"

namespace player_kit::vst {

vst3::IPlugView* create_view(PluginInstance& instance, vst3::FIDString name) noexcept {
    (void)instance;
    (void)name;
    return nullptr;
}

void close_edit_channel(PluginInstance& instance) noexcept {
    EditChannel& channel = *instance.edits;
    channel.closed.store(true);
    (void)flush_edits(channel);  // a closed channel only empties its queue
}

}  // namespace player_kit::vst
