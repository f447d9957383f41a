/*
 * Pins down parse_chord_name: name, tones, root, bass and kind for accepted texts, and error kind
 * and carried text for refused ones. Spellings of the fast table must give a kind's own tones;
 * other texts take their tones from a vocabulary row and get a kind that fits those tones. Three
 * of the tables run through expect_chord, which compares whole Chord values. The last two tests
 * pass chords and interval lists on to the guide-tone and pitch-class functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "harmony/note/chord.hpp"
#include "print.hpp"

namespace {

using harmony::Chord;
using harmony::ChordKind;
using harmony::HarmonyError;
using harmony::kNoBass;
using Kind = HarmonyError::Kind;
using Tones = std::vector<std::uint8_t>;

// One input with its expected chord. The defaults stand for root C and no bass, so rows for plain
// C chords stop after the intervals.
struct Case {
    const char* input;
    // The canonical name, with root and bass respelled in sharps and the suffix in the
    // vocabulary's form.
    const char* name;
    ChordKind kind;
    Tones intervals;
    int root = 0;
    int bass = kNoBass;
};

// A failed ASSERT returns from this helper only, so the caller's loop still goes on to its next
// case.
void expect_chord(const Case& c) {
    const auto chord = harmony::parse_chord_name(c.input);
    // Must come before the dereference below, which needs a value to be present.
    ASSERT_TRUE(chord.has_value()) << c.input << ": " << chord.error().to_string();
    EXPECT_EQ(*chord, (Chord{c.name, c.intervals, static_cast<harmony::PitchClass>(c.root),
                             static_cast<harmony::PitchClass>(c.bass), c.kind}))
        << c.input;
}

TEST(ChordName, FastPathSpellingsGiveTheKindsOwnTones) {
    // Intervals are semitones above the root and are not folded into one octave: the 14, 17 and 21
    // of C13 are its ninth, eleventh and thirteenth. A bass of 0, as in "Dm7 / c", is the note C
    // and not the same as kNoBass.
    const Case cases[] = {
        {"Bb7", "A#7", ChordKind::Dominant7, {0, 4, 7, 10}, 10},
        {"Cmaj7", "Cmaj7", ChordKind::Major7, {0, 4, 7, 11}},
        {"CMaj7", "Cmaj7", ChordKind::Major7, {0, 4, 7, 11}},
        {"CMAJ7", "Cmaj7", ChordKind::Major7, {0, 4, 7, 11}},
        {"CM7", "Cmaj7", ChordKind::Major7, {0, 4, 7, 11}},
        {"CΔ7", "Cmaj7", ChordKind::Major7, {0, 4, 7, 11}},
        {"Cm7", "Cm7", ChordKind::Minor7, {0, 3, 7, 10}},
        {"CM", "C", ChordKind::Major, {0, 4, 7}},
        {"Cm", "Cm", ChordKind::Minor, {0, 3, 7}},
        {"CM6", "C6", ChordKind::Sixth, {0, 4, 7, 9}},
        {"CM9", "Cmaj9", ChordKind::Major9, {0, 4, 7, 11, 14}},
        {"CDim", "Cdim", ChordKind::Diminished, {0, 3, 6}},
        {"C°7", "Cdim7", ChordKind::Diminished7, {0, 3, 6, 9}},
        {"Cø", "Cm7b5", ChordKind::HalfDiminished, {0, 3, 6, 10}},
        {"Chalf-dim", "Cm7b5", ChordKind::HalfDiminished, {0, 3, 6, 10}},
        {"CMinMajor7", "CmMaj7", ChordKind::MinorMajor7, {0, 3, 7, 11}},
        {"Cm△7", "CmMaj7", ChordKind::MinorMajor7, {0, 3, 7, 11}},
        {"Csus7", "C7sus4", ChordKind::Dominant7Sus4, {0, 5, 7, 10}},
        {"C+", "Caug", ChordKind::Augmented, {0, 4, 8}},
        {"C13", "C13", ChordKind::Thirteenth, {0, 4, 7, 10, 14, 17, 21}},
        {"E♭ m7", "D#m7", ChordKind::Minor7, {0, 3, 7, 10}, 3},
        {" g ", "G", ChordKind::Major, {0, 4, 7}, 7},
        {"C/E", "C/E", ChordKind::Major, {0, 4, 7}, 0, 4},
        {"Dm7 / c", "Dm7/C", ChordKind::Minor7, {0, 3, 7, 10}, 2, 0},
        {"G7/B♭", "G7/A#", ChordKind::Dominant7, {0, 4, 7, 10}, 7, 10},
    };
    for (const auto& c : cases) expect_chord(c);
}

// Every spelling of the fast table, written after the root D, and each first-tested
// capital spelling: the kind and the kind's own tones.
TEST(ChordName, EveryFastSpellingGivesItsKind) {
    using K = ChordKind;
    const std::pair<const char*, ChordKind> rows[] = {
        {"", K::Major},
        {"+", K::Augmented},
        {"6", K::Sixth},
        {"7", K::Dominant7},
        {"9", K::Ninth},
        {"m", K::Minor},
        {"m7", K::Minor7},
        {"\u00f8", K::HalfDiminished},
        {"\u00b0", K::Diminished},
        {"m6", K::MinorSixth},
        {"m9", K::Minor9},
        {"11", K::Eleventh},
        {"13", K::Thirteenth},
        {"maj", K::Major},
        {"min", K::Minor},
        {"ma7", K::Major7},
        {"\u03947", K::Major7},
        {"\u00f87", K::HalfDiminished},
        {"\u00b07", K::Diminished7},
        {"dim", K::Diminished},
        {"aug", K::Augmented},
        {"sus", K::Sus4},
        {"ma9", K::Major9},
        {"dom7", K::Dominant7},
        {"maj7", K::Major7},
        {"\u25b37", K::Major7},
        {"min7", K::Minor7},
        {"m\u03947", K::MinorMajor7},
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
        {"m\u25b37", K::MinorMajor7},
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
        // Tested case-sensitively before the small-letter lookup.
        {"M", K::Major},
        {"M6", K::Sixth},
        {"M7", K::Major7},
        {"M9", K::Major9},
    };
    // Indexed below by the enum's value, which holds only while chord_kinds() lists the kinds in
    // enum order; Tables.KindsMatchTheirVocabularyRows checks that order.
    const auto kinds = harmony::chord_kinds();
    for (const auto& [spelling, kind] : rows) {
        std::string text = "D";
        text += spelling;
        const auto chord = harmony::parse_chord_name(text);
        // In the test body itself a failed ASSERT ends the whole test, so later rows are then not
        // tried.
        ASSERT_TRUE(chord.has_value()) << text << ": " << chord.error().to_string();
        EXPECT_EQ(chord->kind, kind) << text;
        EXPECT_EQ(chord->root, 2) << text;
        // Compared element by element, because the chord keeps its tones in a vector and the kind
        // in a ToneList.
        EXPECT_TRUE(
            std::ranges::equal(chord->intervals, kinds[static_cast<std::size_t>(kind)].intervals))
            << text;
        // The name has to carry the kind's own suffix and not the spelling tried: "Dhalf-dim" must
        // come back as "Dm7b5".
        std::string name = "D";
        name += kinds[static_cast<std::size_t>(kind)].suffix;
        EXPECT_EQ(chord->name, name) << text;
    }
}

TEST(ChordName, OtherTextsAreClassifiedFromTheVocabularyRow) {
    // The kind is a broad class, while name and intervals keep the detail: "Cm#5" counts as Minor
    // although its fifth is 8. Cm9b5 holds 3 and 10 just as Cm11 does, so its result depends on
    // the half-diminished rule, which also asks for 6, winning over the plain minor seventh. C7alt
    // has 10 but no 3, only 15, and is expected as a dominant.
    const Case cases[] = {
        {"C6/9", "C6/9", ChordKind::Major, {0, 4, 7, 9, 14}},  // none of 3, 10, 11
        {"C6/9/E", "C6/9/E", ChordKind::Major, {0, 4, 7, 9, 14}, 0, 4},
        {"C7b9", "C7b9", ChordKind::Dominant7, {0, 4, 7, 10, 13}},   // 10
        {"Cm11", "Cm11", ChordKind::Minor7, {0, 3, 7, 10, 14, 17}},  // 3 and 10
        {"C7sus2", "C7sus2", ChordKind::Dominant7, {0, 2, 7, 10}},   // 10 without 5
        {"Cmadd9", "Cmadd9", ChordKind::Minor, {0, 3, 7, 14}},       // 3
        {"Cm9b5", "Cm9b5", ChordKind::HalfDiminished, {0, 3, 6, 10, 14}},
        {"C-^9", "CmMaj9", ChordKind::MinorMajor7, {0, 3, 7, 11, 14}},
        {"Cmaj7#11", "Cmaj7#11", ChordKind::Major7, {0, 4, 7, 11, 18}},
        {"C9sus", "C9sus4", ChordKind::Dominant7Sus4, {0, 5, 7, 10, 14}},
        {"C7susadd3", "C7susadd3", ChordKind::Dominant7, {0, 4, 5, 7, 10}},  // has 4: no sus
        {"Cm#5", "Cm#5", ChordKind::Minor, {0, 3, 8}},
        {"C5", "C5", ChordKind::Major, {0, 7}},
        // Rows equal to a kind's list take that kind, through any spelling.
        {"C(7)", "C7", ChordKind::Dominant7, {0, 4, 7, 10}},
        {"Co", "Cdim", ChordKind::Diminished, {0, 3, 6}},
        {"C-", "Cm", ChordKind::Minor, {0, 3, 7}},
        {"C^", "Cmaj7", ChordKind::Major7, {0, 4, 7, 11}},
        {"C2", "Csus2", ChordKind::Sus2, {0, 2, 7}},
        {"C7alt", "C7alt", ChordKind::Dominant7, {0, 4, 6, 8, 10, 13, 15}},
    };
    for (const auto& c : cases) expect_chord(c);
}

TEST(ChordName, FailuresComeFromTheVocabulary) {
    struct Failure {
        const char* input;
        HarmonyError error;
    };
    // What the error carries depends on the step that failed. A bad root keeps the text from the
    // start, as in "Xm7", while a bad suffix is given without its root, so "C7x" carries "7x".
    // "CMadd9" has to fail and not fall back to small letters, since "madd9" is a minor chord in
    // the test above.
    const Failure cases[] = {
        {"", {Kind::InvalidChordName, ""}},
        {"   ", {Kind::InvalidChordName, ""}},
        {"Xm7", {Kind::InvalidRoot, "Xm7"}},
        {"/E", {Kind::InvalidRoot, "/E"}},
        {"C/X", {Kind::UnsupportedChordQuality, "/X"}},
        {"C/", {Kind::UnsupportedChordQuality, "/"}},
        {"C/ ", {Kind::UnsupportedChordQuality, "/"}},
        {"C7x", {Kind::UnsupportedChordQuality, "7x"}},
        {"CMadd9", {Kind::UnsupportedChordQuality, "Madd9"}},
    };
    for (const auto& c : cases) {
        const auto chord = harmony::parse_chord_name(c.input);
        ASSERT_FALSE(chord.has_value()) << c.input;
        // Compares kind and carried text together, so a right refusal for the wrong reason still
        // fails.
        EXPECT_EQ(chord.error(), c.error) << c.input;
    }
}

// A capital M means major: the small-letter step must not turn "M7b5",
// "MΔ7" or "M△7" into minor chords.
TEST(ChordName, CapitalMStaysMajor) {
    // Read in small letters, "CM7b5" would become "Cm7b5" with the tones 0, 3, 6, 10. The major
    // reading is 0, 4, 6, 11: the third and seventh stay major and only the fifth drops from 7 to
    // 6. Its kind is Major7, so the flat fifth shows only in the name and the intervals.
    const Case cases[] = {
        {"CM7b5", "Cmaj7b5", ChordKind::Major7, {0, 4, 6, 11}},
        {"CM7B5", "Cmaj7b5", ChordKind::Major7, {0, 4, 6, 11}},
        {"EbM7b5", "D#maj7b5", ChordKind::Major7, {0, 4, 6, 11}, 3},
        {"BbM7b5/A", "A#maj7b5/A", ChordKind::Major7, {0, 4, 6, 11}, 10, 9},
        {"C M7b5", "Cmaj7b5", ChordKind::Major7, {0, 4, 6, 11}},
        {"CMΔ7", "Cmaj7", ChordKind::Major7, {0, 4, 7, 11}},
        {"CM△7", "Cmaj7", ChordKind::Major7, {0, 4, 7, 11}},
        {"CM△7/G", "Cmaj7/G", ChordKind::Major7, {0, 4, 7, 11}, 0, 7},
        // Unchanged: small m, and the ambiguous "Mmaj7".
        {"Cm7b5", "Cm7b5", ChordKind::HalfDiminished, {0, 3, 6, 10}},
        {"CmΔ7", "CmMaj7", ChordKind::MinorMajor7, {0, 3, 7, 11}},
        {"CMmaj7", "CmMaj7", ChordKind::MinorMajor7, {0, 3, 7, 11}},
        {"CMin7", "Cm7", ChordKind::Minor7, {0, 3, 7, 10}},
    };
    for (const auto& c : cases) expect_chord(c);
    // The mended chord's guide tones come from the vocabulary row's shell.
    EXPECT_EQ(harmony::chord_guide_pitch_classes(*harmony::parse_chord_name("CM7b5")),
              (std::vector<harmony::PitchClass>{0, 4, 6, 11}));
}

// Expected values are pitch classes in the order of the shell tones, neither sorted nor starting
// from the bass. For G7 the shell 0, 4, 10 on root 7 gives 7, 11 and 17, and 17 folds to 5.
TEST(ChordName, GuideTones) {
    struct Guide {
        const char* input;
        std::vector<harmony::PitchClass> expected;
    };
    // The fifth is left out of some shells and kept in others: G7 has no 2, while A6 keeps its
    // fifth as 9 + 7 = 16, which folds to 4. D/F# gives the same three tones a plain D would, root
    // first.
    const Guide cases[] = {
        {"G7", {7, 11, 5}},       {"Cmaj9", {0, 4, 11, 2}},
        {"C13", {0, 4, 10, 9}},   {"C11", {0, 4, 10, 5}},
        {"Cm7b5", {0, 3, 6, 10}}, {"C7b9", {0, 4, 10, 1}},  // shell of the "7b9" row
        {"Cm9", {0, 3, 10, 2}},   {"CmMaj7", {0, 3, 11}},
        {"C7sus4", {0, 5, 10}},   {"Cdim7", {0, 3, 6, 9}},
        {"A6", {9, 1, 4, 6}},     {"Cadd9", {0, 4, 7, 2}},
        {"D/F#", {2, 6, 9}},      {"C6/9", {0, 4, 9, 2}},  // classified: shell of "6/9"
    };
    for (const auto& c : cases) {
        const auto chord = harmony::parse_chord_name(c.input);
        ASSERT_TRUE(chord.has_value()) << c.input;
        EXPECT_EQ(harmony::chord_guide_pitch_classes(*chord), c.expected) << c.input;
    }
    // A classified-looking chord whose name no longer parses falls back to its kind.
    const Chord odd{"not a chord", {0, 4, 7, 10, 13}, 0, kNoBass, ChordKind::Dominant7};
    // Only the kind's own shell is left to use here. Had the name led to the "7b9" row, the 13
    // would have added a 1, as it does for C7b9 above.
    EXPECT_EQ(harmony::chord_guide_pitch_classes(odd),
              (std::vector<harmony::PitchClass>{0, 4, 10}));
}

TEST(ChordName, PitchClassSets) {
    // 12 folds onto 0 and 16 onto 4; a pitch class that is already present is not added again, so
    // five intervals give three results.
    const std::uint8_t octave[] = {0, 12, 4, 16, 7};
    EXPECT_EQ(harmony::pitch_classes_from_intervals(0, octave),
              (std::vector<harmony::PitchClass>{0, 4, 7}));
    // The root is added before folding: on root 11 the intervals 4, 7, 10 and 14 give 15, 18, 21
    // and 25, hence 3, 6, 9 and 1. The order of the intervals is kept.
    const std::uint8_t wrap[] = {0, 4, 7, 10, 14};
    EXPECT_EQ(harmony::pitch_classes_from_intervals(11, wrap),
              (std::vector<harmony::PitchClass>{11, 3, 6, 9, 1}));
    // The tones above the octave fold down in place: 14, 17 and 21 become 2, 5 and 9.
    EXPECT_EQ(harmony::chord_pitch_classes(*harmony::parse_chord_name("C13")),
              (std::vector<harmony::PitchClass>{0, 4, 7, 10, 2, 5, 9}));
    // Unlike the calls above, this returns the kind's intervals from the root and not pitch
    // classes.
    EXPECT_EQ(harmony::chord_kind_intervals(ChordKind::Dominant7Sus4), (Tones{0, 5, 7, 10}));
}

}  // namespace
