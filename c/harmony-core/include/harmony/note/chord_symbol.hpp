#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "harmony/note/error.hpp"
#include "harmony/note/pitch.hpp"
#include "harmony/note/tones.hpp"

namespace harmony {

// One row of the fixed 81-row chord vocabulary. Rows are static: refer to
// them, never copy them.
struct ChordQuality {
    std::string_view suffix;   // canonical text written after the root
    ToneList intervals;        // the full chord, ascending from 0
    ToneList shell_intervals;  // the shell voicing, ascending from 0
    // 0 triads and power chord, 1 plain sevenths, 2 sixths, added-tone and
    // unaltered extended chords, 3 suspended, 4 altered.
    std::uint8_t family = 0;
};

// A parsed chord symbol.
struct ChordSymbol {
    std::string text;                       // canonical: root, suffix, "/" and bass
    const ChordQuality* quality = nullptr;  // a row of chord_qualities(), never null when parsed
    PitchClass root = 0;
    PitchClass bass = kNoBass;

    bool has_bass() const noexcept { return bass != kNoBass; }
    friend bool operator==(const ChordSymbol&, const ChordSymbol&) = default;
};

// A spelling of a suffix and the vocabulary suffix it stands for.
struct SuffixAlias {
    std::string_view alias;
    std::string_view canonical;
};

// The vocabulary in its fixed order (81 rows), read-only.
std::span<const ChordQuality> chord_qualities();

// The suffix aliases (57 entries), read-only.
std::span<const SuffixAlias> chord_suffix_aliases();

// "Bbmaj7" -> A#maj7, "D♭m7b5/F♭" -> C#m7b5/E, "G-7" -> Gm7. Fails with
// InvalidChordName (empty text), InvalidRoot or UnsupportedChordQuality; an
// unknown suffix is never reduced to a simpler chord.
std::expected<ChordSymbol, HarmonyError> parse_chord_symbol(std::string_view text);

}  // namespace harmony
