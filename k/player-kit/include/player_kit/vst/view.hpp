#pragma once
// The instrument's editor views: the view object a host asks for with
// "editor", and the edit channel's side that follows the views it opened
// (the live editors are closed when the instance terminates).
//
// A view starts the player's editor thread in the host's X11 window
// ("X11EmbedWindowID") or on the host's in-app frame surface
// ("TarselFrameSurface"), keeps the logical size and content scale, and
// owns the host's frame and the 16 ms edit timer on its run loop. View
// methods run on the host's UI thread; none of the slot's locks is held
// while the host or the editor thread is called.
#include <cstdint>
#include <optional>

#include "player_kit/vst/controller.hpp"
#include "vidid/child/editor.hpp"
#include "vst3/abi/types.hpp"
#include "vst3/abi/view.hpp"
#include "vst3/com/mutex.hpp"

namespace player_kit::vst {

struct PluginInstance;

// The platform types a view is attached with.
inline constexpr const char* kX11EmbedType = "X11EmbedWindowID";
inline constexpr const char* kFrameSurfaceType = "TarselFrameSurface";

// Logical sizes in points.
inline constexpr std::uint32_t kViewDefaultWidth = 1080;
inline constexpr std::uint32_t kViewDefaultHeight = 670;
inline constexpr std::uint32_t kViewMinWidth = 800;
inline constexpr std::uint32_t kViewMinHeight = 548;
// The largest size the editor accepts, in pixels.
inline constexpr std::int32_t kViewMaxSide = 8192;
inline constexpr std::int64_t kViewMaxPixels = 16'777'216;

// One view's running editor, the host's frame and the timer on its run
// loop, each behind its own mutex. The view owns it; the edit channel keeps
// a weak reference so that terminating the instance can close it.
struct EditorSlot {
    vst3::PoisonMutex editor_mutex;
    std::optional<vidid::ChildEditorHandle> editor;  // guarded by editor_mutex
    vst3::PoisonMutex frame_mutex;
    vst3::IPlugFrame* frame = nullptr;  // one reference; guarded by frame_mutex
    vst3::PoisonMutex timer_mutex;
    EditTimerSlot timer;  // guarded by timer_mutex
};

// The scale a view runs at: 0.5..4.0, and 1.0 for a scale that is not a
// number.
float effective_view_scale(float content_scale) noexcept;

// A logical length in pixels at `scale`: the nearest integer (halves away
// from zero), at least 1, at most the largest int32.
std::int32_t physical_view_length(std::uint32_t logical, float scale) noexcept;

// IEditController::createView: a new view (one reference, the caller's) for
// "editor"; null for any other name or when no view can be made.
vst3::IPlugView* create_view(PluginInstance& instance, vst3::FIDString name) noexcept;

// Closes the instance's edit channel whole when it terminates (or its last
// reference goes): the channel is flagged closed, every live editor is
// closed and its timer unregistered, the host frames released, the queue
// emptied and the component handler released.
void close_edit_channel(PluginInstance& instance) noexcept;

}  // namespace player_kit::vst
