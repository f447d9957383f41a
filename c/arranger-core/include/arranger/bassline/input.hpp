#pragma once
// The chords a bass line is made for, grouped like the drums' measures.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/measures.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/bassline/error.hpp"

namespace arranger {

struct BassInputSection {
    std::string label;
    std::vector<DrumMeasure> measures;  // one chord each
    float start_seconds = 0.0f;
    float end_seconds = 0.0f;
    std::uint8_t section_role = 9;  // 0..=9

    bool operator==(const BassInputSection&) const = default;
};

struct BassInput {
    std::vector<BassInputSection> sections;
    std::vector<DrumMeasure> loose;  // chords outside every section

    bool operator==(const BassInput&) const = default;
};

// Calls visit(measure, label, role) for every measure: the sections' in order,
// then the loose ones (no label, no section role). Stops at, and returns, the
// first error that visit returns.
template <typename Visit>
std::optional<BassLineError> for_each_bass_measure(const BassInput& input, Visit&& visit) {
    for (const BassInputSection& section : input.sections) {
        const std::optional<std::string> label = section.label;
        for (const DrumMeasure& measure : section.measures) {
            if (auto error = visit(measure, label, section.section_role)) return error;
        }
    }
    const std::optional<std::string> no_label;
    for (const DrumMeasure& measure : input.loose) {
        if (auto error = visit(measure, no_label, kNoSectionRole)) return error;
    }
    return std::nullopt;
}

}  // namespace arranger
