#include "x11_support.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "x11_testing/gl_driver.hpp"

namespace window_test {

FakePointer::FakePointer() : display_(XOpenDisplay(nullptr)) {}

FakePointer::~FakePointer() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

void FakePointer::move_to(int x, int y) {
    auto* d = static_cast<Display*>(display_);
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XSync(d, False);
}

void FakePointer::button(bool pressed) {
    auto* d = static_cast<Display*>(display_);
    XTestFakeButtonEvent(d, 1, pressed ? True : False, 0);
    XSync(d, False);
}

bool FakePointer::pointer_grabbed() {
    auto* d = static_cast<Display*>(display_);
    const int status = XGrabPointer(d, DefaultRootWindow(d), False, 0, GrabModeAsync, GrabModeAsync,
                                    None, None, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return status == AlreadyGrabbed;
}

bool FakePointer::managed(unsigned long window) {
    auto* d = static_cast<Display*>(display_);
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(d, window, wm_state, 0, 2, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data);
    if (data != nullptr) XFree(data);
    XWindowAttributes attributes;
    return status == Success && type != None && items > 0 &&
           XGetWindowAttributes(d, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

bool FakePointer::under_pointer(unsigned long window) {
    auto* d = static_cast<Display*>(display_);
    Window at = DefaultRootWindow(d);
    while (at != 0) {
        if (at == window) return true;
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(d, at, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
        at = child;
    }
    return false;
}

std::optional<std::array<int, 4>> FakePointer::root_geometry(unsigned long window) {
    auto* d = static_cast<Display*>(display_);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(d, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
        return std::nullopt;
    }
    Window child = 0;
    if (XTranslateCoordinates(d, window, root, 0, 0, &x, &y, &child) == 0) return std::nullopt;
    return std::array<int, 4>{x, y, static_cast<int>(width), static_cast<int>(height)};
}

unsigned long current_x11_window() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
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
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
        return 0;
    return attributes.depth;
}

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
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return text;
}

namespace {

void collect_with_class(Display* d, ::Window w, const std::string& cls, int depth,
                        std::vector<std::uint64_t>& out) {
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint) != 0) {
        if (hint.res_class != nullptr && cls == hint.res_class) out.push_back(w);
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
    }
    if (depth == 0) return;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return;
    for (unsigned i = 0; i < count; ++i) collect_with_class(d, children[i], cls, depth - 1, out);
    if (children != nullptr) XFree(children);
}

}  // namespace

std::vector<std::uint64_t> windows_with_class(const std::string& cls) {
    std::vector<std::uint64_t> out;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return out;
    collect_with_class(d, DefaultRootWindow(d), cls, 2, out);
    XCloseDisplay(d);
    return out;
}

std::optional<window::CursorImage> shown_cursor_image() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return std::nullopt;
    std::optional<window::CursorImage> out;
    int event_base = 0, error_base = 0;
    if (XFixesQueryExtension(d, &event_base, &error_base) != 0) {
        if (XFixesCursorImage* c = XFixesGetCursorImage(d)) {
            window::CursorImage image;
            image.width = c->width;
            image.height = c->height;
            image.hot_x = c->xhot;
            image.hot_y = c->yhot;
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
    x11_testing::keep_gl_driver_loaded();
}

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
    if (managed()) {
        auto wm = x11_testing::Openbox::start();
        ASSERT_TRUE(wm.has_value()) << wm.error();
        wm_.emplace(std::move(*wm));
    }
}

void X11Test::TearDown() {
    wm_.reset();
    server_.reset();
    // Restored in reverse order of setting.
    while (!env_.empty()) env_.pop_back();
    folder_.reset();
}

}  // namespace window_test
