/*
 * Supplies the player's output settings, the error texts and the shared stream status, whose
 * failure kind starts at a value picked by the caller and is overwritten when a stream error
 * arrives.
 */
#include "cpal/output/types.hpp"

#include <fmt/format.h>

namespace cpal {

OutputConfig player_output_config() {
    return OutputConfig{std::nullopt, std::nullopt, 256, true};
}

std::string OutputError::to_string() const {
    switch (kind) {
        case Kind::device:
            return fmt::format("audio device error: {}", text);
        case Kind::stream:
            return fmt::format("audio stream error: {}", text);
        // Leaves the switch for the timeout text below, which reads milliseconds instead of text.
        case Kind::start_timed_out:
            break;
    }
    return fmt::format("audio stream start timed out after {} ms", milliseconds);
}

std::shared_ptr<StreamStatus> new_stream_status(bool clock_watchdog) {
    auto status = std::make_shared<StreamStatus>();
    status->failure_kind.store(clock_watchdog ? kStreamClockUnverified : kStreamRunning);
    return status;
}

void on_stream_error(StreamStatus& status, const StreamError& error) noexcept {
    // Every kind other than device_not_available is recorded as a backend error.
    status.failure_kind.store(error.kind == StreamErrorKind::device_not_available
                                  ? kStreamDeviceGone
                                  : kStreamBackendError,
                              std::memory_order_release);
}

}  // namespace cpal
