#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "x11_testing/spawn.hpp"
#include "x11_testing/xvfb.hpp"

namespace x11_testing {

namespace {

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Whether the root window names a window manager's check window.
bool announced(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool yes = reply != nullptr && reply->type == XCB_ATOM_WINDOW &&
                     xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return yes;
}

}  // namespace

std::expected<Openbox, std::string> Openbox::start() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return std::unexpected(std::string("openbox: cannot open the display"));
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = intern(c, "_NET_SUPPORTING_WM_CHECK");

    const auto spawned = spawn_tied({"openbox", "--sm-disable"}, -1);
    if (!spawned) {
        xcb_disconnect(c);
        return std::unexpected(std::string("openbox: cannot start: ") +
                               std::strerror(spawned.error()));
    }
    const pid_t pid = *spawned;
    Openbox wm(pid);
    for (int waited = 0; waited < 30000; waited += 20) {
        if (announced(c, root, check)) {
            xcb_disconnect(c);
            return wm;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            wm.pid_ = -1;
            xcb_disconnect(c);
            return std::unexpected(std::string("openbox: ended before managing the screen"));
        }
        usleep(20000);
    }
    xcb_disconnect(c);
    return std::unexpected(std::string("openbox: did not announce itself within 30 s"));
}

Openbox::Openbox(Openbox&& other) noexcept : pid_(other.pid_) {
    other.pid_ = -1;
}

Openbox::~Openbox() {
    if (pid_ > 0) stop_process(pid_);
}

}  // namespace x11_testing
