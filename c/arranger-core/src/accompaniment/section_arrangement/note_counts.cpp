/*
 * Keeps the total of bass and drum notes in an arrangement within fixed limits. Totals grow one
 * occurrence at a time and are checked after each addition, so counting stops at the first excess.
 */
#include "arranger/accompaniment/section_arrangement/note_counts.hpp"

#include <limits>

namespace arranger {
namespace {

BandError too_many_notes() {
    return BandError::options("section arrangement exceeds the supported total note count");
}

}  // namespace

std::expected<void, BandError> check_total_note_count(std::uint64_t bass, std::uint64_t drums) {
    // Totals equal to the limits still pass.
    if (bass > kMaxArrangedBassEvents || drums > kMaxArrangedDrumEvents) {
        return std::unexpected(too_many_notes());
    }
    return {};
}

std::expected<NoteCounts, BandError> add_note_counts(NoteCounts totals, std::uint64_t bass,
                                                     std::uint64_t drums) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Compares against the remaining room, because adding first could wrap to a small sum that
    // passes the limit.
    if (bass > kMax - totals.bass || drums > kMax - totals.drums) {
        return std::unexpected(too_many_notes());
    }
    const NoteCounts sums{totals.bass + bass, totals.drums + drums};
    if (auto checked = check_total_note_count(sums.bass, sums.drums); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return sums;
}

std::expected<NoteCounts, BandError> check_performance_note_counts(
    std::span<const SectionOccurrence> occurrences,
    const std::map<std::string, AccompanimentPlan, std::less<>>& sections) {
    NoteCounts totals;
    // A section counts once per occurrence: 200 bass notes played three times add 600.
    for (const SectionOccurrence& occurrence : occurrences) {
        const auto section = sections.find(occurrence.source_section);
        // An occurrence whose section is not in the map adds nothing and raises no error.
        if (section == sections.end()) continue;
        auto sums = add_note_counts(totals, section->second.bass_events.size(),
                                    section->second.drum_events.size());
        if (!sums) return std::unexpected(std::move(sums.error()));
        totals = *sums;
    }
    return totals;
}

}  // namespace arranger
