/*
 * Turns an xcb connection error code into a readable message, which create_child_keyboard_from
 * returns as its error when the X server cannot be reached.
 */
#include "xcb_text.hpp"

#include <xcb/xcb.h>

namespace vidid::detail {

std::string connection_error_text(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "X11 connection failed: socket, pipe or stream error";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "X11 connection closed: extension not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "X11 connection closed: out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "X11 connection closed: request length exceeded";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "X11 connection failed: invalid display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "X11 connection failed: no such screen";
        case XCB_CONN_CLOSED_FDPASSING_FAILED:
            return "X11 connection closed: file descriptor passing failed";
        // Codes without a case keep their number in the text: 9 gives "X11 connection failed:
        // error 9". Zero means no error in xcb, so callers test for it first.
        default:
            return "X11 connection failed: error " + std::to_string(code);
    }
}

}  // namespace vidid::detail
