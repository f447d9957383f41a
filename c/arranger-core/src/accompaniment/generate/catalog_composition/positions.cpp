/*
 * Finds the pitch of a given class closest to a reference, which keeps a bass line moving in small
 * steps within a fixed range, and extracts the plain pitch list from bass events.
 */
#include "arranger/accompaniment/generate/catalog_composition/positions.hpp"

#include <cstdlib>

namespace arranger {

std::pair<std::uint8_t, std::uint8_t> nearest_pitch_of_class_seeded(
    std::uint8_t pitch_class, std::uint8_t reference, std::uint8_t low, std::uint8_t high,
    std::pair<std::uint8_t, std::uint8_t> seed) noexcept {
    std::pair<std::uint8_t, std::uint8_t> best = seed;
    for (int p = low; p <= int{high}; ++p) {
        if (p % 12 != pitch_class) continue;
        const std::pair<std::uint8_t, std::uint8_t> candidate{
            static_cast<std::uint8_t>(std::abs(p - int{reference})), static_cast<std::uint8_t>(p)};
        // Pairs compare by distance, then by pitch, so the lower note wins a tie: from 40, class
        // 10 lies 6 away at both 34 and 46, and 34 is kept.
        if (candidate < best) best = candidate;
    }
    return best;
}

std::uint8_t nearest_bass_note(std::uint8_t previous, std::uint8_t pitch_class) noexcept {
    // Every class occurs in 28..=55, so the seed is always replaced.
    constexpr std::pair<std::uint8_t, std::uint8_t> kNone{0xFF, 0xFF};
    return nearest_pitch_of_class_seeded(static_cast<std::uint8_t>(pitch_class % 12), previous,
                                         kCatalogBassLow, kCatalogBassHigh, kNone)
        .second;
}

std::optional<std::vector<std::uint8_t>> catalog_bass_pitches(std::span<const BassEvent> events) {
    std::vector<std::uint8_t> pitches;
    pitches.reserve(events.size());
    for (const BassEvent& e : events) {
        // One unpitched event voids the whole list; no events give an empty list, not nullopt.
        if (!e.pitch) return std::nullopt;
        pitches.push_back(*e.pitch);
    }
    return pitches;
}

}  // namespace arranger
