#pragma once
// Songs for the keyboard tests: one chord per bar (or per given span) on a
// plain meter, every chord read the way the player's chart is read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arranger/comp/keys/part.hpp"
#include "sequencer/model/song.hpp"

namespace arranger::keys_test {

struct ChartChord {
    std::string symbol;  // "N.C." (any case, any white space around) is a written no-chord
    std::uint64_t length_ticks;
};

struct ChartShape {
    float tempo_bpm = 120.0f;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    std::uint16_t ticks_per_quarter = 960;
    // Role byte of the one section; no section at all when absent.
    std::optional<std::uint8_t> section_role = sequencer::kSectionKindNone;
};

inline sequencer::Song chart_song(const std::vector<ChartChord>& chords,
                                  const ChartShape& shape = {}) {
    sequencer::Song song;
    song.name = "Keys chart";
    song.tempo_bpm = shape.tempo_bpm;
    song.time_signature = {shape.numerator, shape.denominator};
    song.ticks_per_quarter = shape.ticks_per_quarter;
    std::uint64_t tick = 0;
    for (std::size_t i = 0; i < chords.size(); ++i) {
        sequencer::SongChord chord;
        chord.id = "chord-" + std::to_string(i + 1);
        chord.start_tick = tick;
        chord.length_ticks = chords[i].length_ticks;
        const std::string_view symbol = chords[i].symbol;
        if (symbol.find_first_not_of(" ") != std::string_view::npos &&
            (symbol.find("N.C.") != std::string_view::npos ||
             symbol.find("n.c.") != std::string_view::npos)) {
            chord.symbol = std::string(symbol);
            chord.quality = sequencer::kUnknownChordQuality;
        } else {
            (void)sequencer::set_chord_symbol_text(chord, symbol);
        }
        song.chords.push_back(std::move(chord));
        tick += chords[i].length_ticks;
    }
    song.length_ticks = tick;
    if (shape.section_role) {
        song.sections.push_back(sequencer::SongSection{.id = "verse",
                                                       .label = "Verse",
                                                       .start_tick = 0,
                                                       .end_tick = tick,
                                                       .weight = 1.0f,
                                                       .kind = *shape.section_role});
    }
    return song;
}

// Bar-long chords of `symbols` at the shape's meter.
inline sequencer::Song bars_song(const std::vector<std::string>& symbols,
                                 const ChartShape& shape = {}) {
    const std::uint64_t bar =
        std::uint64_t{shape.ticks_per_quarter} * 4 * shape.numerator / shape.denominator;
    std::vector<ChartChord> chords;
    for (const std::string& s : symbols) chords.push_back({s, bar});
    return chart_song(chords, shape);
}

// A 32-bar chart of a common progression, with a few slash chords, two-bar
// chords and one written no-chord.
inline std::vector<std::string> thirty_two_bars() {
    const std::vector<std::string> eight = {"C", "Am7", "Dm7", "G7", "Em7", "A7", "Dm9", "G7sus4"};
    const std::vector<std::string> turn = {"Fmaj7",  "C/E", "Dm7",    "N.C.",
                                           "Bbmaj7", "Eb6", "Abmaj7", "Db9"};
    std::vector<std::string> out;
    for (int round = 0; round < 3; ++round) out.insert(out.end(), eight.begin(), eight.end());
    out.insert(out.end(), turn.begin(), turn.end());
    return out;
}

inline KeyboardControls comp_controls(KeyboardPattern pattern = KeyboardPattern::Comp,
                                      std::uint8_t mode = 1) {
    KeyboardControls c;
    c.seed = 0x5EED;
    c.intensity = 0.6f;
    c.dynamics = 0.3f;
    c.fill = 0.4f;
    c.humanize = 0.5f;
    c.pattern = pattern;
    c.mode = mode;
    return c;
}

}  // namespace arranger::keys_test
