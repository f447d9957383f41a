#pragma once
#if !defined(__x86_64__)
#error "the CPU renderer's pixel loops are written for x86-64"
#endif
// Shared pieces of the row loops: the one-pixel forms that finish every row at
// every level, and the SSE2 lane arithmetic (baseline x86-64, so every level
// may inline it).
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "dovavu_zir/surface/buffer.hpp"

namespace dovavu_zir::lanes {

// Rows of different lengths are a programming error.
void check_same_length(std::size_t source, std::size_t destination);

inline std::uint32_t channel(std::uint32_t pixel, int c) {
    return (pixel >> (8 * c)) & 0xFFu;
}

// min(255, s + mul255(d, 255 − a)) on all four channels of one pixel.
inline std::uint32_t over_pixel(std::uint32_t s, std::uint32_t d) {
    const auto inverse = static_cast<std::uint8_t>(255u - (s >> 24));
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t sum =
            channel(s, c) + mul255(static_cast<std::uint8_t>(channel(d, c)), inverse);
        out |= (sum > 255u ? 255u : sum) << (8 * c);
    }
    return out;
}

// The source tinted channel by channel.
inline std::uint32_t tint_pixel(std::uint32_t tint, std::uint32_t s) {
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        out |= static_cast<std::uint32_t>(mul255(static_cast<std::uint8_t>(channel(tint, c)),
                                                 static_cast<std::uint8_t>(channel(s, c))))
               << (8 * c);
    }
    return out;
}

// mul255 in 16-bit lanes holding bytes: ((a·b + 128) · 257) >> 16.
inline __m128i mul255_epi16(__m128i a, __m128i b) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Each pixel's alpha lane copied into its four lanes (two pixels per register).
inline __m128i broadcast_alpha_epi16(__m128i v) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
}

// Two pixels in 16-bit lanes composited: min(255, p + mul255(d, 255 − p alpha)).
inline __m128i over_epi16(__m128i p, __m128i d) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), broadcast_alpha_epi16(p));
    return _mm_add_epi16(p, mul255_epi16(d, inverse));
}

// Float channels to bytes: trunc(min(max(c, 0), 1) · 255 + 0.5), as 32-bit
// lanes. A NaN channel gives 0 (max takes its second operand then).
inline __m128i channel_bytes_epi32(__m128 c) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// One pixel of a gradient row: the colour made bytes, tinted by `tint16` (the
// tint in the low four 16-bit lanes) and composited over *d.
inline void gradient_pixel(__m128 c, __m128i tint16, std::uint32_t* d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_packs_epi32(channel_bytes_epi32(c), zero);
    const __m128i p = mul255_epi16(tint16, bytes);
    const __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*d)), zero);
    const __m128i out = over_epi16(p, dst);
    *d = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
}

// The colour made bytes and tinted channel by channel: mul255(tint, q(c)),
// packed as a pixel.
inline std::uint32_t tinted_bytes(__m128 c, __m128i tint16) {
    const __m128i bytes = _mm_packs_epi32(channel_bytes_epi32(c), _mm_setzero_si128());
    const __m128i p = mul255_epi16(tint16, bytes);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
}

// The tint word widened to 16-bit lanes, repeated for two pixels.
inline __m128i tint_epi16(std::uint32_t tint) {
    const __m128i word = _mm_set1_epi32(static_cast<int>(tint));
    return _mm_unpacklo_epi8(word, _mm_setzero_si128());
}

}  // namespace dovavu_zir::lanes
