#pragma once
// The note-count limits of a section arrangement.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

inline constexpr std::uint64_t kMaxArrangedBassEvents = 65536;
inline constexpr std::uint64_t kMaxArrangedDrumEvents = 262144;

struct NoteCounts {
    std::uint64_t bass = 0;
    std::uint64_t drums = 0;

    bool operator==(const NoteCounts&) const = default;
};

// At most 65,536 bass and 262,144 drum events, else the options error
// "section arrangement exceeds the supported total note count".
std::expected<void, BandError> check_total_note_count(std::uint64_t bass, std::uint64_t drums);

// The totals plus the counts; an overflowing sum fails like an excess.
std::expected<NoteCounts, BandError> add_note_counts(NoteCounts totals, std::uint64_t bass,
                                                     std::uint64_t drums);

// The totals over the performance: each occurrence adds the event counts of
// its source section's plan, so a section repeated n times counts n times.
// An occurrence whose source has no plan adds nothing.
std::expected<NoteCounts, BandError> check_performance_note_counts(
    std::span<const SectionOccurrence> occurrences,
    const std::map<std::string, AccompanimentPlan, std::less<>>& sections);

}  // namespace arranger
