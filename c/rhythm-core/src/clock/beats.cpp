/*
 * Validates beat-clock definitions and converts between seconds and beats in both directions.
 * Definitions are checked once, when a clock is built, so the conversions divide by the tempo or
 * by a beat interval without testing either again. Both directions work in double, refuse
 * non-finite input and refuse a result that does not fit their return type.
 */
#include "rhythm/clock/beats.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/numeric.hpp"

namespace rhythm {
namespace {

using Kind = RhythmError::Kind;

std::unexpected<RhythmError> fail(Kind kind) {
    return std::unexpected(RhythmError::of(kind));
}

bool valid_tempo(const ConstantTempo& tempo) noexcept {
    return std::isfinite(tempo.bpm) && tempo.bpm > 0.0 && std::isfinite(tempo.offset_seconds);
}

bool valid_times(const BeatTimes& map) noexcept {
    const auto& times = map.beat_times;
    if (times.size() < BeatTimes::kMinCount || times.size() > BeatTimes::kMaxCount) return false;
    if (!std::isfinite(times[0])) return false;
    for (std::size_t i = 1; i < times.size(); ++i) {
        // Two finite times can still lie too far apart: from -3e38 to 3e38 the float difference
        // overflows to infinity.
        const float step = times[i] - times[i - 1];
        if (!std::isfinite(times[i]) || !(times[i] > times[i - 1]) || !std::isfinite(step)) {
            return false;
        }
    }
    return true;
}

// Narrows seconds to f32 (round to nearest) and refuses a result that is not
// finite. Magnitudes from FLT_MAX up to half an f32 step above it still round
// to FLT_MAX; from there on they round to infinity.
std::expected<float, RhythmError> narrow_seconds(double seconds) {
    constexpr double kRoundsToInfinity = 0x1.ffffffp+127;
    // The bound itself is refused too, because a tie rounds to the even neighbour, which here is
    // infinity.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= kRoundsToInfinity) {
        return fail(Kind::NonFiniteClockValue);
    }
    return static_cast<float>(seconds);
}

}  // namespace

std::expected<BeatClock, RhythmError> new_beat_clock(BeatClockDefinition definition) {
    const bool valid = std::visit(
        [](const auto& d) {
            if constexpr (std::is_same_v<std::decay_t<decltype(d)>, ConstantTempo>) {
                return valid_tempo(d);
            } else {
                return valid_times(d);
            }
        },
        definition);
    if (!valid) return fail(Kind::InvalidBeatClock);
    return BeatClock(std::move(definition));
}

std::expected<double, RhythmError> seconds_to_beats(const BeatClock& clock, float seconds) {
    if (!std::isfinite(seconds)) return fail(Kind::NonFiniteClockValue);
    const double t = seconds;
    double beats;
    if (const auto* tempo = std::get_if<ConstantTempo>(&clock.definition())) {
        // At 120 bpm with offset 0.5, second 2.0 gives 1.5 * 120 / 60 = beat 3.
        beats = (t - tempo->offset_seconds) * tempo->bpm / 60.0;
    } else {
        const auto& times = std::get<BeatTimes>(clock.definition()).beat_times;
        // Counts the beats at or before the time, so a time exactly on beat i starts interval i.
        const auto at_or_before = static_cast<std::size_t>(
            std::upper_bound(times.begin(), times.end(), seconds) - times.begin());
        std::size_t k = at_or_before == 0 ? 0 : at_or_before - 1;
        // Keeps `times[k + 1]` in range and extends the last interval. For times 0, 0.5, 1.5 and
        // second 2.5, k drops from 2 to 1 and the result is 1 + 2.0 / 1.0 = 3.
        k = std::min(k, times.size() - 2);
        const double start = times[k];
        const double next = times[k + 1];
        beats = static_cast<double>(k) + (t - start) / (next - start);
    }
    if (!std::isfinite(beats)) return fail(Kind::NonFiniteClockValue);
    return beats;
}

std::expected<float, RhythmError> beats_to_seconds(const BeatClock& clock, double beats) {
    if (!std::isfinite(beats)) return fail(Kind::NonFiniteClockValue);
    if (const auto* tempo = std::get_if<ConstantTempo>(&clock.definition())) {
        return narrow_seconds(beats * 60.0 / tempo->bpm + tempo->offset_seconds);
    }
    const auto& times = std::get<BeatTimes>(clock.definition()).beat_times;
    const double last = static_cast<double>(times.size() - 2);
    const double whole = std::floor(beats);
    // Clamped while still a double, so a huge or negative beat never becomes an index. `beats - k`
    // may then exceed 1 or be negative, which extrapolates: beat 3 of the times above gives 0.5 +
    // 1.0 * 2 = 2.5.
    const double k = whole < 0.0 ? 0.0 : (whole > last ? last : whole);
    const auto index = base::sat_cast<std::size_t>(k);
    const double start = times[index];
    const double next = times[index + 1];
    return narrow_seconds(start + (next - start) * (beats - k));
}

}  // namespace rhythm
