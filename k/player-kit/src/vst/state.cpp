/*
 * Saves and loads the plug-in state through a host stream. The stream holds a four-byte length,
 * lowest byte first, and then that many bytes of payload. get_state encodes under the application
 * mutex and writes after releasing it; set_state reads the whole payload before it locks. The
 * mutex is therefore not held during stream calls, and a cut-off stream never reaches
 * restore_state.
 */
#include "player_kit/vst/state.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "player_kit/vst/instance.hpp"
#include "vst3/com/object.hpp"

namespace player_kit::vst {
namespace {

// Stream calls count in signed 32-bit numbers, so a longer transfer is split into calls of at most
// this size.
constexpr std::size_t kLargestCall = std::numeric_limits<vst3::int32>::max();

// Repeats short reads until the buffer is full: if 10 bytes are wanted and 6 arrive, the next call
// asks for 4. A count of 0 succeeds without touching the stream.
bool read_exactly(vst3::IBStream& stream, std::uint8_t* buffer, std::size_t count) {
    while (count > 0) {
        const auto ask = static_cast<vst3::int32>(std::min(count, kLargestCall));
        vst3::int32 got = 0;
        const vst3::tresult result = stream.read(buffer, ask, &got);
        // kResultFalse is let through because a stream may answer so on a short read; the byte
        // count decides whether there was progress.
        if (result != vst3::kResultOk && result != vst3::kResultFalse) return false;
        // A count of 0 would repeat the loop forever, and one above the request would move the
        // pointer past the buffer and wrap count.
        if (got < 1 || got > ask) return false;
        buffer += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_exactly(vst3::IBStream& stream, const std::uint8_t* buffer, std::size_t count) {
    while (count > 0) {
        const auto ask = static_cast<vst3::int32>(std::min(count, kLargestCall));
        vst3::int32 put = 0;
        // The interface takes a mutable buffer; the stream only reads it.
        const vst3::tresult result = stream.write(const_cast<std::uint8_t*>(buffer), ask, &put);
        // Stricter than reading: only kResultOk counts, and each call must take at least one byte.
        if (result != vst3::kResultOk || put < 1 || put > ask) return false;
        buffer += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, vst3::tresult> read_state_chunk(vst3::IBStream& stream) {
    std::array<std::uint8_t, 4> length_bytes{};
    if (!read_exactly(stream, length_bytes.data(), length_bytes.size())) {
        return std::unexpected(vst3::kInvalidArgument);
    }
    // Bytes 44, 1, 0, 0 give 44 + 256 = 300. Each byte is widened to unsigned first, so shifting
    // the last one by 24 cannot reach a sign bit.
    const std::uint32_t length = static_cast<std::uint32_t>(length_bytes[0]) |
                                 static_cast<std::uint32_t>(length_bytes[1]) << 8 |
                                 static_cast<std::uint32_t>(length_bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(length_bytes[3]) << 24;
    // Checked before the allocation, so a damaged length cannot demand a huge buffer.
    if (length > kStateChunkLimit) return std::unexpected(vst3::kInvalidArgument);
    std::vector<std::uint8_t> payload(length);
    if (!read_exactly(stream, payload.data(), payload.size())) {
        return std::unexpected(vst3::kInvalidArgument);
    }
    return payload;
}

vst3::tresult write_state_chunk(vst3::IBStream& stream, std::span<const std::uint8_t> payload) {
    // The same limit as in reading, so that any chunk written here is also accepted when it is
    // loaded.
    if (payload.size() > kStateChunkLimit) return vst3::kInvalidArgument;
    const auto length = static_cast<std::uint32_t>(payload.size());
    const std::array<std::uint8_t, 4> length_bytes{
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    // A failed length stops the call before the payload. An empty payload writes just the four
    // length bytes.
    if (!write_exactly(stream, length_bytes.data(), length_bytes.size()) ||
        !write_exactly(stream, payload.data(), payload.size())) {
        return vst3::kResultFalse;
    }
    return vst3::kResultOk;
}

vst3::tresult get_state(PluginInstance& instance, vst3::IBStream* stream) noexcept {
    return vst3::guarded(vst3::kResultFalse, [&]() -> vst3::tresult {
        // 1. The host sees pending level edits before the state.
        flush_edits(*instance.edits);
        // 2, 3.
        std::optional<std::string> encoded;
        {
            // The lock lasts only for the encoding. The result is a string of its own, so it can
            // be written after the block ends.
            auto app = instance.application->mutex.lock();
            if (!app) return vst3::kResultFalse;
            encoded = encode_state(*instance.application);
        }
        if (!encoded) return vst3::kResultFalse;
        // 4, 5, 6.
        if (stream == nullptr) return vst3::kInvalidArgument;
        return write_state_chunk(
            *stream,
            std::span(reinterpret_cast<const std::uint8_t*>(encoded->data()), encoded->size()));
    });
}

vst3::tresult set_state(PluginInstance& instance, vst3::IBStream* stream) noexcept {
    return vst3::guarded(vst3::kResultFalse, [&]() -> vst3::tresult {
        if (stream == nullptr) return vst3::kInvalidArgument;
        auto payload = read_state_chunk(*stream);
        // Returns before the lock, so a bad chunk leaves the current state as it was.
        if (!payload) return payload.error();
        auto app = instance.application->mutex.lock();
        if (!app) return vst3::kResultFalse;
        return restore_state(*instance.application, *payload) ? vst3::kResultOk
                                                              : vst3::kResultFalse;
    });
}

}  // namespace player_kit::vst
