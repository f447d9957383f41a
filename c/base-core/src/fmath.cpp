#include "base/fmath.hpp"

#include <cmath>
#include <limits>

namespace base {

float exp2_f32(float x) noexcept {
    if (x != x) return x;
    if (x >= 128.0f) return std::numeric_limits<float>::infinity();
    if (x < -160.0f) return 0.0f;
    // x = n + f with |f| <= 1/2; 2^f = e^(f ln 2) by its Taylor series in
    // double, whose 18 terms leave an error far below one float step. Every
    // operation here is exact or correctly rounded by IEEE 754.
    const double xd = static_cast<double>(x);
    const double n = std::nearbyint(xd);
    const double t = (xd - n) * 0.69314718055994530942;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 18; ++k) {
        term = term * t / static_cast<double>(k);
        sum += term;
    }
    return static_cast<float>(std::ldexp(sum, static_cast<int>(n)));
}

float midi_note_frequency(float note) noexcept {
    return 440.0f * exp2_f32((note - 69.0f) / 12.0f);
}

}  // namespace base
