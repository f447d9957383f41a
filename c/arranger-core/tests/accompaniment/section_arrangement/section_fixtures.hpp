/*
 * Builds minimal songs, bass notes, bass sources and performed parts from a few arguments, so a
 * test spells out just the values it checks. Notes feed into a source, which holds the same line
 * twice, as written and as realized. The rest turns a failed result into text that an assertion
 * can compare or print.
 */
#pragma once
// Hand-made sources, occurrences and songs for the section bass admission
// tests.
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/section_arrangement/admission_model.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// GoogleTest finds this printer through the namespace of BandError, so it has to stay in arranger;
// a failed comparison then shows the message.
inline void PrintTo(const BandError& error, std::ostream* out) {
    *out << error.to_string();
}

}  // namespace arranger

namespace arranger::section_testing {

// The error's text, or a marker when the call succeeded.
template <typename T>
std::string error_text(const std::expected<T, BandError>& result) {
    return result.has_value() ? std::string("<no error>") : result.error().to_string();
}

}  // namespace arranger::section_testing

namespace arranger::section_testing {

// A bare 4/4 song: `bars` bars at `tempo` BPM, 960 ticks per quarter.
inline sequencer::Song song(std::uint64_t bars = 8, float tempo = 120.0f) {
    sequencer::Song s;
    s.name = "sections";
    s.tempo_bpm = tempo;
    s.ticks_per_quarter = 960;
    // One 4/4 bar is 4 * 960 = 3840 ticks, so the default 8 bars give 30720.
    s.length_ticks = bars * 3840;
    return s;
}

inline BassEvent note(std::uint64_t tick, std::optional<std::uint8_t> pitch,
                      std::uint8_t role = static_cast<std::uint8_t>(BassNoteRole::Root),
                      std::uint64_t duration = 480, std::uint8_t accent = 0,
                      std::uint8_t velocity = 100) {
    BassEvent e;
    e.tick = tick;
    e.pitch = pitch;
    e.role = role;
    e.duration_ticks = duration;
    e.accent = accent;
    e.velocity = velocity;
    return e;
}

inline constexpr std::uint8_t role(BassNoteRole r) {
    return static_cast<std::uint8_t>(r);
}

// A source whose realization is its written line.
inline SourceBass source(std::vector<BassEvent> written, bool physical = true,
                         BassInstrumentKind instrument = BassInstrumentKind::Finger) {
    SourceBass s;
    // The copy has to come before the move below, which takes the events out of written.
    s.realized.assign(written.begin(), written.end());
    s.written = std::move(written);
    s.physical = physical;
    s.instrument = instrument;
    return s;
}

inline sequencer::PerformedPart part(std::string step, std::string section, std::uint64_t start,
                                     std::uint64_t length, std::uint64_t repetition = 0) {
    sequencer::PerformedPart p;
    p.step_id = std::move(step);
    p.section_id = std::move(section);
    // The source window starts at 0 and has the performed length, so a part at 3840 lasting 1920
    // maps 0..1920 onto 3840..5760.
    p.source_start = 0;
    p.source_end = length;
    p.performance_start = start;
    p.performance_end = start + length;
    p.repetition = repetition;
    return p;
}

}  // namespace arranger::section_testing
