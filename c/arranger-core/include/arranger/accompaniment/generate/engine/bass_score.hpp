#pragma once
// Constants of the bass score: how each bass pattern spreads accents and
// shortens notes, and the conversion of generator seconds to song ticks.
#include <cstdint>

#include "arranger/style/bass_pattern.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// Accent spread A and length shrink D of a bass pattern.
struct BassPatternShaping {
    double accent_spread = 0.18;
    double length_shrink = 0.14;

    bool operator==(const BassPatternShaping&) const = default;
};

// The pattern's pair; a value without a row takes `neutral`'s (0.18, 0.14).
BassPatternShaping bass_pattern_shaping(BassPattern pattern) noexcept;

// The song tick of a time in seconds on the song's constant tempo: the
// nearest tick (halves away from zero) to ticks per quarter x (tempo x
// seconds / 60), in double precision, kept in 0..=song length. Zero,
// negative and non-finite times give 0.
std::uint64_t seconds_to_song_tick(const sequencer::Song& song, double seconds) noexcept;

}  // namespace arranger
