/*
 * Composites rows of premultiplied pixels in place with SSE4.1, taking the source from another
 * row, a tinted row, a tinted float gradient or one solid colour. Pixels are widened to 16-bit
 * lanes two at a time, blended there and packed back to bytes; solid colours that need no
 * multiplication go four at a time. Leftover pixels use the one-pixel forms of lanes.hpp, whose
 * arithmetic is the same, so results match across the seam. The CPU must support SSE4.1.
 */
#include "dovavu_zir/color/sse41.hpp"

#include <immintrin.h>

#include "lanes.hpp"

#define SSE41_TARGET __attribute__((target("sse4.1")))

namespace dovavu_zir::sse41 {

namespace {

// Two pixels from memory widened to eight 16-bit lanes.
SSE41_TARGET inline __m128i load2(const std::uint32_t* p) {
    // Loads exactly eight bytes, so a block of two at the very end of a row reads nothing beyond
    // it.
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The pack clips sums above 255. It fills both halves with the same two pixels, and just the low
// eight bytes are written.
SSE41_TARGET inline void store2(std::uint32_t* p, __m128i lanes16) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lanes16, lanes16));
}

// Each pixel's alpha lane (lanes 3 and 7) copied into its four lanes.
SSE41_TARGET inline __m128i alpha2(__m128i v) {
    const __m128i pick = _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    return _mm_shuffle_epi8(v, pick);
}

// min(255, p + mul255(d, 255 − p alpha)) before the saturating pack.
SSE41_TARGET inline __m128i over2(__m128i p, __m128i d) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha2(p));
    // With p channel 100, p alpha 128 and d = 200, the inverse is 127, the scaled destination
    // (25528·257) >> 16 = 100, and the sum 200.
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, inverse), _mm_set1_epi16(128));
    return _mm_add_epi16(p, _mm_mulhi_epu16(t, _mm_set1_epi16(257)));
}

SSE41_TARGET inline __m128i mul255_2(__m128i a, __m128i b) {
    // The product plus 128 can reach 65153, past the signed 16-bit range, so the high half must
    // come from the unsigned multiply.
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

}  // namespace

SSE41_TARGET void over_row(std::span<const std::uint32_t> source,
                           std::span<std::uint32_t> destination) {
    lanes::check_same_length(source.size(), destination.size());
    const std::size_t n = source.size();
    const std::uint32_t* s = source.data();
    std::uint32_t* d = destination.data();
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) store2(d + i, over2(load2(s + i), load2(d + i)));
    for (; i < n; ++i) d[i] = lanes::over_pixel(s[i], d[i]);
}

SSE41_TARGET void tint_over_row(std::span<const std::uint32_t> source, std::uint32_t tint,
                                std::span<std::uint32_t> destination) {
    lanes::check_same_length(source.size(), destination.size());
    const std::size_t n = source.size();
    const std::uint32_t* s = source.data();
    std::uint32_t* d = destination.data();
    const __m128i tint16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
    std::size_t i = 0;
    // Tint first, then composite: over2 reads the alpha that the tint has already scaled.
    for (; i + 2 <= n; i += 2) store2(d + i, over2(mul255_2(tint16, load2(s + i)), load2(d + i)));
    for (; i < n; ++i) d[i] = lanes::over_pixel(lanes::tint_pixel(tint, s[i]), d[i]);
}

// Reads the colour of the first pixel from gradient.color and leaves there the colour one step
// past the last, ready for the next stretch of the row. An empty destination leaves it unchanged.
SSE41_TARGET void gradient_over_row(std::uint32_t tint, Gradient& gradient,
                                    std::span<std::uint32_t> destination) {
    const std::size_t n = destination.size();
    std::uint32_t* d = destination.data();
    const __m128i tint16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
    const __m128 step = _mm_loadu_ps(gradient.step.data());
    __m128 color = _mm_loadu_ps(gradient.color.data());
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        // The colour advances by one float addition per pixel, as at every level.
        const __m128i first = lanes::channel_bytes_epi32(color);
        color = _mm_add_ps(color, step);
        const __m128i second = lanes::channel_bytes_epi32(color);
        color = _mm_add_ps(color, step);
        // The channel values are already 0..255, so the signed 32-to-16-bit pack alters none of
        // them.
        const __m128i p = mul255_2(tint16, _mm_packs_epi32(first, second));
        store2(d + i, over2(p, load2(d + i)));
    }
    for (; i < n; ++i) {
        lanes::gradient_pixel(color, lanes::tint_epi16(tint), d + i);
        color = _mm_add_ps(color, step);
    }
    _mm_storeu_ps(gradient.color.data(), color);
}

SSE41_TARGET void solid_over_row(std::uint32_t color, std::span<std::uint32_t> destination) {
    const std::size_t n = destination.size();
    std::uint32_t* d = destination.data();
    const std::uint32_t alpha = color >> 24;
    const __m128i k = _mm_set1_epi32(static_cast<int>(color));
    std::size_t i = 0;
    // An opaque colour replaces the destination, so no pixel is read.
    if (alpha == 255u) {
        for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), k);
        for (; i < n; ++i) d[i] = color;
        return;
    }
    // Nothing of the destination is removed at alpha 0, so the colour is just added: channel 40
    // over 230 saturates at 255. No widening is needed, which allows four pixels per step.
    if (alpha == 0u) {
        for (; i + 4 <= n; i += 4) {
            auto* p = reinterpret_cast<__m128i*>(d + i);
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), k));
        }
    } else {
        const __m128i inverse = _mm_set1_epi16(static_cast<short>(255u - alpha));
        for (; i + 2 <= n; i += 2) {
            const __m128i t =
                _mm_add_epi16(_mm_mullo_epi16(load2(d + i), inverse), _mm_set1_epi16(128));
            const __m128i product = _mm_mulhi_epu16(t, _mm_set1_epi16(257));
            // The product is at most 255, so this pack is exact and the clipping to 255 happens in
            // the byte add. The upper two pixels are copies that the eight-byte store drops.
            const __m128i out = _mm_adds_epu8(_mm_packus_epi16(product, product), k);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), out);
        }
    }
    for (; i < n; ++i) d[i] = lanes::over_pixel(color, d[i]);
}

}  // namespace dovavu_zir::sse41
