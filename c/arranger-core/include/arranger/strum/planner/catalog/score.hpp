#pragma once
// The catalog guitar's strokes made real: each planned stroke gets its strings
// from the chosen grip and is admitted only when the picking hand can sweep
// it, recover from the previous stroke, hold every note for the minimum gate
// and leave each string its re-pluck margin before the next chord change or
// silence (realization); then every admitted stroke becomes a gesture with its
// notes, their gates and their velocities (note placement).
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "arranger/strum/planner/catalog/roles.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"

namespace arranger {

// The last strike of each string, when it has one.
using LastStrikes = std::array<std::optional<std::uint64_t>, fret::kGuitarStrings>;

// One admitted stroke.
struct RealizedStroke {
    LastStrikes snapshot{};             // the last strikes before this stroke
    std::vector<StrokeString> strings;  // in playing order
    CatalogStroke stroke;               // its tick possibly delayed
    std::uint64_t entry_index = 0;
    std::uint64_t limit_tick = 0;  // every note must have held its gate by then

    bool operator==(const RealizedStroke&) const = default;
};

struct CatalogRealization {
    std::vector<RealizedStroke> strokes;  // in playing order
    std::vector<OptionalOmission> omissions;

    bool operator==(const CatalogRealization&) const = default;
};

// The hand bounds of a role in ticks at its tempo ceiling, and the fixed
// 10 ms re-pluck margin.
struct StrokeTicks {
    std::uint64_t sweep = 0;
    std::uint64_t gate = 0;
    std::uint64_t recovery = 0;
    std::uint64_t recovery_per_string = 0;
    std::uint64_t margin = 0;

    bool operator==(const StrokeTicks&) const = default;
};

StrokeTicks stroke_ticks(const GuitarRole& role, std::uint16_t ticks_per_quarter);

// The strike tick of a stroke's string: the onset plus one sweep per string
// between it and the stroke's first string.
std::uint64_t strike_tick(const RealizedStroke& stroke, std::uint8_t string, std::uint64_t sweep);

// Whether the candidate can follow `previous` (none for the first stroke):
// its onset leaves the previous sweep and the pick recovery across the
// strings in between, each of its notes keeps the gate before its limit, and
// no string is struck again before its last strike's gate plus margin. A
// candidate without strings is never admitted.
bool admit_stroke_timing(const RealizedStroke* previous, const LastStrikes& last,
                         const RealizedStroke& candidate, const StrokeTicks& ticks);

// Realizes the planned strokes (one list per harmonic entry) against the
// score's entries, silences and comping controls with the role's hand.
// Strokes that cannot be admitted are omitted when they may be; otherwise
// the source is refused (PhysicalWitness), and more than 65,536 notes are a
// BoundedPreparation error.
std::expected<CatalogRealization, GuitarCaptureError> realize_catalog_strokes(
    const GuitarScore& score, const GuitarRole& role,
    std::span<const std::vector<CatalogStroke>> planned);

// The percentage of the time to the next stroke that a note of the recipe
// rings: 55, 85, 95 or 40 by recipe, 85 for recipes without a row.
std::uint8_t catalog_ring_share(std::uint8_t recipe) noexcept;

// Appends the notes and gestures of the realized strokes to the score: gates
// from the next stroke, the ring share, comping holds and shots and the
// re-pluck margin; velocities from accent, direction, strum position, hand
// position, a seeded touch and the intensity. `planned` (the per-entry
// strokes before a control lane merge) is given only for a lane. A gate that
// cannot keep its minimum refuses the source (PhysicalWitness).
std::expected<void, GuitarCaptureError> place_catalog_notes(
    GuitarScore& score, const GuitarRole& role, std::span<const RealizedStroke> strokes,
    std::optional<std::span<const std::vector<CatalogStroke>>> planned = std::nullopt);

}  // namespace arranger
