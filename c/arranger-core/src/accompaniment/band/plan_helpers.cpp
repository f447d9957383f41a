/*
 * Tells whether a plan has slow practice set anywhere, and removes keyboard data from options and
 * from whole plans. Stripping a plan applies the option reset to the plan's own options and to
 * those of every section.
 */
#include "arranger/accompaniment/band/plan_helpers.hpp"

#include <algorithm>

namespace arranger {

bool accompaniment_is_sectioned(const AccompanimentPlan& plan) {
    if (plan.options.slow_practice) return true;
    return std::ranges::any_of(plan.section_settings, [](const auto& entry) {
        return entry.second.options.slow_practice.has_value();
    });
}

void strip_keyboard_options(GenerationOptions& options) {
    options.keyboard_controls = {};
    options.keyboard_seed_offset = 0;
    options.keyboard_locked = 0;
    options.keyboard_level_mode = kLevelKeep;
    options.keyboard_mode = kKeyboardDisabled;
}

void strip_plan_controls(AccompanimentPlan& plan) {
    // The schema must be copied out before the reset destroys the map that holds it.
    if (plan.keyboard) {
        plan.schema_version = plan.keyboard->schema_version;
        plan.keyboard.reset();
    }
    strip_keyboard_options(plan.options);
    for (auto& entry : plan.section_settings) strip_keyboard_options(entry.second.options);
}

}  // namespace arranger
