// Checks of the built-in tables themselves, so that the first-use check of
// the built-in data can never fire in a release.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "harmony/harmony.hpp"
#include "print.hpp"

namespace {

using harmony::ChordKind;
using harmony::ToneList;

// True when the tones start at 0 and each is greater than the one before. adjacent_find looks for
// a neighbouring pair whose left tone is greater or equal, so a repeat such as 0, 4, 4 fails as
// well. The emptiness test has to come first, since tones[0] is read next.
bool ascends_from_zero(const ToneList& tones) {
    return !tones.empty() && tones[0] == 0 &&
           std::adjacent_find(tones.begin(), tones.end(), std::greater_equal<>()) == tones.end();
}

TEST(Tables, VocabularyCountsAndSampleRows) {
    const auto rows = harmony::chord_qualities();
    // Has to stop the test on a mismatch, because the samples below index rows up to 80.
    ASSERT_EQ(rows.size(), 81u);
    struct Sample {
        std::size_t row;
        const char* suffix;
        ToneList full;
        ToneList shell;
        int family;
    };
    // Row numbers are part of what is checked: a row inserted or moved shifts those behind it and
    // breaks the samples. The shell is the shorter voicing; for "13" it keeps 0, 4, 10 and 21 and
    // leaves out 7, 14 and 17.
    const Sample samples[] = {
        {0, "", {0, 4, 7}, {0, 4, 7}, 0},
        {2, "5", {0, 7}, {0, 7}, 0},
        {7, "6/9", {0, 4, 7, 9, 14}, {0, 4, 9, 14}, 2},
        {13, "add#11", {0, 4, 7, 18}, {0, 4, 7, 18}, 4},
        {18, "mMaj7", {0, 3, 7, 11}, {0, 3, 11}, 1},
        {28, "13", {0, 4, 7, 10, 14, 17, 21}, {0, 4, 10, 21}, 2},
        {38, "sus2add6", {0, 2, 7, 9}, {0, 2, 7, 9}, 3},
        {49, "7b9sus4", {0, 5, 7, 10, 13}, {0, 5, 10, 13}, 3},
        {57, "maj7b5", {0, 4, 6, 11}, {0, 4, 6, 11}, 4},
        {64, "m11b5", {0, 3, 6, 10, 14, 17}, {0, 3, 6, 10, 17}, 4},
        {69, "mMaj11", {0, 3, 7, 11, 14, 17}, {0, 3, 11, 17}, 2},
        {76, "7alt", {0, 4, 6, 8, 10, 13, 15}, {0, 4, 10, 13, 15}, 4},
        {77, "7susadd3", {0, 4, 5, 7, 10}, {0, 4, 5, 10}, 3},
        {80, "7add13", {0, 4, 7, 10, 21}, {0, 4, 10, 21}, 2},
    };
    for (const auto& s : samples) {
        const auto& row = rows[s.row];
        EXPECT_EQ(row.suffix, s.suffix) << s.row;
        EXPECT_EQ(row.intervals, s.full) << s.row;
        EXPECT_EQ(row.shell_intervals, s.shell) << s.row;
        EXPECT_EQ(int{row.family}, s.family) << s.row;
    }
    // Families above 4 are counted in the last slot, which keeps the index inside the array; the
    // limit itself is checked in VocabularyRowsAreWellFormed. The expected counts add up to the 81
    // rows: 5 + 6 + 22 + 10 + 38.
    int per_family[5] = {};
    for (const auto& row : rows) ++per_family[std::min<int>(row.family, 4)];
    const int expected_per_family[5] = {5, 6, 22, 10, 38};
    for (int f = 0; f < 5; ++f) EXPECT_EQ(per_family[f], expected_per_family[f]) << "family " << f;
}

TEST(Tables, VocabularyRowsAreWellFormed) {
    std::set<std::string_view> suffixes;
    for (const auto& row : harmony::chord_qualities()) {
        // insert reports false for a suffix that is already in the set, so a suffix can name only
        // one row.
        EXPECT_TRUE(suffixes.insert(row.suffix).second) << "repeated suffix " << row.suffix;
        EXPECT_TRUE(ascends_from_zero(row.intervals)) << row.suffix;
        EXPECT_TRUE(ascends_from_zero(row.shell_intervals)) << row.suffix;
        EXPECT_LE(row.family, 4) << row.suffix;
        // The shell is drawn from the full chord.
        for (const auto tone : row.shell_intervals) {
            // The exact interval must be present, with no folding by octave: a shell with 14 needs
            // a 14 in the full chord, and a 2 would not do.
            EXPECT_TRUE(row.intervals.contains(tone)) << row.suffix << " shell tone " << int{tone};
        }
    }
}

TEST(Tables, AliasesNameVocabularyRows) {
    const auto aliases = harmony::chord_suffix_aliases();
    // Guards the fixed indices further down, the highest of which is 56.
    ASSERT_EQ(aliases.size(), 57u);
    std::set<std::string_view> seen;
    std::size_t previous_length = 0;
    for (const auto& alias : aliases) {
        EXPECT_TRUE(seen.insert(alias.alias).second) << alias.alias;
        // Grouped by length in bytes, as the table is written.
        EXPECT_GE(alias.alias.size(), previous_length) << alias.alias;
        previous_length = alias.alias.size();
        const auto rows = harmony::chord_qualities();
        // The target has to be a row's own suffix, so an alias cannot lead to another alias.
        EXPECT_TRUE(
            std::ranges::any_of(rows, [&](const auto& r) { return r.suffix == alias.canonical; }))
            << alias.alias << " -> " << alias.canonical;
        // An alias spelled like a row's suffix would give one text two meanings.
        EXPECT_FALSE(
            std::ranges::any_of(rows, [&](const auto& r) { return r.suffix == alias.alias; }))
            << alias.alias << " hides a row";
    }
    // These samples fix positions in the table, which follow from byte length and not from what is
    // seen: "ø" takes two bytes and stands at 19 among entries such as "o7", "Δ7" takes three, and
    // "△7" takes four and stands next to "min7".
    EXPECT_EQ(aliases[0].alias, "M");
    EXPECT_EQ(aliases[0].canonical, "");
    EXPECT_EQ(aliases[19].alias, "ø");
    EXPECT_EQ(aliases[19].canonical, "m7b5");
    EXPECT_EQ(aliases[23].alias, "Δ7");
    EXPECT_EQ(aliases[35].alias, "△7");
    EXPECT_EQ(aliases[56].alias, "7b13sus");
    EXPECT_EQ(aliases[56].canonical, "7b13sus4");
}

TEST(Tables, RootSpellings) {
    const auto spellings = harmony::root_spellings();
    // Seven letters, each plain, sharp and flat, make 21.
    ASSERT_EQ(spellings.size(), 21u);
    EXPECT_EQ(spellings[0].spelling, "A");
    EXPECT_EQ(int{spellings[0].pitch_class}, 9);
    EXPECT_EQ(spellings[19].spelling, "B#");
    EXPECT_EQ(int{spellings[19].pitch_class}, 0);
    EXPECT_EQ(spellings[20].spelling, "CB");
    EXPECT_EQ(int{spellings[20].pitch_class}, 11);
    for (const auto& s : spellings) {
        // Each spelling goes back through the parser, whose lookup stops at the first match. A
        // second row with the same spelling but another pitch class would therefore fail here.
        const auto parsed = harmony::parse_pitch_class(s.spelling);
        ASSERT_TRUE(parsed.has_value()) << s.spelling;
        EXPECT_EQ(*parsed, s.pitch_class) << s.spelling;
    }
}

TEST(Tables, KindsMatchTheirVocabularyRows) {
    const auto kinds = harmony::chord_kinds();
    ASSERT_EQ(kinds.size(), 21u);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Other code may use the enum's value as an index into this list, as the chord name tests
        // do, so position and value must agree.
        EXPECT_EQ(static_cast<std::size_t>(kinds[i].kind), i);
        EXPECT_TRUE(ascends_from_zero(kinds[i].intervals)) << kinds[i].suffix;
        // The fast path and the vocabulary agree on every kind's own spelling.
        std::string name = "C";
        name += kinds[i].suffix;
        const auto symbol = harmony::parse_chord_symbol(name);
        ASSERT_TRUE(symbol.has_value()) << name;
        // The tones are stored once with the kind and once in the vocabulary row, and this keeps
        // the two copies equal.
        EXPECT_EQ(symbol->quality->intervals, kinds[i].intervals) << name;
        const auto chord = harmony::parse_chord_name(name);
        ASSERT_TRUE(chord.has_value()) << name;
        EXPECT_EQ(chord->kind, kinds[i].kind) << name;
        // Getting the same text back shows that a kind's suffix is already in canonical form.
        EXPECT_EQ(chord->name, name);
    }
    EXPECT_EQ(kinds[5].suffix, "mMaj7");
    EXPECT_EQ(kinds[12].intervals, (ToneList{0, 5, 7, 10}));
    EXPECT_EQ(kinds[20].intervals, (ToneList{0, 4, 7, 10, 14, 17, 21}));
}

TEST(Tables, FastSpellings) {
    const auto spellings = harmony::chord_name_fast_spellings();
    ASSERT_EQ(spellings.size(), 52u);
    std::set<std::string_view> seen;
    std::size_t previous_length = 0;
    for (const auto& fast : spellings) {
        EXPECT_TRUE(seen.insert(fast.spelling).second) << fast.spelling;
        // Length is again counted in bytes: "ø" has two, "Δ7" three and "m△7" five, which explains
        // their places in the samples below.
        EXPECT_GE(fast.spelling.size(), previous_length) << fast.spelling;
        previous_length = fast.spelling.size();
        // A capital letter could never match after the small-letter step.
        EXPECT_TRUE(std::ranges::none_of(fast.spelling, [](char c) {
            return c >= 'A' && c <= 'Z';
        })) << fast.spelling;
    }
    struct Sample {
        std::size_t index;
        const char* spelling;
        ChordKind kind;
    };
    const Sample samples[] = {
        {0, "", ChordKind::Major},
        {7, "ø", ChordKind::HalfDiminished},
        {16, "Δ7", ChordKind::Major7},
        {27, "mΔ7", ChordKind::MinorMajor7},
        {33, "sus7", ChordKind::Dominant7Sus4},
        {41, "m△7", ChordKind::MinorMajor7},
        {50, "half-dim", ChordKind::HalfDiminished},
        {51, "minmajor7", ChordKind::MinorMajor7},
    };
    for (const auto& s : samples) {
        EXPECT_EQ(spellings[s.index].spelling, s.spelling) << s.index;
        EXPECT_EQ(spellings[s.index].kind, s.kind) << s.index;
    }
}

TEST(Tables, ClassificationRules) {
    // A rule names tones that must be present and tones that must be absent. The last two overlap:
    // 0, 5, 7, 10 satisfies both, so the narrower suspended rule stands before the one that asks
    // only for 10. With a 4 in the chord, as in "7susadd3", the suspended rule is ruled out and
    // the dominant one still fits.
    const auto rules = harmony::chord_kind_rules();
    ASSERT_EQ(rules.size(), 7u);
    EXPECT_EQ(rules[0].present, (ToneList{3, 6, 10}));
    EXPECT_EQ(rules[0].kind, ChordKind::HalfDiminished);
    EXPECT_EQ(rules[5].present, (ToneList{5, 10}));
    EXPECT_EQ(rules[5].absent, (ToneList{4}));
    EXPECT_EQ(rules[5].kind, ChordKind::Dominant7Sus4);
    EXPECT_EQ(rules[6].present, (ToneList{10}));
    EXPECT_EQ(rules[6].kind, ChordKind::Dominant7);
}

}  // namespace
