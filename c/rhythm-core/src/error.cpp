/*
 * Turns an error into a fixed English message chosen by its kind; only the unsupported feel kind
 * adds a value from the error itself.
 */
#include "rhythm/error.hpp"

#include <fmt/format.h>

namespace rhythm {

std::string RhythmError::to_string() const {
    switch (kind) {
        case Kind::InvalidSwingRatio:
            return "swing ratio must be finite and in 1..=3";
        case Kind::InvalidTickResolution:
            // One message serves several refusals: a zero tick count, a beat that is not a whole
            // number of ticks, and a beat length or moved tick beyond 64 bits.
            return "tick resolution must be nonzero, represent the meter exactly, and fit mapped "
                   "positions in u64";
        case Kind::NonFiniteBeatPosition:
            return "beat position must be finite";
        case Kind::UnsupportedMeter:
            return "meter must have 1..=32 units and a supported power-of-two denominator";
        case Kind::UnsupportedFeelKind:
            return fmt::format(
                "groove feel kind {} is unsupported; use 0 straight, 1 swing, 2 triplet or 3 none",
                feel_kind);
        case Kind::InvalidBeatClock:
            return "beat clock needs a finite positive tempo and a finite offset, or 2..=131072 "
                   "finite, strictly increasing beat times";
        case Kind::NonFiniteClockValue:
            return "beat clock time, beat position and result must be finite";
        case Kind::InvalidAmount:
            return "humanize amount must be finite and in 0..=1";
        case Kind::InvalidScale:
            return "humanize scale must be finite and in 0..=2";
        case Kind::InvalidResolution:
            return "humanize tick resolution must be nonzero";
    }
    // Reached only when `kind` holds a value outside the enumerators, which its 8-bit underlying
    // type allows.
    return "unknown rhythm error";
}

}  // namespace rhythm
