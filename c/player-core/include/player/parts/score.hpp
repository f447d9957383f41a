#pragma once
// The playable score of one part of a take: notes, the hand actions the
// render stream performs in time order, chord labels, guitar grips and the
// damper pedal timeline. Builders fill a `Score` and end with
// `finalize_score`; a finished score is never changed again and is shared
// read-only between the session worker, the render stream and the interface.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "player/error.hpp"
#include "player/session/document.hpp"

namespace player {

struct ScoreEvent {
    // Bass with fretboard positions only: start plus the planned length.
    std::optional<std::uint64_t> written_end;
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;        // after finishing: start_tick < end_tick <= length_ticks
    std::optional<std::uint8_t> fret;  // bass with positions and guitar; 0 open
    std::optional<std::uint8_t> lift;  // guitar: lift variant 3 to 6 when the note ends with one
    std::uint8_t pitch = 0;            // MIDI note (General MIDI drum note for drums)
    std::uint8_t velocity = 0;         // 1 to 127
    // Keys: hand (0 left, 1 right, other neither); bass: string from 0;
    // drums: the drum note; guitar: string 0 to 5, 0 lowest.
    std::uint8_t lane = 0;
    std::uint8_t take = 0;  // sample take of the built-in instruments
    bool operator==(const ScoreEvent&) const = default;
};

// Values order the actions at one tick.
enum class HandActionKind : std::uint64_t {
    PedalUp = 0,
    Release = 1,     // release of `event` at its end tick
    ReleaseAll = 2,  // every sounding note is cut and the pedal counts as up
    Strike = 3,      // onset of `event` at its start tick
    PedalDown = 4,
};

struct HandAction {
    HandActionKind kind = HandActionKind::PedalUp;
    std::uint64_t event = 0;  // index into `Score::events`; Strike and Release only
    std::uint64_t tick = 0;
    bool operator==(const HandAction&) const = default;
};

struct ChordLabel {
    std::string symbol;  // as the player typed it
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;
    bool operator==(const ChordLabel&) const = default;
};

struct GuitarGrip {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;
    // Lowest string first: none muted, 0 open, else the fret.
    std::array<std::optional<std::uint8_t>, 6> frets{};
    std::array<std::uint8_t, 6> open_pitches{};  // open-string pitch plus capo
    bool operator==(const GuitarGrip&) const = default;
};

struct PedalState {
    std::uint64_t tick = 0;
    bool down = false;
    bool operator==(const PedalState&) const = default;
};

struct Score {
    std::vector<ScoreEvent> events;   // by start tick, lane, pitch
    std::vector<HandAction> actions;  // by tick, kind, event
    std::vector<ChordLabel> chords;   // in the song's chord order
    std::vector<GuitarGrip> grips;    // guitar only, by start tick
    std::vector<PedalState> pedal;    // derived from the actions, by tick
    std::uint64_t length_ticks = 0;
    std::uint64_t longest_event_ticks = 0;
    float tempo = 120.0f;  // BPM
    std::uint16_t ticks_per_quarter = 960;
    Role role = Role::drums;
    bool operator==(const Score&) const = default;
};

// The one finishing step of every builder and reshaping: sorts the events,
// cuts each note at the next onset of its voice and at the length, drops
// notes left empty, adds a Strike and a Release per note to the builder's
// pedal and release-all actions, sorts the actions and derives
// `longest_event_ticks` and the pedal timeline. On failure the score is left
// partly processed; the caller discards it.
std::expected<void, Error> finalize_score(Score& score);

Score clone_score(const Score& score);

// True when both lists hold equal labels (symbol bytes and ticks) pair by pair.
bool chord_labels_equal(const std::vector<ChordLabel>& a, const std::vector<ChordLabel>& b);

// Whether the damper pedal is down at `ticks`: a change at tick x holds for
// every time after x, not at x itself. Allocates nothing; safe in the audio
// callback.
bool pedal_down_at(const Score& score, double ticks);

// The guitar grip sounding at a play position in beats, which loops over the
// score's length; none between grips and for every role but guitar.
std::optional<GuitarGrip> grip_at_playhead(const Score& score, double beats);

}  // namespace player
