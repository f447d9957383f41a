// The catalog bass: pitch choices, the samba's late sixteenth, onsets,
// notes, lengths and the chart-meter bass part.
#include "arranger/accompaniment/generate/catalog_composition/bass.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/catalog_composition/bass_meter.hpp"
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/catalog_composition/positions.hpp"
#include "arranger/accompaniment/generate/catalog_composition/recipes.hpp"
#include "arranger/accompaniment/generate/engine/bass_placement.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/phrase/motif.hpp"
#include "arranger/bassline/line.hpp"
#include "fixtures.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// The register 28..=55 holds 28 semitones, more than two octaves, so every pitch class occurs in
// it at least twice and there is a note to return for each input. Class 6 has 30, 42 and 54, class
// 8 just 32 and 44.
TEST(NearestBassNote, NearestInTheRegisterLowerOnATie) {
    struct Case {
        std::uint8_t previous;
        std::uint8_t pitch_class;
        std::uint8_t note;
    };
    const Case cases[] = {
        {36, 0, 36},   // itself
        {36, 6, 30},   // 30 and 42 are both 6 away: the lower
        {41, 11, 35},  // 35 and 47 are both 6 away
        {36, 7, 31},   // 31 (5) before 43 (7)
        {0, 4, 28},    // below the register: its lowest E
        {0, 3, 39},    // Eb: 39 is the lowest in 28..=55
        {127, 7, 55},  // above: its highest G
        {127, 8, 44},  // Ab: 56 lies outside
        {50, 14, 50},  // a class above 11 is taken modulo 12
    };
    for (const Case& c : cases) {
        // int{} makes a failure message print numbers; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(nearest_bass_note(c.previous, c.pitch_class), c.note)
            << int{c.previous} << " " << int{c.pitch_class};
    }
}

// The arguments are the class, the target pitch, the lowest and highest pitch, and a seed pair of
// distance and pitch. The seed is taken as it comes: 50 is neither of class 6 nor 6 away from 36,
// yet it still competes.
TEST(NearestPitchOfClassSeeded, SmallestByDistanceThenPitch) {
    // The seed (6, 50) ties with 30 at distance 6: the seeded scan takes the
    // lower pitch, the plain one keeps its seed.
    using Pair = std::pair<std::uint8_t, std::uint8_t>;
    // Around 36, class 6 offers 30 and 42 at distance 6 and 54 at 18. Pairs compare by distance
    // first and then by pitch, so (6, 30) beats both (6, 42) and the seed (6, 50).
    EXPECT_EQ(nearest_pitch_of_class_seeded(6, 36, 28, 55, {6, 50}), (Pair{6, 30}));
    EXPECT_EQ(nearest_pitch_of_class(6, 36, 28, 55, {6, 50}), (Pair{6, 50}));
    // A nearer seed stays; an empty range leaves the seed.
    EXPECT_EQ(nearest_pitch_of_class_seeded(6, 36, 28, 55, {2, 38}), (Pair{2, 38}));
    // 30 and 42 lie just outside 31..=41, so there is no candidate and the 0xFF pair comes back as
    // the sign that nothing was found. Over 28..=55 the same seed loses to (6, 30).
    EXPECT_EQ(nearest_pitch_of_class_seeded(6, 36, 31, 41, {0xFF, 0xFF}), (Pair{0xFF, 0xFF}));
    EXPECT_EQ(nearest_pitch_of_class_seeded(6, 36, 28, 55, {0xFF, 0xFF}), (Pair{6, 30}));
}

TEST(CatalogBassPitches, EveryPitchOrNone) {
    std::vector<BassEvent> events(3);
    events[0].pitch = 40;
    events[1].pitch = 28;
    events[2].pitch = 55;
    EXPECT_EQ(catalog_bass_pitches(events), (std::vector<std::uint8_t>{40, 28, 55}));
    // An empty line is a success without pitches, which a caller can tell apart from nullopt.
    EXPECT_EQ(catalog_bass_pitches({}), std::vector<std::uint8_t>{});
    // One missing pitch voids the whole list; the two pitches still present are not returned on
    // their own.
    events[1].pitch.reset();
    EXPECT_EQ(catalog_bass_pitches(events), std::nullopt);
}

// A pulse of 960 has its sixteenths at 0, 240, 480 and 720. Moving the fourth one sixteenth
// earlier takes 720 to 480, and 1680, which is 960 + 720, to 1440. In these cases the move needs
// kind 46, a swing or triplet feel, a simple meter and a chord that covers both the old and the
// new tick.
TEST(LateSixteenthBassShift, SambaAnticipatesTheFourthSixteenthUnderSwing) {
    const rhythm::Feel swing{rhythm::Feel::kSwing, 2.0f};
    const rhythm::Feel triplet{rhythm::Feel::kTriplet, 1.0f};
    const rhythm::Feel straight{rhythm::Feel::kStraight, 1.0f};
    struct Case {
        const char* name;
        std::uint8_t kind;
        rhythm::Feel feel;
        std::uint8_t numerator;
        std::uint8_t denominator;
        // The song's single chord runs from here to the end of the song. At 600 the target 480
        // falls before the chord, so the note stays; at 480 the target is the chord's first tick,
        // which is allowed; at 800 no chord covers 720.
        std::uint64_t chord_start;
        std::uint64_t tick;
        std::uint64_t result;
    };
    // 4/4: pulse 960, the fourth sixteenth at 720 of each pulse.
    const Case cases[] = {
        {"swing", 46, swing, 4, 4, 0, 720, 480},
        {"triplet", 46, triplet, 4, 4, 0, 1680, 1440},
        {"straight feel", 46, straight, 4, 4, 0, 720, 720},
        {"another kind", 45, swing, 4, 4, 0, 720, 720},
        {"third sixteenth", 46, swing, 4, 4, 0, 480, 480},
        {"chord start", 46, swing, 4, 4, 720, 720, 720},
        {"would leave its chord", 46, swing, 4, 4, 600, 720, 720},
        {"lands on the chord start", 46, swing, 4, 4, 480, 720, 480},
        {"no chord", 46, swing, 4, 4, 800, 720, 720},
        // 6/8 on the uniform clock is compound: never moved.
        {"compound", 46, swing, 6, 8, 0, 1080, 1080},
        // 3/4 is simple: pulse 960.
        {"three four", 46, swing, 3, 4, 0, 2640, 2400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sequencer::Song song = catalog_test::bar_song(c.numerator, c.denominator, 2);
        // With one chord left, stretched to the song's end, its start is the only chord boundary
        // that can hold a note back.
        song.chords.resize(1);
        song.chords[0].start_tick = c.chord_start;
        song.chords[0].length_ticks = song.length_ticks - c.chord_start;
        GrooveSettings settings;
        settings.feel = c.feel;
        const CatalogClock clock = *uniform_catalog_clock(song);
        EXPECT_EQ(late_sixteenth_bass_shift(song, settings, c.kind, clock, c.tick), c.result);
    }
}

GenerationOptions policy_with(std::uint8_t variation) {
    GenerationOptions policy = bass_part_policy(default_generation_options());
    // Written after bass_part_policy has run, so the variation a test asks for stands whatever
    // that call puts there.
    policy.bass_variation = variation;
    return policy;
}

// A tick holds a single flag, so a pickup that lost its tick to a pattern onset is simply absent
// from the pickup set. The flag is compared as a whole value, not as a bit.
std::set<std::uint64_t> ticks_with_flag(const CatalogBassOnsets& onsets, std::uint8_t flag) {
    std::set<std::uint64_t> ticks;
    for (const auto& [tick, f] : onsets) {
        if (f == flag) ticks.insert(tick);
    }
    return ticks;
}

TEST(CatalogBassOnsets, SparseRecipesAtVariationZero) {
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    const CatalogClock clock = *uniform_catalog_clock(song);
    struct Case {
        std::uint8_t kind;
        // With a pulse of 960 a step is 960 / 8 = 120 ticks, and a 4/4 bar has 32 steps. Steps 4
        // and 20 are then 480 and 2400, and the second bar repeats them 3840 ticks later at 4320
        // and 6240.
        std::set<std::uint64_t> pattern;
    };
    const Case cases[] = {
        // Rock's eighths with chord-change onsets: steps 0 and 16 only.
        {5, {0, 1920, 3840, 5760}},
        // House (no chord-change onsets) keeps steps 4 and 20 of 4 12 20 28.
        {32, {480, 2400, 4320, 6240}},
        // Trance keeps 4 and 20 of its off-beat sixteenths.
        {34, {480, 2400, 4320, 6240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.kind});
        const auto onsets =
            catalog_bass_onsets(song, catalog_test::style_settings(c.kind), policy_with(0), clock);
        // The assertion leaves the test at once on an error, which matters because the next line
        // dereferences the result.
        ASSERT_TRUE(onsets);
        EXPECT_EQ(ticks_with_flag(*onsets, kPatternOnset), c.pattern);
    }
}

TEST(CatalogBassOnsets, SalsaKeepsItsAnticipations) {
    // Salsa plays steps 12 and 24 of each bar (44 and 56 of its two-bar
    // pattern): at variation 0 step 24 stays, and step 12 too in a bar of
    // three pulses (which has no step 24). No chord-change onsets.
    struct Case {
        std::uint8_t numerator;
        // At 120 ticks a step, step 24 gives 2880 and, one 4/4 bar later, 6720. A 3/4 bar is 2880
        // ticks long and ends after step 23, so step 12 is what remains: 1440 and 2880 + 1440 =
        // 4320.
        std::set<std::uint64_t> pattern;
    };
    const Case cases[] = {
        {4, {2880, 6720}},
        {3, {1440, 4320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.numerator});
        const sequencer::Song song = catalog_test::bar_song(c.numerator, 4, 2);
        const auto onsets = catalog_bass_onsets(song, catalog_test::style_settings(47),
                                                policy_with(0), *uniform_catalog_clock(song));
        ASSERT_TRUE(onsets);
        EXPECT_EQ(ticks_with_flag(*onsets, kPatternOnset), c.pattern);
    }
}

TEST(CatalogBassOnsets, PickupsNeverReplacePatternOnsets) {
    // Folk (steps 0 and 16) at variation 1: bar 1 (odd) gets one pickup at
    // the call step (mode 1: call first).
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    const CatalogClock clock = *uniform_catalog_clock(song);
    const GenerationOptions policy = policy_with(1);
    // The expected position comes from the same chooser, fed with the policy's own seed, so the
    // test follows that seed instead of fixing one tick.
    const StepPair steps = choose_call_answer_positions(38, policy.seed, 0, 0, 1);
    // Bar 1 starts at 3840 and a step is 960 / 8 ticks: a call on step 12 would give 3840 + 1440 =
    // 5280.
    const std::uint64_t pickup = 3840 + steps.first * 960 / 8;
    auto onsets = catalog_bass_onsets(song, catalog_test::style_settings(38), policy, clock);
    ASSERT_TRUE(onsets);
    EXPECT_EQ(ticks_with_flag(*onsets, kPickupOnset), (std::set<std::uint64_t>{pickup}));
    EXPECT_EQ(ticks_with_flag(*onsets, kPatternOnset),
              (std::set<std::uint64_t>{0, 1920, 3840, 5760}));

    // Rock plays every eighth: the pickup tick already holds a pattern onset.
    const StepPair rock_steps = choose_call_answer_positions(5, policy.seed, 0, 0, 1);
    onsets = catalog_bass_onsets(song, catalog_test::style_settings(5), policy, clock);
    ASSERT_TRUE(onsets);
    const std::uint64_t rock_pickup = 3840 + rock_steps.first * 960 / 8;
    ASSERT_TRUE(onsets->contains(rock_pickup));
    EXPECT_EQ(onsets->at(rock_pickup), kPatternOnset);

    // A chord starting on the folk pickup replaces it.
    song.chords[1].length_ticks = pickup - 3840;
    song.chords.push_back({"chord-3", "G", "user", pickup, 7680 - pickup, 1.0f, 7, 12, 0});
    onsets = catalog_bass_onsets(song, catalog_test::style_settings(38), policy, clock);
    ASSERT_TRUE(onsets);
    EXPECT_TRUE(ticks_with_flag(*onsets, kPickupOnset).empty());
    // A chord start counts as a pattern onset, so the tick stays in the map and only its flag
    // differs from the run before.
    EXPECT_EQ(onsets->at(pickup), kPatternOnset);
}

TEST(CatalogBassOnsets, AtMost65536) {
    // Trance never varies its twelve onsets per four pulses: 2800 bars of
    // 8/4 hold 67,200 of them.
    sequencer::Song song = catalog_test::bar_song(8, 4, 1);
    // A bar of 8/4 is 7680 ticks and two groups of four pulses, which makes 24 onsets. 2800 bars
    // pass the limit of 65,536 onsets while staying under the clock's own limit of 4096 bars,
    // which would otherwise refuse the song first.
    song.length_ticks = 2800 * 7680;
    // The chord and the section grow with the song, so that all 2800 bars lie inside both.
    song.chords[0].length_ticks = song.length_ticks;
    song.sections[0].end_tick = song.length_ticks;
    const CatalogClock clock = *uniform_catalog_clock(song);
    const auto onsets =
        catalog_bass_onsets(song, catalog_test::style_settings(34), policy_with(1), clock);
    ASSERT_FALSE(onsets);
    EXPECT_EQ(onsets.error(),
              BandError::options("catalog composition supports at most 65536 bass notes"));
    EXPECT_EQ(onsets.error().to_string(),
              "invalid generation options: catalog composition supports at most 65536 bass notes");
}

// Uses small_meter_bass_clock, not the uniform clock of the onset tests, and dereferences it
// unchecked, so a song passed here must be one that clock accepts. An error from the composing
// itself is handed back for the test to assert on.
std::expected<std::vector<BassEvent>, BandError> line_of(const sequencer::Song& song,
                                                         const GrooveSettings& settings,
                                                         std::uint8_t variation = 1) {
    return compose_catalog_bass_line(song, settings, policy_with(variation),
                                     *small_meter_bass_clock(song));
}

TEST(ComposeCatalogBassLine, NoNoteOutsideAParsedChord) {
    sequencer::Song gap = catalog_test::bar_song(4, 4, 2);
    gap.chords.resize(1);
    sequencer::Song unparsed = catalog_test::bar_song(4, 4, 2);
    unparsed.chords[1].symbol = "Hzz";
    // The first song has no chord at all in its second bar, the second has one whose symbol does
    // not parse. Both must leave everything from 3840 on silent.
    for (const sequencer::Song& song : {gap, unparsed}) {
        const auto notes = line_of(song, catalog_test::style_settings(38));
        ASSERT_TRUE(notes);
        // An empty line would pass the loop below without checking anything.
        ASSERT_FALSE(notes->empty());
        for (const BassEvent& e : *notes) {
            EXPECT_LT(e.tick, 3840u);
            EXPECT_EQ(e.chord_id, std::optional<std::string>("chord-1"));
        }
    }
}

TEST(ComposeCatalogBassLine, SlashChordsStartOnTheirBass) {
    const sequencer::Song song = catalog_test::opening_chart();
    for (const std::uint8_t kind : {0, 5, 21, 38}) {
        const auto notes = line_of(song, catalog_test::style_settings(kind));
        ASSERT_TRUE(notes);
        bool found = false;
        for (const BassEvent& e : *notes) {
            if (e.tick != 3840) continue;
            found = true;
            ASSERT_TRUE(e.pitch);
            // The chord's own root D would be class 2. The line must start on the written bass F#,
            // class 6, and still give that note the root role.
            EXPECT_EQ(*e.pitch % 12, 6) << int{kind};  // F# under D/F#
            EXPECT_EQ(e.role, kBassRoleRoot);
            EXPECT_EQ(e.chord_id, std::optional<std::string>("chord-2"));
        }
        // Without the flag, a line with no note at 3840 would pass unnoticed.
        EXPECT_TRUE(found) << int{kind};
    }
}

TEST(ComposeCatalogBassLine, FeelMovesNotesButNeverAChordStart) {
    // Rock adds every chord start; the second chord starts off the beat.
    sequencer::Song song = catalog_test::bar_song(4, 4, 1);
    // 2640 is 2 x 960 + 720, well inside the third pulse, where a feel could shift a note. The
    // note has to stay there because the chord begins on that tick.
    song.chords = {{"c", "C", "user", 0, 2640, 1.0f, 0, 12, 0},
                   {"g", "G", "user", 2640, 1200, 1.0f, 7, 12, 0}};
    GrooveSettings settings = catalog_test::style_settings(5);
    settings.feel = {rhythm::Feel::kStraight, 1.0f};
    auto straight = line_of(song, settings);
    settings.feel = {rhythm::Feel::kTriplet, 1.0f};
    auto triplet = line_of(song, settings);
    ASSERT_TRUE(straight);
    ASSERT_TRUE(triplet);
    std::set<std::uint64_t> straight_ticks;
    std::set<std::uint64_t> triplet_ticks;
    for (const BassEvent& e : *straight) straight_ticks.insert(e.tick);
    for (const BassEvent& e : *triplet) triplet_ticks.insert(e.tick);
    EXPECT_TRUE(straight_ticks.contains(2640));
    EXPECT_TRUE(triplet_ticks.contains(2640));
    // The off-beat eighth 480 is played late under the triplet feel (640).
    EXPECT_TRUE(straight_ticks.contains(480));
    // The triplet feel puts the off-beat at two thirds of the pulse, 960 x 2 / 3 = 640. That 480
    // is empty shows the note was moved and not doubled.
    EXPECT_FALSE(triplet_ticks.contains(480));
    EXPECT_TRUE(triplet_ticks.contains(640));
}

TEST(ComposeCatalogBassLine, VelocitiesOfPatternAndPickupNotes) {
    // Folk on steps 0 and 16 with bass intensity 1, no section role and
    // intensity 1 (the neutral pattern's spread 0.18): accented x 1.09,
    // plain x 0.955.
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    GrooveSettings settings = catalog_test::style_settings(38);
    // Intensity and pattern are set by hand so that the expected velocities do not hang on the
    // style's own settings. The factor 1.09 is 1 plus half the spread of 0.18, and 0.955 is 1 less
    // a quarter of it.
    settings.engine.bass_intensity = 1.0f;
    settings.engine.bass_pattern = BassPattern::neutral;
    GenerationOptions policy = policy_with(1);
    policy.intensity = 1.0f;
    const auto notes =
        compose_catalog_bass_line(song, settings, policy, *small_meter_bass_clock(song));
    ASSERT_TRUE(notes);
    const StepPair steps = choose_call_answer_positions(38, policy.seed, 0, 0, 1);
    const std::uint64_t pickup = 3840 + steps.first * 960 / 8;
    for (const BassEvent& e : *notes) {
        SCOPED_TRACE(e.tick);
        if (e.tick == pickup) {
            // The product is 72.58, so velocities are rounded to the nearest value; cutting off
            // the fraction would give 72. The accented 113.36 becomes 113.
            EXPECT_EQ(e.velocity, 73);  // 76 x 0.955
            EXPECT_EQ(e.accent, 0);
            EXPECT_EQ(e.role, kBassRoleOther);
        } else {
            EXPECT_EQ(e.velocity, 113);  // 104 x 1.09
            EXPECT_EQ(e.accent, 1);
        }
        EXPECT_EQ(e.articulation, catalog_groove_recipe(38).bass_articulation);
        EXPECT_EQ(e.section_role, kNoSectionRole);
        EXPECT_EQ(e.section_id, std::optional<std::string>("section-a"));
    }
    // Two pattern notes in each of the two bars and one pickup. The count also proves that the
    // pickup exists, since the loop above would not miss it.
    EXPECT_EQ(notes->size(), 5u);
}

TEST(ComposeCatalogBassLine, WalkingRecipesApproachTheNextChord) {
    for (const std::uint8_t kind : {21, 22}) {
        // The checks below rest on this mode, so the test stops here if a recipe no longer has it.
        ASSERT_EQ(catalog_groove_recipe(kind).bass_line_mode, 3);
        for (const sequencer::Song& song : {catalog_test::opening_chart()}) {
            const auto notes = line_of(song, catalog_test::style_settings(kind), 2);
            ASSERT_TRUE(notes);
            std::size_t approaches = 0;
            // Adding 1 on the left keeps the bound right for an empty line, where size() - 1 would
            // wrap around. The last note is left out because it has no next note to compare with.
            for (std::size_t i = 0; i + 1 < notes->size(); ++i) {
                const BassEvent& e = (*notes)[i];
                if (e.role != kBassRoleApproach) continue;
                ++approaches;
                const BassEvent& next = (*notes)[i + 1];
                // An approach closes its chord: the following note belongs to another chord and
                // lies a half or a whole tone away, in either direction.
                EXPECT_NE(e.chord_id, next.chord_id);
                const int step = std::abs(int{*e.pitch} - int{*next.pitch});
                EXPECT_TRUE(step == 1 || step == 2) << i;
            }
            // The lower bound keeps the loop above from passing on a line without approaches.
            EXPECT_GE(approaches, 3u) << int{kind};
            // This second pass covers the whole line, including the last note that the first loop
            // leaves out.
            for (const BassEvent& e : *notes) {
                EXPECT_GE(*e.pitch, 28);
                EXPECT_LE(*e.pitch, 55);
            }
        }
    }
}

// Sets just the tick and the pitch. The other fields keep their defaults, so the lengths expected
// below have to come from the ticks, the song, the recipe and the policy.
BassEvent at(std::uint64_t tick, std::uint8_t pitch) {
    BassEvent e;
    e.tick = tick;
    e.pitch = pitch;
    return e;
}

TEST(FinishCatalogBassLengths, FirstOfEqualTicksAndTheRecipeShare) {
    // Two bars, "C" then "G"; folk keeps 90 % of the room, the neutral
    // shrink (0.14) at intensity 0.5 takes 7 % of that.
    const sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    GenerationOptions policy;
    policy.intensity = 0.5f;
    // The events are out of order and two share tick 1920, so the call has to sort them and drop
    // one. Equal ticks must keep their input order, because 41 stands before 43 and is the one to
    // survive.
    std::vector<BassEvent> events = {at(3000, 40), at(1920, 41), at(0, 42), at(1920, 43),
                                     at(7679, 44)};
    finish_catalog_bass_lengths(song, catalog_groove_recipe(38),
                                bass_pattern_shaping(BassPattern::neutral), policy, events);
    ASSERT_EQ(events.size(), 4u);
    struct Expected {
        std::uint64_t tick;
        std::uint8_t pitch;
        std::uint64_t duration;
    };
    // The room runs to the next onset or to the chord's end, whichever comes first: after 3000 the
    // next note is at 7679, but the first chord ends at 3840. Durations are rounded to the nearest
    // tick, so 903.96 becomes 904.
    const Expected expected[] = {
        {0, 42, 1607},    // room 1920: 1728 x 0.93 = 1607.04
        {1920, 41, 904},  // the first at 1920; room 1080: 972 x 0.93 = 903.96
        {3000, 40, 703},  // room to the chord end 840: 756 x 0.93 = 703.08
        {7679, 44, 1},    // room 1: nothing left of it, still one tick
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].tick, expected[i].tick) << i;
        EXPECT_EQ(events[i].pitch, std::optional<std::uint8_t>(expected[i].pitch)) << i;
        EXPECT_EQ(events[i].duration_ticks, expected[i].duration) << i;
    }
    // At intensity 1 nothing shrinks: 1728.
    policy.intensity = 1.0f;
    // The call above rewrote the vector in place, so the second run needs new events.
    events = {at(0, 42), at(1920, 41)};
    finish_catalog_bass_lengths(song, catalog_groove_recipe(38),
                                bass_pattern_shaping(BassPattern::neutral), policy, events);
    EXPECT_EQ(events[0].duration_ticks, 1728u);
}

TEST(ComposeCatalogBassPart, PlacedInRegisterAndPlayabilityErrorsPassThrough) {
    const sequencer::Song song = catalog_test::opening_chart();
    const CatalogClock clock = *uniform_catalog_clock(song);
    const GenerationOptions options = default_generation_options();
    for (const std::uint8_t kind : {0, 12, 21, 46}) {
        const auto part = compose_catalog_bass_part(song, catalog_test::style_settings(kind),
                                                    options, clock, 320.0f);
        // The message is evaluated only when the assertion fails, so error() is not called on a
        // result that holds a value.
        ASSERT_TRUE(part) << part.error().to_string();
        ASSERT_FALSE(part->empty());
        for (std::size_t i = 0; i < part->size(); ++i) {
            const BassEvent& e = (*part)[i];
            EXPECT_GE(*e.pitch, 28);
            EXPECT_LE(*e.pitch, 55);
            EXPECT_LE(e.tick + e.duration_ticks, song.length_ticks);
            if (i > 0) {
                // Equal ticks would pass; what the part must not do is go back in time.
                EXPECT_LE((*part)[i - 1].tick, e.tick);
            }
        }
    }
    // The ceiling of 100 is within the 320 BPM limit, so the part of the rule it breaks is
    // covering the song's tempo. The 320 used above is the highest ceiling the message allows.
    const auto refused =
        compose_catalog_bass_part(song, catalog_test::style_settings(0), options, clock, 100.0f);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              "invalid generation options: playability tempo ceiling must cover the song tempo "
              "and be at most 320 BPM");
}

}  // namespace
}  // namespace arranger
