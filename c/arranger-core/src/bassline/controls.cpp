/*
 * Turns a bass pattern row into the controls that a line is composed from, and turns those
 * controls into a beat clock. Grid, swing and subdivisions are held to limits while the row is
 * copied, but level and tempo pass through as they are. A clock that can't be built comes back as
 * an invalid timing error.
 */
#include "arranger/bassline/controls.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "arranger/style/bass_pattern.hpp"

namespace arranger {

BassLineControls lookup_bass_pattern(std::uint8_t index) {
    return bass_controls_from_row(bass_pattern_row(static_cast<BassPattern>(index)));
}

BassLineControls bass_controls_from_row(const BassPatternRow& row) {
    BassLineControls controls;
    controls.tuning = fret::bass_tuning_preset(row.tuning_preset);
    controls.beat_times.clear();
    if (row.preferred_tempo_bpm) {
        controls.clock_kind = BassLineControls::kConstantClock;
        controls.tempo = *row.preferred_tempo_bpm;
    } else {
        // The list was cleared above, so this clock kind has no beats to read until a caller fills
        // beat_times.
        controls.clock_kind = BassLineControls::kBeatTimeClock;
    }
    controls.groove_feel_kind = 3;
    controls.grid = std::clamp<std::uint64_t>(row.grid, 1, 256);
    controls.clock_offset = 0.0f;
    // std::clamp lets NaN through, so non-finite values are caught first and become 0. A finite
    // 0.6 is held to 0.45.
    controls.swing = std::isfinite(row.swing) ? std::clamp(row.swing, 0.0f, 0.45f) : 0.0f;
    controls.time_signature_numerator = 4;
    controls.time_signature_denominator = 4;
    controls.subdivisions = std::clamp<std::uint8_t>(row.count, 1, 16);
    controls.level = row.level;
    controls.string_cost = 1;
    controls.open_strings = 1;
    controls.style = row.pattern_index;
    controls.highest_fret = row.final_byte;
    return controls;
}

std::expected<rhythm::BeatClock, BassLineError> bass_controls_clock(
    const BassLineControls& controls) {
    rhythm::BeatClockDefinition definition;
    if (controls.clock_kind == BassLineControls::kConstantClock) {
        definition = rhythm::ConstantTempo{controls.tempo, controls.clock_offset};
    } else {
        definition = rhythm::BeatTimes{controls.beat_times};
    }
    auto clock = rhythm::new_beat_clock(std::move(definition));
    if (!clock) return std::unexpected(BassLineError::invalid_timing());
    return std::move(*clock);
}

}  // namespace arranger
