#pragma once
// The chord chart grid: a take's chart text and tempo become one 4/4 song
// of one to four chords per bar at 960 ticks per quarter. Pure functions.
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "player/error.hpp"
#include "sequencer/model/song.hpp"

namespace player {

inline constexpr std::uint64_t kMaxChartBars = 32;
inline constexpr std::size_t kMaxChordsPerBar = 4;
inline constexpr std::size_t kMaxChordSymbolBytes = 48;

// The song of a chart ("G | D/F# | Em C | D") at a tempo of 40..=220 BPM:
// bars split at '|' (or one chord per white-space-separated token when the
// chart holds no '|'), each bar filled by its chords on a fixed grid.
std::expected<sequencer::Song, Error> parse_chord_chart(std::string_view chart,
                                                        std::uint16_t tempo_bpm);

// What reading the bars of one chart works on.
struct GridState {
    std::uint64_t tick = 0;  // start of the next bar
    std::uint64_t bar_ticks = 0;
    std::uint64_t quarter_ticks = 0;
    sequencer::SongChord chord_template;
    std::vector<sequencer::SongChord> chords;
};

// Reads one bar of one to four chords and appends them.
std::expected<void, Error> parse_chart_bar(std::string_view bar, GridState& state);

}  // namespace player
