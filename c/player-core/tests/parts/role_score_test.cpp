/*
 * Checks how the score for one role is built from a song and an accompaniment plan, and how
 * section settings and seeds are picked along the way. Most tests take a fixture plan, change the
 * few fields that matter, call build_role_score, and read the events, actions and pedal states, or
 * the error text. The SectionCursor tests move one cursor forward through a plan; advance keeps
 * its place between calls, so the order of those calls matters. The last test pins the arithmetic
 * that turns a mixed number into an index.
 */
#include "player/parts/role_score.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "arranger/comp/keys/part.hpp"
#include "arranger/comp/keys/projection.hpp"
#include "plan_fixtures.hpp"

namespace player {
namespace {

using sequencer::DrumPiece;
using test::drum;
using test::kBar;
using test::keyboard_of;
using test::plan_of;
using test::SectionSpan;
using test::song_of;

// Each row breaks one rule. The two zero rows give song and plan the same zero, so a plain
// equality check would let them through; they pin that zero itself is refused.
TEST(BuildRoleScore, RefusesPlansOffTheChartClock) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::uint64_t song_length, plan_length;
        std::uint16_t song_q, plan_q;
        float tempo;
    } cases[] = {
        {"lengths differ", kBar, 2 * kBar, 960, 960, 120.0f},
        {"resolutions differ", kBar, kBar, 960, 480, 120.0f},
        {"zero length", 0, 0, 960, 960, 120.0f},
        {"zero resolution", kBar, kBar, 0, 0, 120.0f},
        {"zero tempo", kBar, kBar, 960, 960, 0.0f},
        {"negative tempo", kBar, kBar, 960, 960, -120.0f},
        {"NaN tempo", kBar, kBar, 960, 960, nan},
        {"infinite tempo", kBar, kBar, 960, 960, inf},
    };
    for (const Case& c : cases) {
        sequencer::Song song = song_of(1, {});
        song.length_ticks = c.song_length;
        song.ticks_per_quarter = c.song_q;
        arranger::AccompanimentPlan plan = plan_of(song, {});
        plan.length_ticks = c.plan_length;
        plan.ticks_per_quarter = c.plan_q;
        plan.tempo_bpm = c.tempo;
        const auto score = build_role_score(song, plan, Role::drums);
        ASSERT_FALSE(score.has_value()) << c.name;
        EXPECT_EQ(score.error().to_string(), "Score and chart clocks do not match") << c.name;
    }
}

TEST(BuildRoleScore, StartsWithTheChordLabelsAndClock) {
    const sequencer::Song song = song_of(2, {});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    plan.tempo_bpm = 97.5f;
    const auto score = build_role_score(song, plan, Role::drums);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_EQ(score->chords, (std::vector<ChordLabel>{{"C", 0, kBar}, {"Cmaj7", kBar, 2 * kBar}}));
    EXPECT_EQ(score->length_ticks, 2 * kBar);
    EXPECT_EQ(score->tempo, 97.5f);
    EXPECT_EQ(score->role, Role::drums);
    EXPECT_TRUE(score->events.empty());
}

TEST(BuildRoleScore, KeysBalanceComesFromTheSectionOptions) {
    const sequencer::Song song = song_of(1, {});
    arranger::AccompanimentPlan plan = plan_of(song, {{"verse", 0, kBar}});
    plan.keyboard = keyboard_of(1);
    arranger::GenerationOptions options;
    // The balance sits in the record for "verse" and not in plan.options, so the expected
    // velocities depend on the builder finding the settings by the occurrence's section.
    options.keyboard_controls.balance = 255;
    plan.section_settings.emplace("verse", test::settings_with(options));

    const auto score = build_role_score(song, plan, Role::keys);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    // Events in order: (0, left 60), (0, right 64), (0, right 67), (1920, 64), (1920, 67).
    EXPECT_EQ(test::velocities(*score), (std::vector<std::uint8_t>{51, 89, 94, 79, 85}));
    EXPECT_EQ(score->pedal, (std::vector<PedalState>{{60, true}, {3760, false}}));
}

TEST(BuildRoleScore, KeysRestsCutAllSound) {
    const sequencer::Song song = song_of(1, {});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    plan.keyboard = keyboard_of(1);
    // A comping rest over the last quarter of the bar.
    plan.keyboard->controls = {
        {3000, 3840, arranger::kHoldRest, sequencer::InstructionPart::Comping}};
    plan.keyboard->sources["A"].dampers = {{60, 2900}};
    const auto score = build_role_score(song, plan, Role::keys);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_EQ(score->pedal, (std::vector<PedalState>{{60, true}, {2900, false}, {3000, false}}));
    // Actions are in tick order, so ReleaseAll in last place also shows that no note sounds into
    // the rest. A note held past 3000 would leave its Release behind this one.
    EXPECT_EQ(score->actions.back(), (HandAction{HandActionKind::ReleaseAll, 0, 3000}));
}

TEST(BuildRoleScore, ShortSectionRingRemovesThatSectionsPedalDowns) {
    const sequencer::Song song = song_of(2, {});
    arranger::AccompanimentPlan plan = plan_of(song, {{"one", 0, kBar}, {"two", kBar, 2 * kBar}});
    plan.keyboard = keyboard_of(2);
    arranger::GenerationOptions options;
    options.keyboard_controls.ring = 128;  // 0.502
    plan.section_settings.emplace("one", test::settings_with(options));

    const auto score = build_role_score(song, plan, Role::keys);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    // Section "one" loses its press at 60 but keeps its lift at 3760. Section "two" has no record
    // and keeps both, one bar later: 3840 + 60 = 3900 and 3840 + 3760 = 7600.
    EXPECT_EQ(score->pedal, (std::vector<PedalState>{{3760, false}, {3900, true}, {7600, false}}));

    // At ring 138 (0.541) the pedal stays down.
    plan.section_settings["one"].options.keyboard_controls.ring = 138;
    const auto kept = build_role_score(song, plan, Role::keys);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->pedal.size(), 4u);
}

TEST(BuildRoleScore, KeysNeedAKeyboardThatProjects) {
    const sequencer::Song song = song_of(1, {});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    const auto none = build_role_score(song, plan, Role::keys);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().to_string(), "No keyboard in this performance");

    plan.keyboard = keyboard_of(1);
    plan.keyboard->length_ticks = 1920;  // the part no longer fits
    const auto broken = build_role_score(song, plan, Role::keys);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().to_string(),
              "invalid song model: Keyboard placement outside its score.");
}

TEST(BuildRoleScore, EventsOutsideTheOccurrencesTakeTheRightOptions) {
    const sequencer::Song song = song_of(4, {});
    // A gap before "one", and none after "two".
    arranger::AccompanimentPlan plan =
        plan_of(song, {{"one", kBar, 2 * kBar}, {"two", 2 * kBar, 3 * kBar}});
    plan.options.drum_controls.balance = 0;  // kicks +20
    arranger::GenerationOptions one;
    one.drum_controls.balance = 255;  // kicks -20
    plan.section_settings.emplace("one", test::settings_with(one));
    // An unchanged kick would be 100. "one" lowers it to 80 and the plan's own options raise it to
    // 120, so each velocity tells which options were used.
    plan.drum_events = {drum(0, DrumPiece::Kick), drum(kBar + 100, DrumPiece::Kick),
                        drum(2 * kBar + 100, DrumPiece::Kick),
                        drum(3 * kBar + 100, DrumPiece::Kick)};
    const auto score = build_role_score(song, plan, Role::drums);
    ASSERT_TRUE(score.has_value());
    // The gap takes "one"; "two" has no record and takes the plan's; so does
    // everything after the last occurrence.
    EXPECT_EQ(test::velocities(*score), (std::vector<std::uint8_t>{80, 80, 120, 120}));
}

TEST(BuildRoleScore, DrumsAtSectionRingZeroShrinkOnlyHiHats) {
    const sequencer::Song song = song_of(1, {});
    arranger::AccompanimentPlan plan = plan_of(song, {{"one", 0, kBar}});
    arranger::GenerationOptions one;
    one.drum_controls.ring = 0;
    plan.section_settings.emplace("one", test::settings_with(one));
    const DrumPiece pieces[] = {DrumPiece::Kick,      DrumPiece::Snare,     DrumPiece::LowTom,
                                DrumPiece::Crash,     DrumPiece::Ride,      DrumPiece::ClosedHiHat,
                                DrumPiece::OpenHiHat, DrumPiece::PedalHiHat};
    for (std::size_t k = 0; k < std::size(pieces); ++k) {
        // Hits start 400 ticks apart and last 250, so they do not overlap. A length other than 250
        // must come from the ring setting.
        plan.drum_events.push_back(drum(k * 400, pieces[k], 100, 0, 250));
    }
    const auto score = build_role_score(song, plan, Role::drums);
    ASSERT_TRUE(score.has_value());
    ASSERT_EQ(score->events.size(), 8u);
    for (const ScoreEvent& e : score->events) {
        // 42, 44 and 46 are the General MIDI closed, pedal and open hi-hats. At ring 0 the
        // velocity changes by 18 x (0 - 1) = -18, from 100 to 82, and the length drops from 250 to
        // 40.
        const bool hat = e.pitch == 42 || e.pitch == 44 || e.pitch == 46;
        EXPECT_EQ(e.end_tick - e.start_tick, hat ? 40u : 250u) << int(e.pitch);
        EXPECT_EQ(e.velocity, hat ? 82 : 100) << int(e.pitch);  // 18 x (ring - 1)
    }
}

TEST(SectionCursor, WalksThePlanOccurrencesWithTheirSeeds) {
    const sequencer::Song song = song_of(4, {});
    arranger::AccompanimentPlan plan =
        plan_of(song, {{"one", kBar, 2 * kBar}, {"two", 2 * kBar, 3 * kBar}});
    plan.options.bass_seed_offset = 1;
    plan.options.drum_seed_offset = 2;
    arranger::GenerationOptions two;
    two.seed = 500;
    two.drum_seed_offset = 7;
    plan.section_settings.emplace("two", test::settings_with(two));

    SectionCursor cursor = make_section_cursor(plan);
    EXPECT_EQ(cursor.seeds, (arranger::PartSeeds{0x1235, 0x1236}));
    // The gap before "one" already belongs to it.
    CursorStep step = advance(cursor, 0);
    // An occurrence is reported as entered once, by the call that moves into it. Tick 0 has
    // already entered "one", so the call at kBar finds nothing new.
    EXPECT_TRUE(step.entered);
    EXPECT_EQ(step.seeds, (arranger::PartSeeds{0x1235, 0x1236}));
    step = advance(cursor, kBar);
    EXPECT_FALSE(step.entered);
    step = advance(cursor, 2 * kBar);
    EXPECT_TRUE(step.entered);
    EXPECT_EQ(step.seeds, (arranger::PartSeeds{500, 507}));
    step = advance(cursor, 3 * kBar);  // past the last: nothing changes
    EXPECT_FALSE(step.entered);
    EXPECT_EQ(step.seeds, (arranger::PartSeeds{500, 507}));
}

TEST(SectionCursor, FallsBackToKeyboardThenGuitarSpansWithoutChangingSeeds) {
    const sequencer::Song song = song_of(2, {});
    arranger::AccompanimentPlan plan = plan_of(song, {});
    plan.sampled_seeds.emplace();
    plan.sampled_seeds->bass_seed = 11;
    plan.sampled_seeds->drum_seed = 22;
    // Section "A" has sampled seeds of its own, and the guitar and keyboard spans below carry that
    // name. The seeds still stay at 11 and 22: entering a fallback span does not look them up.
    plan.sampled_seeds->per_section.emplace("A", arranger::PartSeeds{33, 44});

    SectionCursor none = make_section_cursor(plan);
    EXPECT_FALSE(advance(none, 0).entered);
    EXPECT_EQ(advance(none, 0).seeds, (arranger::PartSeeds{11, 22}));

    arranger::CapturedGuitarPart capture;
    capture.segments = {{"s0", "A", 0, kBar, 0, kBar, 0}, {"s1", "A", 0, kBar, kBar, 2 * kBar, 1}};
    plan.guitar_capture = capture;
    SectionCursor guitar = make_section_cursor(plan);
    EXPECT_TRUE(advance(guitar, 10).entered);
    EXPECT_FALSE(advance(guitar, 20).entered);
    const CursorStep second = advance(guitar, kBar);
    EXPECT_TRUE(second.entered);
    EXPECT_EQ(second.seeds, (arranger::PartSeeds{11, 22}));

    plan.keyboard = keyboard_of(2);
    // The guitar capture is still set, so both sources are present. No entry at kBar shows that
    // the keyboard comes first, since the guitar's second segment would start there.
    plan.keyboard->occurrences = {test::occurrence_of({"A", 0, 2 * kBar})};
    SectionCursor keys = make_section_cursor(plan);
    EXPECT_TRUE(advance(keys, 10).entered);
    EXPECT_FALSE(advance(keys, kBar).entered);  // one keyboard span covers both bars
}

// pick_index scales the draw by the count and drops the fraction: 3 x 0.34 = 1.02 gives 1. A draw
// of 1.0 would give 3, one past the end, and is held at 2. A count of 0 also gives 0, so the
// result does not tell an empty list from a first item.
TEST(TakeMixing, PicksByTheTopBitsOfTheMixedDraw) {
    EXPECT_EQ(pick_index(0, 0.9), 0u);
    EXPECT_EQ(pick_index(3, 0.0), 0u);
    EXPECT_EQ(pick_index(3, 0.34), 1u);
    EXPECT_EQ(pick_index(3, 0.999999), 2u);
    EXPECT_EQ(pick_index(3, 1.0), 2u);
    // SplitMix64's finalizer of 0 is 0; of 1 it is 0x5692161D100B05E5.
    EXPECT_EQ(take_unit(0), 0.0);
    // Dropping the low 11 bits leaves 53, which a double holds exactly. Scaling by 2 to the power
    // -53 then keeps the result below 1.
    EXPECT_EQ(take_unit(1), static_cast<double>(0x5692161D100B05E5ULL >> 11) * 0x1.0p-53);
    EXPECT_EQ(salted_index(1, kDrumTakeSalt), (1 + 0x54414B45ULL) << 23);
}

}  // namespace
}  // namespace player
