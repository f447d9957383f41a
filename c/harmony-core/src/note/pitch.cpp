/*
 * Reads note names into pitch classes 0 to 11 and names them again in sharp spelling. Both readers
 * take one letter and at most one accidental: split_root cuts them off the front of a longer text,
 * while read_pitch_class allows nothing else but surrounding blanks and looks the spelling up in
 * kRootSpellings. parse_pitch_class wraps that lookup and adds the error.
 */
#include "harmony/note/pitch.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text.hpp"
#include "scan.hpp"

namespace harmony {
namespace {

// Indexed by pitch class, with sharps only, so a flat is not kept: "Bb" reads as 10 and is named
// "A#".
constexpr std::array<std::string_view, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                     "F#", "G",  "G#", "A",  "A#", "B"};

// Spellings after upper-casing, flats written "B".
// clang-format off
constexpr RootSpelling kRootSpellings[] = {
    {"A", 9},
    {"B", 11},
    {"C", 0},
    {"D", 2},
    {"E", 4},
    {"F", 5},
    {"G", 7},
    {"C#", 1},
    {"DB", 1},
    {"D#", 3},
    {"EB", 3},
    {"E#", 5},
    {"FB", 4},
    {"F#", 6},
    {"GB", 6},
    {"G#", 8},
    {"AB", 8},
    {"A#", 10},
    {"BB", 10},
    {"B#", 0},
    {"CB", 11},
};
// clang-format on

}  // namespace

namespace detail {

std::optional<RootSplit> split_root(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    const char letter = base::ascii_upper(text.front());
    if (letter < 'A' || letter > 'G') return std::nullopt;
    std::size_t length = 1;
    const std::string_view after = text.substr(1);
    if (!after.empty() && (after.front() == '#' || after.front() == 'b' || after.front() == 'B')) {
        length = 2;
    } else if (after.starts_with(kFlatSign) || after.starts_with(kSharpSign)) {
        // Both signs take three bytes in UTF-8, so the size of one serves for either.
        length = 1 + kFlatSign.size();
    }
    return RootSplit{text.substr(0, length), text.substr(length)};
}

std::optional<PitchClass> read_pitch_class(std::string_view text) noexcept {
    text = base::trim_unicode(text);
    if (text.empty()) return std::nullopt;
    // Upper-case, and read the flat and sharp signs after the letter.
    std::string_view rest = text.substr(1);
    char accidental = '\0';
    if (rest == "#" || rest == kSharpSign) {
        accidental = '#';
    } else if (rest == "b" || rest == "B" || rest == kFlatSign) {
        accidental = 'B';
    } else if (!rest.empty()) {
        return std::nullopt;
    }
    // Folded to the form of the table: "e♭" becomes "EB" and finds 3.
    const char spelled[2] = {base::ascii_upper(text.front()), accidental};
    const std::string_view key(spelled, accidental == '\0' ? 1 : 2);
    for (const RootSpelling& row : kRootSpellings) {
        if (row.spelling == key) return row.pitch_class;
    }
    // Only a first byte other than a note letter gets here, because the table pairs all seven
    // letters with no accidental, a sharp and a flat.
    return std::nullopt;
}

void fail_builtin(std::string_view message) noexcept {
    // The precision bounds the print, since a string_view need not end in a null byte.
    std::fprintf(stderr, "harmony: invalid built-in data: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    std::abort();
}

}  // namespace detail

std::span<const RootSpelling> root_spellings() {
    return kRootSpellings;
}

std::expected<PitchClass, HarmonyError> parse_pitch_class(std::string_view text) {
    if (const auto pitch_class = detail::read_pitch_class(text)) return *pitch_class;
    return std::unexpected(HarmonyError{HarmonyError::Kind::InvalidRoot, std::string(text)});
}

std::string_view pitch_class_name(PitchClass pitch_class) noexcept {
    return pitch_class < kNames.size() ? kNames[pitch_class] : std::string_view();
}

}  // namespace harmony
