#pragma once
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace base {

// Saturating integer arithmetic: the result clamps to the type's range.
template <std::integral T>
constexpr T sat_add(T a, T b) noexcept {
    T r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    if constexpr (std::is_signed_v<T>) {
        return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    } else {
        return std::numeric_limits<T>::max();
    }
}

template <std::integral T>
constexpr T sat_sub(T a, T b) noexcept {
    T r;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    if constexpr (std::is_signed_v<T>) {
        return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    } else {
        return T{0};
    }
}

template <std::integral T>
constexpr T sat_mul(T a, T b) noexcept {
    T r;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    if constexpr (std::is_signed_v<T>) {
        return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    } else {
        return std::numeric_limits<T>::max();
    }
}

// Integer conversion to a narrower or other-signed type, clamped to its range.
template <std::integral To, std::integral From>
constexpr To sat_narrow(From v) noexcept {
    if (std::cmp_less(v, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (std::cmp_greater(v, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

// The one float-to-integer conversion: truncates toward zero, clamps to the
// target's range, and gives 0 for NaN. A plain cast of NaN or of an
// out-of-range value is undefined behaviour.
template <std::integral To, std::floating_point From>
constexpr To sat_cast(From v) noexcept {
    if (v != v) return To{0};
    constexpr long double lo = static_cast<long double>(std::numeric_limits<To>::min());
    constexpr long double hi = static_cast<long double>(std::numeric_limits<To>::max());
    const long double w = static_cast<long double>(v);
    if (w <= lo) return std::numeric_limits<To>::min();
    if (w >= hi) return std::numeric_limits<To>::max();
    return static_cast<To>(w);
}

// Rounds to the nearest integer with halves away from zero, then saturates
// (NaN gives 0).
template <std::integral To, std::floating_point From>
To round_sat(From v) noexcept {
    return sat_cast<To>(std::round(v));
}

// True when two floats have the same bits: equal tempos and levels as stored,
// where == would call 0.0 and -0.0 equal and NaN unequal to itself.
constexpr bool same_bits(float a, float b) noexcept {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// True for a finite value in 0..=1 (NaN and infinities are not).
constexpr bool unit_interval(float value) noexcept {
    return value >= 0.0f && value <= 1.0f;
}

// True when low <= value <= high, compared as the integers they are (no
// conversion between signed and unsigned).
template <std::integral T, std::integral L, std::integral H>
constexpr bool within(T value, L low, H high) noexcept {
    return std::cmp_greater_equal(value, low) && std::cmp_less_equal(value, high);
}

// `value` modulo 12 in 0..=11, also for negative values (-1 gives 11).
constexpr int mod12(int value) noexcept {
    const int r = value % 12;
    return r < 0 ? r + 12 : r;
}

// The IEEE-754 total order of floats as a signed key: -NaN < -inf < ... < -0
// < +0 < ... < inf < NaN. Comparing keys is a strict weak order on every
// float, NaN included.
constexpr std::int32_t float_total_order_key(float value) noexcept {
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace base
