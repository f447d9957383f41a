#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harmony/note/error.hpp"
#include "harmony/note/pitch.hpp"
#include "harmony/note/tones.hpp"

namespace harmony {

// The compact chord kinds used by the generators and the voicing search.
enum class ChordKind : std::uint8_t {
    Major,
    Minor,
    Dominant7,
    Major7,
    Minor7,
    MinorMajor7,
    HalfDiminished,
    Diminished7,
    Diminished,
    Augmented,
    Sus2,
    Sus4,
    Dominant7Sus4,
    Add9,
    Sixth,
    MinorSixth,
    Ninth,
    Major9,
    Minor9,
    Eleventh,
    Thirteenth,
};

// A chord reduced to one of the 21 kinds.
struct Chord {
    std::string name;                     // canonical: root, suffix, "/" and bass
    std::vector<std::uint8_t> intervals;  // ascending from 0
    PitchClass root = 0;
    PitchClass bass = kNoBass;
    ChordKind kind = ChordKind::Major;

    bool has_bass() const noexcept { return bass != kNoBass; }
    friend bool operator==(const Chord&, const Chord&) = default;
};

// One kind with its canonical suffix and its own chord tones.
struct ChordKindRow {
    ChordKind kind;
    std::string_view suffix;
    ToneList intervals;
};

// A small-letter suffix that parse_chord_name reads directly as a kind.
struct FastSpelling {
    std::string_view spelling;
    ChordKind kind;
};

// Classification of a vocabulary row that matches no kind exactly: the first
// rule whose `present` tones are all in the row and whose `absent` tones are
// not gives the kind; no rule gives Major.
struct KindRule {
    ToneList present;
    ToneList absent;
    ChordKind kind;
};

std::span<const ChordKindRow> chord_kinds();                // 21 rows in kind order
std::span<const FastSpelling> chord_name_fast_spellings();  // 52 spellings
std::span<const KindRule> chord_kind_rules();               // 7 rules in order

// Any text the chord vocabulary accepts, as a Chord. Common spellings of the
// kinds give the kind's own intervals; everything else keeps the vocabulary
// row's full intervals and takes the nearest kind. Fails only where
// parse_chord_symbol fails, with its error.
std::expected<Chord, HarmonyError> parse_chord_name(std::string_view text);

// The kind's own chord tones and canonical suffix ("maj7"); empty for a
// value outside the enumeration.
std::vector<std::uint8_t> chord_kind_intervals(ChordKind kind);
std::string_view chord_kind_suffix(ChordKind kind);

// Distinct pitch classes of root + each interval, in first-occurrence order.
std::vector<PitchClass> pitch_classes_from_intervals(PitchClass root,
                                                     std::span<const std::uint8_t> intervals);

// Distinct pitch classes of the chord.
std::vector<PitchClass> chord_pitch_classes(const Chord& chord);

// Distinct pitch classes of the chord's guide tones (root, third, seventh and
// the defining extension; the vocabulary shell for classified chords).
std::vector<PitchClass> chord_guide_pitch_classes(const Chord& chord);

}  // namespace harmony
