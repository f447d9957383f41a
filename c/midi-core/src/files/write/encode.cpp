/*
 * Turns an export into file bytes in three stages: the bounds are checked once, each track becomes
 * a list of events with delta times, and the smf functions append that list to one output buffer
 * as a chunk. The conductor goes first, then the parts in input order. The track builders test no
 * bounds themselves and rely on the check for control indexes in range and for notes and controls
 * that end within the length. The first error at any stage is returned in place of the buffer.
 */
#include "midi/files/write/encode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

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

// A note lasts at least one tick and may end exactly at the length: with a length of 15360, a note
// from 0 to 15360 passes. Velocity 0 is refused because MIDI reads a note on with velocity 0 as a
// note off.
bool note_is_valid(const MidiNote& note, std::uint64_t length_ticks) {
    return note.start_tick < note.end_tick && note.end_tick <= length_ticks && note.key < 128 &&
           note.velocity != 0 && note.velocity < 128;
}

// Rough size of a chunk, so that the file is built in one buffer.
std::size_t estimated_chunk_bytes(const MidiTrack& track, std::size_t controls) {
    // The result only sizes a reservation, so a low guess costs a reallocation, not correctness.
    // Eight bytes hold a note on and a note off of four bytes each, with one-byte deltas and no
    // running status.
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

// The first failing test decides the error, so the order of the tests is part of the behaviour:
// header values, then counts and length, then each track in turn (sizes, channel and program,
// notes), then the controls. A bad note in an earlier track is therefore reported before an
// overlong name in a later one.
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
    // The running total is tested before a track's notes are walked, which bounds the work of the
    // inner loop. With 200000 and then 62145 notes, the second track fails before any of its notes
    // is looked at.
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
        // encode_midi_export indexes its per-track lists with this track number, so the comparison
        // is what keeps that access in range. A tick equal to the length is allowed.
        if (control.track >= export_.tracks.size() || control.tick > header.length_ticks ||
            control.controller >= 128 || control.value >= 128) {
            return std::unexpected(MidiExportError::invalid(InvalidReason::Control));
        }
    }
    return {};
}

void push_with_delta(TrackEvents& events, std::uint64_t previous_tick, std::uint64_t tick,
                     const MidiMessage& message) {
    // A tick at or before the previous one gives 0 instead of wrapping around in unsigned
    // arithmetic.
    std::uint64_t delta = tick > previous_tick ? tick - previous_tick : 0;
    // A gap of exactly kMaxDelta needs no filler. The longest allowed length, 4294967295, gives 16
    // fillers from tick 0 and leaves a delta of 15 for the message.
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
    // The timed events sorted stably by (tick, rank) in the order note on,
    // note off per note, then the controls. Each rank comes from one run
    // (note ons, note offs, controls), so the same order is a stable sort of
    // each run by tick followed by a merge that takes, at one tick, note
    // offs, then controllers, then note ons. Runs are usually in order
    // already, and the merge is linear.
    const std::size_t n = track.notes.size();
    // The buffer has its final size from the start and is filled by index, so the spans taken
    // below stay valid. With two notes and one control, the note ons are at 0 and 1, the note offs
    // at 2 and 3, and the control at 4.
    std::vector<TimedEvent> timed(2 * n + controls.size());
    for (std::size_t i = 0; i < n; ++i) {
        const MidiNote& note = track.notes[i];
        timed[i] = {note.start_tick, kRankNoteOn, MessageKind::NoteOn, note.key, note.velocity};
        timed[n + i] = {note.end_tick, kRankNoteOff, MessageKind::NoteOff, note.key, 0};
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const MidiControl& c = controls[i];
        timed[2 * n + i] = {c.tick, kRankController, MessageKind::Controller, c.controller,
                            c.value};
    }
    // Comparing ticks alone leaves events at one tick equal, so the stable sort keeps their input
    // order. A pedal pressed and then released on the same tick must not be swapped.
    const auto by_tick = [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; };
    const auto ons = std::span(timed).subspan(0, n);
    const auto offs = std::span(timed).subspan(n, n);
    const auto ctls = std::span(timed).subspan(2 * n);
    for (std::span<TimedEvent> run : {ons, offs, ctls}) {
        if (!std::is_sorted(run.begin(), run.end(), by_tick)) {
            std::stable_sort(run.begin(), run.end(), by_tick);
        }
    }

    TrackEvents events;
    // The three extra places are for the name, the program change and the end of track; fillers
    // can still make the list grow.
    events.reserve(3 + timed.size());
    events.push_back({0, track_name(track.name)});
    if (track.program) {
        events.push_back(
            {0, channel_message(MessageKind::ProgramChange, track.channel, *track.program, 0)});
    }
    std::uint64_t previous = 0;
    const auto emit = [&](const TimedEvent& t) {
        push_with_delta(events, previous, t.tick,
                        channel_message(t.kind, track.channel, t.data1, t.data2));
        previous = t.tick;
    };
    std::size_t i_off = 0, i_ctl = 0, i_on = 0;
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    while (i_off < offs.size() || i_ctl < ctls.size() || i_on < ons.size()) {
        // Ticks of the three heads; an exhausted run stands at kNone and is
        // never taken, as each branch also tests its own run's size.
        const std::uint64_t t_off = i_off < offs.size() ? offs[i_off].tick : kNone;
        const std::uint64_t t_ctl = i_ctl < ctls.size() ? ctls[i_ctl].tick : kNone;
        const std::uint64_t t_on = i_on < ons.size() ? ons[i_on].tick : kNone;
        // Ties go to the earlier branch through `<=`. With all three heads at 480, the note off is
        // taken first, then the control, then the note on. If a key ends and starts again on one
        // tick, the reverse order would let the note off silence the new note.
        if (i_off < offs.size() && t_off <= t_ctl && t_off <= t_on) {
            emit(offs[i_off++]);
        } else if (i_ctl < ctls.size() && t_ctl <= t_on) {
            emit(ctls[i_ctl++]);
        } else {
            // A note on must be left here: if that run were used up, its head would stand at kNone
            // and one of the branches above would have been taken.
            emit(ons[i_on++]);
        }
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
    // The count includes the conductor, so an export with one track announces two chunks.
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
