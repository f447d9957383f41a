#pragma once
// One captured chord played as a shot by the catalog planner: the strum that
// a controlled guitar takes from its captured source when the performed chord
// has no complete captured strum to re-place.
#include <cstdint>
#include <expected>
#include <vector>

#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"

namespace arranger {

// A stroke with its own notes; the gesture's note keys name them.
struct GuitarStrike {
    GuitarGesture gesture;
    std::vector<GuitarNote> notes;

    bool operator==(const GuitarStrike&) const = default;
};

// How long the strike's Shot lasts from the entry start: the pulse (a quarter
// without chart pulse) or, when longer, the minimum gate plus a five-string
// sweep, at the role's tempo ceiling.
std::uint64_t control_strike_window(const GuitarRole& role, std::uint16_t ticks_per_quarter,
                                    std::uint64_t pulse) noexcept;

// The strike the catalog planner plays for entry `entry` of the captured
// score at `tick` (relative to the score, inside the entry): a one-chord score
// holding the entry under a Shot from its start, one anchored accented stroke
// over every sounding string (in the direction of the entry's first captured
// stroke), realized, given its gates against a following pulse, verified and
// admitted. Ticks are the captured score's.
std::expected<GuitarStrike, GuitarCaptureError> strike_control_entry(const GuitarScore& source,
                                                                     std::uint64_t entry,
                                                                     std::uint64_t tick);

}  // namespace arranger
