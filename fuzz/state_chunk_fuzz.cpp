// libFuzzer entry for the plug-in's state-chunk reader: `make fuzz`.
#include "state_chunk_fuzz.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    player_kit::vst::fuzzing::check_state_chunk(std::span(data, size));
    return 0;
}
