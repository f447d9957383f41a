/*
 * Turns toolkit images into textures of packed 32-bit texels and samples them at (u, v). Building
 * checks the image, copies its pixels in the channel order asked for, and stores the sizes and
 * last indices that sampling needs. A sample first maps u and v to texel space by the wrap mode,
 * then reads one texel or blends four. Samples come out in the channel order the texture was built
 * with, so a patch copied in later must use the same bgra flag.
 */
#include "dovavu_zir/texture/toolkit.hpp"

#include <emmintrin.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../color/lanes.hpp"
#include "../fatal.hpp"
#include "base/numeric.hpp"
#include "image.hpp"

namespace dovavu_zir {

// copy_toolkit_pixels copies the pixels as raw 32-bit words, which needs this size.
static_assert(sizeof(gui::Color32) == 4, "a toolkit pixel is four bytes");

namespace detail {

void check_image_size(const gui::ColorImage& image) {
    std::uint64_t count = 0;
    // Without the overflow test, 2^32 x 2^32 would wrap to 0 and match an empty pixel list.
    if (__builtin_mul_overflow(image.width, image.height, &count) || count != image.pixels.size()) {
        fatal(fmt::format("assertion failed: image of {} x {} texels holds {} pixels", image.width,
                          image.height, image.pixels.size()));
    }
}

}  // namespace detail

namespace {

// Sizes below 2^31 keep the last column and row within a signed 32-bit integer.
constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 31;

// Green and alpha stay in place: 0x44332211 becomes 0x44112233. A second call restores the word.
std::uint32_t swap_red_blue(std::uint32_t w) {
    return (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
}

__m128i swap_red_blue4(__m128i w) {
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    return _mm_or_si128(_mm_and_si128(w, keep),
                        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 16), low),
                                     _mm_slli_epi32(_mm_and_si128(w, low), 16)));
}

// IEEE maxNum/minNum order: a NaN gives 0.
float clamp_unit(float v) {
    const float low = v > 0.0f ? v : 0.0f;
    return low < 1.0f ? low : 1.0f;
}

// Truncation to a 32-bit integer: NaN gives 0, values past the range the
// nearest end.
std::int32_t truncate_i32(float v) {
    // A plain cast would be undefined for NaN and for values out of range.
    return base::sat_cast<std::int32_t>(v);
}

// Texture-space coordinate of u across `size` texels by the wrap mode.
float wrap_coordinate(WrapMode wrap, float u, float size) {
    switch (wrap) {
        case WrapMode::Repeat: {
            // fmod keeps the sign of u, so -0.25 stays -0.25 and the next line lifts it to 0.75,
            // which is 6 in 8 texels. A tiny negative u can round up to exactly 1; the result then
            // equals size, and the samplers bring the index back into range.
            float t = std::fmod(u, 1.0f);
            if (t < 0.0f) t = t + 1.0f;
            return size * t;
        }
        case WrapMode::MirroredRepeat: {
            float t = std::fmod(u, 2.0f);
            if (t < 0.0f) t = t + 2.0f;
            // The second half of each period runs backwards: 1.25 becomes 0.75, and -0.25, lifted
            // to 1.75, becomes 0.25.
            if (t > 1.0f) t = 2.0f - t;
            return size * t;
        }
        case WrapMode::Clamp:
            break;
    }
    return size * clamp_unit(u);
}

// The % operator takes the sign of x, so -1 % 8 is -1 and becomes 7 here. n must be positive.
std::int64_t euclid(std::int64_t x, std::int64_t n) {
    const std::int64_t r = x % n;
    return r < 0 ? r + n : r;
}

// A column (row) index of the linear filter's neighbourhood by the wrap mode.
std::int64_t wrap_index(WrapMode wrap, std::int64_t i, std::int64_t size, std::int64_t last) {
    switch (wrap) {
        case WrapMode::Repeat:
            return euclid(i, size);
        case WrapMode::MirroredRepeat: {
            const std::int64_t m = euclid(i, 2 * size);
            // The indices run up and then back down, with the edge texel repeated. For size 4,
            // index 4 gives min(4, 3) = 3, and index -1 becomes 7 and gives min(7, 0) = 0.
            return std::min(m, 2 * size - 1 - m);
        }
        case WrapMode::Clamp:
            break;
    }
    return std::clamp<std::int64_t>(i, 0, last);
}

// The bound covers the whole texture and not the row, so callers must keep the column below the
// width or they read from a later row.
std::uint32_t texel_at(const RasterTexture& texture, std::int64_t column, std::int64_t row) {
    const auto index =
        static_cast<std::uint64_t>(row) * texture.width + static_cast<std::uint64_t>(column);
    if (column < 0 || row < 0 || index >= texture.texels.size()) {
        detail::fatal(fmt::format("texel ({}, {}) lies outside the {} texels of the texture",
                                  column, row, texture.texels.size()));
    }
    return texture.texels[index];
}

// The four channels of a texel, each divided by 255.
__m128 texel_floats(std::uint32_t texel) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(texel));
    const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
    return _mm_div_ps(_mm_cvtepi32_ps(words), _mm_set1_ps(255.0f));
}

std::uint32_t sample_nearest(const RasterTexture& texture, float x, float y) {
    // A coordinate at the far edge equals the size, such as 8.0 in 8 texels, and is pulled back to
    // the last column, 7.
    const std::int32_t column = std::min(std::max(truncate_i32(x), 0), texture.last_column);
    const std::int32_t row = std::min(std::max(truncate_i32(y), 0), texture.last_row);
    return texel_at(texture, column, row);
}

// Texel centers lie at halves, hence the shift by 0.5. For x = 2.75, xs is 2.25, so column 2
// weighs 0.75 and column 3 weighs 0.25.
std::uint32_t sample_linear(const RasterTexture& texture, WrapMode wrap, float x, float y) {
    const float xs = x - 0.5f;
    const float ys = y - 0.5f;
    // Near the left edge xs is negative: -0.25 has to give column -1, where truncation alone would
    // give 0. wrap_index then picks the real column.
    const std::int32_t x0 = truncate_i32(std::floor(xs));
    const std::int32_t y0 = truncate_i32(std::floor(ys));
    const float fx = xs - static_cast<float>(x0);
    const float fy = ys - static_cast<float>(y0);
    const auto width = static_cast<std::int64_t>(texture.width);
    const auto height = static_cast<std::int64_t>(texture.height);
    const std::int64_t c0 = wrap_index(wrap, x0, width, texture.last_column);
    // The sum is made in 64 bits because x0 may already be the largest 32-bit integer.
    const std::int64_t c1 = wrap_index(wrap, std::int64_t{x0} + 1, width, texture.last_column);
    const std::int64_t r0 = wrap_index(wrap, y0, height, texture.last_row);
    const std::int64_t r1 = wrap_index(wrap, std::int64_t{y0} + 1, height, texture.last_row);

    const std::uint32_t p00 = texel_at(texture, c0, r0);
    // Exactly on a texel center the other three weights are zero, so their texels need not be
    // read.
    if (fx == 0.0f && fy == 0.0f) return p00;
    const std::uint32_t p10 = texel_at(texture, c1, r0);
    const std::uint32_t p01 = texel_at(texture, c0, r1);
    const std::uint32_t p11 = texel_at(texture, c1, r1);

    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    const __m128 w00 = _mm_set1_ps(gx * gy);
    const __m128 w01 = _mm_set1_ps(gx * fy);
    const __m128 w10 = _mm_set1_ps(fx * gy);
    const __m128 w11 = _mm_set1_ps(fx * fy);
    // Floating-point sums depend on their order, so regrouping these terms could change the last
    // bit and with it a rounded byte.
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w00, texel_floats(p00)),
                                                      _mm_mul_ps(w01, texel_floats(p01))),
                                           _mm_mul_ps(w10, texel_floats(p10))),
                                _mm_mul_ps(w11, texel_floats(p11)));
    const __m128i words = _mm_packs_epi32(lanes::channel_bytes_epi32(s), _mm_setzero_si128());
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

}  // namespace

// Read from the option bytes at each call, so a patch that brings new options changes the filter
// and wrap mode at once.
SampleFilter RasterTexture::filter() const {
    return options[0] == 1 ? SampleFilter::Linear : SampleFilter::Nearest;
}

WrapMode RasterTexture::wrap() const {
    switch (options[2]) {
        case 1:
            return WrapMode::Repeat;
        case 2:
            return WrapMode::MirroredRepeat;
        default:
            return WrapMode::Clamp;
    }
}

void copy_toolkit_pixels(std::span<const gui::Color32> pixels, bool bgra,
                         std::span<std::uint32_t> texels) {
    if (pixels.size() != texels.size()) {
        detail::fatal(fmt::format("assertion failed: {} toolkit pixels copied into {} texels",
                                  pixels.size(), texels.size()));
    }
    // An empty span may have a null pointer, which memcpy does not accept even for zero bytes.
    if (pixels.empty()) return;
    // Color32 is red, green, blue, alpha in memory: the texel word's bytes.
    std::memcpy(texels.data(), pixels.data(), pixels.size() * sizeof(std::uint32_t));
    if (!bgra) return;
    const std::size_t n = texels.size();
    std::uint32_t* t = texels.data();
    std::size_t i = 0;
    // Swaps in place, eight texels per turn; of 11 texels the last three go through the loop
    // below.
    for (; i + 8 <= n; i += 8) {
        auto* lo = reinterpret_cast<__m128i*>(t + i);
        auto* hi = reinterpret_cast<__m128i*>(t + i + 4);
        _mm_storeu_si128(lo, swap_red_blue4(_mm_loadu_si128(lo)));
        _mm_storeu_si128(hi, swap_red_blue4(_mm_loadu_si128(hi)));
    }
    for (; i < n; ++i) t[i] = swap_red_blue(t[i]);
}

RasterTexture make_raster_texture(const gui::ColorImage& image, const gui::TextureOptions& options,
                                  bool bgra) {
    detail::check_image_size(image);
    // Together with the size check this ensures that width and height are at least 1, so width - 1
    // cannot wrap and texels[0] exists.
    if (image.pixels.empty()) detail::fatal("assertion failed: whole texture image is empty");
    if (image.width >= kSizeLimit || image.height >= kSizeLimit) {
        detail::fatal(fmt::format("assertion failed: texture of {} x {} texels reaches 2^31",
                                  image.width, image.height));
    }
    RasterTexture texture;
    texture.texels.resize(image.pixels.size());
    copy_toolkit_pixels(image.pixels, bgra, texture.texels);
    texture.width = image.width;
    texture.height = image.height;
    texture.width_f = static_cast<float>(image.width);
    texture.height_f = static_cast<float>(image.height);
    texture.options = options.bytes;
    texture.first_texel = texture.texels[0];
    texture.last_column = static_cast<std::int32_t>(image.width - 1);
    texture.last_row = static_cast<std::int32_t>(image.height - 1);
    return texture;
}

std::uint32_t sample_texture(const RasterTexture& texture, float u, float v) {
    const WrapMode wrap = texture.wrap();
    const SampleFilter filter = texture.filter();
    // Most of the interface samples the atlas's white texel at (0, 0).
    if (u == 0.0f && v == 0.0f && !(wrap == WrapMode::Repeat && filter == SampleFilter::Linear)) {
        return texture.first_texel;
    }
    const float x = wrap_coordinate(wrap, u, texture.width_f);
    const float y = wrap_coordinate(wrap, v, texture.height_f);
    // The nearest filter needs no wrap mode, as x and y are already mapped; the linear one needs
    // it for neighbors that fall past an edge.
    if (filter == SampleFilter::Nearest) return sample_nearest(texture, x, y);
    return sample_linear(texture, wrap, x, y);
}

}  // namespace dovavu_zir
