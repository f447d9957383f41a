#pragma once
// The system file dialog: the desktop portal's file chooser over the session
// bus, else `zenity`, else `kdialog`, each run with an argument vector (never
// through a shell). A dialog may wait for the user as long as it likes; its
// cancel token closes it from another thread.
//
// Threads: `show_file_dialog` runs on the file job's thread; `cancel` may be
// called from any thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace player_kit {

// Shared by a dialog and whoever may have to close it.
class DialogCancel {
  public:
    void cancel();
    bool cancelled() const;
    // Waits at most `timeout`; true once cancelled.
    bool wait_for(std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool cancelled_ = false;
};

struct DialogRequest {
    bool save = false;      // a save dialog, else an open dialog (an existing file)
    std::string title;      // the application's display name
    std::string parent;     // "x11:<hex>" or empty
    std::string extension;  // the one filter: named so, with the pattern "*.<extension>"
    std::string proposed;   // a save dialog's proposed file name; empty for none
};

// The chosen path, none when the dialog closed without a choice (or was
// cancelled), or a failure text.
using DialogResult = std::expected<std::optional<std::string>, std::string>;

DialogResult show_file_dialog(const DialogRequest& request, const DialogCancel& cancel);

// The backends one by one, for tests. The portal gives none (the outer
// optional) when there is no session bus or no file chooser on it.
std::optional<DialogResult> portal_file_dialog(const DialogRequest& request,
                                               const DialogCancel& cancel);
// A command-line tool ("zenity" or "kdialog"), searched on PATH; none when
// it is not installed.
std::optional<DialogResult> tool_file_dialog(std::string_view tool, const DialogRequest& request,
                                             const DialogCancel& cancel);

// The argument vector a tool is run with (its name first).
std::vector<std::string> dialog_tool_arguments(std::string_view tool, const DialogRequest& request);

// The local path of a "file://" URI, percent-decoded; none for any other
// URI or a malformed escape.
std::optional<std::string> file_uri_path(std::string_view uri);

// "x11:" and the window's identifier in hexadecimal; empty for 0.
std::string dialog_parent_for_window(std::uint64_t window);

}  // namespace player_kit
