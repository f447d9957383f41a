#pragma once
// The controls that every bass line generator reads, and their starting
// values from the bass pattern catalog.
#include <cstdint>
#include <expected>
#include <vector>

#include "arranger/bassline/error.hpp"
#include "fret/octave/tuning.hpp"
#include "rhythm/clock/beats.hpp"

namespace arranger {

struct BassPatternRow;

struct BassLineControls {
    // Clock kinds.
    static constexpr std::uint32_t kBeatTimeClock = 0;
    static constexpr std::uint32_t kConstantClock = 1;

    fret::Tuning tuning = fret::standard_bass_tuning();  // lowest string first
    std::vector<float> beat_times;                       // seconds; read by a mapped clock
    std::uint32_t clock_kind = kBeatTimeClock;
    float tempo = 120.0f;  // BPM of the constant clock
    // 0 straight, 1 swing, 2 triplet, 3 none (then `swing` applies).
    std::uint32_t groove_feel_kind = 3;
    float groove_feel_ratio = 1.0f;
    std::uint64_t grid = 32;  // most steps one chord is cut into, 1..=256
    float clock_offset = 0.0f;
    float swing = 0.0f;  // 0..=0.45 of a step, delay of odd steps
    std::uint8_t time_signature_numerator = 4;
    std::uint8_t time_signature_denominator = 4;
    // Steps per beat of the pattern lines; the walking line plays half notes
    // at 0 and quarter notes otherwise.
    std::uint8_t subdivisions = 1;
    float level = 0.85f;  // 0..=1.25
    // 1: a higher string number costs more when a position is chosen.
    std::uint8_t string_cost = 1;
    // 1: open strings may be used and are preferred.
    std::uint8_t open_strings = 1;
    std::uint8_t style = 0;  // the BassPattern index
    std::uint8_t highest_fret = 12;

    bool operator==(const BassLineControls&) const = default;
};

// The controls of bass pattern `index` (a BassPattern byte): the row's
// tuning, clock (constant at the row's tempo when it has one, else a beat-time
// clock), no groove feel, grid clamped to 1..=256, swing clamped to 0..=0.45,
// 4/4, subdivisions = the row's count clamped to 1..=16, its level and highest
// fret, both position flags set, style = the pattern index. An index without a
// row gives the neutral row.
BassLineControls lookup_bass_pattern(std::uint8_t index);

// The controls of one catalog row, as lookup_bass_pattern builds them; a
// non-finite swing becomes 0.
BassLineControls bass_controls_from_row(const BassPatternRow& row);

// The controls' beat clock: their constant tempo and offset, or their beat
// times. A clock the beat-clock rules refuse is an invalid-timing error.
std::expected<rhythm::BeatClock, BassLineError> bass_controls_clock(
    const BassLineControls& controls);

}  // namespace arranger
