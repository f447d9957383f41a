#pragma once
// The fixed orders the generation engine keeps its event lists in. Each is a
// "sorts strictly before" test for a stable sort: equal keys keep their order.
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// Tick, then piece.
constexpr bool drum_event_order(const DrumEvent& a, const DrumEvent& b) noexcept {
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.piece < b.piece;
}

// Tick only.
constexpr bool bass_tick_order(const BassEvent& a, const BassEvent& b) noexcept {
    return a.tick < b.tick;
}

// Tick, then pitch; an event without a pitch is lower than any pitch.
constexpr bool bass_tick_pitch_order(const BassEvent& a, const BassEvent& b) noexcept {
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.pitch < b.pitch;  // an empty optional orders before every value
}

// Start tick only, over references to a song's chords.
constexpr bool chord_start_order(const sequencer::SongChord* a,
                                 const sequencer::SongChord* b) noexcept {
    return a->start_tick < b->start_tick;
}

}  // namespace arranger
