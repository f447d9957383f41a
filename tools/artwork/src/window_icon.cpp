#include "artwork/window_icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "shading.hpp"

namespace artwork {

namespace {

using shading::encode;
using shading::Rgb;
using shading::smoothstep;

Rgb mix(Rgb under, Rgb over, double amount) {
    return under * (1.0 - amount) + over * amount;
}

// The share of a pixel covered by a shape whose signed distance (in pixels,
// negative inside) at the pixel's centre is `d`.
double coverage(double d) {
    return std::clamp(0.5 - d, 0.0, 1.0);
}

// Signed distance to a rectangle centred on (cx, cy) with half extents hw,
// hh and corners rounded by r.
double rounded_box(double px, double py, double cx, double cy, double hw, double hh, double r) {
    const double qx = std::abs(px - cx) - (hw - r);
    const double qy = std::abs(py - cy) - (hh - r);
    const double outside = base::hypot_f64(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// A stick lying on the drum: a capsule from its butt to its tip that narrows
// towards the tip, ending in a round bead.
struct Stick {
    double ax, ay;  // butt
    double bx, by;  // tip
};

constexpr double kButtRadius = 24.0;
constexpr double kTipRadius = 15.0;
constexpr double kBeadRadius = 20.0;
constexpr double kBeadOffset = 10.0;

struct StickSample {
    double distance = 0.0;
    // The surface normal facing the viewer (z towards the eye).
    double nx = 0.0, ny = 0.0, nz = 1.0;
};

StickSample sample_stick(const Stick& s, double px, double py) {
    const double dx = s.bx - s.ax;
    const double dy = s.by - s.ay;
    const double length = base::hypot_f64(dx, dy);
    const double ux = dx / length;
    const double uy = dy / length;
    const double t = std::clamp(((px - s.ax) * ux + (py - s.ay) * uy) / length, 0.0, 1.0);
    const double radius = kButtRadius + (kTipRadius - kButtRadius) * t;
    const double ox = px - (s.ax + dx * t);
    const double oy = py - (s.ay + dy * t);
    const double shaft = base::hypot_f64(ox, oy) - radius;

    const double cx = s.bx + ux * kBeadOffset;
    const double cy = s.by + uy * kBeadOffset;
    const double bead = base::hypot_f64(px - cx, py - cy) - kBeadRadius;

    StickSample out;
    if (bead < shaft) {
        out.distance = bead;
        const double nx = std::clamp((px - cx) / kBeadRadius, -1.0, 1.0);
        const double ny = std::clamp((py - cy) / kBeadRadius, -1.0, 1.0);
        const double planar = std::min(nx * nx + ny * ny, 1.0);
        out.nx = nx;
        out.ny = ny;
        out.nz = std::sqrt(1.0 - planar);
    } else {
        out.distance = shaft;
        // Across the shaft only: a cylinder.
        const double across = std::clamp((ox * -uy + oy * ux) / radius, -1.0, 1.0);
        out.nx = across * -uy;
        out.ny = across * ux;
        out.nz = std::sqrt(1.0 - across * across);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> window_icon_pixels() {
    constexpr double kS = kWindowIconSize;
    // The tile: 864 wide, rounded corners, a soft shadow below it.
    constexpr double kTileCentre = 0.5 * kS;
    constexpr double kTileHalf = 432.0;
    constexpr double kTileRadius = 200.0;
    constexpr double kTileShadowDrop = 18.0;
    // The drum head seen from above, its hoop in the accent colour.
    constexpr double kDrumX = 512.0;
    constexpr double kDrumY = 556.0;
    constexpr double kHeadRadius = 292.0;
    constexpr double kHoopRadius = 330.0;
    // The stage light: from above the upper left.
    constexpr double kSpotX = 0.32 * kS;
    constexpr double kSpotY = 0.14 * kS;
    // Light direction for the sticks and the hoop (towards the light).
    constexpr double kLightX = -0.50;
    constexpr double kLightY = -0.60;
    constexpr double kLightZ = 0.62;

    const Rgb shadow{0.011, 0.008, 0.007};
    const Rgb warm{1.00, 0.52, 0.20};
    const Rgb hot{1.00, 0.83, 0.56};
    const Rgb skin{0.62, 0.46, 0.30};
    const Rgb accent{1.00, 0.184, 0.136};  // (255, 119, 103) in linear light
    const Rgb maple{0.70, 0.42, 0.18};

    const Stick sticks[2] = {{262.0, 186.0, 494.0, 748.0}, {762.0, 186.0, 530.0, 748.0}};
    const double light_len = std::sqrt(kLightX * kLightX + kLightY * kLightY + kLightZ * kLightZ);
    const double lx = kLightX / light_len;
    const double ly = kLightY / light_len;
    const double lz = kLightZ / light_len;
    // The half vector between the light and the eye (0, 0, 1).
    const double h_len = std::sqrt(lx * lx + ly * ly + (lz + 1.0) * (lz + 1.0));
    const double hx = lx / h_len;
    const double hy = ly / h_len;
    const double hz = (lz + 1.0) / h_len;

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWindowIconSize) * kWindowIconSize * 4);
    for (std::uint32_t y = 0; y < kWindowIconSize; ++y) {
        for (std::uint32_t x = 0; x < kWindowIconSize; ++x) {
            const double px = static_cast<double>(x) + 0.5;
            const double py = static_cast<double>(y) + 0.5;

            const double tile_d =
                rounded_box(px, py, kTileCentre, kTileCentre, kTileHalf, kTileHalf, kTileRadius);
            const double shadow_d = rounded_box(px, py - kTileShadowDrop, kTileCentre, kTileCentre,
                                                kTileHalf, kTileHalf, kTileRadius);
            const double tile_alpha = coverage(tile_d);
            const double shadow_alpha = 0.55 * (1.0 - smoothstep(-30.0, 36.0, shadow_d));
            const double alpha = tile_alpha + shadow_alpha * (1.0 - tile_alpha);
            std::uint8_t* out =
                &rgba[(static_cast<std::size_t>(y) * kWindowIconSize + x) * std::size_t{4}];
            if (tile_alpha <= 0.0) {
                out[0] = 0;
                out[1] = 0;
                out[2] = 0;
                out[3] = base::sat_cast<std::uint8_t>(alpha * 255.0 + 0.5);
                continue;
            }

            // The stage: dark, with a warm haze and the spot's glow.
            const double sx = (px - kSpotX) / (0.60 * kS);
            const double sy = (py - kSpotY) / (0.80 * kS);
            const double spot_d2 = sx * sx + sy * sy;
            const double spot = base::exp_f64(-2.6 * spot_d2);
            const double haze = base::exp_f64(-0.7 * spot_d2);
            Rgb c = shadow + warm * (0.022 * haze) + hot * (0.012 * spot);
            // A thin light along the tile's upper edge.
            const double rim_d = (tile_d + 2.5) / 1.6;
            const double top = std::clamp(1.0 - (py - 80.0) / 520.0, 0.0, 1.0);
            c = c + hot * (0.10 * base::exp_f64(-rim_d * rim_d) * top);

            // The drum's shadow on the stage.
            const double drum_shadow_d =
                base::hypot_f64(px - (kDrumX + 8.0), py - (kDrumY + 22.0)) - kHoopRadius;
            c = c * (1.0 - 0.6 * (1.0 - smoothstep(-10.0, 46.0, drum_shadow_d)));

            // The hoop: rounded across its width, lit from the upper left,
            // with a specular line where it faces the light.
            const double dx = px - kDrumX;
            const double dy = py - kDrumY;
            const double dist = base::hypot_f64(dx, dy);
            const double nx = dist > 0.0 ? dx / dist : 0.0;
            const double ny = dist > 0.0 ? dy / dist : 0.0;
            const double facing = std::clamp((nx * kLightX + ny * kLightY) / 0.781, -1.0, 1.0);
            const double across =
                std::clamp((dist - kHeadRadius) / (kHoopRadius - kHeadRadius), 0.0, 1.0);
            const double bevel = 0.70 + 0.40 * base::sin_f64(std::numbers::pi * across);
            const double gleam_t = (across - 0.40) / 0.20;
            const double gleam =
                base::pow_f64(std::max(facing, 0.0), 10.0) * base::exp_f64(-gleam_t * gleam_t);
            Rgb hoop = accent * ((0.40 + 0.40 * (0.5 * facing + 0.5)) * bevel);
            hoop = hoop + hot * (0.55 * gleam);
            c = mix(c, hoop, coverage(dist - kHoopRadius));

            // The head: the spot on the skin, faint rings, a darker centre
            // and a shade where it meets the hoop.
            const double rho = dist / kHeadRadius;
            const double hlx = (px - (kDrumX - 120.0)) / (1.1 * kHeadRadius);
            const double hly = (py - (kDrumY - 140.0)) / (1.1 * kHeadRadius);
            const double head_spot = base::exp_f64(-1.6 * (hlx * hlx + hly * hly));
            const double rings = 0.5 + 0.5 * base::cos_f64(rho * 22.0 * std::numbers::pi);
            const double ring_weight = 0.06 + 0.06 * smoothstep(0.2, 0.95, rho);
            const double centre_dot = 1.0 - smoothstep(0.10, 0.13, rho);
            Rgb head = skin * ((0.30 + 0.70 * head_spot) * (1.0 - ring_weight * rings));
            head = head + hot * (0.38 * head_spot * head_spot);
            head = head * ((1.0 - 0.30 * centre_dot) * (1.0 - 0.40 * smoothstep(0.86, 1.0, rho)));
            c = mix(c, head, coverage(dist - kHeadRadius));
            // The seam between head and hoop.
            const double seam = (dist - kHeadRadius) / 2.5;
            c = c * (1.0 - 0.6 * base::exp_f64(-seam * seam));

            // The sticks: both shadows first, then the left stick, the right
            // stick's shadow over it, and the right stick on top.
            double stick_shadow[2];
            for (int i = 0; i < 2; ++i) {
                const StickSample s = sample_stick(sticks[i], px - 14.0, py - 20.0);
                stick_shadow[i] = 1.0 - 0.5 * (1.0 - smoothstep(-6.0, 22.0, s.distance));
            }
            c = c * (stick_shadow[0] * stick_shadow[1]);
            for (int i = 0; i < 2; ++i) {
                const StickSample s = sample_stick(sticks[i], px, py);
                const double cover = coverage(s.distance);
                if (i == 1) {
                    // The right stick's shadow on the left stick.
                    const double on_left = coverage(sample_stick(sticks[0], px, py).distance);
                    c = mix(c, c * stick_shadow[1], on_left);
                }
                if (cover <= 0.0) continue;
                const double diffuse = std::max(0.0, s.nx * lx + s.ny * ly + s.nz * lz);
                const double specular =
                    base::pow_f64(std::max(0.0, s.nx * hx + s.ny * hy + s.nz * hz), 30.0);
                const Rgb wood = maple * (0.22 + 0.85 * diffuse) + hot * (0.45 * specular);
                c = mix(c, wood, cover);
            }

            // Straight colour over the tile's shadow (black).
            const double k = tile_alpha / alpha;
            out[0] = encode(c.r * k);
            out[1] = encode(c.g * k);
            out[2] = encode(c.b * k);
            out[3] = base::sat_cast<std::uint8_t>(alpha * 255.0 + 0.5);
        }
    }
    return rgba;
}

}  // namespace artwork
