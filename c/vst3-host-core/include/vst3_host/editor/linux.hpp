#pragma once
// A hosted plug-in's editor in a top-level X11 window of its own.
//
// The thread "vst3-host-editor-x11" owns the X11 connection, the window and
// every call into the view: it creates the window, attaches the view with
// "X11EmbedWindowID" (the window ID itself as the parent pointer), then
// forwards the window manager's events to the view and the view's resize
// requests to the window every 8 ms until it is closed. The player's thread
// only opens, watches `alive` and closes. The window offers no run loop.
#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "vst3_host/error.hpp"
#include "vst3_host/runtime/render.hpp"

namespace vst3_host {

class EditorWindow {
  public:
    EditorWindow(EditorWindow&&) noexcept = default;
    EditorWindow& operator=(EditorWindow&&) = delete;
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;
    // Closes the window (close_editor_window).
    ~EditorWindow();

    // False once the thread ended for any reason, for example when the user
    // closed the window.
    bool alive() const noexcept { return alive_->load(std::memory_order_acquire); }
    const HostedInstance& instance() const noexcept { return instance_; }

  private:
    friend std::expected<EditorWindow, HostError> open_editor_window(const HostedInstance&,
                                                                     std::string, float);
    friend void close_editor_window(EditorWindow&) noexcept;

    EditorWindow(HostedInstance instance, std::shared_ptr<std::atomic<bool>> alive,
                 std::shared_ptr<std::atomic<bool>> close, std::thread thread);

    HostedInstance instance_;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::shared_ptr<std::atomic<bool>> close_;
    std::optional<std::thread> thread_;  // none once joined
};

// Starts the editor thread and waits until it attached the view or failed.
// The window gets `title` as its name; the view gets the content scale
// clamped to 0.5..4.0 when it supports scaling. Errors: HostError 49 (no
// native view, no "X11EmbedWindowID", no X11 display, no window, no thread)
// and HostError 7 "IPlugView::attached" with the view's status.
std::expected<EditorWindow, HostError> open_editor_window(const HostedInstance& instance,
                                                          std::string title, float content_scale);

// Asks the thread to leave (it does within one loop turn) and joins it.
// Does only the join for a thread that already ended; nothing once joined.
void close_editor_window(EditorWindow& window) noexcept;

}  // namespace vst3_host
