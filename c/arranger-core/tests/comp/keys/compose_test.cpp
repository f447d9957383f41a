/*
 * Runs compose_keys_part on small songs built by chart.hpp and checks the part it returns or the
 * exact error text. Valid songs are checked for structure, repeatability and the effect of the
 * section role on velocity and first stroke. Rejected ones show the order of the checks, with the
 * song validated before the controls. The songs use 960 ticks per quarter in 4/4, so a bar is 3840
 * ticks, and the expected rests are multiples of that.
 */
#include "arranger/comp/keys/compose.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "arranger/comp/keys/validation.hpp"
#include "chart.hpp"

namespace arranger {
namespace {

using keys_test::bars_song;
using keys_test::ChartShape;
using keys_test::comp_controls;
using keys_test::thirty_two_bars;

// Both messages are compared in full, so a change of wording in the composer must be repeated
// here.
constexpr char kBounded[] = "Keyboard needs a resolved pattern and bounded controls.";
constexpr char kSwing[] = "swing ratio must be finite and in 1..=3";

// An empty string stands for success, which lets one table hold accepted and rejected controls
// alike.
std::string error_text(const std::expected<KeyboardPart, std::string>& result) {
    return result ? std::string() : result.error();
}

TEST(KeysCompose, ThirtyTwoBarsInEveryModePatternAndTouch) {
    const sequencer::Song song = bars_song(thirty_two_bars());
    for (const KeyboardPattern pattern : {KeyboardPattern::Comp, KeyboardPattern::Broken,
                                          KeyboardPattern::Stabs, KeyboardPattern::Pad}) {
        // Starts again for each pattern, since note counts are compared between modes of one
        // pattern and not between patterns.
        std::size_t previous_notes = 0;
        for (std::uint8_t mode = 0; mode <= 2; ++mode) {
            for (std::uint8_t touch = 0; touch <= 3; ++touch) {
                SCOPED_TRACE(testing::Message() << "pattern " << int(pattern) << " mode "
                                                << int{mode} << " touch " << int{touch});
                KeyboardControls controls = comp_controls(pattern, mode);
                controls.touch = static_cast<KeyboardTouch>(touch);
                const auto part = compose_keys_part(song, controls);
                ASSERT_TRUE(part.has_value()) << part.error();
                EXPECT_TRUE(validate_keyboard_part(*part).has_value());
                EXPECT_TRUE(keys_harmony_matches_song(*part, song));
                EXPECT_EQ(part->chords.size(), 32u);
                // Three rounds of eight bars put the closing eight at bar 24, counted from zero,
                // and its fourth entry, N.C., at bar 27. The rest thus spans ticks 103680 to
                // 107520. That bar still counts among the 32 chords.
                EXPECT_EQ(part->rests, (std::vector<KeyboardSpan>{{27 * 3840, 28 * 3840}}));
                for (const KeyboardNote& n : part->notes) {
                    ASSERT_GE(n.velocity, 18);
                    ASSERT_LE(n.velocity, 119);
                }
                // Only touch 0 is compared, and only there is the count carried on, so each mode
                // is measured against the one before it under the same touch.
                if (touch == 0) {
                    // A busier mode never strikes less.
                    EXPECT_GE(part->notes.size(), previous_notes);
                    previous_notes = part->notes.size();
                }
            }
        }
    }
}

TEST(KeysCompose, SameInputSamePart) {
    const sequencer::Song song = bars_song(thirty_two_bars());
    const KeyboardControls controls = comp_controls(KeyboardPattern::Comp, 2);
    const auto a = compose_keys_part(song, controls);
    const auto b = compose_keys_part(song, controls);
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*a, *b);
    KeyboardControls reseeded = controls;
    // One step of the seed must already change the notes, while the chords stay equal.
    reseeded.seed += 1;
    const auto c = compose_keys_part(song, reseeded);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->chords, a->chords);  // the harmony is not random
    EXPECT_NE(c->notes, a->notes);
}

TEST(KeysCompose, FirstSectionRoleSetsTheDrive) {
    // The role is the one thing that differs between two calls with the same pattern; chords,
    // seed, mode and meter are shared, so a velocity difference comes from the role alone.
    const auto compose_with_role = [](std::uint8_t role, KeyboardPattern pattern) {
        ChartShape shape;
        shape.section_role = role;
        return compose_keys_part(bars_song({"C", "F", "G", "C"}, shape), comp_controls(pattern, 1));
    };
    const auto neutral = compose_with_role(10, KeyboardPattern::Comp);
    const auto driving = compose_with_role(4, KeyboardPattern::Comp);
    const auto calm = compose_with_role(7, KeyboardPattern::Comp);
    ASSERT_TRUE(neutral && driving && calm);
    // The opening chord is the same stroke; only the velocity base moves.
    EXPECT_EQ(driving->notes[0].velocity, neutral->notes[0].velocity + 6);
    EXPECT_EQ(calm->notes[0].velocity, neutral->notes[0].velocity - 7);

    // Broken comping opens on the bass note, or on the whole chord when driving.
    const auto broken = compose_with_role(10, KeyboardPattern::Broken);
    const auto broken_driving = compose_with_role(3, KeyboardPattern::Broken);
    ASSERT_TRUE(broken && broken_driving);
    // Keys of the first stroke (the dynamics may spread it by a few ticks).
    const auto at_zero = [](const KeyboardPart& part) {
        // The window of 96 ticks is a tenth of a quarter note, wide enough for a spread first
        // stroke.
        return std::ranges::count_if(part.notes,
                                     [](const KeyboardNote& n) { return n.start < 96; });
    };
    EXPECT_EQ(at_zero(*broken), 1);
    EXPECT_EQ(at_zero(*broken_driving), 3);
}

TEST(KeysCompose, ControlsAreBoundedBeforeWork) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because no edit captures anything. An empty message
        // means that the controls must be accepted.
        void (*edit)(KeyboardControls&);
        const char* message;
    };
    const Case cases[] = {
        {"unresolved pattern", [](KeyboardControls& c) { c.pattern = KeyboardPattern::Unresolved; },
         kBounded},
        {"pattern 5", [](KeyboardControls& c) { c.pattern = static_cast<KeyboardPattern>(5); },
         kBounded},
        {"touch 4", [](KeyboardControls& c) { c.touch = static_cast<KeyboardTouch>(4); }, kBounded},
        {"mode 3", [](KeyboardControls& c) { c.mode = 3; }, kBounded},
        {"dynamics 1.01", [](KeyboardControls& c) { c.dynamics = 1.01f; }, kBounded},
        {"dynamics NaN", [](KeyboardControls& c) { c.dynamics = std::nanf(""); }, kBounded},
        {"time factor 1.5", [](KeyboardControls& c) { c.time_factor = 1.5f; }, kBounded},
        {"humanize -0.01", [](KeyboardControls& c) { c.humanize = -0.01f; }, kBounded},
        {"intensity NaN", [](KeyboardControls& c) { c.intensity = std::nanf(""); }, kBounded},
        {"fill 1.5", [](KeyboardControls& c) { c.fill = 1.5f; }, kBounded},
        {"swing 3.01",
         [](KeyboardControls& c) {
             // Feel kind 1 has its ratio checked: 3.01, infinity and 0.5 fail, while 3 itself
             // passes.
             c.feel = {1, 3.01f};
         },
         kSwing},
        {"swing inf",
         [](KeyboardControls& c) {
             c.feel = {1, std::numeric_limits<float>::infinity()};
         },
         kSwing},
        {"swing 0.5",
         [](KeyboardControls& c) {
             c.feel = {1, 0.5f};
         },
         kSwing},
        {"swing 3",
         [](KeyboardControls& c) {
             c.feel = {1, 3.0f};
         },
         ""},
        {"triplet with any ratio",
         [](KeyboardControls& c) {
             // Kind 2 takes no notice of the ratio, so even 99 is accepted.
             c.feel = {2, 99.0f};
         },
         ""},
        {"edges",
         [](KeyboardControls& c) {
             // Values on the limits are accepted together. Mode 2 is the highest, as mode 3 is
             // refused above.
             c.dynamics = -1.0f;
             c.time_factor = 0.5f;
             c.intensity = 1.0f;
             c.fill = 0.0f;
             c.humanize = 1.0f;
             c.mode = 2;
         },
         ""},
    };
    const sequencer::Song song = bars_song({"C", "G"});
    for (const Case& c : cases) {
        // Each row edits fresh controls, so a bad value cannot carry over into the next row.
        KeyboardControls controls = comp_controls();
        c.edit(controls);
        EXPECT_EQ(error_text(compose_keys_part(song, controls)), c.message) << c.what;
    }
}

TEST(KeysCompose, InvalidSongIsReportedFirst) {
    sequencer::Song song = bars_song({"C"});
    song.tempo_bpm = 400.0f;
    KeyboardControls controls = comp_controls();
    // Song and controls are both invalid here; getting the song's message proves which check comes
    // first.
    controls.pattern = KeyboardPattern::Unresolved;
    const std::string text = error_text(compose_keys_part(song, controls));
    EXPECT_EQ(text, sequencer::validate_song(song).error().to_string());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("invalid song model: ", 0), 0u);
}

TEST(KeysCompose, AllNoChordsRest) {
    const auto part = compose_keys_part(bars_song({"N.C.", "n.c.", " N.C. "}), comp_controls());
    ASSERT_TRUE(part.has_value()) << part.error();
    EXPECT_TRUE(part->notes.empty());
    EXPECT_TRUE(part->dampers.empty());
    // Neighbouring no-chords are not merged: three bars give three rests.
    EXPECT_EQ(part->rests, (std::vector<KeyboardSpan>{{0, 3840}, {3840, 7680}, {7680, 11520}}));
}

TEST(KeysCompose, MentionsBallad) {
    EXPECT_TRUE(mentions_ballad("ballad"));
    EXPECT_TRUE(mentions_ballad("powerballads"));
    EXPECT_TRUE(mentions_ballad("jazz-ballad-slow"));
    // The match is a case-sensitive substring search, so a capital or a space inside the word
    // defeats it.
    EXPECT_FALSE(mentions_ballad("Ballad"));
    EXPECT_FALSE(mentions_ballad("bal lad"));
    EXPECT_FALSE(mentions_ballad(""));
}

}  // namespace
}  // namespace arranger
