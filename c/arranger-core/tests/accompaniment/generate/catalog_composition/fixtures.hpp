#pragma once
// Small songs for the catalog composition tests.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/style/builtin.hpp"
#include "sequencer/model/song.hpp"

namespace arranger::catalog_test {

// A song of `bars` bars of n/d at 960 ticks per quarter and 120 BPM, one
// chord per bar ("C") and one section over the whole song.
inline sequencer::Song bar_song(std::uint8_t numerator, std::uint8_t denominator,
                                std::uint64_t bars, std::uint64_t extra_ticks = 0) {
    sequencer::Song song;
    song.name = "test";
    song.tempo_bpm = 120.0f;
    song.ticks_per_quarter = 960;
    song.time_signature = {numerator, denominator};
    const std::uint64_t bar = std::uint64_t{numerator} * 960 * 4 / denominator;
    song.length_ticks = bar * bars + extra_ticks;
    song.sections.push_back({"section-a", "A", 0, song.length_ticks, 1.0f, 10});
    for (std::uint64_t i = 0; i * bar < song.length_ticks; ++i) {
        const std::uint64_t start = i * bar;
        song.chords.push_back({fmt::format("chord-{}", i + 1), "C", "user", start,
                               std::min(bar, song.length_ticks - start), 1.0f, 0, 12, 0});
    }
    return song;
}

// The chart "G | D/F# | Em C | D" in 4/4 at 960 ticks per quarter.
inline sequencer::Song opening_chart() {
    sequencer::Song song = bar_song(4, 4, 4);
    song.chords.clear();
    struct Chord {
        const char* symbol;
        std::uint64_t start;
        std::uint64_t length;
        std::uint8_t root;
        std::uint8_t bass;
    };
    const Chord chords[] = {{"G", 0, 3840, 7, 12},
                            {"D/F#", 3840, 3840, 2, 6},
                            {"Em", 7680, 1920, 4, 12},
                            {"C", 9600, 1920, 0, 12},
                            {"D", 11520, 3840, 2, 12}};
    int n = 0;
    for (const Chord& c : chords) {
        song.chords.push_back({fmt::format("chord-{}", ++n), c.symbol, "user", c.start, c.length,
                               1.0f, c.root, c.bass, 0});
    }
    return song;
}

// The groove settings of a built-in style playing its own feel.
inline GrooveSettings style_settings(std::uint8_t kind) {
    const StyleManifest manifest = builtin_manifest(static_cast<StyleKind>(kind));
    GrooveSettings settings;
    settings.feel = manifest.engine.groove_feel;
    settings.swing = manifest.engine.swing;
    settings.engine = manifest.engine;
    settings.phrase_recipe = manifest.phrase_recipe;
    settings.catalog_recipe = manifest.catalog_recipe;
    return settings;
}

}  // namespace arranger::catalog_test
