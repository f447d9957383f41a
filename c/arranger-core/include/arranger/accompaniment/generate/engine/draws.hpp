#pragma once
// The generation engine's arithmetic: deterministic draws from a seed, and the
// rounding and tick conversions every part builder shares.
#include <cmath>
#include <cstdint>

#include "base/mix.hpp"
#include "base/numeric.hpp"

namespace arranger {

// A uniform number in [0, 1) from a 64-bit value: the SplitMix64 finalizer,
// then its top 53 bits.
constexpr double unit(std::uint64_t x) noexcept {
    return base::unit_from_bits(base::mix(x));
}

// floor(n x unit(x)): a choice among n, 0 for n = 0.
inline std::uint64_t pick(std::uint64_t x, std::uint64_t n) noexcept {
    const std::uint64_t chosen =
        base::sat_cast<std::uint64_t>(std::floor(static_cast<double>(n) * unit(x)));
    // Above 2^53 the product can round up to n itself.
    return n == 0 ? 0 : (chosen < n ? chosen : n - 1);
}

// The input of one seeded choice inside a part: the part seed, the salt of
// that use and an index (tick, bar, step or chord) times the golden increment.
constexpr std::uint64_t draw_key(std::uint64_t part_seed, std::uint64_t salt,
                                 std::uint64_t index) noexcept {
    return part_seed ^ salt ^ (index * base::kGolden);
}

constexpr double seeded_unit(std::uint64_t part_seed, std::uint64_t salt,
                             std::uint64_t index) noexcept {
    return unit(draw_key(part_seed, salt, index));
}

// Nearest integer, halves away from zero, saturating (negative values and NaN
// give 0 for unsigned targets).
template <std::integral To, std::floating_point From>
To round_half_away(From value) noexcept {
    return base::round_sat<To>(value);
}

// Milliseconds as ticks before rounding: ms x tempo x ticks per quarter /
// 60000, in double precision and in this order.
constexpr double ms_to_ticks_exact(double ms, float tempo_bpm,
                                   std::uint64_t ticks_per_quarter) noexcept {
    return ms * static_cast<double>(tempo_bpm) * static_cast<double>(ticks_per_quarter) / 60000.0;
}

// Rounded up, saturating: recovery times and hand timing.
inline std::uint64_t ms_to_ticks_ceil(double ms, float tempo_bpm,
                                      std::uint64_t ticks_per_quarter) noexcept {
    return base::sat_cast<std::uint64_t>(
        std::ceil(ms_to_ticks_exact(ms, tempo_bpm, ticks_per_quarter)));
}

// Rounded to nearest, halves away from zero, saturating: legato gaps and
// timing windows.
inline std::uint64_t ms_to_ticks_nearest(double ms, float tempo_bpm,
                                         std::uint64_t ticks_per_quarter) noexcept {
    return base::round_sat<std::uint64_t>(ms_to_ticks_exact(ms, tempo_bpm, ticks_per_quarter));
}

}  // namespace arranger
