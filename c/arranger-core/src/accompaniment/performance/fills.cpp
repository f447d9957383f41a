/*
 * Helpers for fitting a drum fill into an existing part: one removes the groove hits a fill
 * replaces, the others measure how loud a stretch of the part is. All windows are half-open, so a
 * hit exactly on the end tick, such as the downbeat after a fill, is neither removed nor measured.
 */
#include "arranger/accompaniment/performance/fills.hpp"

#include <algorithm>

#include "base/numeric.hpp"
#include "sequencer/kit/drum_kit.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

bool is_time_keeping_cymbal(DrumPiece piece) noexcept {
    return piece == DrumPiece::ClosedHiHat || piece == DrumPiece::OpenHiHat ||
           piece == DrumPiece::Ride;
}

bool in_window(std::uint64_t tick, std::uint64_t start, std::uint64_t length) noexcept {
    // The saturating sum keeps a window near the largest tick from wrapping round and matching
    // nothing.
    return start <= tick && tick < base::sat_add(start, length);
}

}  // namespace

void clear_fill_window(std::vector<DrumEvent>& events, std::uint64_t start, std::uint64_t end,
                       StyleKind catalog_recipe, std::span<const DrumEvent> fill_events) {
    const bool catalog = catalog_recipe != StyleKind::NoStyle;
    std::erase_if(events, [&](const DrumEvent& e) {
        if (e.tick < start || e.tick >= end) return false;
        // Kick and pedal hi-hat play on under every fill, catalog or not.
        if (e.piece == DrumPiece::Kick || e.piece == DrumPiece::PedalHiHat) return false;
        // Without a catalog recipe the fill takes over the window, so all other hits go, whether
        // or not a stroke lands on them.
        if (!catalog) return true;
        const bool plain_cymbal =
            e.fill == 0 && e.accent == 0 && e.articulation != sequencer::kArticulationAccented &&
            e.articulation != sequencer::kArticulationChoke && is_time_keeping_cymbal(e.piece);
        // In a catalog groove only an unaccented hi-hat or ride can give way, and only on the
        // exact tick of a fill stroke.
        if (!plain_cymbal) return false;
        return std::any_of(fill_events.begin(), fill_events.end(),
                           [&](const DrumEvent& fill) { return fill.tick == e.tick; });
    });
}

// Returns start_value when nothing matches or all matches are quieter, so a caller passing 0 can
// read 0 as silence.
std::uint8_t peak_velocity_in_window(std::span<const DrumEvent> events, std::uint64_t start,
                                     std::uint64_t length, sequencer::DrumPiece piece,
                                     std::uint8_t start_value) noexcept {
    std::uint8_t peak = start_value;
    for (const DrumEvent& e : events) {
        if (e.piece == piece && in_window(e.tick, start, length)) peak = std::max(peak, e.velocity);
    }
    return peak;
}

std::uint8_t peak_nonghost_velocity_in_window(std::span<const DrumEvent> events,
                                              std::uint64_t start, std::uint64_t length,
                                              std::uint8_t start_value) noexcept {
    std::uint8_t peak = start_value;
    for (const DrumEvent& e : events) {
        // Ghost strokes are left out so that they cannot set the level; unlike the function above,
        // any piece counts.
        if (e.articulation != sequencer::kArticulationGhost && in_window(e.tick, start, length)) {
            peak = std::max(peak, e.velocity);
        }
    }
    return peak;
}

}  // namespace arranger
