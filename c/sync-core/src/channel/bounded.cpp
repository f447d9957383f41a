/*
 * Turns each channel error into a fixed text, with the disconnected cases breaking out of their
 * switches to share one wording per direction, so that a closed channel reads alike whichever send
 * or receive call reported it.
 */
#include "sync/channel/bounded.hpp"

namespace sync_core {

std::string_view to_string(TrySendErrorKind kind) noexcept {
    switch (kind) {
        case TrySendErrorKind::full:
            return "sending on a full channel";
        case TrySendErrorKind::disconnected:
            break;
    }
    return send_error_text();
}

std::string_view to_string(RecvError) noexcept {
    return "receiving on a closed channel";
}

std::string_view to_string(TryRecvError error) noexcept {
    switch (error) {
        case TryRecvError::empty:
            return "receiving on an empty channel";
        case TryRecvError::disconnected:
            break;
    }
    // Reached by breaking out of the switch for disconnected; borrowing the RecvError text keeps
    // the two from drifting apart.
    return to_string(RecvError::disconnected);
}

std::string_view to_string(RecvTimeoutError error) noexcept {
    switch (error) {
        case RecvTimeoutError::timed_out:
            return "timed out waiting on channel";
        case RecvTimeoutError::disconnected:
            break;
    }
    return to_string(RecvError::disconnected);
}

std::string_view send_error_text() noexcept {
    return "sending on a closed channel";
}

}  // namespace sync_core
