#pragma once
// What the device output's threads say to each other: the configuration the
// worker opens, the stream it reports, the errors of opening, the status the
// device layer's error callback and the worker write for the interface, and
// the messages of the ready channel.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "cpal/device/alsa.hpp"

namespace cpal {

struct OutputConfig {
    std::optional<std::string> device_name;              // none: the default output device
    std::optional<std::uint32_t> preferred_sample_rate;  // none: the device's default rate
    std::uint32_t requested_buffer_frames = 0;           // 0: no size requested
    bool clock_watchdog = false;
};

// The player's: the default device at its default rate, 256 frames, watched.
OutputConfig player_output_config();

struct StreamInfo {
    std::string device_name;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;  // the size asked of the device
    std::uint16_t channels = 1;
    bool operator==(const StreamInfo&) const = default;
};

struct OutputError {
    enum class Kind : std::uint8_t {
        device,           // "audio device error: {}"
        stream,           // "audio stream error: {}"
        start_timed_out,  // "audio stream start timed out after {} ms"
    };
    Kind kind = Kind::stream;
    std::string text;
    std::uint64_t milliseconds = 0;

    static OutputError device(std::string text) { return {Kind::device, std::move(text), 0}; }
    static OutputError stream(std::string text) { return {Kind::stream, std::move(text), 0}; }
    static OutputError timed_out(std::uint64_t ms) { return {Kind::start_timed_out, {}, ms}; }

    std::string to_string() const;
    bool operator==(const OutputError&) const = default;
};

// Failure kinds of a running stream.
inline constexpr std::uint8_t kStreamRunning = 0;
inline constexpr std::uint8_t kStreamDeviceGone = 1;
inline constexpr std::uint8_t kStreamBackendError = 2;
inline constexpr std::uint8_t kStreamNoPlaybackClock = 3;
inline constexpr std::uint8_t kStreamClockUnverified = 4;

struct StreamStatus {
    std::mutex mutex;
    std::optional<std::string> message;  // the last real-time diagnostic; guarded by mutex
    // Read and written without the lock.
    std::atomic<std::uint8_t> failure_kind{kStreamRunning};
};

// Failure kind 4 (clock not yet verified) with the watchdog, else 0.
std::shared_ptr<StreamStatus> new_stream_status(bool clock_watchdog);

// The device layer's error callback: kind 1 when the device is gone, 2 for
// any other stream error. The layer's text is not kept.
void on_stream_error(StreamStatus& status, const StreamError& error) noexcept;

namespace ready {
struct Ready {
    StreamInfo info;
};
struct Failed {
    OutputError error;
};
struct SuspendDeadline {};
struct ResumeDeadline {};
}  // namespace ready

using ReadyMessage =
    std::variant<ready::Ready, ready::Failed, ready::SuspendDeadline, ready::ResumeDeadline>;

}  // namespace cpal
