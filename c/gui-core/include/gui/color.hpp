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

}  // namespace gui
