/*
 * Pins what two plan resets remove, what they keep and which schema version they write. A fully
 * loaded plan gets one extra feature from a table row and goes through reset_plan_for_rebuild or
 * reset_uncaptured_plan. A shared check then confirms that guitar and keyboard are gone from the
 * plan options and from each section entry, while the bass and drum locks stay. The resets part
 * ways on the rhythm capture, which a rebuild drops and the uncaptured reset keeps, and on the
 * schema recorded in the keyboard map, which the uncaptured reset takes into account.
 */
#include "arranger/accompaniment/band/plan_resets.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "arranger/accompaniment/rhythm_controls/capture.hpp"

namespace arranger {
namespace {

// A plan carrying everything the resets remove or keep: a keyboard map
// (schema 7, its own schema 2), a guitar capture, guitar and keyboard
// settings in the options and in one section entry.
AccompanimentPlan full_plan() {
    AccompanimentPlan plan;
    plan.schema_version = kKeyboardPlanSchema;
    plan.keyboard = KeyboardSourceMap{};
    plan.keyboard->schema_version = 2;
    plan.guitar_capture = CapturedGuitarPart{};
    plan.length_ticks = 3840;
    plan.bass_events.push_back(BassEvent{});
    // Locks of 1 and a seed offset of 9 differ from the cleared 0, so a reset that skips one of
    // these fields, or skips the section entry, fails the shared check.
    auto configure = [](GenerationOptions& options) {
        options.guitar = GuitarOptions{};
        options.guitar_locked = 1;
        options.keyboard_locked = 1;
        options.keyboard_mode = 0;
        options.keyboard_seed_offset = 9;
        options.keyboard_level_mode = kLevelRaise;
        options.keyboard_controls.level = 40;
        options.bass_locked = 1;
        options.drums_locked = 1;
    };
    configure(plan.options);
    SectionBandSettings settings;
    settings.style_id = "rock";
    configure(settings.options);
    plan.section_settings.emplace("a", settings);
    return plan;
}

void expect_no_guitar_or_keyboard(const AccompanimentPlan& plan) {
    EXPECT_FALSE(plan.keyboard.has_value());
    EXPECT_FALSE(plan.guitar_capture.has_value());
    // Collects the options of both levels as pointers so they meet the same expectations; the
    // pointers stay valid because the plan outlives the loop.
    std::vector<const GenerationOptions*> all = {&plan.options};
    for (const auto& entry : plan.section_settings) all.push_back(&entry.second.options);
    for (const GenerationOptions* options : all) {
        EXPECT_FALSE(options->guitar.has_value());
        EXPECT_EQ(options->guitar_locked, 0);
        EXPECT_EQ(options->keyboard_locked, 0);
        EXPECT_EQ(options->keyboard_mode, kKeyboardDisabled);
        EXPECT_EQ(options->keyboard_seed_offset, 0u);
        EXPECT_EQ(options->keyboard_level_mode, kLevelKeep);
        EXPECT_EQ(options->keyboard_controls, PartControls{});
        // Other parts keep their locks.
        EXPECT_EQ(options->bass_locked, 1);
        EXPECT_EQ(options->drums_locked, 1);
    }
}

SectionOccurrence occurrence() {
    return SectionOccurrence{"s1", "a", 0, 3840, 0, 3840, 0};
}

enum class Extra {
    None,
    Chart,
    Rhythm,
    ChartAndRhythm,
    Seeds,
    Practice,
    SectionPractice,
    Occurrences
};

AccompanimentPlan with(Extra extra, std::optional<std::uint32_t> keyboard_schema = {}) {
    AccompanimentPlan plan = full_plan();
    // Changes the schema recorded inside the map, not the plan's own word, which stays at the
    // keyboard schema. The dereference relies on full_plan having set a map.
    if (keyboard_schema) plan.keyboard->schema_version = *keyboard_schema;
    switch (extra) {
        case Extra::None:
            break;
        case Extra::Chart:
            plan.chart_capture = ChartMeterCapture{};
            break;
        case Extra::Rhythm:
            plan.rhythm_capture = RhythmControlCapture{};
            break;
        case Extra::ChartAndRhythm:
            plan.chart_capture = ChartMeterCapture{};
            plan.rhythm_capture = RhythmControlCapture{};
            break;
        case Extra::Seeds:
            plan.sampled_seeds = SampledSeeds{};
            break;
        case Extra::Practice:
            plan.options.slow_practice = 1;
            break;
        case Extra::SectionPractice:
            plan.section_settings.begin()->second.options.slow_practice = 1;
            break;
        case Extra::Occurrences:
            plan.occurrences.push_back(occurrence());
            break;
    }
    return plan;
}

TEST(PlanResets, RebuildSchemaRows) {
    struct Row {
        Extra extra;
        std::uint32_t schema;
    };
    // The schema follows what is left after the reset: a chart capture gives 6, sampled seeds or
    // slow practice at either level give 4, occurrences give 2 and a bare plan gives 1. Rhythm
    // alone falls to 1 because its capture is dropped.
    for (const Row& row :
         {Row{Extra::Chart, 6}, Row{Extra::ChartAndRhythm, 6}, Row{Extra::Rhythm, 1},
          Row{Extra::Seeds, 4}, Row{Extra::Practice, 4}, Row{Extra::SectionPractice, 4},
          Row{Extra::Occurrences, 2}, Row{Extra::None, 1}}) {
        const AccompanimentPlan plan = with(row.extra);
        const AccompanimentPlan reset = reset_plan_for_rebuild(plan);
        EXPECT_EQ(reset.schema_version, row.schema) << static_cast<int>(row.extra);
        EXPECT_FALSE(reset.rhythm_capture.has_value());
        EXPECT_EQ(reset.chart_capture, plan.chart_capture);
        EXPECT_EQ(reset.sampled_seeds, plan.sampled_seeds);
        EXPECT_EQ(reset.bass_events, plan.bass_events);
        expect_no_guitar_or_keyboard(reset);
        // The plan given is not changed.
        EXPECT_EQ(plan, with(row.extra));
    }
}

TEST(PlanResets, UncapturedSchemaRows) {
    struct Row {
        Extra extra;
        std::uint32_t before;  // the keyboard map's recorded schema
        std::uint32_t schema;
    };
    // Captures, seeds and practice decide the schema whatever was recorded, so seeds lift 1 to 4
    // and a kept rhythm capture gives 5. Otherwise a recorded 3 is worked out again, to 2 with
    // occurrences and 1 without, while the recorded 1, 2 and 5 come back unchanged.
    for (const Row& row :
         {Row{Extra::Chart, 2, 6}, Row{Extra::ChartAndRhythm, 2, 6}, Row{Extra::Rhythm, 2, 5},
          Row{Extra::Seeds, 1, 4}, Row{Extra::Practice, 1, 4}, Row{Extra::SectionPractice, 3, 4},
          Row{Extra::Occurrences, 3, 2}, Row{Extra::None, 3, 1}, Row{Extra::None, 2, 2},
          Row{Extra::Occurrences, 1, 1}, Row{Extra::None, 5, 5}}) {
        const AccompanimentPlan plan = with(row.extra, row.before);
        const AccompanimentPlan reset = reset_uncaptured_plan(plan);
        EXPECT_EQ(reset.schema_version, row.schema)
            << static_cast<int>(row.extra) << " from " << row.before;
        EXPECT_EQ(reset.rhythm_capture, plan.rhythm_capture);
        expect_no_guitar_or_keyboard(reset);
    }
    // Without a keyboard map the plan's own schema word is read.
    AccompanimentPlan plan = with(Extra::None);
    plan.keyboard.reset();
    plan.schema_version = 3;
    EXPECT_EQ(reset_uncaptured_plan(plan).schema_version, 1u);
}

}  // namespace
}  // namespace arranger
