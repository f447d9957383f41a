// The plug-in's state chunk, as a host hands it to setState.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_properties/properties.hpp"
#include "player/session/document_file.hpp"
#include "player_kit/vst/application.hpp"
#include "player_kit/vst/state.hpp"
#include "vst3_host/com/stream.hpp"

namespace fuzz_properties {

std::string check_state_chunk(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    vst3_host::HostStream* stream =
        vst3_host::HostStream::create(std::span<const std::uint8_t>(data, bytes.size()));
    // The stream is given back with `release()` straight after the read, ahead of every return, so
    // no early exit can leak it. The steps below work from `payload` alone.
    auto payload = player_kit::vst::read_state_chunk(*stream);
    stream->release();
    if (!payload) {
        // Unlike the document reader, this one reports a bare result code, and only this code
        // counts as a proper refusal.
        if (payload.error() != vst3::kInvalidArgument) return "a read failure other than 2";
        return {};
    }
    // A payload of exactly the limit is still accepted.
    if (payload->size() > player_kit::vst::kStateChunkLimit) return "a payload over the limit";
    const auto document = player_kit::vst::decode_state_payload(*payload);
    if (!document) {
        if (document.error().to_string().empty()) return "a refusal without a message";
        return {};
    }
    // The decoded document is checked against the drums profile only.
    if (!player::check_document(*document, player::kDrumsProfile)) {
        return "a decoded document fails its check";
    }
    return {};
}

}  // namespace fuzz_properties
