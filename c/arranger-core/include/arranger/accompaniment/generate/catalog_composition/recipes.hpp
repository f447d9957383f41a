#pragma once
// The fixed groove recipe of every catalog style kind: step patterns of the
// bass onsets, kick, snare and cymbal, single extra strokes, and the bytes
// that steer the catalog drums and bass. Built-in data, read-only after the
// first use: safe from any thread.
#include <cstdint>
#include <span>

namespace arranger {

// Kinds 0..=53 have a recipe; kind 54 (legacy styles) has none.
inline constexpr std::uint8_t kCatalogRecipeCount = 54;

// One single stroke of another piece; accented when its articulation is 2.
struct CatalogExtraHit {
    std::uint8_t piece = 0;
    std::uint8_t step = 0;
    std::uint8_t articulation = 0;

    bool operator==(const CatalogExtraHit&) const = default;
};

// Steps are on the 32-step bar (eight per pulse); in two-bar recipes the
// values 32..=63 belong to the second bar. The lists refer to built-in data.
struct CatalogGrooveRecipe {
    std::span<const std::uint8_t> bass_steps;
    std::span<const std::uint8_t> kick_steps;
    std::span<const std::uint8_t> snare_steps;   // played with `snare_articulation`
    std::span<const std::uint8_t> cymbal_steps;  // played on `cymbal_piece`
    std::span<const CatalogExtraHit> extra_hits;
    std::uint64_t bass_length_percent = 0;
    std::uint64_t pattern_bars = 1;  // 1 or 2
    std::uint8_t cymbal_piece = 2;   // closed, open or pedal hi-hat, or ride
    std::uint8_t bass_articulation = 0;
    std::uint8_t snare_articulation = 0;  // 0 plain or 4 side stick
    std::uint8_t bass_line_mode = 0;      // 0..=5
    std::uint8_t soft_backbone = 0;
    std::uint8_t bass_on_chord_changes = 0;
};

// The recipe of a style kind; a kind outside 0..=53 gets kind 0's.
CatalogGrooveRecipe catalog_groove_recipe(std::uint8_t kind);

}  // namespace arranger
