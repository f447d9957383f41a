// The built-in chord vocabulary and the suffix aliases, as plain data.
#include <algorithm>
#include <functional>
#include <string>

#include "harmony/note/chord_symbol.hpp"
#include "scan.hpp"

namespace harmony {
namespace {

// suffix, full intervals, shell intervals, family. Suffixes are unique and
// lookups scan the rows in this order.
// clang-format off
constexpr ChordQuality kQualities[] = {
    {"", {0, 4, 7}, {0, 4, 7}, 0},
    {"m", {0, 3, 7}, {0, 3, 7}, 0},
    {"5", {0, 7}, {0, 7}, 0},
    {"dim", {0, 3, 6}, {0, 3, 6}, 0},
    {"aug", {0, 4, 8}, {0, 4, 8}, 0},
    {"6", {0, 4, 7, 9}, {0, 4, 9}, 2},
    {"m6", {0, 3, 7, 9}, {0, 3, 9}, 2},
    {"6/9", {0, 4, 7, 9, 14}, {0, 4, 9, 14}, 2},
    {"m6/9", {0, 3, 7, 9, 14}, {0, 3, 9, 14}, 2},
    {"add9", {0, 4, 7, 14}, {0, 4, 7, 14}, 2},
    {"madd9", {0, 3, 7, 14}, {0, 3, 7, 14}, 2},
    {"add11", {0, 4, 7, 17}, {0, 4, 7, 17}, 2},
    {"madd11", {0, 3, 7, 17}, {0, 3, 7, 17}, 2},
    {"add#11", {0, 4, 7, 18}, {0, 4, 7, 18}, 4},
    {"addb9", {0, 4, 7, 13}, {0, 4, 7, 13}, 4},
    {"7", {0, 4, 7, 10}, {0, 4, 10}, 1},
    {"maj7", {0, 4, 7, 11}, {0, 4, 11}, 1},
    {"m7", {0, 3, 7, 10}, {0, 3, 10}, 1},
    {"mMaj7", {0, 3, 7, 11}, {0, 3, 11}, 1},
    {"m7b5", {0, 3, 6, 10}, {0, 3, 6, 10}, 1},
    {"dim7", {0, 3, 6, 9}, {0, 3, 6, 9}, 1},
    {"9", {0, 4, 7, 10, 14}, {0, 4, 10, 14}, 2},
    {"maj9", {0, 4, 7, 11, 14}, {0, 4, 11, 14}, 2},
    {"m9", {0, 3, 7, 10, 14}, {0, 3, 10, 14}, 2},
    {"mMaj9", {0, 3, 7, 11, 14}, {0, 3, 11, 14}, 2},
    {"11", {0, 4, 7, 10, 14, 17}, {0, 4, 10, 17}, 2},
    {"m11", {0, 3, 7, 10, 14, 17}, {0, 3, 10, 17}, 2},
    {"maj11", {0, 4, 7, 11, 14, 17}, {0, 4, 11, 17}, 2},
    {"13", {0, 4, 7, 10, 14, 17, 21}, {0, 4, 10, 21}, 2},
    {"maj13", {0, 4, 7, 11, 14, 21}, {0, 4, 11, 21}, 2},
    {"m13", {0, 3, 7, 10, 14, 17, 21}, {0, 3, 10, 21}, 2},
    {"mMaj13", {0, 3, 7, 11, 14, 21}, {0, 3, 11, 21}, 2},
    {"sus2", {0, 2, 7}, {0, 2, 7}, 3},
    {"sus4", {0, 5, 7}, {0, 5, 7}, 3},
    {"7sus2", {0, 2, 7, 10}, {0, 2, 10}, 3},
    {"7sus4", {0, 5, 7, 10}, {0, 5, 10}, 3},
    {"9sus4", {0, 5, 7, 10, 14}, {0, 5, 10, 14}, 3},
    {"13sus4", {0, 5, 7, 10, 14, 21}, {0, 5, 10, 21}, 3},
    {"sus2add6", {0, 2, 7, 9}, {0, 2, 7, 9}, 3},
    {"7b5", {0, 4, 6, 10}, {0, 4, 6, 10}, 4},
    {"7#5", {0, 4, 8, 10}, {0, 4, 8, 10}, 4},
    {"7b9", {0, 4, 7, 10, 13}, {0, 4, 10, 13}, 4},
    {"7#9", {0, 4, 7, 10, 15}, {0, 4, 10, 15}, 4},
    {"7#11", {0, 4, 7, 10, 18}, {0, 4, 10, 18}, 4},
    {"7b13", {0, 4, 7, 10, 20}, {0, 4, 10, 20}, 4},
    {"7add11", {0, 4, 7, 10, 17}, {0, 4, 10, 17}, 4},
    {"7b9#11", {0, 4, 7, 10, 13, 18}, {0, 4, 10, 13, 18}, 4},
    {"7b9b13", {0, 4, 7, 10, 13, 20}, {0, 4, 10, 13, 20}, 4},
    {"7#9b13", {0, 4, 7, 10, 15, 20}, {0, 4, 10, 15, 20}, 4},
    {"7b9sus4", {0, 5, 7, 10, 13}, {0, 5, 10, 13}, 3},
    {"9#5", {0, 4, 8, 10, 14}, {0, 4, 8, 10, 14}, 4},
    {"9b5", {0, 4, 6, 10, 14}, {0, 4, 6, 10, 14}, 4},
    {"9#11", {0, 4, 7, 10, 14, 18}, {0, 4, 10, 14, 18}, 4},
    {"13b9", {0, 4, 7, 10, 13, 21}, {0, 4, 10, 13, 21}, 4},
    {"13#9", {0, 4, 7, 10, 15, 21}, {0, 4, 10, 15, 21}, 4},
    {"13#11", {0, 4, 7, 10, 14, 18, 21}, {0, 4, 10, 18, 21}, 4},
    {"maj7#5", {0, 4, 8, 11}, {0, 4, 8, 11}, 4},
    {"maj7b5", {0, 4, 6, 11}, {0, 4, 6, 11}, 4},
    {"maj7#11", {0, 4, 7, 11, 18}, {0, 4, 11, 18}, 4},
    {"maj9#11", {0, 4, 7, 11, 14, 18}, {0, 4, 11, 14, 18}, 4},
    {"maj13#11", {0, 4, 7, 11, 14, 18, 21}, {0, 4, 11, 18, 21}, 4},
    {"m7add11", {0, 3, 7, 10, 17}, {0, 3, 10, 17}, 2},
    {"m7b9", {0, 3, 7, 10, 13}, {0, 3, 10, 13}, 4},
    {"m9b5", {0, 3, 6, 10, 14}, {0, 3, 6, 10, 14}, 4},
    {"m11b5", {0, 3, 6, 10, 14, 17}, {0, 3, 6, 10, 17}, 4},
    {"mb6", {0, 3, 7, 8}, {0, 3, 8}, 4},
    {"m#5", {0, 3, 8}, {0, 3, 8}, 4},
    {"m7b6", {0, 3, 7, 10, 20}, {0, 3, 10, 20}, 4},
    {"m9b6", {0, 3, 7, 10, 14, 20}, {0, 3, 10, 14, 20}, 4},
    {"mMaj11", {0, 3, 7, 11, 14, 17}, {0, 3, 11, 17}, 2},
    {"7#9#5", {0, 4, 8, 10, 15}, {0, 4, 8, 10, 15}, 4},
    {"7#9b5", {0, 4, 6, 10, 15}, {0, 4, 6, 10, 15}, 4},
    {"7#9#11", {0, 4, 7, 10, 15, 18}, {0, 4, 10, 15, 18}, 4},
    {"7b9b5", {0, 4, 6, 10, 13}, {0, 4, 6, 10, 13}, 4},
    {"7b9#5", {0, 4, 8, 10, 13}, {0, 4, 8, 10, 13}, 4},
    {"7b9#9", {0, 4, 7, 10, 13, 15}, {0, 4, 10, 13, 15}, 4},
    {"7alt", {0, 4, 6, 8, 10, 13, 15}, {0, 4, 10, 13, 15}, 4},
    {"7susadd3", {0, 4, 5, 7, 10}, {0, 4, 5, 10}, 3},
    {"7b13sus4", {0, 5, 7, 10, 20}, {0, 5, 10, 20}, 3},
    {"maj7#9", {0, 4, 7, 11, 15}, {0, 4, 11, 15}, 4},
    {"7add13", {0, 4, 7, 10, 21}, {0, 4, 10, 21}, 2},
};
// clang-format on

// Suffix as written, then the vocabulary suffix it becomes; exact,
// case-sensitive match of the whole suffix. Grouped by length in bytes.
// clang-format off
constexpr SuffixAlias kAliases[] = {
    {"M", ""},
    {"-", "m"},
    {"^", "maj7"},
    {"h", "m7b5"},
    {"2", "sus2"},
    {"o", "dim"},
    {"+", "aug"},
    {"M6", "6"},
    {"M7", "maj7"},
    {"^7", "maj7"},
    {"-7", "m7"},
    {"M9", "maj9"},
    {"^9", "maj9"},
    {"-6", "m6"},
    {"69", "6/9"},
    {"-9", "m9"},
    {"h7", "m7b5"},
    {"h9", "m9b5"},
    {"o7", "dim7"},
    {"ø", "m7b5"},
    {"°", "dim"},
    {"maj", ""},
    {"min", "m"},
    {"Δ7", "maj7"},
    {"-^7", "mMaj7"},
    {"M13", "maj13"},
    {"^13", "maj13"},
    {"-69", "m6/9"},
    {"-^9", "mMaj9"},
    {"-11", "m11"},
    {"-b6", "mb6"},
    {"-#5", "m#5"},
    {"sus", "sus4"},
    {"ø7", "m7b5"},
    {"°7", "dim7"},
    {"△7", "maj7"},
    {"min7", "m7"},
    {"^7#5", "maj7#5"},
    {"-7b5", "m7b5"},
    {"7sus", "7sus4"},
    {"9sus", "9sus4"},
    {"major", ""},
    {"minor", "m"},
    {"mmaj7", "mMaj7"},
    {"min^7", "mMaj7"},
    {"^7#11", "maj7#11"},
    {"^9#11", "maj9#11"},
    {"min13", "m13"},
    {"13sus", "13sus4"},
    {"min^11", "mMaj11"},
    {"min^13", "mMaj13"},
    {"min7b6", "m7b6"},
    {"min9b6", "m9b6"},
    {"7b9sus", "7b9sus4"},
    {"majadd4", "add11"},
    {"minadd4", "madd11"},
    {"7b13sus", "7b13sus4"},
};
// clang-format on

const ChordQuality* find_row(std::string_view suffix) noexcept {
    // Returns the address of the table row itself, never of a copy. ChordSymbol stores this
    // pointer and its default comparison compares addresses, so equal qualities must come from the
    // same row.
    for (const ChordQuality& row : kQualities) {
        if (row.suffix == suffix) return &row;
    }
    return nullptr;
}

bool ascending_from_zero(const ToneList& tones) {
    // The empty test has to come first: tones[0] on an empty list reads a filler 0 and would pass
    // for a root.
    if (tones.empty() || tones[0] != 0) return false;
    // Looks for a neighbouring pair whose left tone is not smaller than the right one. {0, 4, 7}
    // has none and passes; {0, 4, 4} stops at 4 and 4, so a repeated tone fails as well as a
    // falling one. A list holding just 0 passes.
    return std::adjacent_find(tones.begin(), tones.end(), std::greater_equal<>()) == tones.end();
}

// Checked once, at first use; the tests keep this from ever firing.
bool check_tables() {
    for (const ChordQuality& row : kQualities) {
        // Names the row in the message, so a bad table entry can be found by its suffix.
        const auto fail = [&row](std::string_view what) {
            detail::fail_builtin("chord row \"" + std::string(row.suffix) + "\" " +
                                 std::string(what));
        };
        // find_row stops at the first row with this suffix. For a repeated suffix the later row
        // gets the earlier row's address back and fails here; no lookup could ever have reached
        // it.
        if (find_row(row.suffix) != &row) fail("is not unique");
        // Order matters beyond neatness: ToneList compares position by position, so a row written
        // {0, 7, 4} would not equal the Major kind's {0, 4, 7} in classify.
        if (!ascending_from_zero(row.intervals) || !ascending_from_zero(row.shell_intervals)) {
            fail("has intervals that do not ascend from 0");
        }
        // family is unsigned, so the upper bound is enough.
        if (row.family > 4) fail("has no family 0 to 4");
    }
    for (const SuffixAlias& alias : kAliases) {
        // The target is looked up among the rows, not among the aliases, so an alias must name its
        // final suffix: "sus" has to point to "sus4", not to another alias. An empty target is
        // valid, since the plain major row has an empty suffix. Without this check a wrong target
        // would make find_quality return nullptr, and a listed spelling would be reported as
        // unsupported.
        if (find_row(alias.canonical) == nullptr) {
            detail::fail_builtin("alias \"" + std::string(alias.alias) + "\" names no chord row");
        }
    }
    return true;
}

void ensure_checked() {
    // The check runs during the first call that gets here, and the language guarantees that
    // concurrent first callers wait for it. chord_kinds.cpp has its own function of this name for
    // its own tables; neither runs the other's check.
    static const bool checked = check_tables();
    (void)checked;
}

}  // namespace

namespace detail {

// Gives the row for a whole suffix, or nullptr when neither table has it. It does no cleaning, so
// brackets, spaces and accidental signs must already be dealt with, as parse_chord_symbol does
// before calling.
const ChordQuality* find_quality(std::string_view suffix) {
    ensure_checked();
    // Aliases are searched before rows. No spelling stands in both tables, but an alias added with
    // a row's own suffix would hide that row. Case separates "M7", an alias that leads to "maj7"
    // with a third of 4, from "m7", which matches no alias and is found as a row with a third of
    // 3.
    for (const SuffixAlias& alias : kAliases) {
        // One step is enough: "-7b5" becomes "m7b5", and find_row returns the row {0, 3, 6, 10}.
        if (alias.alias == suffix) return find_row(alias.canonical);
    }
    // No shorter prefix is tried, so "maj7x" gives nullptr although "maj7" is a row. This is what
    // keeps an unknown suffix from turning into a simpler chord.
    return find_row(suffix);
}

}  // namespace detail

// The quality pointers of parsed symbols point into this span, so subtracting its data() from one
// gives the row's position. Inserting or moving a row changes those positions.
std::span<const ChordQuality> chord_qualities() {
    ensure_checked();
    return kQualities;
}

std::span<const SuffixAlias> chord_suffix_aliases() {
    // With the check done first, a caller can rely on each canonical suffix in the list naming a
    // row of chord_qualities().
    ensure_checked();
    return kAliases;
}

}  // namespace harmony
