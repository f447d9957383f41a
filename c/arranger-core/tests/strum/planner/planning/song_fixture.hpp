#pragma once
// Charts for the guitar planners: the four-bar song "G | D/F# | Em C | D" in
// any meter at 960 ticks per quarter, and a digest of a planned score.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "arranger/strum/planner/model.hpp"
#include "base/digest.hpp"
#include "sequencer/model/song.hpp"

namespace arranger::song_fixture {

// Chords as (symbol, start, length), "N.C." for an explicit no-chord; one
// section over the whole song.
inline sequencer::Song chart(
    const std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>& chords,
    std::uint64_t length, sequencer::TimeSignature meter = {4, 4}, float tempo = 106.0f) {
    sequencer::Song song;
    song.tempo_bpm = tempo;
    song.time_signature = meter;
    song.length_ticks = length;
    song.sections.push_back({"verse", "A", 0, length, 1.0f, 10});
    for (std::size_t i = 0; i < chords.size(); ++i) {
        sequencer::SongChord chord;
        chord.id = "chord-" + std::to_string(i + 1);
        chord.start_tick = std::get<1>(chords[i]);
        chord.length_ticks = std::get<2>(chords[i]);
        if (std::get<0>(chords[i]) == "N.C.") {
            chord.symbol = "N.C.";
            chord.source = "user";
            chord.quality = sequencer::kUnknownChordQuality;
        } else {
            EXPECT_TRUE(sequencer::set_chord_symbol_text(chord, std::get<0>(chords[i])).has_value())
                << std::get<0>(chords[i]);
        }
        song.chords.push_back(std::move(chord));
    }
    return song;
}

// "G | D/F# | Em C | D", one chord per bar and two in the third.
inline sequencer::Song four_bars(sequencer::TimeSignature meter = {4, 4}, float tempo = 106.0f) {
    const std::uint64_t bar = 960ULL * 4 * meter.numerator / meter.denominator;
    const std::uint64_t half = bar / 2;
    return chart({{"G", 0, bar},
                  {"D/F#", bar, bar},
                  {"Em", 2 * bar, half},
                  {"C", 2 * bar + half, bar - half},
                  {"D", 3 * bar, bar}},
                 4 * bar, meter, tempo);
}

// Notes, gestures, spans, entries and omissions as text, then its SHA-256.
inline std::string score_hash(const GuitarScore& score) {
    std::string text;
    for (const GuitarNote& n : score.notes) {
        text += "n " + n.entry_identity + " " + std::to_string(n.key) + " " +
                std::to_string(n.start_tick) + " " + std::to_string(n.end_tick) + " " +
                std::to_string(n.gesture_key) + " " + std::to_string(n.direction) + " " +
                std::to_string(n.string) + " " + std::to_string(n.fret) + " " +
                std::to_string(n.pitch) + " " + std::to_string(n.velocity) + "\n";
    }
    for (const GuitarGesture& g : score.gestures) {
        text += "g " + std::to_string(g.onset_tick) + " " + std::to_string(g.last_onset_tick) +
                " " + std::to_string(g.entry_index) + " " + std::to_string(g.optional) + "\n";
    }
    for (const TickSpan& s : score.spans) {
        text += "s " + std::to_string(s.start) + " " + std::to_string(s.end) + " " +
                std::to_string(s.kind) + "\n";
    }
    for (const HarmonicEntry& e : score.entries) {
        text += "e " + e.identity + " " + e.chord + " " + std::to_string(e.voicing_index) + "\n";
    }
    for (const OptionalOmission& o : score.witness.omissions) {
        text += "o " + o.identity + " " + o.reason + " " + std::to_string(o.tick) + "\n";
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return base::sha256_hex({bytes, text.size()}).substr(0, 16);
}

}  // namespace arranger::song_fixture
