/*
 * Talks to Xlib directly for window manager drags, the window class, the window id and a visual
 * with alpha. The functions given an SDL_Window get the X11 handles from SDL, and do nothing or
 * return 0 if the window is not an X11 one. Moves and resizes share one sender and differ only in
 * the action number. argb_visual_id opens a connection of its own, so it needs no window.
 */
#include "x11_window.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace window {

namespace {

// The actions of _NET_WM_MOVERESIZE.
constexpr long kSizeTopLeft = 0;
// From the top left corner the numbers run clockwise around the window; the protocol fixes them.
constexpr long kSizeTop = 1;
constexpr long kSizeTopRight = 2;
constexpr long kSizeRight = 3;
constexpr long kSizeBottomRight = 4;
constexpr long kSizeBottom = 5;
constexpr long kSizeBottomLeft = 6;
constexpr long kSizeLeft = 7;
constexpr long kMove = 8;

long action_of(gui::ResizeDirection direction) {
    using gui::ResizeDirection;
    switch (direction) {
        case ResizeDirection::North:
            return kSizeTop;
        case ResizeDirection::South:
            return kSizeBottom;
        case ResizeDirection::East:
            return kSizeRight;
        case ResizeDirection::West:
            return kSizeLeft;
        case ResizeDirection::NorthEast:
            return kSizeTopRight;
        case ResizeDirection::SouthEast:
            return kSizeBottomRight;
        case ResizeDirection::NorthWest:
            return kSizeTopLeft;
        case ResizeDirection::SouthWest:
            return kSizeBottomLeft;
    }
    // Reached only by a value outside the enumerators above.
    return kSizeBottomRight;
}

void begin_window_manager_drag(SDL_Window* window, long action) {
    SDL_SysWMinfo info;
    // SDL reads this version to learn which struct layout the caller has, so it must be set before
    // the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    int root_x = 0, root_y = 0;
    // The message carries root window coordinates, not ones relative to the window.
    SDL_GetGlobalMouseState(&root_x, &root_y);
    // The window manager grabs the pointer itself; ours (an implicit grab of
    // the press) must go first.
    SDL_CaptureMouse(SDL_FALSE);
    XUngrabPointer(display, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    // Format 32 makes the data five longs, as filled in below.
    event.xclient.format = 32;
    event.xclient.data.l[0] = root_x;
    event.xclient.data.l[1] = root_y;
    event.xclient.data.l[2] = action;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1;  // a normal application
    // Goes to the root window with the substructure masks, where a window manager listens;
    // xclient.window tells which window is meant.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // XSendEvent only queues the request; without the flush it could wait while the user is
    // already dragging.
    XFlush(display);
}

}  // namespace

void begin_window_manager_move(SDL_Window* window) {
    begin_window_manager_drag(window, kMove);
}

void begin_window_manager_resize(SDL_Window* window, gui::ResizeDirection direction) {
    begin_window_manager_drag(window, action_of(direction));
}

void set_window_class(SDL_Window* window, const std::string& app_id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    // XClassHint holds plain writable char pointers, so these copies must live until XSetClassHint
    // returns.
    std::string name = app_id;
    std::string cls = app_id;
    XClassHint hint{name.data(), cls.data()};
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
    XFlush(info.info.x11.display);
}

std::uint64_t x11_window_id(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<std::uint64_t>(info.info.x11.window);
}

std::optional<unsigned long> argb_visual_id() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    XVisualInfo info{};
    std::optional<unsigned long> id;
    // A nonzero result means a match. The id is a plain number that names the visual on the
    // server, so it stays usable after the connection closes.
    if (XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info) != 0)
        id = info.visualid;
    XCloseDisplay(display);
    return id;
}

}  // namespace window
