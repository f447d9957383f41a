/*
 * Checks parse_chord_symbol, which cleans a chord text, takes off root and bass and finds the
 * vocabulary row for what remains. Accepted texts are compared by canonical spelling, row number,
 * root and bass, refused ones by error kind and carried text. Suffixes match case-sensitively
 * here, so "CMaj7" fails although parse_chord_name takes it. The last test works from the table
 * instead: it builds a text from each row and expects it back unchanged.
 */
#include "harmony/note/chord_symbol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "print.hpp"

namespace {

using harmony::HarmonyError;
using harmony::kNoBass;
using Kind = HarmonyError::Kind;

struct Parsed {
    const char* input;
    const char* text;  // canonical spelling
    int row;           // vocabulary row
    int root;
    int bass;
};

// Checks one accepted text; a failed ASSERT leaves only this call, and the remaining cases still
// run.
void expect_parses(const Parsed& c) {
    const auto symbol = harmony::parse_chord_symbol(c.input);
    ASSERT_TRUE(symbol.has_value()) << c.input << ": " << symbol.error().to_string();
    EXPECT_EQ(symbol->text, c.text) << c.input;
    // The symbol points at its row inside the vocabulary table, and row_of turns that pointer into
    // an index.
    EXPECT_EQ(harmony::row_of(*symbol), c.row) << c.input;
    EXPECT_EQ(int{symbol->root}, c.root) << c.input;
    EXPECT_EQ(int{symbol->bass}, c.bass) << c.input;
}

TEST(ChordSymbol, CleansRootsAndAccidentals) {
    // An accidental goes to the root before the suffix is looked up, so "Cb" is the note B and
    // "BBm" is B flat minor. A bare root matches row 0, whose suffix is empty. Brackets, commas
    // and blanks vanish wherever they stand, and the flat and sharp signs become "b" and "#":
    // "B♭7(♯9)" is read as "Bb7#9".
    const Parsed cases[] = {
        {" g ", "G", 0, 7, kNoBass},
        {"(C)", "C", 0, 0, kNoBass},
        {"C,", "C", 0, 0, kNoBass},
        {"C maj7", "Cmaj7", 16, 0, kNoBass},
        {"\u3000C7(b9)\t", "C7b9", 41, 0, kNoBass},  // Unicode blanks trimmed, brackets dropped
        {"C♭7", "B7", 15, 11, kNoBass},
        {"E♯", "F", 0, 5, kNoBass},
        {"Bbmaj7", "A#maj7", 16, 10, kNoBass},
        {"BBm", "A#m", 1, 10, kNoBass},
        {"Dbm7b5/Fb", "C#m7b5/E", 19, 1, 4},
        {"G-7", "Gm7", 17, 7, kNoBass},
        {"B♭7(♯9)", "A#7#9", 42, 10, kNoBass},
        {"Cb", "B", 0, 11, kNoBass},
    };
    for (const auto& c : cases) expect_parses(c);
}

TEST(ChordSymbol, SlashBassOnlyWhenANoteFollowsTheLastSlash) {
    // In "C6/9" the slash is followed by a digit, so it stays part of the suffix. In "C6/9/E" the
    // last slash leads to a note; E comes off as the bass and "6/9" is left to find row 7.
    const Parsed cases[] = {
        {"C/E", "C/E", 0, 0, 4},
        {"C6/9", "C6/9", 7, 0, kNoBass},
        {"C6/9/E", "C6/9/E", 7, 0, 4},
        {"Am7/G", "Am7/G", 17, 9, 7},
        {"F/e♭", "F/D#", 0, 5, 3},
        {"C/ E", "C/E", 0, 0, 4},  // the space goes before the bass is read
    };
    for (const auto& c : cases) expect_parses(c);
}

TEST(ChordSymbol, AliasesBecomeVocabularySuffixes) {
    // An alias stands for a whole suffix and not for its beginning: "M7" is known, yet "CM7b5" is
    // refused in the Errors test, although the vocabulary has a "maj7b5" row.
    const Parsed cases[] = {
        {"CM7", "Cmaj7", 16, 0, kNoBass},       {"C^7", "Cmaj7", 16, 0, kNoBass},
        {"CΔ7", "Cmaj7", 16, 0, kNoBass},       {"C△7", "Cmaj7", 16, 0, kNoBass},
        {"Cmaj7", "Cmaj7", 16, 0, kNoBass},     {"Cm7b5", "Cm7b5", 19, 0, kNoBass},
        {"Cø7", "Cm7b5", 19, 0, kNoBass},       {"Cø", "Cm7b5", 19, 0, kNoBass},
        {"Ch7", "Cm7b5", 19, 0, kNoBass},       {"C°", "Cdim", 3, 0, kNoBass},
        {"Co7", "Cdim7", 20, 0, kNoBass},       {"C7sus", "C7sus4", 35, 0, kNoBass},
        {"Csus", "Csus4", 33, 0, kNoBass},      {"CM", "C", 0, 0, kNoBass},
        {"Cmajor", "C", 0, 0, kNoBass},         {"C+", "Caug", 4, 0, kNoBass},
        {"C69", "C6/9", 7, 0, kNoBass},         {"C-69", "Cm6/9", 8, 0, kNoBass},
        {"Cmmaj7", "CmMaj7", 18, 0, kNoBass},   {"Cmin^13", "CmMaj13", 31, 0, kNoBass},
        {"Cmajadd4", "Cadd11", 11, 0, kNoBass}, {"C7b13sus", "C7b13sus4", 78, 0, kNoBass},
        {"C2/G", "Csus2/G", 32, 0, 7},
    };
    for (const auto& c : cases) expect_parses(c);
}

// Every row of the alias table, each written after the root C.
TEST(ChordSymbol, EveryAliasNamesItsCanonicalSuffix) {
    // An empty canonical suffix means the plain major triad, so "CM", "Cmaj" and "Cmajor" all come
    // back as "C".
    const std::pair<const char*, const char*> aliases[] = {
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
        {"\u00f8", "m7b5"},
        {"\u00b0", "dim"},
        {"maj", ""},
        {"min", "m"},
        {"\u03947", "maj7"},
        {"-^7", "mMaj7"},
        {"M13", "maj13"},
        {"^13", "maj13"},
        {"-69", "m6/9"},
        {"-^9", "mMaj9"},
        {"-11", "m11"},
        {"-b6", "mb6"},
        {"-#5", "m#5"},
        {"sus", "sus4"},
        {"\u00f87", "m7b5"},
        {"\u00b07", "dim7"},
        {"\u25b37", "maj7"},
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
    for (const auto& [alias, canonical] : aliases) {
        std::string input = "C";
        input += alias;
        const auto symbol = harmony::parse_chord_symbol(input);
        ASSERT_TRUE(symbol.has_value()) << input << ": " << symbol.error().to_string();
        std::string text = "C";
        text += canonical;
        EXPECT_EQ(symbol->text, text) << input;
        // Matters most for "69": its canonical form "6/9" gains a slash that must not be taken for
        // a bass.
        EXPECT_EQ(symbol->bass, kNoBass) << input;
    }
}

TEST(ChordSymbol, Errors) {
    struct Case {
        const char* input;
        Kind kind;
        const char* text;
    };
    // A bad root carries the whole cleaned text, a bad suffix only the part after the root. A bass
    // is cut off only if it is a note: "Cxyz/E" loses its "/E", while in "Cmaj7/H" the "/H" stays
    // in the suffix and is what makes it fail. In "♭E" the small b is itself a valid root letter,
    // which leaves "E" as the suffix.
    const Case cases[] = {
        {"", Kind::InvalidChordName, ""},
        {" \t\u00a0", Kind::InvalidChordName, ""},
        {"( )", Kind::InvalidChordName, ""},
        {"Xm7", Kind::InvalidRoot, "Xm7"},
        {" H (7)", Kind::InvalidRoot, "H7"},         // carries the cleaned text
        {"♭E", Kind::UnsupportedChordQuality, "E"},  // the flat sign becomes a root b
        {"/E", Kind::InvalidRoot, "/E"},
        {"C/H", Kind::UnsupportedChordQuality, "/H"},
        {"C/9", Kind::UnsupportedChordQuality, "/9"},
        {"C/", Kind::UnsupportedChordQuality, "/"},
        {"CMaj7", Kind::UnsupportedChordQuality, "Maj7"},  // aliases match case-sensitively
        {"Cmaj7/H", Kind::UnsupportedChordQuality, "maj7/H"},
        {"Cxyz/E", Kind::UnsupportedChordQuality, "xyz"},  // carried without the bass
        {"C7(b9,#11)x", Kind::UnsupportedChordQuality, "7b9#11x"},
        {"C4", Kind::UnsupportedChordQuality, "4"},  // never reduced to a triad
        {"CM7b5", Kind::UnsupportedChordQuality, "M7b5"},
    };
    for (const auto& c : cases) {
        const auto symbol = harmony::parse_chord_symbol(c.input);
        ASSERT_FALSE(symbol.has_value()) << c.input;
        EXPECT_EQ(symbol.error(), (HarmonyError{c.kind, c.text})) << c.input;
    }
}

TEST(ChordSymbol, EveryRowParsesFromItsOwnSuffix) {
    const auto rows = harmony::chord_qualities();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Root and bass are already in sharp spelling, so the result can be compared with the
        // input as it stands; a flat would come back respelled. For the "6/9" row this also gives
        // a text with two slashes, "F#6/9/A#".
        const std::string text = "F#" + std::string(rows[i].suffix) + "/A#";
        const auto symbol = harmony::parse_chord_symbol(text);
        ASSERT_TRUE(symbol.has_value()) << text;
        EXPECT_EQ(harmony::row_of(*symbol), static_cast<std::ptrdiff_t>(i)) << text;
        EXPECT_EQ(symbol->text, text);
        // Parsing the canonical text once more must give an equal symbol, so stored text can be
        // read again without drifting.
        EXPECT_EQ(harmony::parse_chord_symbol(symbol->text), symbol) << text;
    }
}

}  // namespace
