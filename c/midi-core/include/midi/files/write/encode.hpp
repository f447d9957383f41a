#pragma once
// Standard MIDI File writer: checks a multi-track performance in ticks and
// encodes it in memory as a format 1 file (a conductor track with the tempo,
// then one chunk per track). Pure functions; safe from any thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace midi {

// Bounds of a `MidiExport`; everything beyond them is refused before encoding.
inline constexpr std::uint64_t kMaxLengthTicks = 4'294'967'295;
inline constexpr std::uint32_t kMaxTempo = 16'777'215;  // three bytes of set tempo
inline constexpr std::size_t kMaxTracks = 128;
inline constexpr std::size_t kMaxNameBytes = 1024;
inline constexpr std::size_t kMaxNotes = 262'144;  // over all tracks together
inline constexpr std::size_t kMaxControls = 262'144;
// Largest delta time that fits four variable-length bytes; longer gaps are
// bridged with empty text events.
inline constexpr std::uint32_t kMaxDelta = 268'435'455;

struct MidiHeader {
    std::uint64_t length_ticks = 0;        // every track ends here
    std::uint32_t tempo = 500'000;         // microseconds per quarter note
    std::int16_t ticks_per_quarter = 960;  // the file's division
    bool operator==(const MidiHeader&) const = default;
};

struct MidiNote {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    bool operator==(const MidiNote&) const = default;
};

struct MidiTrack {
    std::string name;  // bytes, written as they are
    std::vector<MidiNote> notes;
    std::optional<std::uint8_t> program;
    std::uint8_t channel = 0;
    bool operator==(const MidiTrack&) const = default;
};

struct MidiControl {
    std::uint64_t track = 0;  // index into `MidiExport::tracks`
    std::uint64_t tick = 0;
    std::uint8_t controller = 0;
    std::uint8_t value = 0;
    bool operator==(const MidiControl&) const = default;
};

struct MidiExport {
    MidiHeader header;
    std::vector<MidiTrack> tracks;
    std::vector<MidiControl> controls;  // shared by all tracks, addressed by index
    bool operator==(const MidiExport&) const = default;
};

// The fixed reasons of an invalid export.
enum class InvalidReason : std::uint8_t {
    TempoOrPpq,        // "tempo or PPQ outside SMF bounds"
    ChannelOrProgram,  // "channel or program outside MIDI bounds"
    NoteInterval,      // "invalid note pitch, velocity or tick interval"
    Control,           // "invalid control track, tick, controller or value"
};

struct MidiExportError {
    enum class Kind : std::uint8_t {
        InvalidInput,    // "invalid SMF export: {reason}"
        SizeBounds,      // "SMF export exceeds its supported size bounds"
        EncodingFailed,  // "SMF encoding failed: {encoder_text}"
    };
    Kind kind = Kind::InvalidInput;
    InvalidReason reason = InvalidReason::TempoOrPpq;  // InvalidInput only
    std::string encoder_text;                          // EncodingFailed only

    static MidiExportError invalid(InvalidReason reason) {
        return {Kind::InvalidInput, reason, {}};
    }
    static MidiExportError size_bounds() { return {Kind::SizeBounds, {}, {}}; }
    static MidiExportError encoding_failed(std::string text) {
        return {Kind::EncodingFailed, {}, std::move(text)};
    }

    std::string to_string() const;
    bool operator==(const MidiExportError&) const = default;
};

std::string_view invalid_reason_text(InvalidReason reason);

// One message of a track chunk.
enum class MessageKind : std::uint8_t {
    NoteOff,        // channel, data1 = key (velocity 0)
    NoteOn,         // channel, data1 = key, data2 = velocity
    Controller,     // channel, data1 = controller, data2 = value
    ProgramChange,  // channel, data1 = program
    TrackName,      // text
    SetTempo,       // tempo
    Text,           // empty text, the gap filler
    EndOfTrack,
};

struct MidiMessage {
    MessageKind kind = MessageKind::EndOfTrack;
    std::uint8_t channel = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t tempo = 0;
    // Track name bytes; views the export's track name (or a literal), so an
    // event list lives no longer than the export it was built from.
    std::string_view text;
    bool operator==(const MidiMessage&) const = default;
};

struct MidiEvent {
    std::uint32_t delta = 0;  // at most kMaxDelta
    MidiMessage message;
    bool operator==(const MidiEvent&) const = default;
};

using TrackEvents = std::vector<MidiEvent>;

// The first failure of the export against the bounds above, in a fixed order.
std::expected<void, MidiExportError> check_midi_export(const MidiExport& export_);

// The complete file, or the error; never partial bytes.
std::expected<std::vector<std::uint8_t>, MidiExportError> encode_midi_export(
    const MidiExport& export_);

// Track name "Tempo", the set tempo and the end of track at `length_ticks`.
TrackEvents build_conductor_track(const MidiHeader& header);

// Name, optional program change, then notes and `controls` (those addressed
// to this track, in input order) sorted stably by tick and rank (note off,
// controller, note on), then the end of track at `length_ticks`.
TrackEvents build_part_track(const MidiHeader& header, const MidiTrack& track,
                             std::span<const MidiControl> controls);

// Appends `message` at `tick`, `previous_tick` being the tick of the event
// before it; gaps beyond kMaxDelta are bridged with empty text events.
void push_with_delta(TrackEvents& events, std::uint64_t previous_tick, std::uint64_t tick,
                     const MidiMessage& message);

}  // namespace midi
