/*
 * Composites rows of premultiplied pixels in place with AVX2: the source is another row, a tinted
 * row, a tinted float gradient or one solid colour. Bytes are widened to 16-bit lanes, multiplied
 * with a rounded division by 255, added to the source and packed back with saturation, four pixels
 * at a time. What is left at the end of a row goes through the one-pixel forms of lanes.hpp, which
 * compute the same formula, so a pixel's value does not depend on where the blocks fall. The CPU
 * must support AVX2 before any of the row functions is called.
 */
#include "dovavu_zir/color/avx2.hpp"

#include <immintrin.h>

#include "lanes.hpp"

// Enables AVX2 for the marked function alone, whatever instruction set the rest of the build
// targets.
#define AVX2_TARGET __attribute__((target("avx2")))

namespace dovavu_zir::avx2 {

namespace {

// Four pixels from memory widened to sixteen 16-bit lanes.
AVX2_TARGET inline __m256i load4(const std::uint32_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Packs the two 128-bit halves separately because the 256-bit pack works within each half: packing
// the register with itself would leave pixels 0, 1, 0, 1 in the low half instead of 0, 1, 2, 3.
AVX2_TARGET inline void store4(std::uint32_t* p, __m256i lanes16) {
    const __m128i packed =
        _mm_packus_epi16(_mm256_castsi256_si128(lanes16), _mm256_extracti128_si256(lanes16, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
}

// Each pixel's alpha lane copied into its four lanes.
AVX2_TARGET inline __m256i alpha4(__m256i v) {
    // The byte shuffle indexes within each 128-bit half, so the same pattern is written twice;
    // bytes 6–7 and 14–15 are the alpha lanes.
    const __m256i pick =
        _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                         6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    return _mm256_shuffle_epi8(v, pick);
}

// a·b / 255, rounded, for lanes holding 0..255. The largest sum, 255·255 + 128 = 65153, fits a
// lane only as unsigned, hence the unsigned high multiply. For 200·127: 25400 + 128 = 25528, and
// 25528·257 >> 16 = 100.
AVX2_TARGET inline __m256i mul255_4(__m256i a, __m256i b) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// min(255, p + mul255(d, 255 − p alpha)) before the saturating pack.
AVX2_TARGET inline __m256i over4(__m256i p, __m256i d) {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha4(p));
    return _mm256_add_epi16(p, mul255_4(d, inverse));
}

AVX2_TARGET inline __m256i tint_lanes(std::uint32_t tint) {
    return _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
}

}  // namespace

AVX2_TARGET void over_row(std::span<const std::uint32_t> source,
                          std::span<std::uint32_t> destination) {
    lanes::check_same_length(source.size(), destination.size());
    const std::size_t n = source.size();
    const std::uint32_t* s = source.data();
    std::uint32_t* d = destination.data();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(d + i, over4(load4(s + i), load4(d + i)));
    for (; i < n; ++i) d[i] = lanes::over_pixel(s[i], d[i]);
}

AVX2_TARGET void tint_over_row(std::span<const std::uint32_t> source, std::uint32_t tint,
                               std::span<std::uint32_t> destination) {
    lanes::check_same_length(source.size(), destination.size());
    const std::size_t n = source.size();
    const std::uint32_t* s = source.data();
    std::uint32_t* d = destination.data();
    const __m256i tint16 = tint_lanes(tint);
    std::size_t i = 0;
    // The tint scales alpha too, and must do so before over4 takes the inverse: tint alpha 128 on
    // an opaque texel leaves a weight of 127 for the destination.
    for (; i + 4 <= n; i += 4) store4(d + i, over4(mul255_4(tint16, load4(s + i)), load4(d + i)));
    for (; i < n; ++i) d[i] = lanes::over_pixel(lanes::tint_pixel(tint, s[i]), d[i]);
}

// On entry gradient.color belongs to the first pixel; on return it belongs to the pixel just past
// the row, so a following call continues the same gradient.
AVX2_TARGET void gradient_over_row(std::uint32_t tint, Gradient& gradient,
                                   std::span<std::uint32_t> destination) {
    const std::size_t n = destination.size();
    std::uint32_t* d = destination.data();
    const __m256i tint16 = tint_lanes(tint);
    const __m128 step = _mm_loadu_ps(gradient.step.data());
    __m128 color = _mm_loadu_ps(gradient.color.data());
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // The colour advances by one float addition per pixel, as at every level.
        __m128i bytes[4];
        for (__m128i& b : bytes) {
            b = lanes::channel_bytes_epi32(color);
            color = _mm_add_ps(color, step);
        }
        const __m256i channels = _mm256_setr_m128i(_mm_packs_epi32(bytes[0], bytes[1]),
                                                   _mm_packs_epi32(bytes[2], bytes[3]));
        store4(d + i, over4(mul255_4(tint16, channels), load4(d + i)));
    }
    for (; i < n; ++i) {
        lanes::gradient_pixel(color, lanes::tint_epi16(tint), d + i);
        color = _mm_add_ps(color, step);
    }
    _mm_storeu_ps(gradient.color.data(), color);
}

AVX2_TARGET void solid_over_row(std::uint32_t color, std::span<std::uint32_t> destination) {
    const std::size_t n = destination.size();
    std::uint32_t* d = destination.data();
    const std::uint32_t alpha = color >> 24;
    const __m256i k8 = _mm256_set1_epi32(static_cast<int>(color));
    std::size_t i = 0;
    // With inverse 0 the destination term vanishes, so the colour is stored without reading the
    // row.
    if (alpha == 255u) {
        for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), k8);
        for (; i < n; ++i) d[i] = color;
        return;
    }
    // With inverse 255, mul255 returns the destination byte itself, which leaves a saturating byte
    // add. A colour of alpha 0 with non-zero channels therefore still brightens the row.
    if (alpha == 0u) {
        for (; i + 8 <= n; i += 8) {
            auto* p = reinterpret_cast<__m256i*>(d + i);
            _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), k8));
        }
    } else {
        const __m256i inverse = _mm256_set1_epi16(static_cast<short>(255u - alpha));
        const __m128i k4 = _mm_set1_epi32(static_cast<int>(color));
        for (; i + 4 <= n; i += 4) {
            const __m256i t =
                _mm256_add_epi16(_mm256_mullo_epi16(load4(d + i), inverse), _mm256_set1_epi16(128));
            const __m256i product = _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
            const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(product),
                                                    _mm256_extracti128_si256(product, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(packed, k4));
        }
    }
    for (; i < n; ++i) d[i] = lanes::over_pixel(color, d[i]);
}

}  // namespace dovavu_zir::avx2
