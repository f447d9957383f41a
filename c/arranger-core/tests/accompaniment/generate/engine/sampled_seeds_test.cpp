/*
 * Checks which bass and drum seeds a plan records, and when a lock on a part makes the recording
 * fail. Fixture plans get known seeds, then `capture_sampled_seeds` stores seed plus offset in
 * `sampled_seeds`, taking a locked part's seed from an earlier plan in place of its own. Distinct
 * seeds and offsets let an expected number show which plan, section and part it came from. The
 * refusal table runs `check_sampled_source_locks` before the capture on the same plan, because the
 * check must leave the plan unchanged while a successful capture writes to it.
 */
#include "arranger/accompaniment/generate/engine/sampled_seeds.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "plan_fixtures.hpp"

namespace arranger {
namespace {

using namespace plan_testing;

// Opens the refusals caused by a lock. Whole messages are compared, so a refusal for an invalid
// plan, which lacks this prefix, can't pass for one of them.
const std::string kLocked = "locked accompaniment is incompatible: ";

// Sections "a" and "b" with their own seeds and offsets.
AccompanimentPlan seeded_sections(std::uint64_t seed) {
    AccompanimentPlan plan = sectioned_plan();
    plan.options.seed = seed;
    plan.options.bass_seed_offset = 1;
    plan.options.drum_seed_offset = 2;
    // A section's seeds come from its own seed and offsets, not the plan-wide ones. With `seed`
    // 100 the bass of "a" is 110 + 3 = 113, while its drums, given no offset here, stay at 110 and
    // don't pick up the plan's offset of 2.
    plan.section_settings["a"].options.seed = seed + 10;
    plan.section_settings["a"].options.bass_seed_offset = 3;
    plan.section_settings["b"].options.seed = seed + 20;
    plan.section_settings["b"].options.drum_seed_offset = 4;
    return plan;
}

// Folds the result into one string: empty means the capture succeeded and `plan` now holds the
// seeds. Tests that go on to dereference `sampled_seeds` assert on this first, since a refusal
// leaves the plan as it was.
std::string capture_text(AccompanimentPlan& plan, const AccompanimentPlan* previous) {
    const auto captured = capture_sampled_seeds(plan, previous);
    return captured ? std::string() : captured.error().to_string();
}

TEST(SampledSeeds, CapturesOwnSeedsWithoutLocks) {
    AccompanimentPlan plan = seeded_sections(100);
    ASSERT_EQ(capture_text(plan, nullptr), "");
    ASSERT_TRUE(plan.sampled_seeds.has_value());
    const SampledSeeds& seeds = *plan.sampled_seeds;
    EXPECT_EQ(seeds.bass_seed, 101u);
    EXPECT_EQ(seeds.drum_seed, 102u);
    // Bass comes first in `PartSeeds`, then drums. For "b" the bass is 120 with no offset and the
    // drums are 120 + 4.
    EXPECT_EQ(seeds.per_section.at("a"), (PartSeeds{113, 110}));
    EXPECT_EQ(seeds.per_section.at("b"), (PartSeeds{120, 124}));
    EXPECT_EQ(seeds.revision, 1u);
    // The version after a capture depends on the kind of plan: 4 for this sectioned one, 5 for the
    // rhythm plan below.
    EXPECT_EQ(plan.schema_version, 4u);

    AccompanimentPlan rhythm = rhythm_plan();
    ASSERT_EQ(capture_text(rhythm, nullptr), "");
    EXPECT_EQ(rhythm.schema_version, 5u);

    // A keyboard plan keeps schema word 7; the map records the new schema.
    AccompanimentPlan keys = keyboard_plan();
    ASSERT_EQ(capture_text(keys, nullptr), "");
    EXPECT_EQ(keys.schema_version, 7u);
    EXPECT_EQ(keys.keyboard->schema_version, 4u);
}

TEST(SampledSeeds, LockedSectionsTakeThePreviousSeeds) {
    const AccompanimentPlan previous = seeded_sections(500);
    AccompanimentPlan plan = seeded_sections(100);
    plan.section_settings["a"].options.drums_locked = 1;
    plan.section_settings["b"].options.bass_locked = 1;
    plan.section_settings["b"].options.drums_locked = 1;
    ASSERT_EQ(capture_text(plan, &previous), "");
    // A lock works per part. The unlocked bass of "a" keeps its fresh 113, and the locked drums
    // take 500 + 10 = 510 from the previous plan.
    EXPECT_EQ(plan.sampled_seeds->per_section.at("a"), (PartSeeds{113, 510}));
    EXPECT_EQ(plan.sampled_seeds->per_section.at("b"), (PartSeeds{520, 524}));

    // A previous capture is what a locked section keeps, not its options.
    AccompanimentPlan captured = previous;
    captured.schema_version = 4;
    // These small numbers can't result from the options of `captured`, which would give 524 for
    // the drums of "b". The expected 4 therefore has to come from the recorded seeds.
    captured.sampled_seeds = SampledSeeds{7, 8, {{"a", {1, 2}}, {"b", {3, 4}}}, 1};
    AccompanimentPlan again = seeded_sections(100);
    again.section_settings["b"].options.drums_locked = 1;
    ASSERT_EQ(capture_text(again, &captured), "");
    EXPECT_EQ(again.sampled_seeds->per_section.at("b"), (PartSeeds{120, 4}));
}

TEST(SampledSeeds, WholeSongLocks) {
    AccompanimentPlan previous = base_plan();
    previous.options.seed = 40;
    AccompanimentPlan plan = base_plan();
    plan.options.seed = 9;
    plan.options.bass_locked = 1;
    ASSERT_EQ(capture_text(plan, &previous), "");
    EXPECT_EQ(plan.sampled_seeds->bass_seed, 40u);
    EXPECT_EQ(plan.sampled_seeds->drum_seed, 9u);
    // A plan without sections records just the global pair, so an empty map is the valid result
    // here.
    EXPECT_TRUE(plan.sampled_seeds->per_section.empty());

    // A previous capture passes on its own pair.
    previous.schema_version = 4;
    previous.sampled_seeds = SampledSeeds{1234, 5678, {}, 1};
    AccompanimentPlan relocked = base_plan();
    relocked.options.drums_locked = 1;
    ASSERT_EQ(capture_text(relocked, &previous), "");
    EXPECT_EQ(relocked.sampled_seeds->drum_seed, 5678u);
}

TEST(SampledSeeds, Refusals) {
    // Plans are built by functions so that a case starts from fresh copies and can't be affected
    // by an earlier capture. An empty `expected` means the case must succeed.
    struct Case {
        const char* name;
        std::function<AccompanimentPlan()> plan;
        std::function<std::optional<AccompanimentPlan>()> previous;
        std::string expected;
    };
    const auto sections = [] { return seeded_sections(100); };
    const auto lock_a = [] {
        AccompanimentPlan plan = seeded_sections(100);
        plan.section_settings["a"].options.bass_locked = 1;
        return plan;
    };
    const auto previous_sections = []() -> std::optional<AccompanimentPlan> {
        return seeded_sections(500);
    };
    const auto none = []() -> std::optional<AccompanimentPlan> { return std::nullopt; };
    const auto locked_song = [] {
        AccompanimentPlan plan = base_plan();
        plan.options.bass_locked = 1;
        return plan;
    };
    const std::vector<Case> cases = {
        {"locked section without previous", lock_a, none,
         kLocked + "locked sampled source has no previous capture"},
        {"locked section missing from the new plan",
         [] {
             AccompanimentPlan plan = seeded_sections(100);
             // Only the settings gain a "z"; the occurrences are left as they were, so the locked
             // section has nothing in the new plan to map to.
             plan.section_settings["z"] = plan.section_settings["a"];
             plan.section_settings["z"].options.bass_locked = 1;
             return plan;
         },
         previous_sections, kLocked + "sampled source has no canonical mapping"},
        {"locked section missing from the previous plan", lock_a,
         []() -> std::optional<AccompanimentPlan> {
             AccompanimentPlan previous = seeded_sections(500);
             // Occurrences, events and settings of "a" are removed together. The previous plan has
             // to remain valid, or it would be refused for that reason before the missing mapping
             // is noticed.
             previous.occurrences = {previous.occurrences[1]};
             previous.bass_events = {previous.bass_events[1]};
             previous.drum_events = {previous.drum_events[1]};
             previous.section_settings.erase("a");
             return previous;
         },
         kLocked + "locked sampled source has no previous canonical mapping"},
        {"source span moved by one tick",
         [lock_a] {
             AccompanimentPlan plan = lock_a();
             // Start and end move together, so the span keeps its length and the shift in position
             // alone must cause the refusal.
             plan.occurrences[0].source_start += 1;
             plan.occurrences[0].source_end += 1;
             return plan;
         },
         previous_sections, kLocked + "locked sampled source clock/geometry changed"},
        {"tempo 120.0001",
         [lock_a] {
             AccompanimentPlan plan = lock_a();
             // Floats near 120 are about 0.0000076 apart, so this value stays distinct from 120.0f
             // and isn't rounded away before the comparison.
             plan.tempo_bpm = 120.0001f;
             return plan;
         },
         previous_sections, kLocked + "locked sampled source clock/geometry changed"},
        {"an unlocked section ignores a moved span",
         [] {
             AccompanimentPlan plan = seeded_sections(100);
             // No part is locked, so a different tempo from the previous plan is accepted.
             plan.tempo_bpm = 121.0f;
             return plan;
         },
         previous_sections, ""},
        {"locked whole song without previous", locked_song, none,
         kLocked + "locked sampled voice has no previous capture"},
        {"locked whole song after a sectioned take", locked_song, previous_sections,
         kLocked + "locked sampled voice changed its global clock/source address space"},
        {"locked whole song of another length", locked_song,
         []() -> std::optional<AccompanimentPlan> { return base_plan(5); },
         kLocked + "locked sampled voice changed its global clock/source address space"},
        {"invalid plan",
         [] {
             AccompanimentPlan plan = base_plan();
             plan.tempo_bpm = 10.0f;
             return plan;
         },
         none, "invalid song model: accompaniment tempo must be finite and in 20..=320 BPM"},
        {"invalid previous plan", sections,
         []() -> std::optional<AccompanimentPlan> {
             AccompanimentPlan previous = seeded_sections(500);
             // The new plan has no locks, yet the case must fail: a previous plan is validated
             // whenever it is passed, not just when a lock needs it.
             previous.schema_version = 0;
             return previous;
         },
         "invalid song model: unsupported accompaniment schema version 0"},
    };
    for (const Case& c : cases) {
        AccompanimentPlan plan = c.plan();
        const std::optional<AccompanimentPlan> previous = c.previous();
        // Points into `previous`, which has to outlive both calls below; null stands for no
        // earlier take.
        const AccompanimentPlan* earlier = previous ? &*previous : nullptr;
        // The check gives the same answer and writes nothing.
        const AccompanimentPlan before = plan;
        const auto checked = check_sampled_source_locks(plan, earlier);
        EXPECT_EQ(checked ? std::string() : checked.error().to_string(), c.expected) << c.name;
        EXPECT_EQ(plan, before) << c.name;
        EXPECT_EQ(capture_text(plan, earlier), c.expected) << c.name;
        // Successful cases are left out because a capture then does change the plan.
        if (!c.expected.empty()) {
            EXPECT_EQ(plan, before) << c.name << ": a refusal changed the plan";
        }
    }
}

TEST(SampledSeeds, ResolveLockedSeeds) {
    const PartSeeds fresh{1, 2};
    const PartSeeds old{3, 4};
    // Without a lock the previous seeds aren't needed, so an absent pair is no error. The two
    // flags are bass, then drums.
    EXPECT_EQ(resolve_locked_seeds(fresh, 0, 0, std::nullopt), fresh);
    EXPECT_EQ(resolve_locked_seeds(fresh, 1, 0, old), (PartSeeds{3, 2}));
    EXPECT_EQ(resolve_locked_seeds(fresh, 0, 1, old), (PartSeeds{1, 4}));
    EXPECT_EQ(resolve_locked_seeds(fresh, 1, 1, old), old);
    // Either lock alone is enough to require a previous pair.
    for (const auto& [bass, drums] : {std::pair{1, 0}, std::pair{0, 1}}) {
        const auto refused = resolve_locked_seeds(fresh, bass, drums, std::nullopt);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().to_string(),
                  kLocked + "captured sampled-seed locks require a verifiable previous voice");
    }
}

TEST(SampledSeeds, SeedsWrap) {
    AccompanimentPlan plan = base_plan();
    plan.options.seed = std::numeric_limits<std::uint64_t>::max();
    plan.options.bass_seed_offset = 1;
    // Adding the offset wraps modulo 2^64, so the largest seed plus 1 gives 0 and the capture
    // still succeeds.
    ASSERT_EQ(capture_text(plan, nullptr), "");
    EXPECT_EQ(plan.sampled_seeds->bass_seed, 0u);
}

}  // namespace
}  // namespace arranger
