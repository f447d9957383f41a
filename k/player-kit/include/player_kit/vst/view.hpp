#pragma once
// The instrument's editor views: the view object a host asks for with
// "editor", and the edit channel's side that follows the views it opened
// (the live editors are closed when the instance terminates).
#include "vst3/abi/types.hpp"
#include "vst3/abi/view.hpp"

namespace player_kit::vst {

struct PluginInstance;

// IEditController::createView: a new view (one reference, the caller's) for
// "editor"; null for any other name or when no view can be made.
vst3::IPlugView* create_view(PluginInstance& instance, vst3::FIDString name) noexcept;

// Closes the instance's edit channel whole when it terminates (or its last
// reference goes): the channel is flagged closed, every live editor is
// closed and its timer unregistered, the host frames released, the queue
// emptied and the component handler released.
void close_edit_channel(PluginInstance& instance) noexcept;

}  // namespace player_kit::vst
