/*
 * Finds an ALSA output device, settles its format and buffer size, then opens and starts a stream
 * whose callback fills the device buffer. open_output_stream runs the steps in order, each feeding
 * the next: device, format, frames, render, callback state, stream. The callback state must be
 * complete before the stream is built, as the callback may read it from then on. A failing step
 * returns an OutputError, and what was built before it is released on return.
 */
#include "cpal/device/output.hpp"

#include <alsa/asoundlib.h>
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cpal/device/silence.hpp"

namespace cpal {
namespace {

// A device whose configurations cannot be read counts as offering no output, the same as one with
// an empty list.
bool device_offers_output(const Device& device) {
    const auto configs = supported_output_configs(device);
    return configs && !configs->empty();
}

// The string node at `path` under `config`, or none.
std::optional<std::string_view> string_node(snd_config_t* config, const char* path) {
    snd_config_t* node = nullptr;
    if (snd_config_search(config, path, &node) < 0) return std::nullopt;
    const char* text = nullptr;
    if (snd_config_get_string(node, &text) < 0 || text == nullptr) return std::nullopt;
    // The view borrows text owned by the config node, so it must be used before that config is
    // deleted.
    return std::string_view(text);
}

}  // namespace

std::expected<Device, OutputError> enumerate_output_devices(
    const std::optional<std::string>& name) {
    // D1.
    if (!name) {
        if (auto device = default_output_device()) return std::move(*device);
        return std::unexpected(OutputError::device("no default output device available"));
    }
    // D2.
    SilenceAlsaErrors quiet;
    auto devices = output_devices();
    if (!devices) {
        return std::unexpected(OutputError::device(
            fmt::format("could not enumerate output devices: {}", devices.error())));
    }
    // D3.
    std::vector<std::string> others;
    for (auto& device : *devices) {
        // The skip comes before the name is compared, so asking by name for a device without
        // output configurations ends in "not found".
        if (!device_offers_output(device)) continue;
        if (device.name == *name) return std::move(device);
        // The cap bounds only the names listed in the error; the search still goes through the
        // remaining devices.
        if (others.size() < kListedDevices) others.push_back(device.name);
    }
    // D4.
    if (others.empty()) {
        return std::unexpected(
            OutputError::device(fmt::format("output device not found: {}", *name)));
    }
    return std::unexpected(
        OutputError::device(fmt::format("output device not found: {}; available output devices: {}",
                                        *name, fmt::join(others, ", "))));
}

std::expected<DeviceFormat, OutputError> default_output_format(
    const Device& device, std::optional<std::uint32_t> preferred_rate) {
    // F1.
    const auto config = default_output_config(device);
    if (!config) {
        return std::unexpected(OutputError::device(
            fmt::format("could not read the default output format: {}", config.error())));
    }
    const DeviceFormat fallback{config->channels, config->sample_rate, config->format,
                                config->buffer_size};
    // F2.
    if (!preferred_rate || *preferred_rate == config->sample_rate) return fallback;
    // F3.
    const auto ranges = supported_output_configs(device);
    if (!ranges) return fallback;
    const auto holds = [&](const SupportedStreamConfigRange& range) {
        return range.min_sample_rate <= *preferred_rate && *preferred_rate <= range.max_sample_rate;
    };
    // The first pass changes the rate but keeps the default channels and format. With a default of
    // 44100 Hz stereo and 48000 preferred, a stereo range of the same format from 44100 to 96000
    // gives 48000 Hz stereo.
    for (const auto& range : *ranges) {
        if (holds(range) && range.channels == config->channels && range.format == config->format) {
            return DeviceFormat{config->channels, *preferred_rate, config->format,
                                range.buffer_size};
        }
    }
    // No range keeps the default layout at this rate, so the rate now outranks channel count and
    // format, and the first range holding it is taken.
    for (const auto& range : *ranges) {
        if (holds(range)) {
            return DeviceFormat{range.channels, *preferred_rate, range.format, range.buffer_size};
        }
    }
    // A rate that no range holds is not an error, so callers must read the rate from the result
    // and not assume the preferred one.
    return fallback;
}

// The result is never 0. The device's range is applied last and may push the value outside 16 to
// 16384. A request of 8 first becomes 16, then 64 if the device range is 64 to 1024.
std::uint32_t output_buffer_frames(std::uint32_t requested, const SupportedBufferSize& range) {
    std::uint32_t frames = requested == 0 ? 512 : std::clamp<std::uint32_t>(requested, 16, 16384);
    if (range) {
        const std::uint32_t a = range->min;
        const std::uint32_t b = range->max;
        // A range of 0 to 0 is ignored, and the two bounds are accepted in either order.
        if (std::max(a, b) != 0) {
            const std::uint32_t lo = std::max<std::uint32_t>(std::min(a, b), 1);
            const std::uint32_t hi = std::max(a, b);
            if (frames < lo) {
                frames = lo;
            } else if (frames > hi) {
                frames = hi;
            }
        }
    }
    return frames;
}

std::expected<OutputStream, OutputError> open_stream_for_format(
    const Device& device, const StreamConfig& config, SampleFormat format,
    std::shared_ptr<DeviceCallbackState> state, std::shared_ptr<StreamStatus> status) {
    // The callbacks share ownership of state and status, so both live as long as the callbacks do,
    // and a caller can try again with the same pointers after a failure.
    DataCallback data = [state](DeviceBuffer buffer) { fill_device_buffer(*state, buffer); };
    ErrorCallback error = [status](const StreamError& e) { on_stream_error(*status, e); };
    auto stream = build_output_stream(device, config, format, std::move(data), std::move(error));
    if (!stream) return std::unexpected(OutputError::stream(std::move(stream.error())));
    return std::move(*stream);
}

std::expected<OpenedOutput, OutputError> open_output_stream(
    const OutputConfig& config, RenderContext context, std::shared_ptr<StreamStatus> status,
    sync_core::ChannelSender<ReadyMessage>& ready) {
    // E1, E2.
    auto device = enumerate_output_devices(config.device_name);
    if (!device) return std::unexpected(std::move(device.error()));
    const auto format = default_output_format(*device, config.preferred_sample_rate);
    if (!format) return std::unexpected(format.error());

    // E3, E4.
    const std::uint32_t frames =
        output_buffer_frames(config.requested_buffer_frames, format->buffer_size);
    const std::uint16_t channels = std::max<std::uint16_t>(format->channels, 1);

    // E5.
    auto render = build_device_render(std::move(context), format->sample_rate, ready);
    if (!render) return std::unexpected(std::move(render.error()));
    auto state = std::make_shared<DeviceCallbackState>();
    state->render = std::move(*render);
    std::optional<WorkerPromotion> promotion;
    // The two halves go separate ways: the device callback feeds the watchdog, while the promotion
    // is returned for the worker thread to poll.
    if (config.clock_watchdog) {
        auto [watchdog, worker] = new_clock_watchdog(frames, format->sample_rate,
                                                     is_direct_hardware_device(device->name));
        state->watchdog = std::move(watchdog);
        promotion = std::move(worker);
    }
    // These sizes cap the frames rendered at once; the callback splits a larger device buffer into
    // pieces of at most this many frames.
    state->left.assign(frames, 0.0f);
    state->right.assign(frames, 0.0f);
    state->channels = channels;
    state->buffer_frames = frames;
    state->sample_rate = format->sample_rate;

    // E6.
    StreamConfig stream_config{frames, format->sample_rate, channels};
    auto stream = open_stream_for_format(*device, stream_config, format->format, state, status);
    if (!stream) {
        const OutputError fixed = std::move(stream.error());
        // The second attempt leaves the buffer size to the backend. The callback state needs no
        // change, because the callback copes with a buffer of any length.
        stream_config.buffer_frames.reset();
        stream = open_stream_for_format(*device, stream_config, format->format, state, status);
        if (!stream) {
            return std::unexpected(OutputError::stream(
                fmt::format("output stream failed with fixed buffer ({}); default buffer also "
                            "failed: {}",
                            fixed.to_string(), stream.error().to_string())));
        }
    }

    // E7. A stream that cannot start is closed here: reporting it Ready
    // would leave the player waiting on a silent device.
    if (auto started = stream->play(); !started) {
        return std::unexpected(OutputError::stream(std::move(started.error())));
    }
    return OpenedOutput{std::move(*stream),
                        StreamInfo{device->name, format->sample_rate, frames, channels},
                        std::move(promotion)};
}

// True for a definition of type hw, or a plug whose slave is hw itself; a failed lookup or another
// type gives false.
bool is_direct_hardware_device(std::string_view name) {
    // H1.
    if (name.find('\0') != std::string_view::npos) return false;
    // The lookup needs a terminated string, which a view does not promise. With an embedded NUL
    // ruled out above, c_str() stands for the whole name.
    const std::string key(name);
    // H2.
    SilenceAlsaErrors quiet;
    snd_config_t* top = nullptr;
    if (snd_config_update_ref(&top) < 0) return false;
    // H3.
    bool direct = false;
    snd_config_t* definition = nullptr;
    if (snd_config_search_definition(top, "pcm", key.c_str(), &definition) >= 0) {
        const auto type = string_node(definition, "type");
        if (type == "hw") {
            direct = true;
        } else if (type == "plug") {
            direct = string_node(definition, "slave.pcm.type") == "hw";
        }
        // The search hands over a definition that must be deleted here, apart from the reference
        // on top. The type view points into it, so the answer is settled before this call.
        snd_config_delete(definition);
    }
    snd_config_unref(top);
    return direct;
}

}  // namespace cpal
