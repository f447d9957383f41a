#pragma once
// Phrase variation of catalog onsets: per four-bar phrase a seeded choice
// keeps, drops or shifts the off-pulse onsets of most catalog styles.
// Pure functions: safe from any thread.
#include <cstdint>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// Salt of the phrase choice.
inline constexpr std::uint64_t kPhraseVariationSalt = 0x28242920800000;

struct VariedOnset {
    bool keep = true;
    std::uint64_t tick = 0;

    bool operator==(const VariedOnset&) const = default;
};

// True for the style kinds whose onsets are never varied (21, 22, 23, 26,
// 29, 32 to 35, 40, 43 to 47).
bool keeps_phrase_onsets(std::uint8_t style_kind) noexcept;

// The onset at `tick` of `measure` after the phrase's choice: kept, dropped,
// or moved two steps inside its own 32-step block (steps 2 to 30), and only
// to a tick before the measure's end. Onsets on a pulse never change.
VariedOnset vary_phrase_onset(std::uint8_t style_kind, std::uint64_t seed,
                              const CatalogMeasure& measure, std::uint64_t tick) noexcept;

// The variation of a bass onset: a chord's first onset is kept; a move that
// would leave the chord holding the onset is undone; without a chord the
// onset may be dropped but never moved.
VariedOnset vary_onset_in_chord(const sequencer::Song& song, std::uint8_t style_kind,
                                std::uint64_t seed, const CatalogMeasure& measure,
                                std::uint64_t tick) noexcept;

}  // namespace arranger
