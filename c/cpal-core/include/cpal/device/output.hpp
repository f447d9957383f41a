#pragma once
// The device side of the player's output: which device is opened, in which
// format and with which buffer size, how its stream is built (a fixed buffer
// first, the device's default buffer as the fallback), and whether it is a
// direct hardware device. Runs on the thread "audio-core output worker".
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cpal/device/alsa.hpp"
#include "cpal/device/callback/buffer.hpp"
#include "cpal/output/render.hpp"
#include "cpal/output/types.hpp"
#include "cpal/output/watchdog.hpp"

namespace cpal {

struct DeviceFormat {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat format = SampleFormat::f32;
    SupportedBufferSize buffer_size;
    bool operator==(const DeviceFormat&) const = default;
};

// Offered devices named in a "not found" message.
inline constexpr std::size_t kListedDevices = 8;

// D1 to D4: the default output device, or the first offered device of that
// name (byte for byte).
std::expected<Device, OutputError> enumerate_output_devices(const std::optional<std::string>& name);

// F1 to F3.
std::expected<DeviceFormat, OutputError> default_output_format(
    const Device& device, std::optional<std::uint32_t> preferred_rate);

// E3: the requested frames (0: 512; else 16..16384) within the device's
// range when it reports one.
std::uint32_t output_buffer_frames(std::uint32_t requested, const SupportedBufferSize& range);

// The stream with the data callback of `format` over `state` and the error
// callback `on_stream_error` over `status`; the layer's text as a stream
// error.
std::expected<OutputStream, OutputError> open_stream_for_format(
    const Device& device, const StreamConfig& config, SampleFormat format,
    std::shared_ptr<DeviceCallbackState> state, std::shared_ptr<StreamStatus> status);

struct OpenedOutput {
    OutputStream stream;
    StreamInfo info;
    std::optional<WorkerPromotion> promotion;  // with the clock watchdog
};

// E1 to E7. A stream that does not start is closed and is the stream error
// with the layer's text.
std::expected<OpenedOutput, OutputError> open_output_stream(
    const OutputConfig& config, RenderContext context, std::shared_ptr<StreamStatus> status,
    sync_core::ChannelSender<ReadyMessage>& ready);

// H1 to H4: a "hw" definition, or a "plug" over a "hw" slave definition.
bool is_direct_hardware_device(std::string_view name);

}  // namespace cpal
