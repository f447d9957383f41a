/*
 * Tags a chord label with the occurrence that plays it, and takes the tag off again. Both
 * directions build the prefix through one helper, so a change of format there reaches both.
 */
#include "arranger/accompaniment/section_arrangement/chord_labels.hpp"

#include <fmt/format.h>

namespace arranger {
namespace {

std::string label_prefix(const SectionOccurrence& occurrence) {
    // One-based: repeat_index 0 is written as 1.
    return fmt::format("performance-chord:{}:{}:", occurrence.occurrence_id,
                       std::uint32_t{occurrence.repeat_index} + 1);
}

}  // namespace

std::optional<std::string> performance_chord_label(const SectionOccurrence& occurrence,
                                                   const std::optional<std::string>& label) {
    if (!label) return std::nullopt;
    return label_prefix(occurrence) + *label;
}

std::optional<std::string> strip_performance_chord_label(const std::optional<std::string>& label,
                                                         const SectionOccurrence& occurrence) {
    if (!label) return std::nullopt;
    const std::string prefix = label_prefix(occurrence);
    if (label->starts_with(prefix)) return label->substr(prefix.size());
    // Without this occurrence's prefix, the label comes back unchanged.
    return label;
}

}  // namespace arranger
