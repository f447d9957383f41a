#pragma once
// One chord of a pattern bass line: the chord's time cut into steps, the
// style's pattern cells laid over them (over the bar's beats for the
// two-beat style), placed with swing or groove feel and turned into notes.
// Pure functions: safe from any thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/measures.hpp"
#include "arranger/bassline/controls.hpp"
#include "arranger/bassline/error.hpp"
#include "arranger/bassline/line.hpp"
#include "arranger/bassline/positions.hpp"
#include "rhythm/clock/beats.hpp"

namespace arranger {

// One cell of a style's pattern.
struct PatternCell {
    float level = 0.0f;
    float gate = 0.0f;  // share of the step that sounds
    std::uint8_t target_kind = 0;
    BassArticulation articulation = BassArticulation::Finger;
    std::uint8_t accent = 0;

    bool operator==(const PatternCell&) const = default;
};

// Style byte of the two-beat pattern, which follows the bar grid.
inline constexpr std::uint8_t kCountryTwoBeatStyle = 6;

// The pattern of a style 0..=6, in order. Styles without a pattern (the
// walking style 7 and unknown bytes) play the neutral pattern.
std::span<const PatternCell> bass_pattern_cells(std::uint8_t style);

// Every cell of every pattern, style by style (27 rows).
std::span<const PatternCell> all_bass_pattern_cells();

// The bass line of one chord. A chord lasts at least 10 ms (a measure that
// ends before it starts becomes 10 ms at its end time); timing problems give
// "invalid bass timing".
std::expected<BassLine, BassLineError> compose_line_section(
    const DrumMeasure& measure, const BassLineControls& controls,
    const std::optional<std::string>& section_label, std::uint8_t section_role);

// The clock the cells are placed on: the constant clock of the controls; with
// a beat-time clock of fewer than two beats, one beat every `step` x
// subdivisions seconds from the clock offset; else the beat-time clock.
std::expected<rhythm::BeatClock, BassLineError> line_section_clock(const BassLineControls& controls,
                                                                   float step_seconds);

// A straight time moved by the groove feel in the meter, on `clock`.
std::expected<float, BassLineError> apply_feel_to_seconds(float time,
                                                          const rhythm::BeatClock& clock,
                                                          std::uint32_t feel_kind, float ratio,
                                                          std::uint8_t numerator,
                                                          std::uint8_t denominator);

// The two-beat cells of the span s..e on the bar grid of the controls' meter:
// a root on each bar's first beat and fifths on the other cell beats (every
// second beat in bars of four or more beats).
std::expected<std::vector<TimedCell>, BassLineError> two_beat_cells(
    float start, float end, const BassLineControls& controls);

// `steps` cells from `start`, `step` seconds apart, repeating the pattern;
// each sounds for its gate's share of the step, never past `end`.
std::vector<TimedCell> expand_pattern_cells(std::span<const PatternCell> pattern, float start,
                                            float step, float end, std::uint64_t steps);

}  // namespace arranger
