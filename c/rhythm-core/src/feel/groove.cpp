/*
 * Bends time inside each beat so that its first half fills the feel's long share and its second
 * half the rest, and derives repeatable noise for timing and velocity. Beat positions are bent in
 * double and ticks in 128-bit integers. The public feel operations check the feel before using the
 * internal helpers, which would treat an unknown kind as straight. The noise depends only on seed,
 * index and salt, with no stored state, so events can be computed in any order.
 */
#include "rhythm/feel/groove.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "base/numeric.hpp"

namespace rhythm {
namespace {

// Wide enough for a doubled 64-bit tick offset times a long share of up to 3,000,000 millionths,
// which needs fewer than 90 bits.
__extension__ typedef unsigned __int128 u128;
using Kind = RhythmError::Kind;

constexpr std::uint64_t kMillion = 1'000'000;

std::unexpected<RhythmError> fail(Kind kind) {
    return std::unexpected(RhythmError::of(kind));
}

std::uint8_t meter_numerator(std::uint16_t meter) noexcept {
    return static_cast<std::uint8_t>(meter & 0xFF);
}
std::uint8_t meter_denominator(std::uint16_t meter) noexcept {
    return static_cast<std::uint8_t>(meter >> 8);
}

std::expected<void, RhythmError> check_meter(std::uint16_t meter) {
    const unsigned numerator = meter_numerator(meter);
    const unsigned denominator = meter_denominator(meter);
    // Zero has no bit set, so this also refuses a zero denominator, by which callers later divide.
    if (numerator < 1 || numerator > 32 || denominator > 32 || !std::has_single_bit(denominator)) {
        return fail(Kind::UnsupportedMeter);
    }
    return {};
}

// The long share of a beat: 1/2 straight (and "none"), 2/3 triplet,
// ratio / (1 + ratio) swing. The feel has been checked.
double long_share(const Feel& feel) noexcept {
    switch (feel.kind) {
        case Feel::kSwing: {
            const double ratio = feel.ratio;
            // Ratios 1 to 3 give shares 0.5 to 0.75, so neither the share nor its remainder is
            // ever zero as a divisor.
            return ratio / (1.0 + ratio);
        }
        case Feel::kTriplet:
            return 2.0 / 3.0;
        default:
            return 0.5;
    }
}

// The long note in millionths of the short one, for integer swing.
std::uint64_t long_millionths(const Feel& feel) noexcept {
    switch (feel.kind) {
        case Feel::kSwing:
            return base::round_sat<std::uint64_t>(static_cast<double>(feel.ratio) * 1000000.0);
        case Feel::kTriplet:
            return 2 * kMillion;
        default:
            return kMillion;
    }
}

std::expected<double, RhythmError> to_felt(double d, double x) {
    if (!std::isfinite(x)) return fail(Kind::NonFiniteBeatPosition);
    const double n = std::floor(x);
    const double f = x - n;
    if (f <= 0.5) return n + 2.0 * f * d;
    return n + d + 2.0 * (f - 0.5) * (1.0 - d);
}

std::expected<double, RhythmError> to_straight(double d, double x) {
    if (!std::isfinite(x)) return fail(Kind::NonFiniteBeatPosition);
    const double n = std::floor(x);
    const double f = x - n;
    if (f <= d) return n + f / (2.0 * d);
    return n + 0.5 + (f - d) / (2.0 * (1.0 - d));
}

// Integer counterpart of `to_felt`; needs a checked feel and a nonzero `n`. For a triplet feel and
// 480-tick beats, offset 120 moves to 160, 240 to 320 and 360 to 400.
std::uint64_t swing_checked(const Feel& feel, std::uint64_t tick, std::uint64_t n) noexcept {
    const u128 h = long_millionths(feel);
    const u128 whole = h + kMillion;
    const u128 o = tick % n;
    const u128 beat = n;
    u128 felt;
    // Compares doubled offsets, so an odd beat length needs no rounded midpoint.
    if (2 * o <= beat) {
        felt = (2 * o * h + whole / 2) / whole;
    } else {
        felt = ((2 * o - beat) * kMillion + beat * h + whole / 2) / whole;
    }
    // Rounding can reach the next beat: with n = 5, ratio 3 and offset 4, the exact 4.5 rounds to
    // 5 and is pulled back to 4.
    if (felt > beat - 1) felt = beat - 1;
    const u128 result = u128{tick} - o + felt;
    if (result > std::numeric_limits<std::uint64_t>::max()) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(result);
}

}  // namespace

std::expected<void, RhythmError> check_feel(const Feel& feel) {
    if (feel.kind > Feel::kNone) {
        // Built directly because `fail` would leave `feel_kind` at 0 and the message would name
        // the wrong kind.
        return std::unexpected(RhythmError{Kind::UnsupportedFeelKind, feel.kind});
    }
    if (feel.kind == Feel::kSwing &&
        !(std::isfinite(feel.ratio) && feel.ratio >= 1.0f && feel.ratio <= 3.0f)) {
        return fail(Kind::InvalidSwingRatio);
    }
    return {};
}

bool is_compound_meter(std::uint16_t meter) noexcept {
    const unsigned numerator = meter_numerator(meter);
    return meter_denominator(meter) >= 8 && numerator >= 3 && numerator % 3 == 0;
}

std::expected<double, RhythmError> straight_to_felt(const Feel& feel, double position) {
    if (auto ok = check_feel(feel); !ok) return std::unexpected(ok.error());
    return to_felt(long_share(feel), position);
}

std::expected<double, RhythmError> felt_to_straight(const Feel& feel, double position) {
    if (auto ok = check_feel(feel); !ok) return std::unexpected(ok.error());
    return to_straight(long_share(feel), position);
}

std::expected<double, RhythmError> apply_feel_in_meter(const Feel& feel, std::uint16_t meter,
                                                       bool to_straight_direction,
                                                       double position) {
    if (auto ok = check_feel(feel); !ok) return std::unexpected(ok.error());
    if (auto ok = check_meter(meter); !ok) return std::unexpected(ok.error());
    if (!std::isfinite(position)) return fail(Kind::NonFiniteBeatPosition);
    if (is_compound_meter(meter)) return position;

    const double numerator = meter_numerator(meter);
    const double denominator = meter_denominator(meter);
    // Bar and beat lengths are in quarter notes. In 7/8 they are 3.5 and 0.5, so position 3.75
    // lies half a beat into the second bar, and a triplet feel moves it to 3.5 + 0.5 * 2/3 =
    // 3.833.
    const double bar = 4.0 * numerator / denominator;
    const double beat = 4.0 / denominator;
    const double bar_start = std::floor(position / bar) * bar;
    const double in_beats = (position - bar_start) / beat;
    const double d = long_share(feel);
    auto moved = to_straight_direction ? to_straight(d, in_beats) : to_felt(d, in_beats);
    // A huge finite position can overflow when divided by a short bar; the helper then refuses the
    // non-finite value.
    if (!moved) return moved;
    return bar_start + beat * *moved;
}

std::expected<std::uint64_t, RhythmError> apply_feel_to_tick(const Feel& feel, std::uint64_t tick,
                                                             std::uint64_t ticks_per_quarter,
                                                             std::uint16_t meter) {
    if (auto ok = check_feel(feel); !ok) return std::unexpected(ok.error());
    if (auto ok = check_meter(meter); !ok) return std::unexpected(ok.error());
    if (ticks_per_quarter == 0) return fail(Kind::InvalidTickResolution);
    const u128 four_quarters = u128{ticks_per_quarter} * 4;
    const unsigned denominator = meter_denominator(meter);
    // A beat must be a whole number of ticks: 480 per quarter gives 240 for an eighth, while 1 per
    // quarter is refused. Compound meters return only after these checks, so they refuse a bad
    // resolution too.
    if (four_quarters % denominator != 0) return fail(Kind::InvalidTickResolution);
    const u128 beat = four_quarters / denominator;
    if (beat > std::numeric_limits<std::uint64_t>::max()) return fail(Kind::InvalidTickResolution);
    if (is_compound_meter(meter)) return tick;

    const auto beat_ticks = static_cast<std::uint64_t>(beat);
    const std::uint64_t offset = tick % beat_ticks;
    // Passing only the offset keeps the result below `beat_ticks`, so `swing_checked` cannot
    // saturate here and an overflow shows up in the addition below as an error.
    const std::uint64_t felt = swing_checked(feel, offset, beat_ticks);
    std::uint64_t result;
    if (__builtin_add_overflow(tick - offset, felt, &result)) {
        return fail(Kind::InvalidTickResolution);
    }
    return result;
}

std::expected<std::uint64_t, RhythmError> swing_tick_offset(const Feel& feel, std::uint64_t tick,
                                                            std::uint64_t beat_ticks) {
    if (auto ok = check_feel(feel); !ok) return std::unexpected(ok.error());
    if (beat_ticks == 0) return fail(Kind::InvalidTickResolution);
    return swing_checked(feel, tick, beat_ticks);
}

std::expected<Humanizer, RhythmError> new_humanizer(std::uint64_t seed,
                                                    std::uint64_t ticks_per_quarter, float amount,
                                                    float scale) {
    if (!(std::isfinite(amount) && amount >= 0.0f && amount <= 1.0f)) {
        return fail(Kind::InvalidAmount);
    }
    if (!(std::isfinite(scale) && scale >= 0.0f && scale <= 2.0f)) return fail(Kind::InvalidScale);
    if (ticks_per_quarter == 0) return fail(Kind::InvalidResolution);
    // The factor is 1/80: scale 1 at 480 ticks per quarter gives a range of 6 ticks.
    const double range =
        static_cast<double>(scale) * static_cast<double>(ticks_per_quarter) * 0.0125;
    return Humanizer{seed, static_cast<double>(amount), range};
}

double humanize_noise(std::uint64_t seed, std::uint64_t index, std::uint64_t salt) noexcept {
    const std::uint64_t base_word = seed ^ (index * base::kGolden);
    const std::uint64_t a = base::mix(base_word ^ std::rotl(salt, 23));
    // The extra salt separates the second draw from the first; two equal draws would make the sum
    // uniform instead of peaked at 0.
    const std::uint64_t b = base::mix(base_word ^ std::rotl(salt ^ kDrawSalt, 23));
    return base::unit_from_bits(a) + base::unit_from_bits(b) - 1.0;
}

std::int64_t humanize_tick_offset(const Humanizer& humanizer, std::uint64_t index, bool pinned) {
    if (pinned || humanizer.amount == 0.0) return 0;
    const double noise = humanize_noise(humanizer.seed, index, kTimingSalt);
    return base::round_sat<std::int64_t>(noise * humanizer.timing_range * humanizer.amount);
}

std::uint8_t humanize_velocity(const Humanizer& humanizer, std::uint8_t velocity, std::uint8_t cap,
                               std::uint64_t index, std::uint64_t salt, bool ghost) {
    if (velocity == 0 || humanizer.amount == 0.0) return velocity;
    // Velocity 100 gives 25, or 12 for a ghost stroke, before the cap. Velocities below 4 (below 8
    // for a ghost) give 0 and so stay unchanged.
    const unsigned shifted = velocity >> (ghost ? 3 : 2);
    const unsigned spread = shifted < cap ? shifted : cap;
    const double noise = humanize_noise(humanizer.seed, index, salt ^ kVelocitySalt);
    const std::int16_t delta =
        base::round_sat<std::int16_t>(noise * static_cast<double>(spread) * humanizer.amount);
    const int result = static_cast<int>(velocity) + delta;
    // The floor of 1 keeps a quiet note from turning into velocity 0.
    return static_cast<std::uint8_t>(result < 1 ? 1 : (result > 127 ? 127 : result));
}

}  // namespace rhythm
