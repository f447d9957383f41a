/*
 * Builds minimal inputs for the tests: a song with just its name, tempo, resolution and length
 * filled in, and drum and bass events whose remaining fields keep their defaults. The PrintTo
 * overloads sit in the outer namespace beside the error types, where googletest finds them by
 * argument-dependent lookup.
 */
#pragma once
// Songs and events shared by the playability tests.
#include <cstdint>
#include <optional>
#include <ostream>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/drum_kit/types.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// Failures show the errors' texts.
inline void PrintTo(const DrumKitPlanError& error, std::ostream* out) {
    *out << error.to_string() << " (event " << error.event << ")";
}
inline void PrintTo(const BandError& error, std::ostream* out) {
    *out << error.to_string();
}

}  // namespace arranger

namespace arranger::testing {

// A bare 4/4 song at 960 ticks per quarter: `bars` bars at `tempo` BPM.
inline sequencer::Song bare_song(std::uint64_t bars = 4, float tempo = 120.0f,
                                 std::uint16_t ticks_per_quarter = 960) {
    sequencer::Song song;
    song.name = "test";
    song.tempo_bpm = tempo;
    song.ticks_per_quarter = ticks_per_quarter;
    // Four quarters to a bar, so the defaults give 4 * 4 * 960 = 15360 ticks.
    song.length_ticks = bars * 4 * ticks_per_quarter;
    return song;
}

inline DrumEvent drum(sequencer::DrumPiece piece, std::uint64_t tick, std::uint8_t velocity = 100,
                      std::uint8_t articulation = sequencer::kArticulationPlain,
                      std::uint8_t accent = 0, std::uint8_t fill = 0) {
    DrumEvent event;
    event.piece = piece;
    event.tick = tick;
    // One tick is the shortest duration that validation accepts; tests about length overwrite it.
    event.duration_ticks = 1;
    event.velocity = velocity;
    event.articulation = articulation;
    event.accent = accent;
    event.fill = fill;
    return event;
}

// The role is not a parameter, so a caller that needs one sets it on the returned event.
inline BassEvent bass(std::uint64_t tick, std::optional<std::uint8_t> pitch,
                      std::uint8_t accent = 0, std::uint64_t duration = 480) {
    BassEvent event;
    event.tick = tick;
    event.duration_ticks = duration;
    event.pitch = pitch;
    event.accent = accent;
    return event;
}

}  // namespace arranger::testing
