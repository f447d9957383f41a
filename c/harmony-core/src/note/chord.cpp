#include "harmony/note/chord.hpp"

#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "harmony/note/chord_symbol.hpp"
#include "scan.hpp"

namespace harmony {
namespace {

// The longest fast spelling is "minmajor7"; longer suffixes cannot match.
constexpr std::size_t kLongestFastSpelling = 9;

std::optional<ChordKind> fast_table_kind(std::string_view suffix) {
    if (suffix.size() > kLongestFastSpelling) return std::nullopt;
    char small[kLongestFastSpelling];
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = suffix[i];
        small[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(small, suffix.size());
    for (const FastSpelling& fast : chord_name_fast_spellings()) {
        if (fast.spelling == key) return fast.kind;
    }
    return std::nullopt;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

// How a fast-path suffix reads.
struct FastReading {
    std::optional<ChordKind> kind;  // read directly as this kind
    bool major_seven_flat_five = false;  // read through the vocabulary as "maj7b5"
};

FastReading read_fast_suffix(std::string_view suffix) {
    // A capital M is major before the small-letter step can turn it minor.
    if (suffix == "M") return {ChordKind::Major};
    if (suffix == "M6") return {ChordKind::Sixth};
    if (suffix == "M7") return {ChordKind::Major7};
    if (suffix == "M9") return {ChordKind::Major9};
    if (suffix == "M\u0394" "7" || suffix == "M\u25b3" "7") return {ChordKind::Major7};
    if (suffix.size() == 4 && suffix.front() == 'M' &&
        equals_ignoring_ascii_case(suffix.substr(1), "7b5")) {
        return {std::nullopt, true};
    }
    return {fast_table_kind(suffix)};
}

ChordKind classify(const ToneList& intervals) {
    for (const ChordKindRow& row : chord_kinds()) {
        if (row.intervals == intervals) return row.kind;
    }
    for (const KindRule& rule : chord_kind_rules()) {
        const bool present = std::ranges::all_of(rule.present, [&](auto t) { return intervals.contains(t); });
        const bool absent = std::ranges::none_of(rule.absent, [&](auto t) { return intervals.contains(t); });
        if (present && absent) return rule.kind;
    }
    return ChordKind::Major;
}

std::expected<Chord, HarmonyError> parse_classified(std::string_view text) {
    auto symbol = parse_chord_symbol(text);
    if (!symbol) return std::unexpected(std::move(symbol.error()));
    Chord chord;
    chord.name = std::move(symbol->text);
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
    if (const std::size_t slash = trimmed.find('/'); fast && slash != std::string_view::npos) {
        if (const auto note = detail::read_pitch_class(trimmed.substr(slash + 1))) {
            bass = *note;
            head = base::trim_unicode(trimmed.substr(0, slash));
        } else {
            fast = false;
        }
    }
    if (fast) {
        if (const auto split = detail::split_root(head)) {
            if (const auto root = detail::read_pitch_class(split->root)) {
                const FastReading reading = read_fast_suffix(base::trim_unicode(split->rest));
                if (reading.kind) {
                    Chord chord;
                    chord.name = spell(*root, chord_kind_suffix(*reading.kind), bass);
                    chord.intervals = chord_kind_intervals(*reading.kind);
                    chord.root = *root;
                    chord.bass = bass;
                    chord.kind = *reading.kind;
                    return chord;
                }
                if (reading.major_seven_flat_five) {
                    return parse_classified(spell(*root, "maj7b5", bass));
                }
            }
        }
    }
    return parse_classified(text);
}

std::vector<PitchClass> pitch_classes_from_intervals(PitchClass root,
                                                     std::span<const std::uint8_t> intervals) {
    std::vector<PitchClass> out;
    out.reserve(intervals.size());
    for (const std::uint8_t interval : intervals) {
        const auto pitch_class = static_cast<PitchClass>((unsigned{root} + interval) % 12u);
        if (std::ranges::find(out, pitch_class) == out.end()) out.push_back(pitch_class);
    }
    return out;
}

std::vector<PitchClass> chord_pitch_classes(const Chord& chord) {
    return pitch_classes_from_intervals(chord.root, chord.intervals);
}

std::vector<PitchClass> chord_guide_pitch_classes(const Chord& chord) {
    // A classified chord keeps its vocabulary row: use that row's shell.
    if (chord.intervals != chord_kind_intervals(chord.kind)) {
        if (const auto symbol = parse_chord_symbol(chord.name)) {
            return pitch_classes_from_intervals(symbol->root, symbol->quality->shell_intervals.span());
        }
    }
    using K = ChordKind;
    const K kind = chord.kind;
    const std::uint8_t seventh = (kind == K::Major7 || kind == K::MinorMajor7 || kind == K::Major9) ? 11
                                 : kind == K::Diminished7                                            ? 9
                                                                                                     : 10;
    const std::uint8_t third = (kind == K::Minor7 || kind == K::MinorMajor7 || kind == K::Minor9) ? 3
                               : kind == K::Dominant7Sus4                                        ? 5
                                                                                                 : 4;
    switch (kind) {
        case K::Dominant7:
        case K::Major7:
        case K::Minor7:
        case K::MinorMajor7:
        case K::Dominant7Sus4: {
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
            const std::uint8_t guide[] = {0, 4, 10, 17};
            return pitch_classes_from_intervals(chord.root, guide);
        }
        case K::Thirteenth: {
            const std::uint8_t guide[] = {0, 4, 10, 21};
            return pitch_classes_from_intervals(chord.root, guide);
        }
        default:
            return chord_pitch_classes(chord);
    }
}

}  // namespace harmony
