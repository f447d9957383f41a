/*
 * Turns chord text into a Chord by two routes and derives pitch classes from the result. Text is
 * split into root, suffix and slash bass; a common suffix is answered from the kind table, and a
 * miss goes to parse_chord_symbol, whose row is then classified. Both routes write the name in the
 * same canonical form, which lets chord_guide_pitch_classes parse it again to reach the row's
 * shell.
 */
#include "harmony/note/chord.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/text.hpp"
#include "harmony/note/chord_symbol.hpp"
#include "scan.hpp"

namespace harmony {
namespace {

// The longest fast spelling is "minmajor7"; longer suffixes cannot match.
constexpr std::size_t kLongestFastSpelling = 9;

// The fast spelling of a suffix after the small-letter step; nullptr when none.
const FastSpelling* find_fast_spelling(std::string_view suffix) {
    // This test must come before the copy, because small holds just nine bytes. Sizes are bytes,
    // not letters: "ø7" counts as three.
    if (suffix.size() > kLongestFastSpelling) return nullptr;
    char small[kLongestFastSpelling];
    std::ranges::transform(suffix, small, base::ascii_lower);
    const std::string_view key(small, suffix.size());
    for (const FastSpelling& fast : chord_name_fast_spellings()) {
        if (fast.spelling == key) return &fast;
    }
    return nullptr;
}

// How a fast-path suffix reads.
struct FastReading {
    enum class Road : std::uint8_t {
        Miss,               // not a fast spelling: read through the vocabulary
        Kind,               // read directly as `kind`
        MajorSevenFlatFive  // read through the vocabulary as "maj7b5"
    };
    Road road = Road::Miss;
    ChordKind kind = ChordKind::Major;
};

// The order of tests carries the meaning: exact spellings with a capital M first, then the
// flat-five form, and the search that ignores case last.
FastReading read_fast_suffix(std::string_view suffix) {
    using Road = FastReading::Road;
    // A capital M is major: it is read before the small-letter step, which
    // would turn it minor.
    if (suffix == "M") return {Road::Kind, ChordKind::Major};
    if (suffix == "M6") return {Road::Kind, ChordKind::Sixth};
    if (suffix == "M7") return {Road::Kind, ChordKind::Major7};
    if (suffix == "M9") return {Road::Kind, ChordKind::Major9};
    // Small letters would make "MΔ7" into "mΔ7", which the table reads as MinorMajor7, with a
    // third of 3 instead of 4.
    if (suffix == "MΔ7" || suffix == "M△7") return {Road::Kind, ChordKind::Major7};
    // "M7b5" (any case after the M) is a major seventh with a flat fifth, which
    // only the vocabulary knows; "MΔ7" and "M△7" are plain major sevenths.
    if (suffix.size() == 4 && suffix.front() == 'M' &&
        std::ranges::equal(suffix.substr(1), std::string_view("7b5"), {}, base::ascii_lower)) {
        // Left to the table, "M7b5" would become "m7b5" and give {0, 3, 6, 10} instead of {0, 4,
        // 6, 11}.
        return {Road::MajorSevenFlatFive};
    }
    if (const FastSpelling* fast = find_fast_spelling(suffix)) return {Road::Kind, fast->kind};
    return {};
}

// An exact match is tried before the rules. Without it "dim", {0, 3, 6}, would reach the rule for
// 3 alone and become Minor. A row such as "7b9", {0, 4, 7, 10, 13}, equals no kind and falls to
// the last rule, which asks just for 10 and gives Dominant7.
ChordKind classify(const ToneList& intervals) {
    for (const ChordKindRow& row : chord_kinds()) {
        if (row.intervals == intervals) return row.kind;
    }
    for (const KindRule& rule : chord_kind_rules()) {
        const bool present =
            std::ranges::all_of(rule.present, [&](auto t) { return intervals.contains(t); });
        const bool absent =
            std::ranges::none_of(rule.absent, [&](auto t) { return intervals.contains(t); });
        if (present && absent) return rule.kind;
    }
    // Reached by rows with none of 3, 10 and 11, such as "5" and "6/9".
    return ChordKind::Major;
}

std::expected<Chord, HarmonyError> parse_classified(std::string_view text) {
    auto symbol = parse_chord_symbol(text);
    if (!symbol) return std::unexpected(std::move(symbol.error()));
    Chord chord;
    chord.name = std::move(symbol->text);
    // The row's tones are kept in full, not cut down to the kind's: "7b9" keeps its 13 although
    // its kind is Dominant7. That difference is how chord_guide_pitch_classes later recognises a
    // classified chord.
    chord.intervals = symbol->quality->intervals.to_vector();
    chord.root = symbol->root;
    chord.bass = symbol->bass;
    chord.kind = classify(symbol->quality->intervals);
    return chord;
}

std::string spell(PitchClass root, std::string_view suffix, PitchClass bass) {
    std::string name(pitch_class_name(root));
    name += suffix;
    if (bass != kNoBass) {
        name += '/';
        name += pitch_class_name(bass);
    }
    return name;
}

}  // namespace

std::expected<Chord, HarmonyError> parse_chord_name(std::string_view text) {
    const std::string_view trimmed = base::trim_unicode(text);
    // Fast path: common spellings of the kinds. Any miss falls through to the vocabulary.
    std::string_view head = trimmed;
    PitchClass bass = kNoBass;
    bool fast = !trimmed.empty();
    // The first slash is taken here, while parse_chord_symbol looks at the last one.
    if (const std::size_t slash = trimmed.find('/'); fast && slash != std::string_view::npos) {
        if (const auto note = detail::read_pitch_class(trimmed.substr(slash + 1))) {
            bass = *note;
            head = base::trim_unicode(trimmed.substr(0, slash));
        } else {
            // In "C6/9" the slash belongs to the suffix, so the fast path gives up and the
            // vocabulary decides.
            fast = false;
        }
    }
    if (fast) {
        if (const auto split = detail::split_root(head)) {
            if (const auto root = detail::read_pitch_class(split->root)) {
                const FastReading reading = read_fast_suffix(base::trim_unicode(split->rest));
                if (reading.road == FastReading::Road::Kind) {
                    Chord chord;
                    // The name is rebuilt from the kind, so "Cmin7" and "C-7" end up with the same
                    // name, "Cm7", though they take different routes.
                    chord.name = spell(*root, chord_kind_suffix(reading.kind), bass);
                    chord.intervals = chord_kind_intervals(reading.kind);
                    chord.root = *root;
                    chord.bass = bass;
                    chord.kind = reading.kind;
                    return chord;
                }
                if (reading.road == FastReading::Road::MajorSevenFlatFive) {
                    // The vocabulary matches case exactly and does not know "M7b5", so the text is
                    // respelled first: "BbM7B5/D" goes on as "A#maj7b5/D".
                    return parse_classified(spell(*root, "maj7b5", bass));
                }
            }
        }
    }
    // The text goes on whole, with its slash, so a failed root or bass above is not an error yet;
    // parse_chord_symbol judges it afresh and supplies any error.
    return parse_classified(text);
}

std::vector<PitchClass> pitch_classes_from_intervals(PitchClass root,
                                                     std::span<const std::uint8_t> intervals) {
    std::vector<PitchClass> out;
    out.reserve(intervals.size());
    for (const std::uint8_t interval : intervals) {
        // Folds intervals beyond the octave: root 10 with {0, 4, 7, 10, 14} gives 10, 2, 5, 8, 0.
        const auto pitch_class = static_cast<PitchClass>((unsigned{root} + interval) % 12u);
        // Intervals twelve apart fold onto one class, and the first keeps its place.
        if (std::ranges::find(out, pitch_class) == out.end()) out.push_back(pitch_class);
    }
    return out;
}

// The slash bass is not added, so a bass outside the chord tones does not show up here.
std::vector<PitchClass> chord_pitch_classes(const Chord& chord) {
    return pitch_classes_from_intervals(chord.root, chord.intervals);
}

std::vector<PitchClass> chord_guide_pitch_classes(const Chord& chord) {
    // A classified chord keeps its vocabulary row: use that row's shell.
    if (chord.intervals != chord_kind_intervals(chord.kind)) {
        // Chord keeps no pointer to its row, so the row is found again by name. "C7b9" has the
        // shell {0, 4, 10, 13} and gives 0, 4, 10, 1. If the name does not parse, the kind decides
        // below.
        if (const auto symbol = parse_chord_symbol(chord.name)) {
            return pitch_classes_from_intervals(symbol->root,
                                                symbol->quality->shell_intervals.span());
        }
    }
    using K = ChordKind;
    const K kind = chord.kind;
    const std::uint8_t seventh = (kind == K::Major7 || kind == K::MinorMajor7 || kind == K::Major9)
                                     ? 11
                                 : kind == K::Diminished7 ? 9
                                                          : 10;
    // In a suspended seventh the fourth, 5, takes the place of the third.
    const std::uint8_t third = (kind == K::Minor7 || kind == K::MinorMajor7 || kind == K::Minor9)
                                   ? 3
                               : kind == K::Dominant7Sus4 ? 5
                                                          : 4;
    switch (kind) {
        case K::Dominant7:
        case K::Major7:
        case K::Minor7:
        case K::MinorMajor7:
        case K::Dominant7Sus4: {
            // The fifth is left out: C7 gives 0, 4, 10.
            const std::uint8_t guide[] = {0, third, seventh};
            return pitch_classes_from_intervals(chord.root, guide);
        }
        case K::Ninth:
        case K::Major9:
        case K::Minor9: {
            const std::uint8_t guide[] = {0, third, seventh, 14};
            return pitch_classes_from_intervals(chord.root, guide);
        }
        case K::Eleventh: {
            // The ninth is dropped along with the fifth, so C11 gives 0, 4, 10, 5.
            const std::uint8_t guide[] = {0, 4, 10, 17};
            return pitch_classes_from_intervals(chord.root, guide);
        }
        case K::Thirteenth: {
            const std::uint8_t guide[] = {0, 4, 10, 21};
            return pitch_classes_from_intervals(chord.root, guide);
        }
        // Triads, sixths, Add9, HalfDiminished and Diminished7 keep their whole tone list, fifth
        // included.
        default:
            return chord_pitch_classes(chord);
    }
}

}  // namespace harmony
