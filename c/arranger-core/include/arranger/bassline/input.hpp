#pragma once
// The chords a bass line is made for, grouped like the drums' measures.
#include <cstdint>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/measures.hpp"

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

}  // namespace arranger
