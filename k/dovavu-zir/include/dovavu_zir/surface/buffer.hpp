#pragma once
// Pixel buffers of the CPU renderer and the row operations every raster step
// shares.
//
// A pixel is one 32-bit word: four 8-bit channels with premultiplied alpha,
// channel c in bits 8c..8c+7 (so byte c in memory), alpha in the high byte.
// The three colour channels are red, green, blue or blue, green, red,
// whichever order the renderer presents; nothing here depends on it.
//
// Editor thread only: nothing here locks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dovavu_zir {

// Instruction level of every pixel loop, chosen once per renderer. All levels
// write bit-identical pixels; they differ only in pixels per step.
enum class PixelLevel : std::uint8_t { Portable = 0, Sse41 = 1, Avx2 = 2 };

std::string_view to_string(PixelLevel level);

// The choice rule: no SSE4.1 gives Portable, SSE4.1 with AVX2 gives Avx2,
// SSE4.1 alone gives Sse41.
PixelLevel choose_pixel_level(bool sse41, bool avx2);

// The level this processor supports, from its run-time feature detection.
PixelLevel hardware_pixel_level();

// The level a new renderer uses: the hardware level unless a test forced a
// lower one with ForcedPixelLevel.
PixelLevel select_pixel_level();

// Test-only switch: while alive, select_pixel_level answers `level`. Forcing a
// level the processor lacks stops the program. Not for concurrent use.
class ForcedPixelLevel {
  public:
    explicit ForcedPixelLevel(PixelLevel level);
    ~ForcedPixelLevel();
    ForcedPixelLevel(const ForcedPixelLevel&) = delete;
    ForcedPixelLevel& operator=(const ForcedPixelLevel&) = delete;

  private:
    std::optional<PixelLevel> previous_;
};

// Every level this processor can run, lowest first.
std::vector<PixelLevel> available_pixel_levels();

// a·b / 255 rounded to nearest, halves up.
constexpr std::uint8_t mul255(std::uint8_t a, std::uint8_t b) noexcept {
    const std::uint32_t t = static_cast<std::uint32_t>(a) * b + 128u;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// A float channel as a byte: trunc(min(max(c, 0), 1) · 255 + 0.5), the
// nearest byte with halves going up; NaN gives 0. Every level converts
// colours this way.
std::uint8_t channel_byte(float c);

inline constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

namespace detail {
[[noreturn]] void pixel_index_failure(std::uint64_t x, std::uint64_t y, std::size_t count);
[[noreturn]] void row_range_failure(std::uint64_t y, std::uint64_t x0, std::uint64_t x1,
                                    std::size_t count);
}  // namespace detail

// A view over row-major pixel storage that someone else owns; the row stride
// is the width. The pixel count is not compared with width × height here: the
// accessors check every index against it.
struct RasterTarget {
    std::span<std::uint32_t> pixels;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t last_column = 0;
    std::uint64_t last_row = 0;

    // The pixel at index y × width + x; an index at or past the pixel count
    // stops the program.
    std::uint32_t& pixel(std::uint64_t x, std::uint64_t y) const {
        std::uint64_t index = 0;
        if (__builtin_mul_overflow(y, width, &index) || __builtin_add_overflow(index, x, &index) ||
            index >= pixels.size()) {
            detail::pixel_index_failure(x, y, pixels.size());
        }
        return pixels[index];
    }

    // Pixels y × width + x0 up to (not including) y × width + x1. A reversed
    // range or one past the pixel count stops the program.
    std::span<std::uint32_t> row_span(std::uint64_t y, std::uint64_t x0, std::uint64_t x1) const {
        std::uint64_t base = 0;
        std::uint64_t end = 0;
        if (x0 > x1 || __builtin_mul_overflow(y, width, &base) ||
            __builtin_add_overflow(base, x1, &end) || end > pixels.size()) {
            detail::row_range_failure(y, x0, x1, pixels.size());
        }
        return pixels.subspan(base + x0, x1 - x0);
    }
};

// A target over `pixels`. Width 0 or height 0 stops the program with
// "assertion failed: width > 0" or "assertion failed: height > 0".
RasterTarget make_target(std::span<std::uint32_t> pixels, std::uint64_t width,
                         std::uint64_t height);

// A running colour for Gouraud spans: the current colour and its per-pixel
// step, four floats each in the pixel's channel order, nominally 0..1.
struct Gradient {
    std::array<float, 4> color{};
    std::array<float, 4> step{};
};

// Premultiplied source-over of one row onto another of the same length:
// D ← min(255, S + mul255(D, 255 − S alpha)) on all four channels.
void over_row(PixelLevel level, std::span<const std::uint32_t> source,
              std::span<std::uint32_t> destination);

// The source tinted channel by channel with mul255, then composited over the
// destination. Rows of different lengths stop the program.
void tint_over_row(PixelLevel level, std::span<const std::uint32_t> source, std::uint32_t tint,
                   std::span<std::uint32_t> destination);

// Composites the gradient's colour, made a byte per channel and tinted, over
// every destination pixel, advancing the colour by one step per pixel. The
// gradient keeps the colour after the last pixel, so the next piece of the
// same span continues from it.
void gradient_over_row(PixelLevel level, std::uint32_t tint, Gradient& gradient,
                       std::span<std::uint32_t> destination);

// One constant colour composited over every destination pixel:
// D ← min(255, K + mul255(D, 255 − K alpha)). An opaque colour is stored
// without reading the destination; one with alpha 0 is added with byte
// saturation.
void solid_over_row(PixelLevel level, std::uint32_t color, std::span<std::uint32_t> destination);

// The baseline-level loops (SSE2 vectors). The dispatchers above call them at
// PixelLevel::Portable.
namespace portable {
void over_row(std::span<const std::uint32_t> source, std::span<std::uint32_t> destination);
void tint_over_row(std::span<const std::uint32_t> source, std::uint32_t tint,
                   std::span<std::uint32_t> destination);
void gradient_over_row(std::uint32_t tint, Gradient& gradient,
                       std::span<std::uint32_t> destination);
// Four channels of a pixel at once in the 16-bit lanes of one 64-bit integer.
void solid_over_row(std::uint32_t color, std::span<std::uint32_t> destination);
}  // namespace portable

}  // namespace dovavu_zir
