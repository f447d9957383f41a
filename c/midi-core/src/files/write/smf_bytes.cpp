/*
 * Appends header and track chunks to the caller's byte vector and returns a text when a value
 * cannot be stored. On such an error both chunk functions leave the vector as they found it: the
 * header is checked before its first byte is written, and a track chunk is cut back to where it
 * began. Fixed-size numbers go out most significant byte first. A track's length is known only
 * once its events are written, so it is filled in last.
 */
#include "smf_bytes.hpp"

#include <fmt/format.h>

#include <limits>

namespace midi::smf {
namespace {

// Four groups of seven bits make 28 bits, so the limit is 2^28 - 1. append_vlq would drop higher
// bits, hence the comparison with this limit before each call.
constexpr std::uint32_t kVlqLimit = kMaxDelta;
// Negative, so no real status byte can equal it and the next channel message writes its status in
// full.
constexpr int kNoStatus = -1;

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Status nibble of a channel message, or 0 for a meta event.
std::uint8_t channel_status(MessageKind kind) {
    // The nonzero results leave the low four bits free for the channel: 0x90 with channel 9
    // becomes 0x99.
    switch (kind) {
        case MessageKind::NoteOff:
            return 0x80;
        case MessageKind::NoteOn:
            return 0x90;
        case MessageKind::Controller:
            return 0xB0;
        case MessageKind::ProgramChange:
            return 0xC0;
        default:
            return 0;
    }
}

}  // namespace

void append_vlq(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Seven bits per byte, most significant group first, no leading zero groups.
    std::uint8_t groups[4];
    int n = 0;
    do {
        // Groups are collected lowest first and written in reverse, with the top bit set on all
        // but the last byte to say that more follow. 480 splits into 0x60 and 0x03 and is written
        // as 83 60. The body runs once even for 0, which gives the single byte 00.
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 4);
    for (int i = n - 1; i > 0; --i) out.push_back(static_cast<std::uint8_t>(groups[i] | 0x80));
    out.push_back(groups[0]);
}

std::expected<void, std::string> append_header_chunk(std::vector<std::uint8_t>& out,
                                                     std::size_t chunk_count,
                                                     std::int16_t division) {
    if (chunk_count > std::numeric_limits<std::uint16_t>::max()) {
        return std::unexpected(fmt::format("{} track chunks do not fit the header", chunk_count));
    }
    // With its top bit set, this field would mean SMPTE time instead of ticks per quarter note, so
    // negative values cannot pass.
    if (division <= 0) {
        return std::unexpected(fmt::format("division {} is not ticks per quarter", division));
    }
    out.insert(out.end(), {'M', 'T', 'h', 'd'});
    // Length of the rest of the chunk: format, chunk count and division, two bytes each.
    append_u32(out, 6);
    append_u16(out, 1);
    append_u16(out, static_cast<std::uint16_t>(chunk_count));
    append_u16(out, static_cast<std::uint16_t>(division));
    return {};
}

std::expected<void, std::string> append_track_chunk(std::vector<std::uint8_t>& out,
                                                    std::span<const MidiEvent> events) {
    const std::size_t chunk_start = out.size();
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    const std::size_t body_start = out.size();
    int last_status = kNoStatus;
    for (const MidiEvent& event : events) {
        if (event.delta > kVlqLimit) {
            out.resize(chunk_start);
            return std::unexpected(
                fmt::format("delta time {} exceeds four variable-length bytes", event.delta));
        }
        append_vlq(out, event.delta);
        const MidiMessage& m = event.message;
        if (const std::uint8_t high = channel_status(m.kind); high != 0) {
            // A channel above 15 would spill into the message type, and a data byte above 127
            // would be read as a status byte.
            if (m.channel > 0x0F || m.data1 > 0x7F || m.data2 > 0x7F) {
                out.resize(chunk_start);
                return std::unexpected(std::string("channel message data outside 0..=127"));
            }
            const int status = high | m.channel;
            // Two note ons in a row on channel 9 write 0x99 once; a reader applies the last status
            // to data bytes that come without one.
            if (status != last_status) out.push_back(static_cast<std::uint8_t>(status));
            last_status = status;
            out.push_back(m.data1);
            switch (m.kind) {
                case MessageKind::NoteOff:
                    out.push_back(0);
                    break;
                case MessageKind::NoteOn:
                case MessageKind::Controller:
                    out.push_back(m.data2);
                    break;
                default:
                    break;  // program change has one data byte
            }
            continue;
        }
        last_status = kNoStatus;  // every meta event clears running status
        switch (m.kind) {
            case MessageKind::TrackName:
                if (m.text.size() > kVlqLimit) {
                    out.resize(chunk_start);
                    return std::unexpected(
                        fmt::format("meta payload of {} bytes exceeds four variable-length bytes",
                                    m.text.size()));
                }
                out.insert(out.end(), {0xFF, 0x03});
                append_vlq(out, static_cast<std::uint32_t>(m.text.size()));
                out.insert(out.end(), m.text.begin(), m.text.end());
                break;
            case MessageKind::SetTempo:
                if (m.tempo > kMaxTempo) {
                    out.resize(chunk_start);
                    return std::unexpected(fmt::format("tempo {} exceeds three bytes", m.tempo));
                }
                out.insert(out.end(), {0xFF, 0x51, 0x03});
                out.push_back(static_cast<std::uint8_t>(m.tempo >> 16));
                out.push_back(static_cast<std::uint8_t>(m.tempo >> 8));
                out.push_back(static_cast<std::uint8_t>(m.tempo));
                break;
            case MessageKind::Text:
                out.insert(out.end(), {0xFF, 0x01, 0x00});
                break;
            case MessageKind::EndOfTrack:
                // No end is added on its own, so the caller's list has to finish with this event.
                out.insert(out.end(), {0xFF, 0x2F, 0x00});
                break;
            default:
                break;
        }
    }
    const std::size_t body = out.size() - body_start;
    if (body > std::numeric_limits<std::uint32_t>::max()) {
        out.resize(chunk_start);
        return std::unexpected(
            fmt::format("track chunk of {} bytes exceeds its length field", body));
    }
    const auto length = static_cast<std::uint32_t>(body);
    // The length field ends where the body begins, so it is addressed backwards from there.
    // Indexes remain right even if the vector was reallocated while growing. A body of 23 bytes
    // gives 00 00 00 17.
    out[body_start - 4] = static_cast<std::uint8_t>(length >> 24);
    out[body_start - 3] = static_cast<std::uint8_t>(length >> 16);
    out[body_start - 2] = static_cast<std::uint8_t>(length >> 8);
    out[body_start - 1] = static_cast<std::uint8_t>(length);
    return {};
}

}  // namespace midi::smf
