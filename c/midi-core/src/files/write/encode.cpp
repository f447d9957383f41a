#include "midi/files/write/encode.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "smf_bytes.hpp"

namespace midi {
namespace {

// Working record of one track's timed events, ranked so that at one tick
// note offs come first, then controller changes, then note ons.
struct TimedEvent {
    std::uint64_t tick;
    std::int32_t rank;
    MessageKind kind;
    std::uint8_t data1;
    std::uint8_t data2;
};

constexpr std::int32_t kRankNoteOff = 0;
constexpr std::int32_t kRankController = 1;
constexpr std::int32_t kRankNoteOn = 2;

MidiMessage channel_message(MessageKind kind, std::uint8_t channel, std::uint8_t data1,
                            std::uint8_t data2) {
    MidiMessage m;
    m.kind = kind;
    m.channel = channel;
    m.data1 = data1;
    m.data2 = data2;
    return m;
}

MidiMessage meta_message(MessageKind kind) {
    MidiMessage m;
    m.kind = kind;
    return m;
}

MidiMessage track_name(std::string_view name) {
    MidiMessage m = meta_message(MessageKind::TrackName);
    m.text = name;
    return m;
}

bool note_is_valid(const MidiNote& note, std::uint64_t length_ticks) {
    return note.start_tick < note.end_tick && note.end_tick <= length_ticks && note.key < 128 &&
           note.velocity != 0 && note.velocity < 128;
}

// Rough size of a chunk, so that the file is built in one buffer.
std::size_t estimated_chunk_bytes(const MidiTrack& track, std::size_t controls) {
    return 32 + track.name.size() + 8 * track.notes.size() + 5 * controls;
}

}  // namespace

std::string_view invalid_reason_text(InvalidReason reason) {
    switch (reason) {
        case InvalidReason::TempoOrPpq:
            return "tempo or PPQ outside SMF bounds";
        case InvalidReason::ChannelOrProgram:
            return "channel or program outside MIDI bounds";
        case InvalidReason::NoteInterval:
            return "invalid note pitch, velocity or tick interval";
        case InvalidReason::Control:
            return "invalid control track, tick, controller or value";
    }
    return "invalid SMF export";
}

std::string MidiExportError::to_string() const {
    switch (kind) {
        case Kind::InvalidInput:
            return fmt::format("invalid SMF export: {}", invalid_reason_text(reason));
        case Kind::SizeBounds:
            return "SMF export exceeds its supported size bounds";
        case Kind::EncodingFailed:
            return fmt::format("SMF encoding failed: {}", encoder_text);
    }
    return "SMF encoding failed";
}

std::expected<void, MidiExportError> check_midi_export(const MidiExport& export_) {
    const MidiHeader& header = export_.header;
    if (header.ticks_per_quarter <= 0 || header.tempo < 1 || header.tempo > kMaxTempo) {
        return std::unexpected(MidiExportError::invalid(InvalidReason::TempoOrPpq));
    }
    if (export_.tracks.empty() || export_.tracks.size() > kMaxTracks) {
        return std::unexpected(MidiExportError::size_bounds());
    }
    if (header.length_ticks > kMaxLengthTicks || export_.controls.size() > kMaxControls) {
        return std::unexpected(MidiExportError::size_bounds());
    }
    std::size_t notes = 0;
    for (const MidiTrack& track : export_.tracks) {
        notes += track.notes.size();
        if (notes > kMaxNotes || track.name.size() > kMaxNameBytes) {
            return std::unexpected(MidiExportError::size_bounds());
        }
        if (track.channel > 15 || (track.program && *track.program >= 128)) {
            return std::unexpected(MidiExportError::invalid(InvalidReason::ChannelOrProgram));
        }
        for (const MidiNote& note : track.notes) {
            if (!note_is_valid(note, header.length_ticks)) {
                return std::unexpected(MidiExportError::invalid(InvalidReason::NoteInterval));
            }
        }
    }
    for (const MidiControl& control : export_.controls) {
        if (control.track >= export_.tracks.size() || control.tick > header.length_ticks ||
            control.controller >= 128 || control.value >= 128) {
            return std::unexpected(MidiExportError::invalid(InvalidReason::Control));
        }
    }
    return {};
}

void push_with_delta(TrackEvents& events, std::uint64_t previous_tick, std::uint64_t tick,
                     const MidiMessage& message) {
    std::uint64_t delta = tick > previous_tick ? tick - previous_tick : 0;
    while (delta > kMaxDelta) {
        events.push_back({kMaxDelta, meta_message(MessageKind::Text)});
        delta -= kMaxDelta;
    }
    events.push_back({static_cast<std::uint32_t>(delta), message});
}

TrackEvents build_conductor_track(const MidiHeader& header) {
    TrackEvents events;
    events.reserve(3);
    events.push_back({0, track_name("Tempo")});
    MidiMessage tempo = meta_message(MessageKind::SetTempo);
    tempo.tempo = header.tempo;
    events.push_back({0, tempo});
    push_with_delta(events, 0, header.length_ticks, meta_message(MessageKind::EndOfTrack));
    return events;
}

TrackEvents build_part_track(const MidiHeader& header, const MidiTrack& track,
                             std::span<const MidiControl> controls) {
    std::vector<TimedEvent> timed;
    timed.reserve(2 * track.notes.size() + controls.size());
    for (const MidiNote& note : track.notes) {
        timed.push_back(
            {note.start_tick, kRankNoteOn, MessageKind::NoteOn, note.key, note.velocity});
        timed.push_back({note.end_tick, kRankNoteOff, MessageKind::NoteOff, note.key, 0});
    }
    for (const MidiControl& control : controls) {
        timed.push_back({control.tick, kRankController, MessageKind::Controller, control.controller,
                         control.value});
    }
    // (tick, rank) is a strict weak order, so the library's stable sort serves.
    std::stable_sort(timed.begin(), timed.end(), [](const TimedEvent& a, const TimedEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.rank < b.rank;
    });

    TrackEvents events;
    events.reserve(3 + timed.size());
    events.push_back({0, track_name(track.name)});
    if (track.program) {
        events.push_back(
            {0, channel_message(MessageKind::ProgramChange, track.channel, *track.program, 0)});
    }
    std::uint64_t previous = 0;
    for (const TimedEvent& t : timed) {
        push_with_delta(events, previous, t.tick,
                        channel_message(t.kind, track.channel, t.data1, t.data2));
        previous = t.tick;
    }
    push_with_delta(events, previous, header.length_ticks, meta_message(MessageKind::EndOfTrack));
    return events;
}

std::expected<std::vector<std::uint8_t>, MidiExportError> encode_midi_export(
    const MidiExport& export_) {
    if (auto checked = check_midi_export(export_); !checked) {
        return std::unexpected(checked.error());
    }

    // Controls per track, in input order within each track.
    std::vector<std::vector<MidiControl>> controls(export_.tracks.size());
    for (const MidiControl& control : export_.controls) {
        controls[static_cast<std::size_t>(control.track)].push_back(control);
    }

    std::size_t estimate = 14 + 32;
    for (std::size_t i = 0; i < export_.tracks.size(); ++i) {
        estimate += estimated_chunk_bytes(export_.tracks[i], controls[i].size());
    }
    std::vector<std::uint8_t> out;
    out.reserve(estimate);

    const auto fail = [](std::string text) {
        return std::unexpected(MidiExportError::encoding_failed(std::move(text)));
    };
    if (auto r = smf::append_header_chunk(out, export_.tracks.size() + 1,
                                          export_.header.ticks_per_quarter);
        !r) {
        return fail(std::move(r.error()));
    }
    if (auto r = smf::append_track_chunk(out, build_conductor_track(export_.header)); !r) {
        return fail(std::move(r.error()));
    }
    for (std::size_t i = 0; i < export_.tracks.size(); ++i) {
        const TrackEvents events = build_part_track(export_.header, export_.tracks[i], controls[i]);
        if (auto r = smf::append_track_chunk(out, events); !r) {
            return fail(std::move(r.error()));
        }
    }
    return out;
}

}  // namespace midi
