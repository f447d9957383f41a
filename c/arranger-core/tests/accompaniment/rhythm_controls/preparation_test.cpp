/*
 * Checks how an ordinary accompaniment plan and its song become performed rhythm parts with a
 * stored capture, and how that capture later guards the finished plan. Preparation keeps the
 * untouched source, settings and origins, and validation then holds the plan's events against
 * them, so a change on either side is refused. The last tests cover the guitar lock check, which
 * either asks for a guitar to be composed, returns the plan, or fails with a text. When it returns
 * a plan it may first capture sampled seeds, taking a locked voice's seed from the previous plan.
 */
#include "arranger/accompaniment/rhythm_controls/preparation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../generate/engine/plan_fixtures.hpp"
#include "arranger/accompaniment/generate/engine/sampled_seeds.hpp"

namespace arranger {
namespace {

using namespace plan_testing;
using sequencer::InstructionPart;

// Returns an empty string on success, so an unexpected success shows up as a mismatch with the
// expected text.
std::string prepare_text(const AccompanimentPlan& plan, const sequencer::Song& song,
                         const PlayabilityLimits& limits = rhythm_limits()) {
    const auto result = prepare_rhythm_controls(plan, song, limits);
    return result ? std::string() : result.error().to_string();
}

TEST(RhythmPreparation, CapturesTheOrdinarySourceWithBassOrDrumInstructions) {
    const AccompanimentPlan plan = ordinary_rhythm_plan();
    const auto result = prepare_rhythm_controls(plan, rhythm_song(), rhythm_limits());
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    ASSERT_TRUE(result->capture.has_value());
    const RhythmControlCapture& capture = *result->capture;
    EXPECT_EQ(capture.source.song, rhythm_song());
    // The capture holds the plan's events as they were before the performance, not the performed
    // ones, so the same performance can be derived from it again.
    EXPECT_EQ(capture.source.bass_events, plan.bass_events);
    EXPECT_EQ(capture.source.drum_events, plan.drum_events);
    // The origins are stored twice, in the capture and in the result, and the two must agree for
    // the performed events to be traced to their source.
    EXPECT_EQ(capture.bass_origins, result->bass_origins);
    EXPECT_EQ(capture.drum_origins, result->drum_origins);
    EXPECT_EQ(capture.settings, rhythm_limits());
    EXPECT_EQ(capture.schema, 1u);
    // The bass strike in bar two is a new, required note of the harmony.
    EXPECT_GT(result->bass_events.size(), plan.bass_events.size());
}

TEST(RhythmPreparation, CompingInstructionsAloneLeaveThePartsWithoutCapture) {
    AccompanimentPlan plan = ordinary_rhythm_plan();
    sequencer::Song song = rhythm_song();
    // Replaces the fixture's instructions altogether, so no bass or drum instruction is left and
    // there is nothing to capture.
    song.playback_instructions = {{0, 960, 2, InstructionPart::Comping}};
    const auto result = prepare_rhythm_controls(plan, song, rhythm_limits());
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    EXPECT_FALSE(result->capture.has_value());
    EXPECT_EQ(result->bass_events, plan.bass_events);
    EXPECT_EQ(result->drum_events, plan.drum_events);
    // Origins are still filled in without a capture: each event of the two-note bass and three-hit
    // drum parts maps to itself.
    EXPECT_EQ(result->bass_origins, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(result->drum_origins, (std::vector<std::uint64_t>{0, 1, 2}));
}

// Each input breaks one step of the preparation. Where an input would fail several steps, the
// expected text shows which one comes first.
TEST(RhythmPreparation, RefusalsInOrder) {
    const std::string source = "rhythm control source: ";
    const sequencer::Song song = rhythm_song();
    AccompanimentPlan invalid = ordinary_rhythm_plan();
    // A tempo of 10 also differs from the song's, yet the message is about the plan's range, so
    // the plan is validated before the clocks are compared.
    invalid.tempo_bpm = 10.0f;
    EXPECT_EQ(
        prepare_text(invalid, song),
        source + "invalid song model: accompaniment tempo must be finite and in 20..=320 BPM");
    // This plan already carries a rhythm capture. Preparing it again would apply the instructions
    // to events they had already changed.
    EXPECT_EQ(prepare_text(rhythm_plan(), song),
              source +
                  "prepare controls from the captured ordinary source, not an already performed "
                  "score");
    EXPECT_EQ(prepare_text(guitar_plan(2), song),
              source + "guitar needs its independent captured interpreter");
    const std::string clocks = source + "source song and ordinary score clocks differ";
    AccompanimentPlan bit_off = ordinary_rhythm_plan();
    // This is the very next float above 120, so tempos are compared exactly and without a
    // tolerance. The length is just as strict: one extra tick is enough to fail.
    bit_off.tempo_bpm = std::nextafter(120.0f, 200.0f);
    EXPECT_EQ(prepare_text(bit_off, song), clocks);
    AccompanimentPlan longer = ordinary_rhythm_plan();
    longer.length_ticks += 1;
    EXPECT_EQ(prepare_text(longer, song), clocks);
    PlayabilityLimits low = rhythm_limits();
    // The plan and song agree here, so the clock check passes and the ceiling, 1 BPM below the
    // tempo, is what fails.
    low.tempo_ceiling_bpm = 119.0f;
    EXPECT_EQ(
        prepare_text(ordinary_rhythm_plan(), song, low),
        source + "control admission needs the actual tempo ceiling and at most32ms preparation");
}

// The finishing pass's plan validates, also with captured seeds, and every
// one-field change of it is refused.
TEST(RhythmPreparation, PreparedPlansValidateAndMutationsFail) {
    AccompanimentPlan seeded = rhythm_plan();
    // No previous plan is given, so the seeds come from this plan alone. With both a rhythm
    // capture and seeds the schema version is 5.
    ASSERT_TRUE(capture_sampled_seeds(seeded, nullptr).has_value());
    EXPECT_EQ(seeded.schema_version, 5u);
    ASSERT_TRUE(seeded.sampled_seeds.has_value());
    const std::string source = "invalid song model: rhythm control source: ";
    const std::string differ = source + "performed rhythm events differ from captured instructions";
    for (const AccompanimentPlan& plan : {rhythm_plan(), seeded}) {
        // The unchanged plan must validate first; otherwise a refusal below could not be put down
        // to its mutation.
        EXPECT_EQ(verdict(plan), "");
        struct Mutation {
            const char* name;
            std::function<void(AccompanimentPlan&)> change;
            std::string expected;
        };
        // The clock, the instruction and origin binding, and the settings have texts of their own.
        // Changing a captured source event gives the same text as changing a performed one, since
        // either way the score no longer follows from the capture. The accent case flips the
        // lowest bit, which alters the value whatever it was.
        const std::vector<Mutation> mutations = {
            {"schema", [](auto& p) { p.schema_version = 4; },
             "invalid song model: unsupported accompaniment schema version 4"},
            {"bass tick", [](auto& p) { p.bass_events.back().tick += 1; }, differ},
            {"bass pitch", [](auto& p) { p.bass_events.front().pitch.reset(); }, differ},
            {"drum piece",
             [](auto& p) { p.drum_events.front().piece = sequencer::DrumPiece::Crash; }, differ},
            {"drum accent", [](auto& p) { p.drum_events.back().accent ^= 1; }, differ},
            {"captured song tempo", [](auto& p) { p.rhythm_capture->source.song.tempo_bpm = 121; },
             source + "captured rhythm clock differs from its plan"},
            {"captured instructions",
             [](auto& p) { p.rhythm_capture->source.song.playback_instructions.pop_back(); },
             source + "captured rhythm control/origin binding differs"},
            {"captured settings",
             [](auto& p) { p.rhythm_capture->settings.phrase_release_ms = 33; },
             source +
                 "control admission needs the actual tempo ceiling and at most32ms preparation"},
            {"captured source event",
             [](auto& p) { p.rhythm_capture->source.bass_events[0].tick = 1; }, differ},
        };
        for (const Mutation& m : mutations) {
            // A fresh copy for each case keeps one mutation from leaking into the next.
            AccompanimentPlan changed = plan;
            m.change(changed);
            EXPECT_EQ(verdict(changed), m.expected) << m.name;
        }
    }
}

// Enabling and locking are set separately, so a section can be locked while its guitar is
// disabled, the combination the lock check has to judge.
SectionBandSettings guitar_settings(bool enabled, bool locked) {
    SectionBandSettings settings = band_settings(kKeyboardDisabled);
    if (enabled) settings.options.guitar = GuitarOptions{};
    settings.options.guitar_locked = locked ? 1 : 0;
    return settings;
}

// Settings are looked up by the section id of each occurrence, with the defaults used where the
// map has no entry. Here "a" and "b" are played for one bar each.
TEST(GuitarLockCompatibility, Outcomes) {
    const std::vector<SectionOccurrence> occurrences = {
        {"s1", "a", 0, kBar, 0, kBar, 0}, {"s2", "b", kBar, 2 * kBar, kBar, 2 * kBar, 0}};
    const SectionBandSettings none = guitar_settings(false, false);
    const std::string lock_text =
        "A guitar lock requires an enabled compatible captured guitar source; it cannot silently "
        "disable the locked part.";

    // A lock in one section with the guitar enabled nowhere fails.
    SectionSettingsMap locked_only{{"a", guitar_settings(false, true)}};
    const auto refused =
        check_guitar_lock_compatibility(occurrences, none, locked_only, nullptr, base_plan(2));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), lock_text);

    // The same lock with the guitar enabled in another section composes it.
    SectionSettingsMap locked_and_enabled{{"a", guitar_settings(false, true)},
                                          {"b", guitar_settings(true, false)}};
    const auto compose = check_guitar_lock_compatibility(occurrences, none, locked_and_enabled,
                                                         nullptr, base_plan(2));
    ASSERT_TRUE(compose.has_value());
    EXPECT_EQ(compose->kind, GuitarLockOutcome::Kind::ComposeGuitar);
    // The plan is left empty for this outcome, so a caller must look at the kind before reading
    // it; NoGuitar below does return one.
    EXPECT_FALSE(compose->plan.has_value());

    // Defaults count for sections without an entry.
    const auto by_default = check_guitar_lock_compatibility(
        occurrences, guitar_settings(true, false), {}, nullptr, base_plan(2));
    ASSERT_TRUE(by_default.has_value());
    EXPECT_EQ(by_default->kind, GuitarLockOutcome::Kind::ComposeGuitar);

    // An entry of a section never played does not count.
    SectionSettingsMap unplayed{{"z", guitar_settings(true, true)}};
    // Section "z" has no occurrence, so its enabled and locked guitar neither asks for composing
    // nor raises the lock error.
    const auto ignored =
        check_guitar_lock_compatibility(occurrences, none, unplayed, nullptr, base_plan(2));
    ASSERT_TRUE(ignored.has_value());
    EXPECT_EQ(ignored->kind, GuitarLockOutcome::Kind::NoGuitar);
    ASSERT_TRUE(ignored->plan.has_value());
    EXPECT_EQ(*ignored->plan, base_plan(2));
}

TEST(GuitarLockCompatibility, CapturesSeedsAgainstASeededPreviousPlan) {
    AccompanimentPlan previous = base_plan(2);
    previous.options.seed = 77;
    ASSERT_TRUE(capture_sampled_seeds(previous, nullptr).has_value());
    AccompanimentPlan plan = base_plan(2);
    plan.options.seed = 5;
    // Locking the drums makes their seed come from the previous plan, 77, while the unlocked bass
    // takes this plan's own seed, 5.
    plan.options.drums_locked = 1;
    const auto outcome =
        check_guitar_lock_compatibility({}, guitar_settings(false, false), {}, &previous, plan);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    ASSERT_TRUE(outcome->plan.has_value());
    ASSERT_TRUE(outcome->plan->sampled_seeds.has_value());
    // Seeds without a rhythm capture give version 4, the version that is refused for the plans
    // with a capture above.
    EXPECT_EQ(outcome->plan->schema_version, 4u);
    EXPECT_EQ(outcome->plan->sampled_seeds->bass_seed, 5u);
    EXPECT_EQ(outcome->plan->sampled_seeds->drum_seed, 77u);

    // A failing capture is the error's text, and no plan comes back.
    AccompanimentPlan moved = plan;
    // One extra tick changes the plan's clock. The locked drums depend on the previous plan's
    // clock, so their old seed cannot be carried over and the call fails.
    moved.length_ticks += 1;
    const auto failed =
        check_guitar_lock_compatibility({}, guitar_settings(false, false), {}, &previous, moved);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(),
              "locked accompaniment is incompatible: locked sampled voice changed its global "
              "clock/source address space");

    // Without seeds in the previous plan nothing is captured.
    const AccompanimentPlan unseeded = base_plan(2);
    const auto untouched =
        check_guitar_lock_compatibility({}, guitar_settings(false, false), {}, &unseeded, plan);
    ASSERT_TRUE(untouched.has_value());
    ASSERT_TRUE(untouched->plan.has_value());
    // The drums are still locked here, but the lock alone does not create seeds: the plan comes
    // back exactly as it was passed in.
    EXPECT_EQ(*untouched->plan, plan);
}

}  // namespace
}  // namespace arranger
