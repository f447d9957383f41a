/*
 * Starts the openbox window manager on the display that DISPLAY names and returns an owning object
 * once openbox has been seen to manage a window. start() opens its own X connection, launches the
 * process through spawn_tied(), then polls for the announcement on the root window and after that
 * for WM_STATE on a probe window. An X server must already be reachable when it is called. The
 * returned object holds the pid, and its destructor ends the process.
 */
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
    // The zero asks the server to create a missing atom, so the names resolve even before openbox
    // has used them. A failed request gives XCB_ATOM_NONE.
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
    // The request reads one 32-bit unit, so a complete window id has a value length of 4 bytes.
    const bool yes = reply != nullptr && reply->type == XCB_ATOM_WINDOW &&
                     xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return yes;
}

// Whether `window` carries WM_STATE, which a window manager sets on the
// windows it manages.
bool has_wm_state(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wm_state) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, wm_state, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
    const bool yes = reply != nullptr && reply->type != XCB_ATOM_NONE;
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
    // From here wm owns the process: the timeout return below stops openbox through the
    // destructor.
    Openbox wm(pid);
    // Openbox announces itself before it handles requests: a window mapped
    // in between may never be managed (nor mapped). A probe window is mapped
    // again every 200 ms until openbox manages it.
    const xcb_atom_t wm_state = intern(c, "WM_STATE");
    xcb_window_t probe = XCB_WINDOW_NONE;
    int mapped_at = 0;
    for (int waited = 0; waited < 30000; waited += 20) {
        if (probe == XCB_WINDOW_NONE && announced(c, root, check)) {
            probe = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            // Backdating makes the first map happen in this same pass. If the announcement is seen
            // at waited = 100, mapped_at becomes -100, the difference is 200 and the probe is
            // mapped now; the next map is due at 300.
            mapped_at = waited - 200;
        }
        if (probe != XCB_WINDOW_NONE) {
            if (has_wm_state(c, probe, wm_state)) {
                xcb_destroy_window(c, probe);
                xcb_flush(c);
                xcb_disconnect(c);
                return wm;
            }
            if (waited - mapped_at >= 200) {
                xcb_map_window(c, probe);
                xcb_flush(c);
                mapped_at = waited;
            }
        }
        // A match means openbox has exited and this call has reaped it. The pid may then be
        // reused, so it is cleared to keep the destructor from signalling an unrelated process.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            wm.pid_ = -1;
            xcb_disconnect(c);
            return std::unexpected(std::string("openbox: ended before managing the screen"));
        }
        usleep(20000);
    }
    xcb_disconnect(c);
    return std::unexpected(std::string(probe == XCB_WINDOW_NONE
                                           ? "openbox: did not announce itself within 30 s"
                                           : "openbox: did not manage a window within 30 s"));
}

Openbox::Openbox(Openbox&& other) noexcept : pid_(other.pid_) {
    // Clearing the source leaves one owner, so the process is stopped once, by the object moved
    // to.
    other.pid_ = -1;
}

Openbox::~Openbox() {
    if (pid_ > 0) stop_process(pid_);
}

}  // namespace x11_testing
