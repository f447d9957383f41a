#pragma once
// Chord labels of events moved between a source section and its performed
// occurrences.
#include <optional>
#include <string>

#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// "performance-chord:{step}:{repeat + 1}:{label}"; absent stays absent.
std::optional<std::string> performance_chord_label(const SectionOccurrence& occurrence,
                                                   const std::optional<std::string>& label);

// The label without the prefix "performance-chord:{step}:{repeat + 1}:" of
// this occurrence; a label without that prefix, or an absent one, is kept.
std::optional<std::string> strip_performance_chord_label(const std::optional<std::string>& label,
                                                         const SectionOccurrence& occurrence);

}  // namespace arranger
