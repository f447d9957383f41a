#pragma once
// The state chunk: the player's performance document behind a 32-bit
// little-endian length, the same chunk for the component's and the
// controller's state calls. Payloads are read completely before the
// application sees them, so a short or failing stream never leaves half a
// document applied.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vst3/abi/stream.hpp"
#include "vst3/abi/types.hpp"

namespace player_kit::vst {

struct PluginInstance;

// The largest payload a chunk carries.
inline constexpr std::uint32_t kStateChunkLimit = 32'768;

// Reads the length and then exactly that many bytes; a read must report
// between 1 and the count asked for. A failed read or a length above the
// limit gives kInvalidArgument.
std::expected<std::vector<std::uint8_t>, vst3::tresult> read_state_chunk(vst3::IBStream& stream);

// Writes the length and the payload; each write must answer kResultOk and
// report between 1 and the count asked for, else kResultFalse.
vst3::tresult write_state_chunk(vst3::IBStream& stream, std::span<const std::uint8_t> payload);

// IComponent and IEditController getState: flushes the edit queue, then
// saves the document.
vst3::tresult get_state(PluginInstance& instance, vst3::IBStream* stream) noexcept;
// IComponent setState, IEditController setState and setComponentState.
vst3::tresult set_state(PluginInstance& instance, vst3::IBStream* stream) noexcept;

}  // namespace player_kit::vst
