#pragma once
// The device callback: renders the player in pieces of the callback state's
// buffer size and writes them into the device's interleaved buffer in its
// sample format. Runs on the device layer's callback thread, one call at a
// time; never locks, waits or allocates.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cpal/device/alsa.hpp"
#include "cpal/output/watchdog.hpp"
#include "player/stream/device.hpp"

namespace cpal {

struct DeviceCallbackState {
    std::unique_ptr<player::DeviceRenderStream> render;
    std::vector<float> left;  // buffer_frames frames each, zero at start
    std::vector<float> right;
    std::uint16_t channels = 2;  // at least 1
    std::uint32_t buffer_frames = 0;
    std::optional<ClockWatchdog> watchdog;  // while it still measures
    std::uint32_t sample_rate = 0;
};

// X5: not finite gives 0.0, then clamped to -1..1, then the format's rule
// (32-bit float arithmetic, truncation with saturation; unsigned formats
// are the signed value offset by half their range).
template <class T>
T convert_sample(float value) noexcept;

// X1 to X5 over a device buffer of interleaved samples of type T (every
// format's sample type, including the 64-bit integers ALSA lacks).
template <class T>
void fill_device_buffer(DeviceCallbackState& state, std::span<T> buffer) noexcept;

// The data callback given to the device layer.
void fill_device_buffer(DeviceCallbackState& state, DeviceBuffer buffer) noexcept;

}  // namespace cpal
