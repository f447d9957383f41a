/*
 * Produces a copy of the piano parameters with non-finite fields replaced by their defaults and
 * each field clamped to its range.
 */
#include "synth/instruments/piano/parameters.hpp"

#include <algorithm>
#include <cmath>

namespace synth {

namespace {

// The finite test must come first, since std::clamp returns NaN unchanged. With limits 0 and 1,
// 1.7 becomes 1.
float sanitize(float value, float fallback, float lo, float hi) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, lo, hi);
}

}  // namespace

PianoParameters PianoParameters::sanitized() const noexcept {
    const PianoParameters d;
    PianoParameters p;
    p.brightness = sanitize(brightness, d.brightness, 0.0f, 1.0f);
    p.hammer_hardness = sanitize(hammer_hardness, d.hammer_hardness, 0.0f, 1.0f);
    p.sustain = sanitize(sustain, d.sustain, 0.0f, 1.0f);
    p.stereo_width = sanitize(stereo_width, d.stereo_width, 0.0f, 1.0f);
    p.release_ms = sanitize(release_ms, d.release_ms, 20.0f, 5000.0f);
    p.tuning_cents = sanitize(tuning_cents, d.tuning_cents, -100.0f, 100.0f);
    p.level = sanitize(level, d.level, 0.0f, 4.0f);
    return p;
}

}  // namespace synth
