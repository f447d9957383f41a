/*
 * Checks a guitar configuration before planning uses it: playing controls first, then the neck,
 * then the hand timing, stopping at the first group that fails. The caller gets back either an
 * unchanged copy of its input or an options error naming that group. Nothing is clamped or
 * corrected on the way.
 */
#include "arranger/strum/planner/configuration.hpp"

#include <cmath>

#include "base/numeric.hpp"

namespace arranger {
namespace {

using base::unit_interval;
using base::within;

bool neck_is_valid(const GuitarConfiguration& c) {
    // The capo test comes first, so the last test subtracts at most 12. Frets are counted from the
    // capo: with the capo at 5 the highest fret may be 19.
    if (c.capo > 12 || c.lowest_fret > c.highest_fret || c.highest_fret > 24 - c.capo) {
        return false;
    }
    if (c.hand_span < 1 || c.hand_span > 5 || c.min_strings < 2 || c.min_strings > 6) return false;
    for (const std::uint8_t pitch : c.open_pitches) {
        if (pitch < 24 || pitch > 96) return false;
        if (int{pitch} + int{c.capo} + int{c.highest_fret} > 127) return false;
    }
    return true;
}

bool hand_bounds_are_valid(const GuitarConfiguration& c) {
    return within(c.min_gate_ms, 20, 500) && within(c.sweep_ms_per_string, 2, 30) &&
           within(c.pick_recovery_ms, 25, 500) && within(c.pick_recovery_ms_per_string, 1, 30) &&
           within(c.shift_ms_per_fret, 5, 80) && within(c.finger_change_ms, 2, 30) &&
           within(c.preparation_ms, 2, 50);
}

}  // namespace

std::expected<GuitarConfiguration, GuitarCaptureError> validate_guitar_configuration(
    const GuitarConfiguration& configuration) {
    if (!unit_interval(configuration.intensity) || !unit_interval(configuration.fill)) {
        return std::unexpected(
            GuitarCaptureError::options("intensity/fill must be finite in0..=1"));
    }
    if (configuration.feel.kind == rhythm::Feel::kSwing) {
        const float ratio = configuration.feel.ratio;
        // NaN would slip through both comparisons, hence the finite test. For a feel other than
        // swing the ratio is not looked at.
        if (!std::isfinite(ratio) || ratio < 1.0f || ratio > 3.0f) {
            return std::unexpected(GuitarCaptureError::options("invalid shared groove feel"));
        }
    }
    if (!neck_is_valid(configuration)) {
        return std::unexpected(
            GuitarCaptureError::options("invalid six-string pitch/capo/neck/span bounds"));
    }
    if (!hand_bounds_are_valid(configuration)) {
        return std::unexpected(
            GuitarCaptureError::options("invalid declared hand recovery/preparation bounds"));
    }
    return configuration;
}

}  // namespace arranger
