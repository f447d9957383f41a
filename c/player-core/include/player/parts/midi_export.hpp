#pragma once
// Export of one part's score as a Standard MIDI File (format 1): a tempo
// track, then one track for keys, bass or drums, or six for the guitar (one
// per string). Nothing is written to disk here; the caller's file job does.
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "player/error.hpp"
#include "player/parts/score.hpp"

namespace player {

// The file's bytes, or the writer's refusal as an `Error` of kind MidiExport
// whose text is the writer's message. Only reads the score; safe from any
// thread while others read the same score.
std::expected<std::vector<std::uint8_t>, Error> export_take_midi(const Score& score,
                                                                 std::string_view track_name);

}  // namespace player
