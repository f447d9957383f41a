/*
 * Helpers that let window tests ask the X server what is really on screen, and the fixture that
 * gives each test a private server. The first three start from the window of the current SDL GL
 * context and return 0 or an empty string if there is none or it is not an X11 window. The class
 * search and the cursor query use connections of their own. X11Test sets up folder, environment,
 * server and optional window manager in that order and takes them down in reverse.
 */
#include "x11_support.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "x11_testing/gl_driver.hpp"

namespace window_test {

unsigned long current_x11_window() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    // SDL compares this version with its own to agree on the struct layout, so it must be filled
    // in before SDL_GetWindowWMInfo.
    SDL_VERSION(&info.version);
    // The order matters: info.subsystem is uninitialised until the query has succeeded.
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

int current_window_depth() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return 0;
    XWindowAttributes attributes{};
    // Xlib reports failure here as zero, and the caller then gets depth 0.
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
        return 0;
    return attributes.depth;
}

// Gives "name/class". A null part becomes empty text, so a hint with neither part gives "/",
// distinct from the empty string for failure.
std::string current_window_class() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return {};
    XClassHint hint{};
    if (XGetClassHint(info.info.x11.display, info.info.x11.window, &hint) == 0) return {};
    std::string text = std::string(hint.res_name != nullptr ? hint.res_name : "") + "/" +
                       (hint.res_class != nullptr ? hint.res_class : "");
    // Xlib allocated both strings and the caller must free them. This is done after text has
    // copied them.
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return text;
}

std::vector<std::uint64_t> windows_with_class(const std::string& cls) {
    x11_testing::Client client;
    const std::vector<std::uint32_t> found = client.windows_with_class(cls, 2);
    return {found.begin(), found.end()};
}

std::optional<window::CursorImage> shown_cursor_image() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return std::nullopt;
    std::optional<window::CursorImage> out;
    int event_base = 0, error_base = 0;
    // XFixes must be queried on a connection before its other requests are used. If it is absent,
    // the result stays empty.
    if (XFixesQueryExtension(d, &event_base, &error_base) != 0) {
        if (XFixesCursorImage* c = XFixesGetCursorImage(d)) {
            window::CursorImage image;
            image.width = c->width;
            image.height = c->height;
            image.hot_x = c->xhot;
            image.hot_y = c->yhot;
            // Xlib stores each 32-bit pixel in an unsigned long, which is 8 bytes wide on 64-bit
            // Linux, so the pixels are narrowed one by one instead of copied as a block. A 24 by
            // 24 cursor gives 576 entries.
            for (int i = 0; i < image.width * image.height; ++i)
                image.argb.push_back(static_cast<std::uint32_t>(c->pixels[i]));
            out = std::move(image);
            XFree(c);
        }
    }
    XCloseDisplay(d);
    return out;
}

void keep_gl_driver_loaded() {
    // The namespace qualifier is needed: unqualified, the function would call itself.
    x11_testing::keep_gl_driver_loaded();
}

// The environment is set before the server and window manager start, so that they inherit it. A
// failed ASSERT leaves SetUp early, but GoogleTest still runs TearDown, which copes with members
// that were never filled.
void X11Test::SetUp() {
    folder_.emplace("window-test");
    ASSERT_TRUE(folder_->ok());
    data_ = folder_->path();
    // Openbox and Mesa keep caches under HOME: the test's own folder.
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("HOME", data_.c_str()));
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("XDG_CACHE_HOME", nullptr));
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("XDG_DATA_HOME", data_.c_str()));
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("DISPLAY", nullptr));
    auto server = x11_testing::Xvfb::start();
    ASSERT_TRUE(server.has_value()) << server.error();
    server_.emplace(std::move(*server));
    // The window manager is a client of the server, so it can start only now.
    if (managed()) {
        auto wm = x11_testing::Openbox::start();
        ASSERT_TRUE(wm.has_value()) << wm.error();
        wm_.emplace(std::move(*wm));
    }
}

// The window manager goes before the server it is connected to, and the folder last because HOME
// points into it until the environment is restored.
void X11Test::TearDown() {
    wm_.reset();
    server_.reset();
    // Restored in reverse order of setting.
    while (!env_.empty()) env_.pop_back();
    folder_.reset();
}

}  // namespace window_test
