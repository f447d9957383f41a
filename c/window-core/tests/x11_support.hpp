#pragma once
// What the window tests share: a private server (Xvfb, and openbox where the
// test needs a window manager) with DISPLAY and the data home pointed at it,
// and the server's pointer driven through XTEST.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "temp_testing/temp_folder.hpp"
#include "window/cursors.hpp"
#include "x11_testing/client.hpp"
#include "x11_testing/xvfb.hpp"

namespace window_test {

// The pointer of the current DISPLAY driven through XTEST, and what the
// server says of windows, on a connection of its own (answers come after the
// pointer events sent before).
using FakePointer = x11_testing::Client;

// The X window of the SDL window whose GL context is current; 0 when there
// is none.
unsigned long current_x11_window();

// The depth of the X window of the SDL window whose GL context is current;
// 0 when there is none.
int current_window_depth();

// The WM_CLASS of that window, "instance/class"; empty when it has none.
std::string current_window_class();

// The windows of the current DISPLAY (top-level and their children) whose
// WM_CLASS class is `cls`.
std::vector<std::uint64_t> windows_with_class(const std::string& cls);

// The cursor the server shows now (XFixes), as premultiplied ARGB; none
// when it cannot be read.
std::optional<window::CursorImage> shown_cursor_image();

// Keeps the GL driver modules loaded now (Mesa's *_dri.so) loaded until the
// process ends. Mesa keeps per-process state (the shader compiler's) that
// only the driver's globals point to; SDL unloads the driver when its video
// subsystem quits, which would strand that state and make LeakSanitizer
// report it. Call with a GL context current, after a first draw is fine too.
void keep_gl_driver_loaded();

// A private Xvfb (made DISPLAY) and a private, empty XDG_DATA_HOME for each
// test; `managed()` tests run openbox on it too.
class X11Test : public ::testing::Test {
  protected:
    virtual bool managed() const { return false; }
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path data_home() const { return data_; }

  private:
    std::vector<std::unique_ptr<x11_testing::ScopedEnv>> env_;
    std::optional<x11_testing::Xvfb> server_;
    std::optional<x11_testing::Openbox> wm_;
    std::optional<temp_testing::TempFolder> folder_;
    std::filesystem::path data_;
};

}  // namespace window_test
