/*
 * Turns the stereo float blocks that the render produces into the device's interleaved samples, in
 * whichever type the buffer holds. The DeviceBuffer overload picks the sample type; the template
 * then renders into state.left and state.right a chunk at a time and converts each frame with
 * convert_sample. Every chunk reuses those two vectors, so one chunk must be written out before
 * the next is rendered.
 */
#include "cpal/device/callback/buffer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "base/numeric.hpp"

namespace cpal {
namespace {

// The clamped value in the signed type of T's width.
template <class S>
S signed_sample(float v) noexcept {
    if constexpr (std::is_same_v<S, std::int8_t>) {
        // At v = 1.0 the product is 128, one above the int8 maximum, so the cast has to saturate
        // to 127; -1.0 gives exactly -128. The wider types meet the same edge.
        return base::sat_cast<std::int8_t>(v * 128.0f);
    } else if constexpr (std::is_same_v<S, std::int16_t>) {
        return base::sat_cast<std::int16_t>(v * 32768.0f);
    } else if constexpr (std::is_same_v<S, std::int32_t>) {
        return base::sat_cast<std::int32_t>(v * 2147483648.0f);
    } else {
        return base::sat_cast<std::int64_t>(v * 9223372036854775808.0f);
    }
}

}  // namespace

template <class T>
T convert_sample(float value) noexcept {
    // std::clamp would let NaN through, so non-finite input becomes silence first; an infinity
    // therefore gives 0 and not full scale.
    float v = std::isfinite(value) ? value : 0.0f;
    v = std::clamp(v, -1.0f, 1.0f);
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else if constexpr (std::is_same_v<T, double>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_signed_v<T>) {
        return signed_sample<T>(v);
    } else {
        using S = std::make_signed_t<T>;
        // Adding half the range in the unsigned type: -2^(n-1) becomes 0.
        constexpr T half = T{1} << (sizeof(T) * 8 - 1);
        // For uint8, 0.0 gives 0 + 128 = 128, while -1.0 gives -128, which is 128 as unsigned, and
        // 128 + 128 wraps to 0.
        return static_cast<T>(static_cast<T>(signed_sample<S>(v)) + half);
    }
}

template <class T>
void fill_device_buffer(DeviceCallbackState& state, std::span<T> buffer) noexcept {
    const std::size_t c = std::max<std::size_t>(state.channels, 1);
    const T silence = convert_sample<T>(0.0f);

    // X1.
    if (state.watchdog) {
        observe_playback_clock(state.watchdog, buffer.size() / c, state.sample_rate);
    }

    // X2.
    const std::size_t chunk = std::min(
        {static_cast<std::size_t>(state.buffer_frames), state.left.size(), state.right.size()});
    if (chunk == 0 || !state.render) {
        std::fill(buffer.begin(), buffer.end(), silence);
        return;
    }

    // X3, X4.
    const std::size_t piece = chunk > std::numeric_limits<std::size_t>::max() / c
                                  ? std::numeric_limits<std::size_t>::max()
                                  : chunk * c;
    std::size_t at = 0;
    while (at < buffer.size()) {
        // Neither chunk nor c is zero here, so m is at least 1 and the loop advances. With c = 2,
        // chunk = 4 and 19 samples, the passes take 8, 8 and 3; the last renders one frame and
        // pads one sample. f never exceeds chunk, which keeps both first(f) calls in range.
        const std::size_t m = std::min(piece, buffer.size() - at);
        const std::size_t f = m / c;
        if (f >= 1) {
            player::render_device_block(*state.render, std::span(state.left).first(f),
                                        std::span(state.right).first(f));
        }
        T* out = buffer.data() + at;
        for (std::size_t i = 0; i < f; ++i) {
            const float l = state.left[i];
            const float r = state.right[i];
            if (c == 1) {
                *out++ = convert_sample<T>((l + r) * 0.5f);
                continue;
            }
            *out++ = convert_sample<T>(l);
            *out++ = convert_sample<T>(r);
            for (std::size_t ch = 2; ch < c; ++ch) *out++ = convert_sample<T>(0.0f);
        }
        for (std::size_t i = f * c; i < m; ++i) *out++ = silence;
        at += m;
    }
}

void fill_device_buffer(DeviceCallbackState& state, DeviceBuffer buffer) noexcept {
    std::visit([&](auto samples) { fill_device_buffer(state, samples); }, buffer);
}

#define CPAL_SAMPLE_TYPE(T)                       \
    template T convert_sample<T>(float) noexcept; \
    template void fill_device_buffer<T>(DeviceCallbackState&, std::span<T>) noexcept;
CPAL_SAMPLE_TYPE(std::int8_t)
CPAL_SAMPLE_TYPE(std::int16_t)
CPAL_SAMPLE_TYPE(std::int32_t)
CPAL_SAMPLE_TYPE(std::int64_t)
CPAL_SAMPLE_TYPE(std::uint8_t)
CPAL_SAMPLE_TYPE(std::uint16_t)
CPAL_SAMPLE_TYPE(std::uint32_t)
CPAL_SAMPLE_TYPE(std::uint64_t)
CPAL_SAMPLE_TYPE(float)
CPAL_SAMPLE_TYPE(double)
#undef CPAL_SAMPLE_TYPE

}  // namespace cpal
