#pragma once
// The catalog guitar's stroke plan: the style's catalog pattern laid on the
// song's bar grid, bar fragment by bar fragment and beat group by beat group,
// with seeded variation and fills, the groove feel, half and double time, and
// an anchored first attack for every chord.
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "arranger/strum/planner/catalog/roles.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "rhythm/feel/groove.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// Salts of the stroke plan's seeded draws.
inline constexpr std::uint64_t kCatalogVariationSalt = 0x23AB1928000000ULL;
inline constexpr std::uint64_t kCatalogFillSalt = 0x23AB1923000000ULL;

// One list of strokes per chord that is not "N.C.", in song order, each in
// tick order with unique ticks. Fails on the song's meter (as the catalog
// meter preparation), on a comping instruction other than Silence (Control),
// and with Song on a chart-pulse bar that is not whole, a written meter the
// chart pulse cannot play, a feel error or an invalid instruction timeline.
std::expected<std::vector<std::vector<CatalogStroke>>, GuitarCaptureError> plan_catalog_strokes(
    const sequencer::Song& song, const GuitarRole& role);

// The offset of sub-position `sub` (0..=3) inside a beat group of `length`
// ticks: thirds of a compound group, else the straight quarter-group offset
// moved by the feel. A feel error becomes Song.
std::expected<std::uint64_t, GuitarCaptureError> group_offset(std::uint64_t length,
                                                              std::uint8_t sub, bool compound,
                                                              const rhythm::Feel& feel);

// A bar tick under a time mode: normal time keeps it; half time doubles it
// and keeps the half of the pattern that falls in this bar (even bars the
// first, odd bars the second); double time plays pass 0 and 1 in one bar.
// None when the stroke falls outside the bar.
std::optional<std::uint64_t> map_time_mode(std::uint64_t tick, std::uint8_t time_mode,
                                           std::uint8_t pass, std::uint64_t bar_ticks,
                                           std::uint64_t bar);

// Orders strokes by tick, an anchored stroke before one that is not at the
// same tick and otherwise as they came, then keeps the first stroke of every
// tick.
void order_catalog_strokes(std::vector<CatalogStroke>& strokes);

}  // namespace arranger
