#pragma once
// Songs, captured parts and instructions shared by the rhythm-control tests.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/accompaniment/rhythm_controls/error.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

inline void PrintTo(const RhythmControlError& error, std::ostream* out) {
    *out << error.to_string();
}

}  // namespace arranger

namespace arranger::rhythm_testing {

using sequencer::InstructionPart;
using sequencer::PlaybackInstruction;

// 4/4 at 960 ticks per quarter and 120 BPM, `bars` bars, one section "a"
// over the whole song and one chord "c1" ("C") over the whole song.
inline sequencer::Song control_song(std::uint64_t bars = 4) {
    sequencer::Song song;
    song.name = "controls";
    song.schema = 3;
    song.tempo_bpm = 120.0f;
    song.ticks_per_quarter = 960;
    song.length_ticks = bars * 3840;
    song.sections.push_back({"a", "A", 0, song.length_ticks, 1.0f, 10});
    sequencer::SongChord chord;
    chord.id = "c1";
    chord.start_tick = 0;
    chord.length_ticks = song.length_ticks;
    (void)sequencer::parse_chord_event(chord, "C");
    song.chords.push_back(chord);
    return song;
}

inline PlaybackInstruction bass_lane(std::uint64_t start, std::uint64_t end, std::uint8_t action) {
    return {start, end, action, InstructionPart::Bass};
}

inline PlaybackInstruction drum_lane(std::uint64_t start, std::uint64_t end, std::uint8_t action) {
    return {start, end, action, InstructionPart::Drums};
}

// A pitched captured bass note labelled with chord "c1" and section "a".
inline BassEvent note(std::uint64_t tick, std::uint64_t duration, std::uint8_t role,
                      std::uint8_t pitch = 36, std::uint8_t accent = 0) {
    BassEvent event;
    event.chord_id = "c1";
    event.section_id = "a";
    event.tick = tick;
    event.duration_ticks = duration;
    event.pitch = pitch;
    event.role = role;
    event.accent = accent;
    event.velocity = 100;
    return event;
}

// A captured drum hit labelled with section "a".
inline DrumEvent hit(sequencer::DrumPiece piece, std::uint64_t tick, std::uint64_t duration = 120,
                     std::uint8_t articulation = sequencer::kArticulationPlain,
                     std::uint8_t fill = 0) {
    DrumEvent event;
    event.chord_id = "c1";
    event.section_id = "a";
    event.piece = piece;
    event.tick = tick;
    event.duration_ticks = duration;
    event.articulation = articulation;
    event.fill = fill;
    event.velocity = 100;
    return event;
}

// Settings that admit nothing: the song's tempo as ceiling, 32 ms release.
inline PlayabilityLimits plain_settings(float ceiling = 120.0f) {
    PlayabilityLimits settings;
    settings.tempo_ceiling_bpm = ceiling;
    settings.phrase_release_ms = 32;
    return settings;
}

inline RhythmControlSource source_of(sequencer::Song song, std::vector<BassEvent> bass,
                                     std::vector<DrumEvent> drums = {}) {
    return RhythmControlSource{std::move(song), std::move(bass), std::move(drums)};
}

}  // namespace arranger::rhythm_testing
