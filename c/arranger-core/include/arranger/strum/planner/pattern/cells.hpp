#pragma once
// When the ordinary strum guitar strikes a chord: a seeded choice among four
// half-bar patterns of the style's texture family gives each bar its eighth
// cells, which the groove feel places and the chord's span, the hand's next
// chord change and the comping rests clip into strum attacks; every fourth
// bar and the song's last one may add an optional up-stroke turnaround.
#include <cstdint>
#include <expected>
#include <vector>

#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/family.hpp"
#include "arranger/strum/planner/model.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// One eighth of a strum bar.
struct StrumCell {
    std::uint8_t up = 0;        // 1: an up-stroke
    std::uint8_t partial = 0;   // 1: only the top strings
    std::uint8_t accent = 0;    // 1: accented
    std::uint8_t anchored = 0;  // 1: one of the family's anchors
    std::uint8_t eighth = 0;    // 0..=7 in the bar

    bool operator==(const StrumCell&) const = default;
};

// One strum of a chord.
struct StrumAttack {
    std::uint64_t tick = 0;
    std::uint8_t up = 0;
    std::uint8_t partial = 0;
    std::uint8_t accent = 0;
    std::uint8_t optional = 0;  // 1 for a turnaround

    bool operator==(const StrumAttack&) const = default;
};

// The cells of a bar for a texture family (0..=8): the first half's, then
// the second half's, each in pattern order. The four bars of a group share
// one seeded selection row. A family above 8 is a programming error.
std::vector<StrumCell> strum_pattern_cells(std::uint8_t family, std::uint64_t seed,
                                           std::uint64_t bar);

// The attacks of one harmonic entry in ascending, unique ticks. `window_end`
// is where the hand must leave the chord; `chord_sweep` the ticks of a full
// sweep of its strings. Turnarounds that do not fit are appended to
// `omissions`. Fails as the ordinary clock preparation does, on a feel or a
// window outside the clock (Song), and with a Chord error when no attack is
// left and no comping rest covers the entry.
std::expected<std::vector<StrumAttack>, GuitarCaptureError> plan_chord_attacks(
    const sequencer::Song& song, const HarmonicEntry& entry, const GuitarRole& role,
    std::uint64_t window_end, std::uint64_t chord_sweep, std::vector<OptionalOmission>& omissions);

}  // namespace arranger
