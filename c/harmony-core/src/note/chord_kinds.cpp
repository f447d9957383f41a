// The 21 chord kinds, the fast spellings of chord names and the rules that
// classify the other vocabulary rows, as plain data.
#include <string>

#include "harmony/note/chord.hpp"
#include "scan.hpp"

namespace harmony {
namespace {

using K = ChordKind;

// In kind order: kind, canonical suffix, the kind's own chord tones.
// clang-format off
constexpr ChordKindRow kKinds[] = {
    {K::Major, "", {0, 4, 7}},
    {K::Minor, "m", {0, 3, 7}},
    {K::Dominant7, "7", {0, 4, 7, 10}},
    {K::Major7, "maj7", {0, 4, 7, 11}},
    {K::Minor7, "m7", {0, 3, 7, 10}},
    {K::MinorMajor7, "mMaj7", {0, 3, 7, 11}},
    {K::HalfDiminished, "m7b5", {0, 3, 6, 10}},
    {K::Diminished7, "dim7", {0, 3, 6, 9}},
    {K::Diminished, "dim", {0, 3, 6}},
    {K::Augmented, "aug", {0, 4, 8}},
    {K::Sus2, "sus2", {0, 2, 7}},
    {K::Sus4, "sus4", {0, 5, 7}},
    {K::Dominant7Sus4, "7sus4", {0, 5, 7, 10}},
    {K::Add9, "add9", {0, 4, 7, 14}},
    {K::Sixth, "6", {0, 4, 7, 9}},
    {K::MinorSixth, "m6", {0, 3, 7, 9}},
    {K::Ninth, "9", {0, 4, 7, 10, 14}},
    {K::Major9, "maj9", {0, 4, 7, 11, 14}},
    {K::Minor9, "m9", {0, 3, 7, 10, 14}},
    {K::Eleventh, "11", {0, 4, 7, 10, 14, 17}},
    {K::Thirteenth, "13", {0, 4, 7, 10, 14, 17, 21}},
};
// clang-format on

// Suffixes after ASCII small-lettering, grouped by length in bytes.
// clang-format off
constexpr FastSpelling kFastSpellings[] = {
    {"", K::Major},
    {"+", K::Augmented},
    {"6", K::Sixth},
    {"7", K::Dominant7},
    {"9", K::Ninth},
    {"m", K::Minor},
    {"m7", K::Minor7},
    {"ø", K::HalfDiminished},
    {"°", K::Diminished},
    {"m6", K::MinorSixth},
    {"m9", K::Minor9},
    {"11", K::Eleventh},
    {"13", K::Thirteenth},
    {"maj", K::Major},
    {"min", K::Minor},
    {"ma7", K::Major7},
    {"Δ7", K::Major7},
    {"ø7", K::HalfDiminished},
    {"°7", K::Diminished7},
    {"dim", K::Diminished},
    {"aug", K::Augmented},
    {"sus", K::Sus4},
    {"ma9", K::Major9},
    {"dom7", K::Dominant7},
    {"maj7", K::Major7},
    {"△7", K::Major7},
    {"min7", K::Minor7},
    {"mΔ7", K::MinorMajor7},
    {"m7b5", K::HalfDiminished},
    {"dim7", K::Diminished7},
    {"sus2", K::Sus2},
    {"sus4", K::Sus4},
    {"7sus", K::Dominant7Sus4},
    {"sus7", K::Dominant7Sus4},
    {"add9", K::Add9},
    {"min6", K::MinorSixth},
    {"maj9", K::Major9},
    {"min9", K::Minor9},
    {"major", K::Major},
    {"minor", K::Minor},
    {"mmaj7", K::MinorMajor7},
    {"m△7", K::MinorMajor7},
    {"7sus4", K::Dominant7Sus4},
    {"major7", K::Major7},
    {"minor7", K::Minor7},
    {"minor6", K::MinorSixth},
    {"major9", K::Major9},
    {"minor9", K::Minor9},
    {"minmaj7", K::MinorMajor7},
    {"halfdim", K::HalfDiminished},
    {"half-dim", K::HalfDiminished},
    {"minmajor7", K::MinorMajor7},
};
// clang-format on

// First rule that applies wins; none gives Major.
// clang-format off
constexpr KindRule kRules[] = {
    {{3, 6, 10}, {}, K::HalfDiminished},
    {{3, 11}, {}, K::MinorMajor7},
    {{3, 10}, {}, K::Minor7},
    {{3}, {}, K::Minor},
    {{11}, {}, K::Major7},
    {{5, 10}, {4}, K::Dominant7Sus4},
    {{10}, {}, K::Dominant7},
};
// clang-format on

bool check_tables() {
    // chord_kind_intervals and chord_kind_suffix use the enum value as a row index, so row i must
    // hold the kind with value i. Two swapped rows would give each kind the other's tones and
    // suffix.
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        if (static_cast<std::size_t>(kKinds[i].kind) != i) {
            detail::fail_builtin("chord kind row " + std::to_string(i) + " is out of order");
        }
    }
    // find_fast_spelling puts its input in small letters before comparing, so an entry holding a
    // capital could never match.
    for (const FastSpelling& fast : kFastSpellings) {
        for (const char c : fast.spelling) {
            // Just ASCII capitals are refused; the bytes of signs such as "Δ" and "ø" lie outside
            // this range and pass.
            if (c >= 'A' && c <= 'Z') {
                detail::fail_builtin("fast chord spelling \"" + std::string(fast.spelling) +
                                     "\" is not in small letters");
            }
        }
    }
    return true;
}

void ensure_checked() {
    // A local static is initialised on the first call, and the language makes other threads wait
    // until that is done. Later calls skip the check.
    static const bool checked = check_tables();
    (void)checked;
}

}  // namespace

// The span views a constant table with static lifetime, so callers may keep it and pointers into
// it.
std::span<const ChordKindRow> chord_kinds() {
    ensure_checked();
    return kKinds;
}

std::span<const FastSpelling> chord_name_fast_spellings() {
    ensure_checked();
    return kFastSpellings;
}

// check_tables looks at the kinds and the spellings, not at the rules, so nothing is checked here.
// The order of the rows matters to classify: with {3} ahead of {3, 10}, "m7b9" would become Minor
// instead of Minor7.
std::span<const KindRule> chord_kind_rules() {
    return kRules;
}

// A value outside the enumeration gives an empty list and suffix.
std::vector<std::uint8_t> chord_kind_intervals(ChordKind kind) {
    // Going through chord_kinds() rather than the table itself makes sure the row order has been
    // checked before it is used as an index.
    const auto kinds = chord_kinds();
    const auto index = static_cast<std::size_t>(kind);
    // Ninth has the value 16 and reads row 16, {0, 4, 7, 10, 14}. A cast can put a number of 21 or
    // more into the enum, so the bound is tested before indexing. Every real kind has tones, so an
    // empty list marks such a value.
    return index < kinds.size() ? kinds[index].intervals.to_vector() : std::vector<std::uint8_t>();
}

std::string_view chord_kind_suffix(ChordKind kind) {
    const auto kinds = chord_kinds();
    const auto index = static_cast<std::size_t>(kind);
    // An empty result does not prove a bad value, because Major's own suffix is empty too. Use
    // chord_kind_intervals to tell the two apart.
    return index < kinds.size() ? kinds[index].suffix : std::string_view();
}

}  // namespace harmony
