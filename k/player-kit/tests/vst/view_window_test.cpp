// The instrument's editor in a host's X11 window under Xvfb and openbox:
// the child window shows exactly the frame the editor draws headless, and a
// real pointer click (xdotool) reaches the player.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "player_kit/vst/view.hpp"
#include "view_fixtures.hpp"
#include "x11_testing/spawn.hpp"
#include "x11_testing/xvfb.hpp"

namespace player_kit::vst {
namespace {

using namespace vst_test;

constexpr std::uint32_t kWidth = 1080;
constexpr std::uint32_t kHeight = 670;

template <typename T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Owned<T> own(T* p) {
    return Owned<T>(p, &std::free);
}

// The host's side: a top-level window that openbox manages, the editor's
// child window inside it, and its pixels read back.
class WindowHost {
  public:
    WindowHost() : c_(xcb_connect(nullptr, nullptr)) {
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~WindowHost() { xcb_disconnect(c_); }
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // A mapped top-level window of the screen's depth; waits (at most 20 s)
    // until the window manager has shown it.
    xcb_window_t top_level(std::uint16_t width, std::uint16_t height) {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen_->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c_, w);
        xcb_flush(c_);
        EXPECT_TRUE(eventually([&] { return viewable(w); })) << "the window is not shown";
        return w;
    }

    // The one child of `parent`, once it has one.
    std::optional<xcb_window_t> child_of(xcb_window_t parent) {
        std::optional<xcb_window_t> found;
        eventually([&] {
            auto tree = own(xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr));
            if (!tree || xcb_query_tree_children_length(tree.get()) != 1) return false;
            found = xcb_query_tree_children(tree.get())[0];
            return viewable(*found);
        });
        return found;
    }

    // The window's pixels as red, green and blue bytes (alpha 255), row by
    // row; none when it cannot be read.
    std::optional<std::vector<std::uint32_t>> pixels(xcb_window_t w, std::uint16_t width,
                                                     std::uint16_t height) {
        auto image = own(xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u),
            nullptr));
        if (!image) return std::nullopt;
        const std::size_t count = std::size_t{width} * height;
        if (static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < count * 4) {
            return std::nullopt;
        }
        const std::uint8_t* data = xcb_get_image_data(image.get());
        std::vector<std::uint32_t> out(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Blue, green, red, padding in memory on a little-endian server.
            const std::uint8_t* p = data + i * 4;
            out[i] = std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[0]} << 16 |
                     0xFF000000u;
        }
        return out;
    }

    template <typename F>
    static bool eventually(F&& ready) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

  private:
    bool viewable(xcb_window_t w) {
        auto attributes =
            own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
};

// Runs xdotool with `args` on the current display; its exit status.
int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    auto pid = x11_testing::spawn_tied(std::move(args), -1);
    if (!pid) return -1;
    int status = 0;
    if (waitpid(*pid, &status, 0) != *pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The frame's pixels with the alpha byte set, as a window shows them.
std::vector<std::uint32_t> opaque(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint32_t> out(rgba.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = rgba.data() + i * 4;
        out[i] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                 0xFF000000u;
    }
    return out;
}

std::size_t differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

// The Play button's centre in the editor, in points.
constexpr int kPlayX = 424;
constexpr int kPlayY = 70;

TEST(PluginEditorWindow, TheChildWindowShowsTheHeadlessFrameAndTakesAClick) {
    auto server = x11_testing::Xvfb::start(24);
    ASSERT_TRUE(server) << server.error();
    auto wm = x11_testing::Openbox::start();
    ASSERT_TRUE(wm) << wm.error();
    auto plugin = instance();
    {
        auto guard = plugin->application->mutex.lock();
        ASSERT_TRUE(guard);
        ASSERT_TRUE(wait_until_ready(*plugin->application)) << "the opening take";
    }

    // Headless: the editor on a frame surface draws the golden.
    std::vector<std::uint32_t> headless;
    {
        SurfaceHost surface;
        Releasing<vst3::IPlugView> view(create_view(*plugin, "editor"));
        ASSERT_EQ(view->attached(surface.table.get(), "TarselFrameSurface"), vst3::kResultOk);
        auto frame = surface.next_frame();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->width, kWidth);
        ASSERT_EQ(frame->height, kHeight);
        EXPECT_EQ(view->removed(), vst3::kResultOk);
        dovavu_zir::png::Image image{kWidth, kHeight, {}};
        image.pixels.resize(std::size_t{kWidth} * kHeight);
        std::memcpy(image.pixels.data(), frame->pixels.data(), frame->pixels.size());
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
            "k/player-kit/tests/golden/plugin_editor.png", image));
        headless = opaque(frame->pixels);
    }

    WindowHost host;
    const xcb_window_t parent = host.top_level(kWidth, kHeight);
    Releasing<vst3::IPlugView> view(create_view(*plugin, "editor"));
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{parent}), "X11EmbedWindowID"),
              vst3::kResultOk);
    const std::optional<xcb_window_t> child = host.child_of(parent);
    ASSERT_TRUE(child) << "no child window";
    std::size_t last_difference = 0;
    EXPECT_TRUE(WindowHost::eventually([&] {
        const auto shown = host.pixels(*child, kWidth, kHeight);
        last_difference = shown ? differing(*shown, headless) : headless.size();
        return last_difference == 0;
    })) << last_difference
        << " pixels differ";

    EXPECT_EQ(plugin->host_link->playing.load(), 0);
    EXPECT_EQ(xdotool({"mousemove", "--window", std::to_string(*child), std::to_string(kPlayX),
                       std::to_string(kPlayY), "click", "1"}),
              0);
    EXPECT_TRUE(WindowHost::eventually([&] { return plugin->host_link->playing.load() == 1; }))
        << "Play did not start the player";
    EXPECT_EQ(view->removed(), vst3::kResultOk);
}

}  // namespace
}  // namespace player_kit::vst
