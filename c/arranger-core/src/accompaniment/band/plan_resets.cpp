/*
 * Returns copies of a plan without keyboard and guitar, with a schema that fits what is left. Both
 * resets start from the same stripped copy and test the remaining content from the highest schema
 * down, but only one of them keeps the rhythm capture.
 */
#include "arranger/accompaniment/band/plan_resets.hpp"

#include "arranger/accompaniment/band/plan_helpers.hpp"

namespace arranger {
namespace {

constexpr std::uint32_t kWholeSongSchema = 1;
constexpr std::uint32_t kSectionedSchema = 2;
constexpr std::uint32_t kGuitarSchema = 3;
constexpr std::uint32_t kPracticeSchema = 4;
constexpr std::uint32_t kRhythmSchema = 5;
constexpr std::uint32_t kChartSchema = 6;

void remove_guitar(GenerationOptions& options) {
    options.guitar.reset();
    options.guitar_locked = 0;
}

// Drops the keyboard and the guitar everywhere.
AccompanimentPlan stripped_copy(const AccompanimentPlan& plan) {
    AccompanimentPlan copy = plan;
    // Also moves a keyboard map's schema into the plan, where reset_uncaptured_plan still reads
    // it.
    strip_plan_controls(copy);
    copy.guitar_capture.reset();
    remove_guitar(copy.options);
    for (auto& entry : copy.section_settings) remove_guitar(entry.second.options);
    return copy;
}

bool practice_or_seeded(const AccompanimentPlan& plan) {
    return plan.sampled_seeds.has_value() || accompaniment_is_sectioned(plan);
}

}  // namespace

// The schema is derived afresh here whatever it was before. With the rhythm capture gone, 5 cannot
// result.
AccompanimentPlan reset_plan_for_rebuild(const AccompanimentPlan& plan) {
    AccompanimentPlan copy = stripped_copy(plan);
    copy.rhythm_capture.reset();
    if (copy.chart_capture) {
        copy.schema_version = kChartSchema;
    } else if (practice_or_seeded(copy)) {
        copy.schema_version = kPracticeSchema;
    } else {
        copy.schema_version = copy.occurrences.empty() ? kWholeSongSchema : kSectionedSchema;
    }
    return copy;
}

// Without captures, seeds or practice settings only schema 3 is replaced, by 1 or 2 depending on
// occurrences; other values stay as they were.
AccompanimentPlan reset_uncaptured_plan(const AccompanimentPlan& plan) {
    AccompanimentPlan copy = stripped_copy(plan);
    if (copy.chart_capture) {
        copy.schema_version = kChartSchema;
    } else if (copy.rhythm_capture) {
        copy.schema_version = kRhythmSchema;
    } else if (practice_or_seeded(copy)) {
        copy.schema_version = kPracticeSchema;
    } else if (copy.schema_version == kGuitarSchema) {
        copy.schema_version = copy.occurrences.empty() ? kWholeSongSchema : kSectionedSchema;
    }
    return copy;
}

}  // namespace arranger
