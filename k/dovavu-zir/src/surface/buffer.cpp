/*
 * Blends rows of 32-bit pixels, with alpha in the top byte, over a destination row: a source row,
 * a tinted source row, a color gradient or one solid color. The functions that take a PixelLevel
 * pass the row to AVX2, SSE4.1 or portable code, the last of which is written here with SSE2. The
 * level comes from the processor unless a ForcedPixelLevel object overrides it through one atomic
 * shared by the whole process. Failed checks end in fatal, which prints the message and aborts.
 */
#include "dovavu_zir/surface/buffer.hpp"

#include <emmintrin.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "../color/lanes.hpp"
#include "../fatal.hpp"
#include "dovavu_zir/color/avx2.hpp"
#include "dovavu_zir/color/sse41.hpp"

namespace dovavu_zir {

using detail::fatal;

namespace {

// -1 while no test forces a level.
std::atomic<int> forced_level{-1};

}  // namespace

namespace detail {

// Callers go on to index memory as if their check had passed, so this must not return. The message
// is passed as an argument to "%s", so a percent sign in it is printed as it is.
void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

void pixel_index_failure(std::uint64_t x, std::uint64_t y, std::size_t count) {
    fatal(fmt::format("pixel ({}, {}) lies outside the {} pixels of the target", x, y, count));
}

void row_range_failure(std::uint64_t y, std::uint64_t x0, std::uint64_t x1, std::size_t count) {
    fatal(fmt::format("row {} columns {}..{} lie outside the {} pixels of the target", y, x0, x1,
                      count));
}

}  // namespace detail

namespace lanes {

// The row functions take their count from the source and write the destination with it, so a
// shorter destination would be overrun.
void check_same_length(std::size_t source, std::size_t destination) {
    if (source != destination) {
        fatal(fmt::format("row lengths differ: {} source pixels, {} destination pixels", source,
                          destination));
    }
}

}  // namespace lanes

std::string_view to_string(PixelLevel level) {
    switch (level) {
        case PixelLevel::Portable:
            return "portable";
        case PixelLevel::Sse41:
            return "sse4.1";
        case PixelLevel::Avx2:
            return "avx2";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "unknown";
}

// AVX2 counts only together with SSE4.1: (false, true) gives Portable.
PixelLevel choose_pixel_level(bool sse41, bool avx2) {
    if (!sse41) return PixelLevel::Portable;
    return avx2 ? PixelLevel::Avx2 : PixelLevel::Sse41;
}

PixelLevel hardware_pixel_level() {
    // Fills in the processor data that __builtin_cpu_supports reads; a call made during static
    // initialization could otherwise come too early.
    __builtin_cpu_init();
    return choose_pixel_level(__builtin_cpu_supports("sse4.1") != 0,
                              __builtin_cpu_supports("avx2") != 0);
}

PixelLevel select_pixel_level() {
    // Relaxed order is enough, since the integer is the whole message and no other data is
    // published through it.
    const int forced = forced_level.load(std::memory_order_relaxed);
    if (forced >= 0) return static_cast<PixelLevel>(forced);
    return hardware_pixel_level();
}

// Levels are compared as integers, so the enumerators must rise with what the processor has to
// support. The exchange returns the level forced before, which lets these objects nest; previous_
// stays unset if there was none.
ForcedPixelLevel::ForcedPixelLevel(PixelLevel level) {
    if (static_cast<int>(level) > static_cast<int>(hardware_pixel_level())) {
        fatal(fmt::format("pixel level {} is not supported by this processor", to_string(level)));
    }
    const int before = forced_level.exchange(static_cast<int>(level), std::memory_order_relaxed);
    if (before >= 0) previous_ = static_cast<PixelLevel>(before);
}

// Puts back what the constructor found, or -1 to return to the processor's level. Nested objects
// must therefore end in the reverse of the order they began, or an outer level would be restored
// too late.
ForcedPixelLevel::~ForcedPixelLevel() {
    forced_level.store(previous_ ? static_cast<int>(*previous_) : -1, std::memory_order_relaxed);
}

std::vector<PixelLevel> available_pixel_levels() {
    std::vector<PixelLevel> levels;
    const int top = static_cast<int>(hardware_pixel_level());
    // Counts up from 0, which requires the enumerators to be consecutive and to start at 0.
    for (int level = 0; level <= top; ++level) levels.push_back(static_cast<PixelLevel>(level));
    return levels;
}

// Sends the value through the same vector conversion as the linear texture filter and reads the
// lowest lane, so both round alike.
std::uint8_t channel_byte(float c) {
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(lanes::channel_bytes_epi32(_mm_set1_ps(c))));
}

RasterTarget make_target(std::span<std::uint32_t> pixels, std::uint64_t width,
                         std::uint64_t height) {
    // A zero size would make width - 1 or height - 1 wrap to the largest 64-bit number.
    if (width == 0) fatal("assertion failed: width > 0");
    if (height == 0) fatal("assertion failed: height > 0");
    return RasterTarget{pixels, width, height, width - 1, height - 1};
}

namespace portable {

namespace {

// Each pixel with alpha 255 sets four mask bits, so four of them give 0xFFFF. If only the last
// pixel has alpha 254, the mask is 0x0FFF and the row takes the full blend.
bool all_opaque(__m128i src) {
    const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(src, mask), mask)) == 0xFFFF;
}

// Tests the whole pixel and not just alpha: a pixel with alpha 0 and some color still adds light
// to the destination.
bool all_zero(__m128i src) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(src, _mm_setzero_si128())) == 0xFFFF;
}

// Four pixels of destination under four pixels of (already tinted) source.
__m128i over4(__m128i src, __m128i dst) {
    // Interleaving with zero widens each byte to 16 bits, which leaves room for a product of up to
    // 255 * 255 = 65025. The pack at the end narrows the lanes back to bytes in the same pixel
    // order.
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo =
        lanes::over_epi16(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
    const __m128i hi =
        lanes::over_epi16(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
    return _mm_packus_epi16(lo, hi);
}

}  // namespace

void over_row(std::span<const std::uint32_t> source, std::span<std::uint32_t> destination) {
    lanes::check_same_length(source.size(), destination.size());
    const std::size_t n = source.size();
    const std::uint32_t* s = source.data();
    std::uint32_t* d = destination.data();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // An opaque source replaces the destination; a zero source leaves it.
        if (all_opaque(src)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), src);
            continue;
        }
        if (all_zero(src)) continue;
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), over4(src, dst));
    }
    // The one to three pixels left over take the same three cases one at a time. For 10 pixels the
    // loop above handles 0 to 7 and this one 8 and 9.
    for (; i < n; ++i) {
        const std::uint32_t p = s[i];
        if ((p >> 24) == 255u) {
            d[i] = p;
        } else if (p != 0) {
            d[i] = lanes::over_pixel(p, d[i]);
        }
    }
}

// Multiplies the source by the tint first and blends the product. The shortcuts of over_row do not
// carry over directly, because an opaque source can turn translucent once it is tinted.
void tint_over_row(std::span<const std::uint32_t> source, std::uint32_t tint,
                   std::span<std::uint32_t> destination) {
    lanes::check_same_length(source.size(), destination.size());
    const std::size_t n = source.size();
    const std::uint32_t* s = source.data();
    std::uint32_t* d = destination.data();
    const __m128i zero = _mm_setzero_si128();
    const __m128i tint16 = lanes::tint_epi16(tint);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i plo = lanes::mul255_epi16(tint16, _mm_unpacklo_epi8(src, zero));
        const __m128i phi = lanes::mul255_epi16(tint16, _mm_unpackhi_epi8(src, zero));
        const __m128i lo = lanes::over_epi16(plo, _mm_unpacklo_epi8(dst, zero));
        const __m128i hi = lanes::over_epi16(phi, _mm_unpackhi_epi8(dst, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) d[i] = lanes::over_pixel(lanes::tint_pixel(tint, s[i]), d[i]);
}

// Paints each pixel with the current color and then adds the step. The advanced color is written
// back, so a following call continues the ramp: from 0 with step 1, three pixels use 0, 1 and 2
// and leave 3. Splitting a span over several calls thus runs through the same sums as one call.
void gradient_over_row(std::uint32_t tint, Gradient& gradient,
                       std::span<std::uint32_t> destination) {
    const __m128i tint16 = lanes::tint_epi16(tint);
    const __m128 step = _mm_loadu_ps(gradient.step.data());
    __m128 color = _mm_loadu_ps(gradient.color.data());
    for (std::uint32_t& d : destination) {
        lanes::gradient_pixel(color, tint16, &d);
        color = _mm_add_ps(color, step);
    }
    _mm_storeu_ps(gradient.color.data(), color);
}

namespace {

// Selects the low byte of each 16-bit lane.
constexpr std::uint64_t kLaneLow = 0x00FF00FF00FF00FFull;

// The four bytes of a pixel, each in its own 16-bit lane.
std::uint64_t spread(std::uint32_t p) {
    const std::uint64_t x = p;
    return (x & 0xFFu) | ((x & 0xFF00u) << 8) | ((x & 0xFF0000u) << 16) | ((x & 0xFF000000u) << 24);
}

// Undoes spread. Only the low byte of each lane is read, so the lanes must already be at most 255.
std::uint32_t gather(std::uint64_t x) {
    return static_cast<std::uint32_t>((x & 0xFFu) | ((x >> 8) & 0xFF00u) | ((x >> 16) & 0xFF0000u) |
                                      ((x >> 24) & 0xFF000000u));
}

// min(255, k + mul255(d, inverse)) in every lane; the lanes never carry into
// each other (a product is at most 65025, the rounded sum at most 65407).
std::uint32_t solid_over_lanes(std::uint64_t k, std::uint64_t inverse, std::uint32_t d) {
    // One multiplication scales all four channels. For a channel of 200 and an inverse of 127 the
    // lane holds 25400 + 128 = 25528.
    const std::uint64_t t = spread(d) * inverse + 0x0080008000800080ull;
    // Divides by 255 with rounding: 25528 + (25528 >> 8) = 25627, and 25627 >> 8 = 100, where
    // 25400 / 255 is 99.6. The masks drop the bits that each shift pulls in from the lane above.
    const std::uint64_t product = ((t + ((t >> 8) & kLaneLow)) >> 8) & kLaneLow;
    std::uint64_t sum = product + k;
    // A lane above 255 has its bit 8 set: saturate it.
    const std::uint64_t over = ((sum >> 8) & 0x0001000100010001ull) * 0xFFu;
    sum = (sum | over) & kLaneLow;
    return gather(sum);
}

// Byte-wise saturating sum of two pixels.
std::uint32_t add_saturated(std::uint32_t a, std::uint32_t b) {
    const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(a)),
                                      _mm_cvtsi32_si128(static_cast<int>(b)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
}

}  // namespace

void solid_over_row(std::uint32_t color, std::span<std::uint32_t> destination) {
    const std::uint32_t alpha = color >> 24;
    std::uint32_t* d = destination.data();
    const std::size_t n = destination.size();
    if (alpha == 255u) {
        std::fill(destination.begin(), destination.end(), color);
        return;
    }
    // With alpha 0 the inverse is 255 and the destination would be multiplied by one, so a
    // saturating byte sum gives the same result without the multiplication.
    if (alpha == 0u) {
        const __m128i k = _mm_set1_epi32(static_cast<int>(color));
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            auto* p = reinterpret_cast<__m128i*>(d + i);
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), k));
        }
        for (; i < n; ++i) d[i] = add_saturated(color, d[i]);
        return;
    }
    // The color is already multiplied by its alpha, so it is added as it stands. Alpha 128 gives
    // the inverse 127: a destination channel of 200 shrinks to 100, and a color channel of 64
    // brings it to 164.
    const std::uint64_t k = spread(color);
    const std::uint64_t inverse = 255u - alpha;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        d[i] = solid_over_lanes(k, inverse, d[i]);
        d[i + 1] = solid_over_lanes(k, inverse, d[i + 1]);
        d[i + 2] = solid_over_lanes(k, inverse, d[i + 2]);
        d[i + 3] = solid_over_lanes(k, inverse, d[i + 3]);
    }
    for (; i < n; ++i) d[i] = solid_over_lanes(k, inverse, d[i]);
}

}  // namespace portable

// The level must be one the processor supports, since the vector versions run its instructions
// without asking again. A value outside the enumerators falls through to the portable code.
void over_row(PixelLevel level, std::span<const std::uint32_t> source,
              std::span<std::uint32_t> destination) {
    switch (level) {
        case PixelLevel::Avx2:
            return avx2::over_row(source, destination);
        case PixelLevel::Sse41:
            return sse41::over_row(source, destination);
        case PixelLevel::Portable:
            break;
    }
    portable::over_row(source, destination);
}

void tint_over_row(PixelLevel level, std::span<const std::uint32_t> source, std::uint32_t tint,
                   std::span<std::uint32_t> destination) {
    switch (level) {
        case PixelLevel::Avx2:
            return avx2::tint_over_row(source, tint, destination);
        case PixelLevel::Sse41:
            return sse41::tint_over_row(source, tint, destination);
        case PixelLevel::Portable:
            break;
    }
    portable::tint_over_row(source, tint, destination);
}

// The gradient goes on by reference because drawing advances its color; a caller that needs the
// starting color again must keep a copy.
void gradient_over_row(PixelLevel level, std::uint32_t tint, Gradient& gradient,
                       std::span<std::uint32_t> destination) {
    switch (level) {
        case PixelLevel::Avx2:
            return avx2::gradient_over_row(tint, gradient, destination);
        case PixelLevel::Sse41:
            return sse41::gradient_over_row(tint, gradient, destination);
        case PixelLevel::Portable:
            break;
    }
    portable::gradient_over_row(tint, gradient, destination);
}

void solid_over_row(PixelLevel level, std::uint32_t color, std::span<std::uint32_t> destination) {
    switch (level) {
        case PixelLevel::Avx2:
            return avx2::solid_over_row(color, destination);
        case PixelLevel::Sse41:
            return sse41::solid_over_row(color, destination);
        case PixelLevel::Portable:
            break;
    }
    portable::solid_over_row(color, destination);
}

}  // namespace dovavu_zir
