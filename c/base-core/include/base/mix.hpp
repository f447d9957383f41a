#pragma once
#include <cstdint>
#include <string_view>

namespace base {

// The golden-ratio increment of SplitMix64.
inline constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// The SplitMix64 finalizer. Every deterministic draw in the system goes
// through this one function; each caller composes its own input from a seed,
// an index times kGolden and a salt word.
constexpr std::uint64_t mix(std::uint64_t x) noexcept {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

// The top 53 bits of x as a double in [0, 1). No mixing.
constexpr double unit_from_bits(std::uint64_t x) noexcept {
    return static_cast<double>(x >> 11) * 0x1.0p-53;
}

// A short ASCII word read as a big-endian number: salt("TIME") = 0x54494D45.
// Words of up to eight bytes are accepted.
consteval std::uint64_t salt(std::string_view word) {
    if (word.size() > 8) throw "salt words hold at most eight bytes";
    std::uint64_t value = 0;
    for (char c : word) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

}  // namespace base
