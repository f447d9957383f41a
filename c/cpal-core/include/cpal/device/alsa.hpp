#pragma once
// The audio-device layer over ALSA (standalone program only): output devices
// from the name hints, their default and supported configurations, and output
// streams driven by one thread per stream.
//
// Devices open with SND_PCM_NONBLOCK, so a busy device fails at once. Buffer
// sizes are periods: a stream of n frames runs with periods of n frames in a
// buffer of 2n. Error texts read "<ALSA call> failed for <device>: <reason>".
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cpal {

// In the layer's order.
enum class SampleFormat : std::uint8_t { i8, i16, i32, i64, u8, u16, u32, u64, f32, f64 };

inline constexpr std::array<SampleFormat, 10> kSampleFormats{
    SampleFormat::i8,  SampleFormat::i16, SampleFormat::i32, SampleFormat::i64, SampleFormat::u8,
    SampleFormat::u16, SampleFormat::u32, SampleFormat::u64, SampleFormat::f32, SampleFormat::f64};

// Bytes per sample.
std::size_t sample_width(SampleFormat format) noexcept;
// The bit pattern of silence, in the low sample_width bytes.
std::uint64_t silence_bits(SampleFormat format) noexcept;
// "i8", "u16", "f32", ...
std::string_view to_string(SampleFormat format) noexcept;
// ALSA has no 64-bit integer PCM formats: the layer never offers i64 or u64.
bool alsa_supports(SampleFormat format) noexcept;

struct Device {
    std::string name;
    friend bool operator==(const Device&, const Device&) = default;
};

// Frames per period; absent when the device does not say.
struct BufferSizeRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    friend bool operator==(const BufferSizeRange&, const BufferSizeRange&) = default;
};
using SupportedBufferSize = std::optional<BufferSizeRange>;

struct SupportedStreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat format = SampleFormat::f32;
    SupportedBufferSize buffer_size;
    friend bool operator==(const SupportedStreamConfig&, const SupportedStreamConfig&) = default;
};

struct SupportedStreamConfigRange {
    std::uint16_t channels = 0;
    std::uint32_t min_sample_rate = 0;
    std::uint32_t max_sample_rate = 0;
    SampleFormat format = SampleFormat::f32;
    SupportedBufferSize buffer_size;
    friend bool operator==(const SupportedStreamConfigRange&,
                           const SupportedStreamConfigRange&) = default;
};

// The PCM "default" when it opens for playback, else none.
std::optional<Device> default_output_device();
// The name-hint PCMs that are not input-only, in hint order.
std::expected<std::vector<Device>, std::string> output_devices();

// 2 channels, else the nearest count; 48,000 Hz, else 44,100, else the
// highest; the first accepted of f32, i32, i16, then the layer's order.
std::expected<SupportedStreamConfig, std::string> default_output_config(const Device& device);
// Per format in the layer's order and channel count 1..32 that the device takes.
std::expected<std::vector<SupportedStreamConfigRange>, std::string> supported_output_configs(
    const Device& device);

struct StreamConfig {
    // Frames per period, in a buffer of two periods (or of the size nearest
    // to that which the device takes); absent: the device's own choice.
    std::optional<std::uint32_t> buffer_frames;
    std::uint32_t sample_rate = 48000;
    std::uint16_t channels = 2;
};

// One period of interleaved samples in the stream's sample type.
using DeviceBuffer =
    std::variant<std::span<std::int8_t>, std::span<std::int16_t>, std::span<std::int32_t>,
                 std::span<std::uint8_t>, std::span<std::uint16_t>, std::span<std::uint32_t>,
                 std::span<float>, std::span<double>>;

enum class StreamErrorKind : std::uint8_t { device_not_available, backend };

struct StreamError {
    StreamErrorKind kind = StreamErrorKind::backend;
    std::string text;
};

using DataCallback = std::function<void(DeviceBuffer)>;
using ErrorCallback = std::function<void(const StreamError&)>;

namespace detail {
struct StreamCore;
}

// A running output stream. Its thread "audio-device" hands the data callback
// one period at a time once `play` was called; it never allocates or locks.
// Underruns and suspends are recovered silently and counted; a lost device
// or any other failure calls the error callback once, then nothing more is
// called. Dropping the stream joins its thread, closes the PCM, then drops
// the callbacks.
class OutputStream {
  public:
    OutputStream(OutputStream&&) noexcept;
    OutputStream& operator=(OutputStream&&) noexcept;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream();

    std::expected<void, std::string> play();
    // Underruns and suspends recovered so far.
    std::uint64_t underruns() const noexcept;
    // Frames per period and in the whole buffer, as the device took them.
    std::uint32_t period_frames() const noexcept;
    std::uint32_t buffer_frames() const noexcept;

  private:
    friend std::expected<OutputStream, std::string> build_output_stream(const Device&,
                                                                        const StreamConfig&,
                                                                        SampleFormat, DataCallback,
                                                                        ErrorCallback);
    explicit OutputStream(std::unique_ptr<detail::StreamCore> core);
    std::unique_ptr<detail::StreamCore> core_;
};

std::expected<OutputStream, std::string> build_output_stream(const Device& device,
                                                             const StreamConfig& config,
                                                             SampleFormat format, DataCallback data,
                                                             ErrorCallback error);

}  // namespace cpal
