#pragma once
// The catalog composition's bar clock: a song cut into measures of four
// pulses, eight steps per pulse, and the tick operations on that grid (step
// index, step patterns placed into a measure, felt and humanized ticks).
// Pure functions: safe from any thread.
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "rhythm/feel/groove.hpp"

namespace sequencer {
struct Song;
struct SongChord;
struct SongSection;
}  // namespace sequencer

namespace arranger {

// Most bars a catalog composition takes (clock bars or written bars).
inline constexpr std::uint64_t kMaxCatalogBars = 4096;
// Steps of one bar of four pulses.
inline constexpr std::uint64_t kCatalogBarSteps = 32;

struct CatalogMeasure {
    // 0 for a measure of a uniform clock, 1 for a measure of a written bar.
    std::uint64_t written = 0;
    // Written measures: the steps of all earlier measures (8 per pulse).
    std::uint64_t first_step = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint64_t pulse = 0;  // ticks per pulse; a step is pulse / 8
    // The bar number: the uniform bar's index, or the written bar's ordinal.
    std::uint64_t ordinal = 0;
    std::uint64_t unit_ticks = 0;  // one denominator unit
    std::uint8_t is_final = 0;
    std::uint8_t closes_bar = 0;

    bool operator==(const CatalogMeasure&) const = default;
};

// A uniform clock has no measure list: equal bars of `bar_length`. A chart
// clock lists its measures; `bar_length` and `pulse` repeat the first one's
// and `bar_count` counts the written bars.
struct CatalogClock {
    std::vector<CatalogMeasure> measures;
    std::uint64_t bar_length = 0;
    std::uint64_t pulse = 0;
    std::uint64_t bar_count = 0;

    bool operator==(const CatalogClock&) const = default;
};

// A tick placed from a step pattern: the tick and its step in the measure.
struct StepPosition {
    std::uint64_t tick = 0;
    std::uint64_t step = 0;

    bool operator==(const StepPosition&) const = default;
};

// The first song chord (list order) whose [start, start + length) holds the
// tick (the end saturating), and the first section whose [start, end) does.
const sequencer::SongChord* song_chord_at(const sequencer::Song& song, std::uint64_t tick) noexcept;
const sequencer::SongSection* song_section_at(const sequencer::Song& song,
                                              std::uint64_t tick) noexcept;
// A chord's end: start + length, saturating.
std::uint64_t song_chord_end(const sequencer::SongChord& chord) noexcept;

// The clock of a song without a meter list: bars of the song's meter (2/4
// bars paired, 3/8 bars taken four at a time so that a clock bar holds four
// pulses), compound meters pulsing in dotted units. More than 4096 written
// bars fail with "catalog composition supports at most 4096 bars".
std::expected<CatalogClock, BandError> uniform_catalog_clock(const sequencer::Song& song);

// The clock of the song's written meters, each written bar split into the
// composition measures of the written-meter policy under the chart pulse
// (`pulse_byte` 0 even eighths, 1 triplet). With `double_eighth_pulses` an
// eighth-note measure pulses in quarters.
std::expected<CatalogClock, BandError> chart_catalog_clock(const sequencer::Song& song,
                                                           std::uint32_t pulse_revision,
                                                           std::uint8_t pulse_byte,
                                                           bool double_eighth_pulses);

// The uniform clock's bar `index`.
CatalogMeasure uniform_catalog_measure(const CatalogClock& clock, std::uint64_t index) noexcept;

// The measure holding `tick`: the last listed measure starting at or before
// it (the first for an earlier tick), or the uniform bar of the tick.
CatalogMeasure catalog_measure_at(const CatalogClock& clock, std::uint64_t tick) noexcept;

// Step of `tick`: counted from the song start in written measures, from the
// measure start in uniform ones.
std::uint64_t catalog_step_index(const CatalogMeasure& measure, std::uint64_t tick) noexcept;
bool on_even_pulse(const CatalogMeasure& measure, std::uint64_t tick) noexcept;

// The feel applied to a tick in the song's meter; the tick unchanged for
// feel kind 3 or when the feel cannot be applied.
std::uint64_t felt_song_tick(const sequencer::Song& song, const rhythm::Feel& feel,
                             std::uint64_t tick);
// The feel applied to a tick of the clock: in the song's meter for uniform
// measures, per denominator unit from the start of a written measure.
std::uint64_t felt_catalog_tick(const CatalogClock& clock, const sequencer::Song& song,
                                const rhythm::Feel& feel, std::uint64_t tick);

// A step pattern of `pattern_bars` bars placed into a measure, in pattern
// order per repetition (written measures) or per group of four pulses
// (uniform measures).
std::vector<StepPosition> catalog_step_positions(const CatalogMeasure& measure,
                                                 std::uint64_t pattern_bars,
                                                 std::span<const std::uint8_t> pattern);

// The tick moved by the humanizer inside its measure, chord and section and
// before the song end; pinned on denominator units, chord and section starts
// and in windows of at most a sixteenth.
std::uint64_t humanized_catalog_tick(const CatalogClock& clock, const sequencer::Song& song,
                                     const rhythm::Humanizer& humanizer, std::uint64_t tick);

// The uniform clock with its pulse doubled up to at least a quarter note;
// written bars shorter than a quarter are gathered into a clock bar of four
// pulses and whole bars. An overflow fails with the song-model error "small-
// meter bass cell exceeds the supported clock".
std::expected<CatalogClock, BandError> small_meter_bass_clock(const sequencer::Song& song);

// True for every tick when a written bar lasts at least a quarter note,
// else only on the clock's pulses.
bool chord_start_on_pulse(const sequencer::Song& song, const CatalogClock& clock,
                          std::uint64_t tick) noexcept;

}  // namespace arranger
