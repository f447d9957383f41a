/*
 * Computes the pictures of the knob caps pixel by pixel and hands them out as cached prints. A cap
 * kind picks a row of dimensions and colours. Each pixel's distance and angle from the centre then
 * choose a ring of the cap and a brightness offset, which tints that ring's base colour. The
 * generator keeps no state, so a kind always gives the same picture, and it runs only when the
 * context holds no print under that kind's key.
 */
#include "vidid_studio/components/instrument/caps.hpp"

#include <cmath>
#include <cstddef>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "cache.hpp"

namespace vidid_studio {
namespace {

struct CapFace {
    std::uint8_t r, g, b;
    // A share of the image's half-width of 68 pixels: 0.74 puts the edge of the face about 50
    // pixels from the centre.
    double face_radius;  // f
    int ribs;            // n
    double lift;         // L
    // Read only on the turned-face path, where it weakens the two highlights.
    bool matte;          // flag A
    bool turned;         // flag B
};

// Rows are indexed by cap kind, and skirt_color and the pointers in paint_knob_cap select by the
// same numbers, so a row cannot move alone. A row left out at the end would still compile, filled
// with zeros.
constexpr CapFace kFaces[kCapKindCount] = {
    {35, 36, 38, 0.74, 29, -0.065, true, false},     // black, knurled skirt, matte face
    {35, 36, 38, 0.89, 29, -0.065, true, false},     // black, wide face
    {244, 224, 174, 0.62, 11, -0.12, false, false},  // cream on a black eleven-lobe skirt
    {236, 189, 116, 0.82, 52, -0.12, false, true},   // turned gold, black ribbed skirt
    {199, 203, 208, 0.82, 52, -0.12, false, true},   // turned silver, silver skirt
    {255, 237, 209, 0.74, 29, -0.12, false, false},  // cream, cream skirt
    {56, 65, 80, 0.74, 52, -0.065, true, true},      // turned navy, black skirt
    {178, 182, 181, 0.62, 52, -0.12, false, true},   // small turned silver, black skirt
    {220, 81, 51, 0.89, 52, -0.12, false, false},    // red
    {191, 196, 197, 0.89, 0, -0.12, false, true},    // turned silver, dark ring, light rim
    {35, 36, 38, 0.89, 11, -0.065, true, false},     // black eleven-lobe
    {37, 126, 116, 0.77, 15, -0.065, true, false},   // teal fifteen-lobe
    {133, 44, 70, 0.77, 15, -0.065, true, false},    // burgundy fifteen-lobe
    {237, 155, 39, 0.89, 52, -0.12, false, false},   // amber
    {238, 226, 220, 0.68, 21, -0.12, false, false},  // off-white
    {205, 141, 101, 0.68, 52, -0.12, false, true},   // turned copper, black skirt
};

gui::Color32 skirt_color(CapKind kind, const CapFace& face) {
    switch (kind) {
        case 4:
        case 5:
        case 8:
        case 11:
        case 12:
        case 13:
        case 14:
            return gui::Color32::opaque(face.r, face.g, face.b);
        case 9:
            return gui::Color32::opaque(173, 179, 182);
        default:
            return gui::Color32::opaque(32, 33, 35);
    }
}

// The base colour lightened (c >= 0) or darkened by |c|, at most fully.
gui::Color32 shade(gui::Color32 base, double c) {
    // A channel of 100 becomes 131 at c = 0.2, a fifth of the way to 255, and 80 at c = -0.2.
    const double t = std::min(std::fabs(c), 1.0);
    const double target = c >= 0.0 ? 255.0 : 0.0;
    const auto ch = [&](std::uint8_t x) {
        const double v = static_cast<double>(x);
        return base::round_sat<std::uint8_t>(v + (target - v) * t);
    };
    return gui::Color32::opaque(ch(base.r), ch(base.g), ch(base.b));
}

}  // namespace

gui::ColorImage generate_cap_image(CapKind requested) {
    // A kind past the table draws as kind 0, which keeps the index in range.
    const CapKind kind = requested < kCapKindCount ? requested : 0;
    const CapFace& face = kFaces[kind];
    const gui::Color32 own = gui::Color32::opaque(face.r, face.g, face.b);
    const gui::Color32 skirt = skirt_color(kind, face);
    const double n = static_cast<double>(face.ribs);
    const bool kind9 = kind == 9;
    gui::ColorImage image;
    image.width = kCapImageSize;
    image.height = kCapImageSize;
    image.pixels.assign(static_cast<std::size_t>(kCapImageSize * kCapImageSize),
                        gui::Color32::transparent());
    for (std::uint64_t l = 0; l < kCapImageSize; ++l) {
        const double y = (static_cast<double>(l) + 0.5) / 68.0 - 1.0;
        for (std::uint64_t i = 0; i < kCapImageSize; ++i) {
            const double x = (static_cast<double>(i) + 0.5) / 68.0 - 1.0;
            const double rho = base::hypot_f64(x, y);
            const double theta = base::atan2_f64(y, x);
            const double v = base::cos_f64(n * theta);
            // With no ribs the cosine stays 1 and the edge is a circle of radius 0.997. Eleven
            // lobes swing between 0.922 and 0.998, still inside the image.
            const double outline = face.ribs == 11 ? 0.96 + 0.038 * v : 0.985 + 0.012 * v;
            if (rho >= outline) continue;
            const double h = -0.42 * x - 0.9 * y;  // light from the upper left
            // The even power makes two narrow streaks on opposite sides, at theta = -0.7 and half
            // a turn away.
            const double q = base::pow_f64(base::cos_f64(theta + 0.7), 12.0);
            double c = 0.0;
            gui::Color32 base_color = own;
            // Bands are tested from the outside in and the first match wins. The dark ring of kind
            // 9 must come before the skirt, whose test would claim the same radii.
            if (rho > outline - 0.035) {
                c = 0.48 * h - 0.2;  // rim
                base_color = skirt;
            } else if (kind9 && rho >= 0.89 && rho < 0.93) {
                c = -0.7;  // the dark ring
                base_color = skirt;
            } else if (rho > face.face_radius) {
                c = 0.11 * q + 0.44 * h + 0.19 * v - 0.2;  // skirt
                base_color = skirt;
            } else if (rho > face.face_radius - 0.045) {
                c = 0.65 * h + 0.07;  // bevel
            } else if (face.turned) {
                double d = 0.0;
                if (kind9) {
                    d = -0.26 * base::sin_f64(4.0 * theta + 0.35) + 0.46 * q + 0.11;
                } else {
                    const double w = face.matte ? 0.09 : 0.19;
                    const double qq = face.matte ? 0.18 : 0.49;
                    d = w * base::pow_f64(base::cos_f64(theta - 0.9), 6.0) + qq * q - 0.19;
                }
                // The first term draws concentric grooves 2 * pi / 95 = 0.066 apart, about 4.5
                // pixels.
                c = 0.037 * base::cos_f64(95.0 * rho) + 0.13 * h + d;
            } else {
                c = 0.15 * h + 0.11 * (1.0 - rho) + face.lift;  // plain face
            }
            image.pixels[static_cast<std::size_t>(l * kCapImageSize + i)] = shade(base_color, c);
        }
    }
    return image;
}

std::shared_ptr<const vidid::Print> cap_texture(const gui::Painter& painter, CapKind kind) {
    return detail::cached_print(painter.context(), "cap", kind,
                                [kind] { return generate_cap_image(kind); });
}

}  // namespace vidid_studio
