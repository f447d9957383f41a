#pragma once
// Colour arithmetic shared by the artwork generators: linear-light RGB,
// smooth steps and the conversion to 8-bit sRGB.
#include <algorithm>
#include <cstdint>

#include "base/fmath.hpp"
#include "base/numeric.hpp"

namespace artwork::shading {

struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}

inline double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Linear light to an 8-bit sRGB byte.
inline std::uint8_t encode(double linear) {
    const double v = std::clamp(linear, 0.0, 1.0);
    const double srgb = v <= 0.0031308 ? 12.92 * v : 1.055 * base::pow_f64(v, 1.0 / 2.4) - 0.055;
    return base::sat_cast<std::uint8_t>(srgb * 255.0 + 0.5);
}

}  // namespace artwork::shading
