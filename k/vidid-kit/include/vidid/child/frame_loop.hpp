#pragma once
// The body of the "vidid-editor" thread: builds the presentation target, the
// toolkit context and the renderer, reports start-up, then draws frames only
// when something asks for one (input, a command, a due repaint, the
// application, an expose) and sleeps between them, at most 25 ms at a time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "sync/channel/bounded.hpp"
#include "vidid/child/editor.hpp"

namespace vidid {

// Where the frames go: the host's X11 window `parent` (the child window's
// parent) when `surface` is null, else the host's frame surface.
struct ChildEditorTarget {
    std::uint64_t parent = 0;
    std::unique_ptr<ChildSurface> surface;
};

// The scale the loop runs at: 0.5..4.0 (NaN gives 0.5).
float clamp_child_editor_scale(float scale) noexcept;

inline constexpr std::chrono::nanoseconds kChildEditorFrameBudget = std::chrono::milliseconds(16);
inline constexpr std::chrono::nanoseconds kChildEditorIdleWait = std::chrono::milliseconds(25);

// How long a turn waits. After a drawn frame: what is left of the 16 ms
// budget, or the time until the deadline when that is longer, at most 25 ms.
// After a turn without a frame: the time until the deadline, at most 25 ms.
// `elapsed` is the turn so far; `until_deadline` the time left to a set
// repaint deadline (0 when it passed).
std::chrono::nanoseconds child_editor_wait(bool drew, std::chrono::nanoseconds elapsed,
                                           std::optional<std::chrono::nanoseconds> until_deadline);

// The thread body. Sends true on `reply` once the target, the context, the
// renderer and the pixel buffer exist; on any failure before that it drops
// `reply` unsent. The application's shut_down runs exactly once. Never throws.
void run_child_editor(sync_core::ChannelReceiver<ChildEditorCommand> commands,
                      sync_core::ChannelSender<bool> reply, std::shared_ptr<std::atomic<bool>> stop,
                      std::unique_ptr<ChildEditorApplication> application, ChildEditorTarget target,
                      std::uint32_t width, std::uint32_t height, float scale) noexcept;

}  // namespace vidid
