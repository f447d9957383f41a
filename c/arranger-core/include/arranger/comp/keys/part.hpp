#pragma once
// The keyboard comping part of one song and the records that its harmony,
// phrasing, validation and projection share.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rhythm/feel/groove.hpp"
#include "sequencer/model/meter.hpp"

namespace arranger {

// Bounds of a keyboard part and of a keyboard performance.
inline constexpr std::size_t kMaxKeyboardChords = 65536;
inline constexpr std::size_t kMaxKeyboardEvents = 262144;  // notes, dampers, rests each
inline constexpr std::size_t kMaxKeyboardSymbolBytes = 256;
inline constexpr std::uint8_t kLowestKeyboardPitch = 21;
inline constexpr std::uint8_t kHighestKeyboardPitch = 108;
// The left hand plays the lowest note of a voicing only below this key.
inline constexpr std::uint8_t kLeftHandBelow = 61;
inline constexpr std::uint8_t kLeftHand = 0;
inline constexpr std::uint8_t kRightHand = 1;

// One chord of the part with its chosen keys.
struct KeyboardChord {
    std::string symbol;                 // the song chord's symbol, unchanged
    std::vector<std::uint8_t> voicing;  // MIDI notes ascending, at most four; empty for a rest
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // start + length, saturating

    bool operator==(const KeyboardChord&) const = default;
};

// One key stroke.
struct KeyboardNote {
    std::uint64_t start = 0;
    std::uint64_t end = 0;           // above start
    std::uint8_t pitch = 60;         // 21..=108
    std::uint8_t velocity = 64;      // 1..=127
    std::uint8_t hand = kRightHand;  // 0 left, 1 right

    bool operator==(const KeyboardNote&) const = default;
};

// A damper (pedal down at start, up at end) or a rest of the keyboard.
struct KeyboardSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // above start

    bool operator==(const KeyboardSpan&) const = default;
};

// What the keyboard plays: notes ascending by (start, pitch), dampers and
// rests ascending and not overlapping; at most 262,144 of each.
struct KeyboardPerformance {
    std::vector<KeyboardNote> notes;
    std::vector<KeyboardSpan> dampers;
    std::vector<KeyboardSpan> rests;

    bool operator==(const KeyboardPerformance&) const = default;
};

// The keyboard part of one song: the captured harmony of the song (meter,
// resolution, length, chord spans and symbols) and the performance on it.
struct KeyboardPart {
    std::vector<sequencer::MeterPoint> meter_points;
    std::vector<KeyboardChord> chords;  // one per song chord, in song order
    std::vector<KeyboardNote> notes;
    std::vector<KeyboardSpan> dampers;
    std::vector<KeyboardSpan> rests;
    std::uint64_t length_ticks = 0;         // above 0
    std::uint16_t ticks_per_quarter = 960;  // 24..=9600
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const KeyboardPart&) const = default;
};

// Note lengths, velocities, rolling and dampers.
enum class KeyboardTouch : std::uint8_t { Legato = 0, Plain = 1, Staccato = 2, Rolled = 3 };

// Which grid onsets strike and what they strike. Unresolved is refused.
enum class KeyboardPattern : std::uint8_t {
    Unresolved = 0,
    Comp = 1,
    Broken = 2,
    Stabs = 3,
    Pad = 4
};

// The player's and the style's say in the comping, besides the song.
struct KeyboardControls {
    rhythm::Feel feel;         // straight, swing (ratio 1..=3) or triplet
    std::uint64_t seed = 0;    // every random choice of the part
    float intensity = 0.5f;    // 0..=1; raises the velocity base
    float dynamics = 0.0f;     // -1..=1; below 0 the top voice leads, above 0 the lowest
    float fill = 0.0f;         // 0..=1; chance of an upper-dyad pickup closing a bar
    float humanize = 0.0f;     // 0..=1; random delay and spread of the dynamics timing
    float time_factor = 1.0f;  // 0.5, 1 or 2; divides the grid unit
    bool strict_timing = false;
    KeyboardTouch touch = KeyboardTouch::Plain;
    KeyboardPattern pattern = KeyboardPattern::Unresolved;
    std::uint8_t mode = 1;  // 0 sparest ..= 2 busiest

    bool operator==(const KeyboardControls&) const = default;
};

}  // namespace arranger
