/*
 * Paints the player print pixel by pixel and encodes RGBA pixels as a PNG in memory. Each pixel is
 * worked out in linear light from its own coordinates, layered from the stage through the drum
 * head and rim to the glow and grain, and converted to sRGB bytes last. No state passes between
 * pixels. The encoder is independent of the painter and takes any buffer whose size matches the
 * given dimensions.
 */
#include "artwork/player_print.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numbers>

#include "base/fmath.hpp"
#include "base/mix.hpp"
#include "base/numeric.hpp"
#include "shading.hpp"

namespace artwork {

namespace {

using shading::encode;
using shading::Rgb;
using shading::smoothstep;

// A value in [-1, 1) from SplitMix64 for one pixel and one salt.
double grain(std::uint64_t index, std::uint64_t salt) {
    // The result depends only on index and salt, so the order of painting does not matter and each
    // salt gives its own pattern.
    return base::unit_from_bits(base::mix(salt ^ (index * base::kGolden))) * 2.0 - 1.0;
}

}  // namespace

std::vector<std::uint8_t> player_print_pixels() {
    constexpr double kW = kPlayerPrintWidth;
    constexpr double kH = kPlayerPrintHeight;
    // The drum head: an ellipse seen from above the stage, its centre low
    // and right of the middle.
    constexpr double kHeadX = 0.56 * kW;
    constexpr double kHeadY = 0.70 * kH;
    constexpr double kHeadRx = 0.46 * kW;
    // Both radii scale with the width, about 353 by 207 pixels, so the ellipse keeps its shape if
    // only the height changes.
    constexpr double kHeadRy = 0.27 * kW;
    // The spot: warm light from above the upper left.
    constexpr double kSpotX = 0.34 * kW;
    constexpr double kSpotY = 0.18 * kH;
    const Rgb shadow{0.010, 0.006, 0.005};
    const Rgb warm{1.00, 0.52, 0.20};
    const Rgb hot{1.00, 0.83, 0.56};
    const Rgb skin{0.62, 0.46, 0.30};
    const Rgb hoop{0.07, 0.025, 0.015};
    constexpr std::uint64_t kGrainSalt = base::salt("PRINT");
    constexpr std::uint64_t kFleckSalt = base::salt("FLECK");

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kPlayerPrintWidth) *
                                   kPlayerPrintHeight * 4);
    for (std::uint32_t y = 0; y < kPlayerPrintHeight; ++y) {
        for (std::uint32_t x = 0; x < kPlayerPrintWidth; ++x) {
            const double px = static_cast<double>(x) + 0.5;
            const double py = static_cast<double>(y) + 0.5;
            const std::uint64_t index = static_cast<std::uint64_t>(y) * kPlayerPrintWidth + x;

            // Stage light: a soft cone plus a wide falloff.
            const double sx = (px - kSpotX) / (0.55 * kW);
            const double sy = (py - kSpotY) / (0.75 * kH);
            const double spot_d2 = sx * sx + sy * sy;
            // The larger factor makes the spot fall off faster: at spot_d2 = 1 it is about 0.07
            // while the haze is still about 0.50.
            const double spot = base::exp_f64(-2.6 * spot_d2);
            const double haze = base::exp_f64(-0.7 * spot_d2);

            // Drum head: normalised elliptic radius, rings on the skin,
            // and the dark hoop at the rim.
            const double hx = (px - kHeadX) / kHeadRx;
            const double hy = (py - kHeadY) / kHeadRy;
            // rho is 0 at the centre and 1 on the ellipse, whatever the direction.
            const double rho = base::hypot_f64(hx, hy);
            const double inside = 1.0 - smoothstep(0.96, 1.0, rho);
            // The cosine repeats every 2/38 of rho, which gives 19 rings from centre to edge.
            const double rings = 0.5 + 0.5 * base::cos_f64(rho * 38.0 * std::numbers::pi);
            const double ring_weight = 0.10 + 0.10 * smoothstep(0.15, 0.9, rho);
            // The rim is full from 0.96 to 1.02, so it covers the band where the head fades out.
            const double rim = smoothstep(0.93, 0.96, rho) * (1.0 - smoothstep(1.02, 1.05, rho));
            const double centre_dot = 1.0 - smoothstep(0.10, 0.14, rho);

            Rgb c = shadow + warm * (0.035 * haze);
            Rgb head = skin * (0.25 + 0.75 * spot) * (1.0 - ring_weight * rings);
            head = head + hot * (0.35 * spot * spot);
            head = head * (1.0 - 0.35 * centre_dot);
            // The order matters: the head replaces the stage, the rim then covers the head's edge,
            // and the glow is added over both.
            c = c * (1.0 - inside) + head * inside;
            c = c * (1.0 - rim) + (hoop + hot * (0.30 * spot * spot)) * rim;
            c = c + hot * (0.22 * spot * spot * spot);

            // Fine grain, a little stronger in the shadows, and rare flecks.
            const double g = grain(index, kGrainSalt);
            // The grain's amplitude runs from 0.045 in full haze towards 0.095 in the dark, so
            // shade stays positive.
            const double shade = 1.0 + g * (0.045 + 0.05 * (1.0 - haze));
            c = c * shade;
            // The threshold leaves 0.0015 of a range 2 wide, about 0.075% of the pixels, or
            // roughly 295 in the picture.
            if (grain(index, kFleckSalt) > 0.9985) c = c + hot * 0.08;

            std::uint8_t* out = &rgba[static_cast<std::size_t>(index) * 4];
            // Sums above 1 are allowed up to here; encode() clamps them.
            out[0] = encode(c.r);
            out[1] = encode(c.g);
            out[2] = encode(c.b);
            out[3] = 255;
        }
    }
    return rgba;
}

namespace {

void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
    // The io pointer is the vector that encode_rgba_png() registers with png_set_write_fn().
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// With a null flush callback libpng would use its default, which treats the io pointer as a FILE.
void flush_nothing(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encode_rgba_png(const std::vector<std::uint8_t>& rgba,
                                          std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out;
    // The row pointers below index straight into rgba, so its size must match exactly: 768 x 512
    // needs 1,572,864 bytes.
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4 || width == 0 || height == 0) {
        return out;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return out;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    // Built before setjmp, because a longjmp out of libpng would skip the destructors of objects
    // created after it.
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(&rgba[static_cast<std::size_t>(y) * width * 4]);
    }
    // libpng's default error handler jumps back here. The result is a fresh empty vector, since
    // out may already hold part of a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, write_to_vector, flush_nothing);
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace artwork
