#pragma once
// The property that the state-chunk fuzzer and its corpus test check: any
// bytes a host hands to setState either fail to read or decode with an
// error, or give a document that passes the document check. A broken
// property aborts, so the fuzzer records the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <utility>

#include "player/session/document_file.hpp"
#include "player_kit/vst/application.hpp"
#include "player_kit/vst/state.hpp"
#include "vst3_host/com/stream.hpp"

namespace player_kit::vst::fuzzing {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "state chunk property broken: %s\n", what);
    std::abort();
}

// The decoded document, when the chunk gives one.
inline std::optional<player::Document> check_state_chunk(std::span<const std::uint8_t> bytes) {
    vst3_host::HostStream* stream = vst3_host::HostStream::create(bytes);
    auto payload = read_state_chunk(*stream);
    stream->release();
    if (!payload) {
        if (payload.error() != vst3::kInvalidArgument) broken("a read failure other than 2");
        return std::nullopt;
    }
    if (payload->size() > kStateChunkLimit) broken("a payload over the limit");
    auto document = decode_state_payload(*payload);
    if (!document) {
        if (document.error().to_string().empty()) broken("an error without text");
        return std::nullopt;
    }
    if (!player::check_document(*document, player::kDrumsProfile)) {
        broken("a document that fails the check");
    }
    return std::move(*document);
}

}  // namespace player_kit::vst::fuzzing
