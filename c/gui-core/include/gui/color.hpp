#pragma once
#include <cstdint>

namespace gui {

// A colour with premultiplied alpha: red, green and blue are already
// multiplied by alpha / 255, so no channel should exceed alpha.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    static constexpr Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                           std::uint8_t a) {
        return {r, g, b, a};
    }
    // From straight (unmultiplied) components: each channel becomes
    // c x a / 255, rounded half up.
    static constexpr Color32 from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                               std::uint8_t a) {
        return {multiply(r, a), multiply(g, a), multiply(b, a), a};
    }
    static constexpr Color32 opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {r, g, b, 255};
    }
    static constexpr Color32 transparent() { return {}; }

    // The straight components (channel x 255 / alpha, rounded half up); a
    // channel above alpha counts as alpha. Alpha 0 gives all 0.
    constexpr Color32 to_unmultiplied() const {
        return {divide(r, a), divide(g, a), divide(b, a), a};
    }

    static constexpr std::uint8_t multiply(std::uint8_t c, std::uint8_t a) {
        return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127u) / 255u);
    }
    static constexpr std::uint8_t divide(std::uint8_t c, std::uint8_t a) {
        if (a == 0) return 0;
        const unsigned cc = c > a ? a : c;
        return static_cast<std::uint8_t>((cc * 255u + a / 2u) / a);
    }

    friend bool operator==(const Color32&, const Color32&) = default;
};

// A colour in linear light with premultiplied alpha, four floats 0..1 (a
// colour channel may exceed alpha: additive light).
struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // Each colour byte (premultiplied, sRGB-encoded) through the exact sRGB
    // transfer to linear light; alpha is byte / 255.
    static Rgba from(Color32 c);
    // Back the same way: each channel encoded, times 255, rounded to nearest
    // and clamped to 0..255.
    Color32 to_color32() const;
    Rgba operator*(float factor) const { return {r * factor, g * factor, b * factor, a * factor}; }
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The colour with all four channels scaled by `factor` in linear light.
Color32 scale_linear(Color32 c, float factor);

// The sRGB transfer of one channel value 0..1 (exact curve, not an approximation).
float linear_from_srgb(float encoded);
float srgb_from_linear(float linear);

}  // namespace gui
