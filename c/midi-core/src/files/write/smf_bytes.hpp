#pragma once
// Byte level of a Standard MIDI File: header chunk, track chunks with
// variable-length delta times and running status. Refuses only what the
// format's size fields cannot hold; the export's own bounds are checked
// before anything reaches this level.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "midi/files/write/encode.hpp"

namespace midi::smf {

// Appends "MThd" with format 1, the chunk count and the division.
std::expected<void, std::string> append_header_chunk(std::vector<std::uint8_t>& out,
                                                     std::size_t chunk_count,
                                                     std::int16_t division);

// Appends one "MTrk" chunk holding `events`.
std::expected<void, std::string> append_track_chunk(std::vector<std::uint8_t>& out,
                                                    std::span<const MidiEvent> events);

// Bytes of a variable-length quantity (one to four; the value at most
// kMaxDelta).
void append_vlq(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace midi::smf
