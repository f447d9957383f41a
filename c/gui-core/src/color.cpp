/*
 * Converts between 8-bit sRGB colours and linear float ones, so that scaling works on light rather
 * than on encoded values. Alpha is not encoded: it is only divided by 255 on the way in and
 * multiplied back on the way out.
 */
#include "gui/color.hpp"

#include "base/fmath.hpp"
#include "base/numeric.hpp"

namespace gui {

float linear_from_srgb(float encoded) {
    const double c = static_cast<double>(encoded);
    // The negated test also sends NaN down the straight part, and pow gets no negative base.
    if (!(c > 0.04045)) return static_cast<float>(c / 12.92);
    return static_cast<float>(base::pow_f64((c + 0.055) / 1.055, 2.4));
}

float srgb_from_linear(float linear) {
    const double l = static_cast<double>(linear);
    if (!(l > 0.0031308)) return static_cast<float>(l * 12.92);
    return static_cast<float>(1.055 * base::pow_f64(l, 1.0 / 2.4) - 0.055);
}

namespace {

float channel(std::uint8_t byte) {
    return linear_from_srgb(static_cast<float>(byte) / 255.0f);
}

std::uint8_t byte_of(float unit) {
    // round_sat saturates (NaN gives 0), which is the clamp to 0..255.
    return base::round_sat<std::uint8_t>(unit * 255.0f);
}

}  // namespace

Rgba Rgba::from(Color32 c) {
    return {channel(c.r), channel(c.g), channel(c.b), static_cast<float>(c.a) / 255.0f};
}

Color32 Rgba::to_color32() const {
    return {byte_of(srgb_from_linear(r)), byte_of(srgb_from_linear(g)),
            byte_of(srgb_from_linear(b)), byte_of(a)};
}

Color32 scale_linear(Color32 c, float factor) {
    return (Rgba::from(c) * factor).to_color32();
}

}  // namespace gui
