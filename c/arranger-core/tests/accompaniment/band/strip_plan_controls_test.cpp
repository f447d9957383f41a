/*
 * Checks that strip_plan_controls edits a plan in place: it drops the keyboard map, moves the
 * schema recorded in that map back to the plan, and clears the keyboard settings in the plan
 * options and in each section. The touch setting and the other parts' settings must survive.
 */
#include <gtest/gtest.h>

#include "arranger/accompaniment/band/plan_helpers.hpp"

namespace arranger {
namespace {

GenerationOptions keyboard_options() {
    GenerationOptions options = default_generation_options();
    // Each control is nonzero, so comparing with a default PartControls later shows whether the
    // whole group was cleared.
    options.keyboard_controls = {.level = 200, .fill = 10, .balance = 3, .ring = 4, .scene = 2};
    options.keyboard_seed_offset = 99;
    options.keyboard_locked = 1;
    options.keyboard_level_mode = kLevelRaise;
    options.keyboard_mode = 1;
    options.keyboard_touch = 2;
    options.bass_seed_offset = 5;
    return options;
}

void expect_keyboard_stripped(const GenerationOptions& options) {
    EXPECT_EQ(options.keyboard_controls, PartControls{});
    EXPECT_EQ(options.keyboard_seed_offset, 0u);
    EXPECT_EQ(options.keyboard_locked, 0);
    EXPECT_EQ(options.keyboard_level_mode, kLevelKeep);
    EXPECT_EQ(options.keyboard_mode, kKeyboardDisabled);
    // Nothing else of the options changes.
    EXPECT_EQ(options.keyboard_touch, 2);
    EXPECT_EQ(options.bass_seed_offset, 5u);
}

TEST(StripPlanControls, RemovesTheKeyboardAndRestoresTheSchema) {
    AccompanimentPlan plan;
    plan.length_ticks = 3840;
    plan.options = keyboard_options();
    plan.section_settings["verse"].options = keyboard_options();
    plan.section_settings["chorus"].options = keyboard_options();
    plan.schema_version = kKeyboardPlanSchema;
    KeyboardSourceMap map;
    // The 4 recorded here must replace the plan's keyboard schema once the map is gone.
    map.schema_version = 4;
    map.length_ticks = 3840;
    plan.keyboard = map;

    strip_plan_controls(plan);
    EXPECT_FALSE(plan.keyboard.has_value());
    EXPECT_EQ(plan.schema_version, 4u);
    expect_keyboard_stripped(plan.options);
    for (const auto& [name, settings] : plan.section_settings) {
        SCOPED_TRACE(name);
        expect_keyboard_stripped(settings.options);
    }

    // Without a map the schema stays.
    plan.schema_version = 2;
    // The second call runs on an already stripped plan, so it must find no map and leave the 2
    // alone.
    strip_plan_controls(plan);
    EXPECT_EQ(plan.schema_version, 2u);
}

}  // namespace
}  // namespace arranger
