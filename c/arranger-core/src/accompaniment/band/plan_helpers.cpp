#include "arranger/accompaniment/band/plan_helpers.hpp"

#include <algorithm>

namespace arranger {

bool accompaniment_is_sectioned(const AccompanimentPlan& plan) {
    if (plan.options.slow_practice) return true;
    return std::ranges::any_of(plan.section_settings, [](const auto& entry) {
        return entry.second.options.slow_practice.has_value();
    });
}

}  // namespace arranger
