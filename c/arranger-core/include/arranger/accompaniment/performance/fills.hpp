#pragma once
// Pieces the fill and embellishment steps build on: clearing a fill's window
// of the groove it replaces, and the velocity references new hits are scaled
// from. Pure functions on the caller's lists: safe from any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/catalog.hpp"

namespace arranger {

// Removes, in place, the hits of [start, end) that a fill replaces. Kicks and
// pedal hi-hats always stay. Without a catalog recipe every other hit in the
// window goes; with one, only plain time-keeping cymbals (closed or open
// hi-hat, ride; not fill, accented or choked) that share a tick with one of
// the fill's own events go. Survivors keep their order.
void clear_fill_window(std::vector<DrumEvent>& events, std::uint64_t start, std::uint64_t end,
                       StyleKind catalog_recipe, std::span<const DrumEvent> fill_events);

// The largest of `start_value` and the velocity of every hit of `piece` in
// [start, start + length).
std::uint8_t peak_velocity_in_window(std::span<const DrumEvent> events, std::uint64_t start,
                                     std::uint64_t length, sequencer::DrumPiece piece,
                                     std::uint8_t start_value) noexcept;

// The largest of `start_value` and the velocity of every non-ghost hit in
// [start, start + length).
std::uint8_t peak_nonghost_velocity_in_window(std::span<const DrumEvent> events,
                                              std::uint64_t start, std::uint64_t length,
                                              std::uint8_t start_value) noexcept;

}  // namespace arranger
