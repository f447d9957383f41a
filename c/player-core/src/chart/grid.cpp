/*
 * Turns a typed chord chart into a validated song on the sequencer's tick clock.
 * `parse_chord_chart` borrows a ready-made four-chord song for its settings, empties its chord
 * list and feeds the text bar by bar to `parse_chart_bar`. The bars share one GridState whose tick
 * is the end of the song so far, so they must be parsed in order. An error in a bar ends the parse
 * and no partial song is returned.
 */
#include "player/chart/grid.hpp"

#include <array>
#include <string>
#include <utility>

#include "base/text.hpp"

namespace player {

// Appends the chords of one bar and moves the tick on by exactly one bar. When a later symbol
// fails, the bar's earlier chords stay in the state, so a state that returned an error must be
// dropped.
std::expected<void, Error> parse_chart_bar(std::string_view bar, GridState& state) {
    if (state.tick >= kMaxChartBars * state.bar_ticks) {
        return std::unexpected(Error::of(Error::Kind::TooManyMeasures));
    }
    const auto tokens = base::split_unicode_white_space(bar);
    if (tokens.empty() || tokens.size() > kMaxChordsPerBar) {
        return std::unexpected(Error::of(Error::Kind::ChordsPerBar));
    }
    const std::uint64_t half = 2 * state.quarter_ticks;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].size() > kMaxChordSymbolBytes) {
            return std::unexpected(Error::of(Error::Kind::ChordSymbolTooLong));
        }
        sequencer::SongChord chord = state.chord_template;
        if (auto set = sequencer::set_chord_symbol_text(chord, tokens[i]); !set) {
            return std::unexpected(Error::song(set.error().to_string()));
        }
        std::uint64_t length = state.quarter_ticks;
        // Lengths always fill the bar: with 480 ticks to the quarter, three chords get 960, 480
        // and 480, and four get 480 each.
        switch (tokens.size()) {
            case 1:
                length = state.bar_ticks;
                break;
            case 2:
                length = half;
                break;
            case 3:
                length = i == 0 ? half : state.quarter_ticks;
                break;
            default:
                break;
        }
        chord.start_tick = state.tick;
        chord.length_ticks = length;
        // Numbered over the whole chart, not per bar, so ids stay unique.
        chord.id = "chord-" + std::to_string(state.chords.size() + 1);
        state.tick += length;
        state.chords.push_back(std::move(chord));
    }
    return {};
}

std::expected<sequencer::Song, Error> parse_chord_chart(std::string_view chart,
                                                        std::uint16_t tempo_bpm) {
    if (tempo_bpm < 40 || tempo_bpm > 220 || chart.size() > 2048) {
        return std::unexpected(Error::of(Error::Kind::ChartOutOfRange));
    }
    const bool barred = chart.find('|') != std::string_view::npos;
    std::string_view text = base::trim_unicode(chart);
    // Only one outer bar line goes at each end: "| C | F |" gives two bars, while "C || F" keeps
    // an empty bar, which fails.
    if (text.starts_with('|')) text.remove_prefix(1);
    if (text.ends_with('|')) text.remove_suffix(1);

    auto song = sequencer::four_chord_session({"C", "C", "C", "C"}, static_cast<float>(tempo_bpm));
    if (!song) return std::unexpected(Error::song(song.error().to_string()));
    song->name = "Accompaniment";

    GridState state;
    state.quarter_ticks = song->ticks_per_quarter;
    state.bar_ticks = 4 * state.quarter_ticks;
    state.chord_template = song->chords.front();
    song->chords.clear();

    if (barred) {
        std::size_t start = 0;
        while (true) {
            const std::size_t bar_end = text.find('|', start);
            // For the last bar `bar_end` is npos, and the oversized count makes substr take the
            // rest of the text.
            const std::string_view bar = text.substr(start, bar_end - start);
            if (auto read = parse_chart_bar(bar, state); !read)
                return std::unexpected(read.error());
            if (bar_end == std::string_view::npos) break;
            start = bar_end + 1;
        }
    } else {
        // Without bar lines each symbol fills a bar of its own: "C F G" is three bars.
        for (const std::string_view token : base::split_unicode_white_space(text)) {
            if (auto read = parse_chart_bar(token, state); !read) {
                return std::unexpected(read.error());
            }
        }
    }
    if (state.tick == 0) return std::unexpected(Error::of(Error::Kind::EmptyChart));

    song->chords = std::move(state.chords);
    song->length_ticks = state.tick;
    // The section still ends where the borrowed song did, so it must follow the new length before
    // validation.
    song->sections.front().end_tick = state.tick;
    if (auto valid = sequencer::validate_song(*song); !valid) {
        return std::unexpected(Error::song(valid.error().to_string()));
    }
    return std::move(*song);
}

}  // namespace player
