/*
 * Checks the voicing search from both ends: whole searches by chord name, and the hand-placing
 * functions called directly. The search tests start from one keyboard request and change a few
 * fields, so each states just what differs from the common case. Expected keys are written as
 * plain MIDI numbers, which the midis helpers extract from the results. One sweep covers the chord
 * kinds on several roots and checks general rules instead of fixed keys. The refusals are driven
 * by a table that pairs an edit of the request with the error it must cause.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harmony/harmony.hpp"
#include "voicing/voicing.hpp"

namespace voicing {
namespace {

// The request of the keyboard part's harmony.
VoicingRequest keyboard_request() {
    // These ranges overlap between 48 and 60, so the hands may meet. Tests that edit a field rely
    // on the others staying valid.
    VoicingRequest r;
    r.max_results = 12;
    r.voices = 4;
    r.range_low = 21;
    r.range_high = 108;
    r.left_low = 28;
    r.left_high = 60;
    r.right_low = 48;
    r.right_high = 84;
    r.close_gaps = true;
    return r;
}

// Keeps the keys alone, widened to int so they compare directly with int lists.
std::vector<int> midis(const HandVoicing& hand) {
    std::vector<int> out;
    for (const VoicedNote& n : hand.notes) out.push_back(n.midi);
    return out;
}

std::vector<int> midis(const std::vector<VoicedNote>& notes) {
    std::vector<int> out;
    for (const VoicedNote& n : notes) out.push_back(n.midi);
    return out;
}

// The left root comes from 36, 48 and 60, of which 36 is closest to 40. The second right hand has
// mean 67.67, so it scores 3.67 x 0.08 plus 1 for its inversion, about 1.293.
TEST(VoicingSearch, MajorTriadWithTheKeyboardRequest) {
    const auto result = search_voicings("C", keyboard_request());
    ASSERT_TRUE(result.has_value());
    // Twelve results were allowed, but a triad has three tones and therefore three inversions. For
    // the same reason the right hands hold three notes although four voices were asked for.
    ASSERT_EQ(result->size(), 3u);
    const std::vector<std::vector<int>> right = {{60, 64, 67}, {64, 67, 72}, {67, 72, 76}};
    const std::vector<float> scores = {0.027f, 1.293f, 2.613f};
    for (std::size_t i = 0; i < 3; ++i) {
        const Voicing& v = (*result)[i];
        EXPECT_EQ(v.chord, "C");
        // Here rank and inversion coincide, because the score grows with each inversion.
        EXPECT_EQ(v.inversion, i);
        EXPECT_EQ(midis(v.left_hand), std::vector<int>{36});
        EXPECT_EQ(v.left_hand.span, 0);
        EXPECT_EQ(midis(v.right_hand), right[i]);
        EXPECT_NEAR(v.score, scores[i], 0.001f);
        EXPECT_EQ(v.pitch_classes, (std::vector<std::uint8_t>{0, 4, 7}));
        EXPECT_TRUE(v.missing_guide_tones.empty());
    }
}

// Every kind, on several roots and in several registers, gives voicings that
// keep the request's promises.
TEST(VoicingSearch, EveryChordKindInSeveralRegisters) {
    struct Register {
        std::uint16_t left_low, left_high, right_low, right_high;
    };
    // Each range spans more than an octave, so every pitch class has a key in it. The checks below
    // depend on that: a narrower range could drop an inversion or leave the left hand without its
    // root.
    const Register registers[] = {{28, 60, 48, 84}, {21, 40, 36, 60}, {36, 55, 72, 100}};
    for (const harmony::ChordKindRow& row : harmony::chord_kinds()) {
        for (const char* root : {"C", "F#", "Bb", "E"}) {
            for (const Register& reg : registers) {
                const std::string name = std::string(root) + std::string(row.suffix);
                // The trace names the chord and register of a failing pass, which the loops would
                // otherwise hide.
                SCOPED_TRACE(name + " right " + std::to_string(reg.right_low));
                VoicingRequest request = keyboard_request();
                request.left_low = reg.left_low;
                request.left_high = reg.left_high;
                request.right_low = reg.right_low;
                request.right_high = reg.right_high;
                const auto chord = harmony::parse_chord_name(name);
                // A failed ASSERT returns from the whole test, so the dereferences after it are
                // reached only with a value.
                ASSERT_TRUE(chord.has_value());
                const auto result = search_voicings(name, request);
                ASSERT_TRUE(result.has_value());
                const std::size_t tones = chord_tone_intervals(*chord).size();
                // The request allows twelve results, so the count is set by the tones alone. A
                // shorter list would mean that an inversion found no key.
                EXPECT_EQ(result->size(), std::min<std::size_t>(tones, 4));
                const std::vector<harmony::PitchClass> chord_classes =
                    harmony::chord_pitch_classes(*chord);
                for (std::size_t i = 0; i < result->size(); ++i) {
                    const Voicing& v = (*result)[i];
                    if (i > 0) {
                        // Equal scores are allowed, since the inversion then decides the order.
                        EXPECT_LE((*result)[i - 1].score, v.score);
                    }
                    // add_fifth and double_bass are off in this request, so the left hand is the
                    // bass alone, even with four voices.
                    ASSERT_EQ(v.left_hand.notes.size(), 1u);
                    EXPECT_EQ(v.left_hand.notes[0].pitch_class, chord->root);
                    EXPECT_GE(v.left_hand.notes[0].midi, reg.left_low);
                    EXPECT_LE(v.left_hand.notes[0].midi, reg.left_high);
                    const std::vector<int> right = midis(v.right_hand);
                    ASSERT_FALSE(right.empty());
                    EXPECT_LE(right.size(), 4u);
                    EXPECT_TRUE(std::ranges::is_sorted(right));
                    // On a sorted list, equal neighbours are the only way a key can repeat, so
                    // this proves the keys distinct.
                    EXPECT_EQ(std::ranges::adjacent_find(right), right.end());
                    EXPECT_GE(right.front(), reg.right_low);
                    EXPECT_LE(right.back(), reg.right_high);
                    EXPECT_EQ(v.right_hand.span, right.back() - right.front());
                    for (const std::uint8_t pc : v.pitch_classes) {
                        // No outside note may appear; the reverse is not required, because four
                        // voices can leave chord tones out.
                        EXPECT_NE(std::ranges::find(chord_classes, pc), chord_classes.end());
                    }
                    // Exact equality is possible because the same function is run again on the
                    // same inputs.
                    EXPECT_EQ(v.score, voicing_score(v.left_hand, v.right_hand,
                                                     v.missing_guide_tones.size(), v.inversion));
                }
            }
        }
    }
}

TEST(VoicingSearch, MissingGuideTonesRankFiveToneChords) {
    // The ninth is a guide tone: the inversions that leave it out rank last.
    const auto result = search_voicings("C9", keyboard_request());
    // C9 has the tones 0, 4, 7, 10 and 14, one more than the voices, so each inversion leaves one
    // out.
    ASSERT_TRUE(result.has_value());
    // Five tones would allow five inversions, but the search stops at four.
    ASSERT_EQ(result->size(), 4u);
    // The scores are about 1.38 for inversion 1, 3.72 for 3, 12.1 for 0 and 14.54 for 2. The last
    // two carry 12 for a missing guide tone, which outweighs their other terms.
    const std::vector<std::uint64_t> order = {1, 3, 0, 2};
    const std::vector<std::vector<int>> right = {
        {64, 67, 70, 74}, {70, 72, 74, 76}, {60, 64, 67, 70}, {67, 70, 72, 74}};
    const std::vector<std::vector<std::uint8_t>> missing = {{}, {}, {2}, {4}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*result)[i].inversion, order[i]);
        EXPECT_EQ(midis((*result)[i].right_hand), right[i]);
        EXPECT_EQ((*result)[i].missing_guide_tones, missing[i]);
    }
    // Inversion 0 of five tones and four voices leaves out the top tone.
    EXPECT_GT((*result)[2].score, 12.0f);
}

TEST(VoicingSearch, SlashBassLeadsTheLeftHandAndBoundsTheRightHand) {
    const auto over_e = search_voicings("C/E", keyboard_request());
    ASSERT_TRUE(over_e.has_value());
    // The bass class is E, whose key 40 lies exactly on the left hand's target.
    EXPECT_EQ(midis((*over_e)[0].left_hand), std::vector<int>{40});
    EXPECT_EQ(midis((*over_e)[0].right_hand), (std::vector<int>{60, 64, 67}));

    // The right hand may not go below the bass note.
    VoicingRequest request = keyboard_request();
    // With 50 as the lowest key, the nearest E to 40 is 52. The right range starts at 40 here, so
    // the bound checked at the end comes from the bass and not from the request.
    request.left_low = 50;
    request.right_low = 40;
    const auto raised = search_voicings("C/E", request);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(midis((*raised)[0].left_hand), std::vector<int>{52});
    for (const Voicing& v : *raised) EXPECT_GE(v.right_hand.notes.front().midi, 52);
}

TEST(VoicingSearch, LeftHandFifthAndDoubledBass) {
    VoicingRequest request = keyboard_request();
    request.add_fifth = true;
    request.double_bass = true;
    const auto full = search_voicings("C", request);
    ASSERT_TRUE(full.has_value());
    // The fifth is sought near 47, where 43 beats 55, and the second bass near 52, where 48 beats
    // 60.
    EXPECT_EQ(midis((*full)[0].left_hand), (std::vector<int>{36, 43, 48}));
    EXPECT_EQ((*full)[0].left_hand.span, 12);

    request.voices = 2;  // the lowest two stay
    const auto two = search_voicings("C", request);
    ASSERT_TRUE(two.has_value());
    // The doubled bass at 48 is the highest of the three and is the one cut.
    EXPECT_EQ(midis((*two)[0].left_hand), (std::vector<int>{36, 43}));

    // No root key in the left range: the fifth is placed above the range's bottom.
    request = keyboard_request();
    request.add_fifth = true;
    // 61..67 holds no C, but 67 is a G. A plain chord accepts this, whereas a slash chord would be
    // refused.
    request.left_low = 61;
    request.left_high = 67;
    const auto fifth_only = search_voicings("C", request);
    ASSERT_TRUE(fifth_only.has_value());
    EXPECT_EQ(midis((*fifth_only)[0].left_hand), std::vector<int>{67});
}

TEST(VoicingSearch, ResultAndVoiceCountsAreClamped) {
    VoicingRequest request = keyboard_request();
    // Zero is raised to one, so the caller still gets the best voicing.
    request.max_results = 0;
    auto result = search_voicings("Cmaj7", request);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size(), 1u);

    // 1000 is cut to 64, which is still above the four inversions of Cmaj7, so the chord sets the
    // count.
    request.max_results = 1000;
    request.voices = 0;
    result = search_voicings("Cmaj7", request);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size(), 4u);
    for (const Voicing& v : *result) {
        // Zero voices count as one in both hands.
        EXPECT_EQ(v.left_hand.notes.size(), 1u);
        EXPECT_EQ(v.right_hand.notes.size(), 1u);
    }
}

// Each case breaks the valid keyboard request in one way. The first five must be refused by the
// range checks, the others once the ranges have passed and no hand fits.
TEST(VoicingSearch, Refusals) {
    const VoicingError invalid_range = VoicingError::of(VoicingError::Kind::InvalidRange);
    const VoicingError no_voicing = VoicingError::of(VoicingError::Kind::NoVoicing);
    struct Case {
        const char* what;
        const char* chord;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*edit)(VoicingRequest&);
        VoicingError expected;
    };
    const Case cases[] = {
        {"keyboard low above high", "C", [](VoicingRequest& r) { r.range_low = 109; },
         invalid_range},
        {"keyboard bound 128", "C", [](VoicingRequest& r) { r.range_high = 128; }, invalid_range},
        {"left low above high", "C", [](VoicingRequest& r) { r.left_low = 61; }, invalid_range},
        {"right bound 200", "C", [](VoicingRequest& r) { r.right_high = 200; }, invalid_range},
        {"left hand off the keyboard", "C",
         [](VoicingRequest& r) {
             // Well formed by itself, but below the keyboard's lowest key 21, so the cut range is
             // empty.
             r.left_low = 0;
             r.left_high = 10;
         },
         invalid_range},
        {"slash bass without a key", "C/E",
         [](VoicingRequest& r) {
             // MIDI 61 and 62 are C sharp and D, so the required E has no key.
             r.left_low = 61;
             r.left_high = 62;
         },
         no_voicing},
        {"empty left hand", "C",
         [](VoicingRequest& r) {
             // The same two keys with a plain chord: the missing bass is tolerated at first, and
             // the hand fails later because no fifth was asked for.
             r.left_low = 61;
             r.left_high = 62;
         },
         no_voicing},
        {"slash bass above the right hand", "C/E",
         [](VoicingRequest& r) {
             // The nearest E to 40 in this range is 64, which lifts the right hand's lower bound
             // above its upper bound 59.
             r.left_low = 60;
             r.left_high = 70;
             r.right_high = 59;
         },
         no_voicing},
        {"no right hand key", "C",
         [](VoicingRequest& r) {
             // Neither key belongs to the C triad, so all three inversions come back empty and are
             // skipped.
             r.right_low = 61;
             r.right_high = 62;
         },
         no_voicing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoicingRequest request = keyboard_request();
        c.edit(request);
        const auto result = search_voicings(c.chord, request);
        ASSERT_FALSE(result.has_value());
        // Compares the whole error, so its chord member must also be in the default state for
        // these kinds.
        EXPECT_EQ(result.error(), c.expected);
    }
    EXPECT_EQ(invalid_range.to_string(), "invalid voicing range");
    EXPECT_EQ(no_voicing.to_string(), "no voicing fits the request");
}

TEST(VoicingSearch, UnparsableChordPassesTheParserErrorOn) {
    const auto parsed = harmony::parse_chord_name("H7");
    ASSERT_FALSE(parsed.has_value());
    VoicingRequest request = keyboard_request();
    request.range_low = 200;  // the name is read before the ranges
    const auto result = search_voicings("H7", request);
    ASSERT_FALSE(result.has_value());
    // The parser's error must arrive unchanged inside the search error, not merely produce the
    // same text.
    EXPECT_EQ(result.error(), VoicingError::from_chord(parsed.error()));
    EXPECT_EQ(result.error().to_string(), parsed.error().to_string());
}

TEST(VoicingHand, NoteFromMidi) {
    struct Case {
        int midi;
        float frequency;
        int octave;
        int pitch_class;
    };
    // The negative numbers test the rounding: -1 must be pitch class 11 of octave -2, and -13 the
    // same class one octave lower at half the frequency.
    const Case cases[] = {
        {69, 440.0f, 4, 9},      {60, 261.6256f, 4, 0},   {0, 8.175799f, -1, 0},
        {-1, 7.716926f, -2, 11}, {127, 12543.855f, 9, 7}, {-13, 3.8584633f, -3, 11},
    };
    for (const Case& c : cases) {
        const VoicedNote note = note_from_midi(static_cast<std::int16_t>(c.midi));
        EXPECT_EQ(note.midi, c.midi);
        EXPECT_FLOAT_EQ(note.frequency, c.frequency) << c.midi;
        EXPECT_EQ(note.octave, c.octave) << c.midi;
        EXPECT_EQ(note.pitch_class, c.pitch_class) << c.midi;
    }
}

TEST(VoicingHand, NearestNoteOfClassPrefersTheLowerOfATie) {
    // 60 and 72 are both 6 away from 66, so the lower one wins; one step further up, 72 is closer.
    EXPECT_EQ(nearest_note_of_class(60, 72, 0, 66), 60);
    EXPECT_EQ(nearest_note_of_class(60, 72, 0, 67), 72);
    EXPECT_EQ(nearest_note_of_class(48, 84, 4, 40), 52);
    // 61..71 is the widest range without a C, so nothing is found; the next line has its bounds
    // reversed and gives nothing either.
    EXPECT_EQ(nearest_note_of_class(61, 71, 0, 60), std::nullopt);
    EXPECT_EQ(nearest_note_of_class(72, 60, 0, 66), std::nullopt);
    // A negative low still lands on the right key: -5 is moved up 4 semitones to -1, which has
    // class 11.
    EXPECT_EQ(nearest_note_of_class(-5, 3, 11, 0), -1);
}

TEST(VoicingHand, ChordToneIntervalsDropAdjacentRepeatsOfAClass) {
    harmony::Chord chord;
    chord.intervals = {7, 0, 12, 4, 19, 16};
    // 0 4 7 12 16 19: nothing repeats the class kept just before it.
    EXPECT_EQ(chord_tone_intervals(chord), (std::vector<std::int8_t>{0, 4, 7, 12, 16, 19}));
    chord.intervals = {0, 12, 24, 4};
    // 12 is kept because 4 stands between it and 0, while 24 directly follows 12 and is dropped.
    EXPECT_EQ(chord_tone_intervals(chord), (std::vector<std::int8_t>{0, 4, 12}));
    chord.intervals = {24, 0, 12};
    EXPECT_EQ(chord_tone_intervals(chord), (std::vector<std::int8_t>{0}));
    chord.intervals = {};
    EXPECT_EQ(chord_tone_intervals(chord), (std::vector<std::int8_t>{0}));
}

TEST(VoicingHand, RightHandDropsRepeatedKeysAndClosesGaps) {
    harmony::Chord chord;  // C
    VoicingRequest request = keyboard_request();
    // Off for the first two checks, so the raw placement shows; the third repeats the second
    // request with it on.
    request.close_gaps = false;
    // Two tones of class C land on the same key inside a narrow range.
    EXPECT_EQ(midis(place_right_hand(chord, {0, 4, 12}, 0, 60, 70, request)),
              (std::vector<int>{60, 64}));
    // A tone far above the root is pulled down by octaves while the gap is 15
    // or more.
    EXPECT_EQ(midis(place_right_hand(chord, {0, 27}, 0, 48, 96, request)),
              (std::vector<int>{60, 87}));
    request.close_gaps = true;
    // 87 falls to 75 and then to 63, where the gap of 3 ends the loop.
    EXPECT_EQ(midis(place_right_hand(chord, {0, 27}, 0, 48, 96, request)),
              (std::vector<int>{60, 63}));
    // Rotated tones move up an octave.
    EXPECT_EQ(midis(place_right_hand(chord, {0, 4, 7}, 2, 48, 84, request)),
              (std::vector<int>{67, 72, 76}));
}

TEST(VoicingHand, ScoreWeighsSpreadsAndMissingTones) {
    // Given high note first, so the checks below also prove that finish_hand sorts before it
    // measures.
    const HandVoicing left = finish_hand({note_from_midi(48), note_from_midi(28)});
    EXPECT_EQ(left.notes.front().midi, 28);
    EXPECT_EQ(left.span, 20);
    const HandVoicing right = finish_hand({note_from_midi(84), note_from_midi(64)});
    EXPECT_EQ(right.span, 20);
    // centre |74 - 64| x 0.08, right 5 x 0.8, left 8 x 0.5, 2 missing, inversion 3
    EXPECT_FLOAT_EQ(voicing_score(left, right, 2, 3), 0.8f + 24.0f + 4.0f + 4.0f + 3.0f);
    // An empty hand has mean 0 by convention, which leaves 64 semitones of distance and no spread.
    EXPECT_EQ(voicing_score({}, {}, 0, 0), 64.0f * 0.08f);
}

}  // namespace
}  // namespace voicing
