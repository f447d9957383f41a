// The bass phrase answer: thinning, the chord-tone walk, answers, the
// approach fix and the walking re-voicing.
#include "arranger/accompaniment/phrase/answer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../generate/catalog_composition/fixtures.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/phrase/selection.hpp"
#include "arranger/bassline/line.hpp"
#include "base/mix.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// floor(n x unit(x)), worked out apart from the code under test.
std::uint64_t draw(std::uint64_t x, std::uint64_t n) {
    const double u = static_cast<double>(base::mix(x) >> 11) / 9007199254740992.0;
    return static_cast<std::uint64_t>(u * static_cast<double>(n));
}

std::uint64_t rotl23(std::uint64_t x) {
    return (x << 23) | (x >> 41);
}

GrooveSettings recipe_settings(std::uint8_t recipe) {
    GrooveSettings settings;
    settings.feel = {rhythm::Feel::kNone, 0.0f};
    settings.phrase_recipe = recipe;
    return settings;
}

GenerationOptions policy_with(std::uint8_t variation, std::uint64_t seed = 0x5EED) {
    GenerationOptions policy;
    policy.seed = seed;
    policy.bass_variation = variation;
    return policy;
}

BassEvent note(std::uint64_t tick, std::uint64_t duration, std::optional<std::uint8_t> pitch,
               std::uint8_t role = kBassRoleRoot, const char* chord = nullptr) {
    BassEvent e;
    e.tick = tick;
    e.duration_ticks = duration;
    e.pitch = pitch;
    e.role = role;
    e.velocity = 100;
    e.accent = 1;
    e.articulation = static_cast<std::uint8_t>(BassArticulation::Pick);
    if (chord != nullptr) e.chord_id = chord;
    return e;
}

TEST(AnswerBassPhrase, NoRecipeAndEmptyLines) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 4);
    std::vector<BassEvent> events = {note(0, 100, 70, kBassRoleApproach, "chord-1"),
                                     note(130, 100, 20, kBassRoleRoot, "chord-1")};
    const std::vector<BassEvent> before = events;
    ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(kNoPhraseRecipe), policy_with(2), events));
    EXPECT_EQ(events, before);
    for (const std::uint8_t recipe : {0, 3, 7, 12}) {
        std::vector<BassEvent> none;
        EXPECT_TRUE(answer_bass_phrase(song, recipe_settings(recipe), policy_with(2), none));
        EXPECT_TRUE(none.empty()) << int{recipe};
    }
}

TEST(AnswerBassPhrase, RecipeThreeThinsAndHoldsNinetyPercent) {
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    song.chords = {{"c", "C", "user", 0, 2400, 1.0f, 0, 12, 0},
                   {"g", "G", "user", 2400, 1440, 1.0f, 7, 12, 0},
                   {"f", "F", "user", 3840, 3840, 1.0f, 5, 12, 0}};
    // Without chord labels no note can model an answer.
    std::vector<BassEvent> events = {note(0, 10, 36),    note(480, 10, 40),  note(960, 10, 43),
                                     note(1200, 10, 40), note(2400, 10, 43), note(3000, 10, 40),
                                     note(3600, 10, 38)};
    ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(3), policy_with(1), events));
    struct Expected {
        std::uint64_t tick;
        std::uint64_t duration;
    };
    // Kept: the bar start, a beat, a chord change off the beat and the last
    // half beat of the bar; each 9/10 of the way to the next note or its
    // chord's end.
    const Expected expected[] = {{0, 864}, {960, 1296}, {2400, 1080}, {3600, 216}};
    ASSERT_EQ(events.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].tick, expected[i].tick) << i;
        EXPECT_EQ(events[i].duration_ticks, expected[i].duration) << i;
    }
}

std::vector<BassEvent> bar_roots(const sequencer::Song& song) {
    std::vector<BassEvent> events;
    for (const sequencer::SongChord& chord : song.chords) {
        events.push_back(note(chord.start_tick, 3840, 36, kBassRoleRoot, chord.id.c_str()));
    }
    return events;
}

TEST(AnswerBassPhrase, AnswersOnOddBarsAtVariationZero) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 8);
    for (const std::uint8_t variation : {0, 1}) {
        std::vector<BassEvent> events = bar_roots(song);
        ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(0), policy_with(variation), events));
        std::vector<int> answers(8, 0);
        for (const BassEvent& e : events) {
            if (e.tick % 3840 == 0) continue;
            // A quieter copy of the latest note: the bar's root (100 x 0.82),
            // then the first answer (82 x 0.82).
            EXPECT_EQ(e.velocity, answers[e.tick / 3840] == 0 ? 82 : 67);
            ++answers[e.tick / 3840];
            EXPECT_EQ(e.role, kBassRoleOther);
            EXPECT_EQ(e.accent, 0);
            EXPECT_EQ(e.articulation, static_cast<std::uint8_t>(BassArticulation::Finger));
            EXPECT_EQ(e.chord_id,
                      std::optional<std::string>(fmt::format("chord-{}", e.tick / 3840 + 1)));
            ASSERT_TRUE(e.pitch);
            EXPECT_TRUE(*e.pitch % 12 == 0 || *e.pitch % 12 == 4 || *e.pitch % 12 == 7);
        }
        int total = 0;
        for (std::size_t bar = 0; bar < 8; ++bar) {
            total += answers[bar];
            if (variation == 0) {
                EXPECT_EQ(answers[bar], bar % 2 == 1 ? 1 : 0) << bar;
            } else {
                EXPECT_EQ(answers[bar], 2) << bar;
            }
        }
        EXPECT_EQ(static_cast<std::size_t>(total), events.size() - 8);
    }
}

// A seed whose answer in bar 3 (lifted, phrase 0, pass 0) lands on a beat.
std::uint64_t seed_answering_on_a_beat() {
    for (std::uint64_t seed = 1;; ++seed) {
        if (answer_slot(seed, 0, 0, true) % 4 == 0) return seed;
    }
}

TEST(AnswerBassPhrase, NearNotesAreReplacedOffTheBeatAndKeptOnIt) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 4);
    // Off the beat: bar 1's answer (not lifted) replaces a note 30 ticks late
    // and keeps its timing.
    {
        const GenerationOptions policy = policy_with(0);
        const std::uint64_t v = 3840 + 240 * answer_slot(policy.seed, 0, 0, false);
        ASSERT_NE(v % 960, 0u);
        std::vector<BassEvent> events = bar_roots(song);
        events.insert(events.begin() + 2, note(v + 30, 77, 43, kBassRoleFifth, "chord-2"));
        ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(0), policy, events));
        std::size_t at_v = 0;
        for (const BassEvent& e : events) {
            if (e.tick < 3840 || e.tick >= 7680 || e.tick % 3840 == 0) continue;
            ++at_v;
            EXPECT_EQ(e.tick, v + 30);
            EXPECT_EQ(e.duration_ticks, 77u);
            EXPECT_EQ(e.role, kBassRoleOther);
            EXPECT_EQ(e.velocity, 82);  // copied from the bar's root
        }
        EXPECT_EQ(at_v, 1u);
    }
    // On the beat: bar 3's answer falls on a root on the beat and is dropped.
    {
        const GenerationOptions policy = policy_with(0, seed_answering_on_a_beat());
        const std::uint64_t v = 3 * 3840 + 240 * answer_slot(policy.seed, 0, 0, true);
        std::vector<BassEvent> events = bar_roots(song);
        events.push_back(note(v, 100, 43, kBassRoleFifth, "chord-4"));
        const std::vector<BassEvent> before = events;
        ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(0), policy, events));
        std::size_t in_bar = 0;
        for (const BassEvent& e : events) in_bar += e.tick >= 3 * 3840 ? 1 : 0;
        EXPECT_EQ(in_bar, 2u);
        EXPECT_EQ(events.back(), before.back());
    }
}

TEST(AnswerBassPhrase, RecipeSevenLiftsLowOffBeatNotes) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 1);
    // No chord labels: no answers; 480 and 1440 are off the beat.
    std::vector<BassEvent> events = {note(0, 100, 36), note(480, 100, 48, kBassRoleFifth),
                                     note(1440, 100, 49, kBassRoleFifth)};
    ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(7), policy_with(1), events));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].pitch, std::optional<std::uint8_t>(36));
    EXPECT_EQ(events[1].pitch, std::optional<std::uint8_t>(60));
    EXPECT_EQ(events[1].role, kBassRoleOctave);
    EXPECT_NE(events[2].pitch, std::optional<std::uint8_t>(61));
    EXPECT_NE(events[2].role, kBassRoleOctave);
}

TEST(AnswerBassPhrase, ApproachFixStaysInRangeAndNearTheNoteBefore) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    const GenerationOptions policy = policy_with(1);
    // Candidates around 29 within 28..=55 and 7 of 30: 28, 30, 31, ordered
    // by distance from 30: 30, 31, 28.
    std::vector<BassEvent> events = {note(0, 100, 30), note(1440, 100, 50, kBassRoleApproach),
                                     note(1920, 100, 29)};
    ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(0), policy, events));
    ASSERT_EQ(events.size(), 3u);
    const std::uint8_t ordered[] = {30, 31, 28};
    const std::uint64_t j = draw(rotl23(1 ^ kApproachChoiceWord) ^ policy.seed, 3);
    EXPECT_EQ(events[1].pitch, std::optional<std::uint8_t>(ordered[j]));
    EXPECT_EQ(events[1].role, kBassRoleApproach);

    // Without a note before, the reference is the root itself (29): 28, 30,
    // 31 ordered 28, 30, 31.
    events = {note(1440, 100, 50, kBassRoleApproach), note(1920, 100, 29)};
    ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(0), policy, events));
    const std::uint8_t from_root[] = {28, 30, 31};
    EXPECT_EQ(events[0].pitch, std::optional<std::uint8_t>(from_root[j]));

    // No candidate within 7 of the note before: unchanged.
    events = {note(0, 100, 50), note(1440, 100, 44, kBassRoleApproach), note(1920, 100, 29)};
    ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(0), policy, events));
    EXPECT_EQ(events[1].pitch, std::optional<std::uint8_t>(44));
}

TEST(AnswerBassPhrase, WalkingRecipesRevoiceOnlyFullyPitchedLines) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    // Roots far above the register: the line search brings them into 28..=55.
    std::vector<BassEvent> events = {note(0, 100, 72), note(960, 100, 79, kBassRoleFifth),
                                     note(3840, 100, 72)};
    ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(12), policy_with(0), events));
    for (const BassEvent& e : events) {
        ASSERT_TRUE(e.pitch);
        EXPECT_GE(*e.pitch, 28);
        EXPECT_LE(*e.pitch, 55);
    }
    EXPECT_EQ(*events[0].pitch % 12, 0);
    // One rest in the line: no re-voicing at all.
    events = {note(0, 100, 72), note(960, 100, std::nullopt, kBassRoleFifth), note(3840, 100, 72)};
    ASSERT_TRUE(answer_bass_phrase(song, recipe_settings(12), policy_with(0), events));
    EXPECT_EQ(events[0].pitch, std::optional<std::uint8_t>(72));
    EXPECT_EQ(events[2].pitch, std::optional<std::uint8_t>(72));
}

TEST(AnswerBassPhrase, SearchFailureKeepsTheEarlierSteps) {
    // 65,537 fifths, 60 ticks apart: the line search refuses more than
    // 65,536 notes after the chord-tone walk has changed the line.
    sequencer::Song song = catalog_test::bar_song(4, 4, 1);
    song.length_ticks = 65537 * 60;
    song.chords[0].length_ticks = song.length_ticks;
    song.sections[0].end_tick = song.length_ticks;
    std::vector<BassEvent> events;
    for (std::uint64_t i = 0; i < 65537; ++i)
        events.push_back(note(i * 60, 60, 43, kBassRoleFifth));
    const auto result = answer_bass_phrase(song, recipe_settings(12), policy_with(0), events);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), BandError::bass_line(BassLineError::no_position()));
    std::size_t walked = 0;
    for (const BassEvent& e : events) walked += e.role == kBassRoleOther ? 1 : 0;
    EXPECT_GT(walked, 0u);
}

}  // namespace
}  // namespace arranger
