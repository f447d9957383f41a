#pragma once
// The seams between captured guitar sources: which source hands over to which
// in the performance (and around the loop), after how many ticks, and whether
// the guitarist's hands get there. A catalog source whose final chord cannot
// make the seam has its fretted final notes shortened to the hand's
// preparation bound or, failing that, its final strokes dropped as optional
// omissions; when nothing helps the whole admission fails.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <set>
#include <span>
#include <string>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/strum/planner/error.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// Most sources and occurrences of one boundary graph.
inline constexpr std::size_t kMaxBoundarySources = 256;
inline constexpr std::size_t kMaxBoundaryOccurrences = 4096;

// Reason of a final stroke dropped at a source seam.
inline constexpr std::string_view kBoundaryOmission =
    "authored final role yields to the actual outgoing source-order hand boundary";

// A seam of the performance.
struct SourceBoundary {
    std::string outgoing;
    std::string incoming;
    std::uint64_t gap = 0;         // outgoing occurrence end to the incoming first note
    std::uint64_t note_index = 0;  // of that note in the incoming score

    bool operator==(const SourceBoundary&) const = default;
};

using ExcludedSources = std::set<std::string, std::less<>>;

// Proves every seam of the occurrences (performed order; section id = source
// key) and adjusts the catalog sources that are not excluded. `sources` is
// replaced only when everything is admitted; any failure leaves it as passed.
std::expected<void, GuitarCaptureError> admit_source_boundaries(
    CapturedSourceScores& sources, std::span<const sequencer::PerformedPart> occurrences,
    std::uint64_t song_length, bool loop, const ExcludedSources& excluded);

}  // namespace arranger
