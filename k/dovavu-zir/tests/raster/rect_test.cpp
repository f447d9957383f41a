// Rectangle fills: the pixel range of a rounded rectangle, opaque fills,
// translucent blends, and textured quads on the copy and the sampled path.
#include "dovavu_zir/raster/rect.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "../levels.hpp"

namespace dovavu_zir {
namespace {

// The tests place their rectangles against these sizes: the clip {20, 9, 24, 12} ends exactly at
// the last column and row, so a changed size means new expected boxes.
constexpr std::uint64_t kWidth = 24;
constexpr std::uint64_t kHeight = 12;
// Reads as channels 16, 32, 48 and alpha 64 from the low byte up. The four values differ, so a
// blend that mixes up channels cannot pass, and the sums expected below (8, 16, 24, 32) are half
// of them.
constexpr std::uint32_t kBackground = 0x40302010u;

// Nothing is masked, so each argument has to stay within 0 to 255. A larger one would spill into
// the next channel.
constexpr std::uint32_t px(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t a) {
    return c0 | (c1 << 8) | (c2 << 16) | (a << 24);
}

// The first triangle of a quad over (x0, y0)-(x1, y1) with texture
// coordinates (u0, v0)-(u1, v1).
ShadedTriangle quad(float x0, float y0, float x1, float y1, float u0 = 0.0f, float v0 = 0.0f,
                    float u1 = 1.0f, float v1 = 1.0f) {
    ShadedTriangle t;
    // The default clip is the whole canvas. Tests that need a narrower one overwrite `clip`
    // afterwards, and they set the colour words themselves too.
    t.clip = {0, 0, static_cast<std::int64_t>(kWidth), static_cast<std::int64_t>(kHeight)};
    t.positions = {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}};
    t.tex_coords = {Vec2{u0, v0}, Vec2{u1, v0}, Vec2{u1, v1}};
    // The bounds are stored as passed, neither sorted nor checked, so infinities, NaN and a right
    // side left of the left side reach the code under test unchanged.
    t.min_x = x0;
    t.min_y = y0;
    t.max_x = x1;
    t.max_y = y1;
    return t;
}

// A canvas starts out filled with the background, so any write of another value shows. Pixels are
// row-major with no padding: (x, y) is at y · 24 + x, and `at` does no bounds check.
struct Canvas {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, kBackground);
    RasterTarget target() { return make_target(pixels, kWidth, kHeight); }
    std::uint32_t at(std::uint64_t x, std::uint64_t y) const { return pixels[y * kWidth + x]; }
};

// Every pixel inside `box` satisfies `inside`, every other one keeps the
// background.
template <class Inside>
void expect_box(const Canvas& canvas, const ClipBox& box, Inside&& inside) {
    // The box is half-open, so {0, 0, 0, 0} contains nothing and the whole canvas must still be
    // background. A failing ASSERT in the else branch ends the walk, while one inside the callback
    // only leaves the callback and the walk goes on.
    for (std::uint64_t y = 0; y < kHeight; ++y) {
        for (std::uint64_t x = 0; x < kWidth; ++x) {
            // The box has signed edges, so the comparison is done in signed 64-bit values and a
            // negative edge cannot wrap to a huge one.
            const auto sx = static_cast<std::int64_t>(x);
            const auto sy = static_cast<std::int64_t>(y);
            if (sx >= box.x0 && sx < box.x1 && sy >= box.y0 && sy < box.y1) {
                inside(x, y, canvas.at(x, y));
            } else {
                ASSERT_EQ(canvas.at(x, y), kBackground) << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST(RectPixelRange, RoundsBoundsToPixelEdgesInsideTheClip) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x0, y0, x1, y1;
        ClipBox clip;
        // An empty optional means that no pixel is to be drawn, whether because the rounded range
        // is empty, the bounds are not finite, or the clip leaves nothing.
        std::optional<ClipBox> range;
    };
    const ClipBox wide{0, 0, 100, 100};
    // A side at s becomes the pixel edge nearest to it, with halves going up: 2.5 gives 3 and 5.5
    // gives 6, so columns 3, 4 and 5 are filled, while 2.49 gives 2 and takes in column 2 as well.
    // Sides at 0.2 and 0.4 both give 0, an empty range. The clip applies after that: −50 to 5000
    // becomes 4 to 9.
    const Case cases[] = {
        // Centres on the left and top sides are outside, on the right and
        // bottom sides inside.
        {2.5f, 1.0f, 5.5f, 3.0f, wide, ClipBox{3, 1, 6, 3}},
        {0.2f, 0.2f, 0.4f, 0.4f, wide, std::nullopt},
        {2.49f, 0.51f, 5.51f, 3.49f, wide, ClipBox{2, 1, 6, 3}},
        {-inf, 1.0f, 5.0f, 3.0f, wide, std::nullopt},
        {1.0f, 1.0f, inf, 3.0f, wide, std::nullopt},
        {1.0f, nan, 5.0f, 3.0f, wide, std::nullopt},
        {-50.0f, -7.2f, 5000.0f, 3.0f, ClipBox{4, 2, 9, 8}, ClipBox{4, 2, 9, 3}},
        {1e30f, 1.0f, 2e30f, 3.0f, wide, std::nullopt},
        {5.0f, 1.0f, 2.0f, 3.0f, wide, std::nullopt},
    };
    for (const Case& c : cases) {
        ShadedTriangle t = quad(c.x0, c.y0, c.x1, c.y1);
        // Replaces the canvas-sized clip that `quad` sets, since the range must depend on the
        // case's own box.
        t.clip = c.clip;
        EXPECT_EQ(rect_pixel_range(t), c.range)
            << c.x0 << ", " << c.y0 << " - " << c.x1 << ", " << c.y1;
    }
}

TEST(FillRect, StoresTheColourOverExactlyTheRange) {
    testing::for_each_level([](PixelLevel level) {
        // Canvases are created inside the callback so that every level starts from untouched
        // background and cannot pass on pixels written by another level.
        Canvas canvas;
        ShadedTriangle t = quad(2.5f, 1.0f, 5.5f, 3.0f);
        t.combined_word = px(200, 100, 50, 255);
        fill_rect(level, canvas.target(), t);
        expect_box(canvas, {3, 1, 6, 3},
                   [&](auto, auto, std::uint32_t p) { ASSERT_EQ(p, px(200, 100, 50, 255)); });

        Canvas clipped;
        // The rectangle sticks out of the canvas on all four sides, so only the clip keeps the
        // writes inside the buffer. What is left is the 4 × 3 corner whose last pixel, 11 · 24 +
        // 23 = 287, is the last element of the vector.
        t = quad(-3.0f, -3.0f, 40.0f, 40.0f);
        t.clip = {20, 9, 24, 12};
        t.combined_word = px(1, 2, 3, 255);
        fill_rect(level, clipped.target(), t);
        expect_box(clipped, {20, 9, 24, 12},
                   [&](auto, auto, std::uint32_t p) { ASSERT_EQ(p, px(1, 2, 3, 255)); });

        // Both rectangles have no pixel range, the first because it rounds to nothing and the
        // second because a side is infinite. They share one canvas because neither may change it.
        Canvas untouched;
        fill_rect(level, untouched.target(), quad(0.2f, 0.2f, 0.4f, 0.4f));
        fill_rect(level, untouched.target(),
                  quad(1.0f, 1.0f, std::numeric_limits<float>::infinity(), 3.0f));
        expect_box(untouched, {0, 0, 0, 0}, [](auto, auto, auto) {});
    });
}

TEST(BlendRect, CompositesTheColourSourceOver) {
    testing::for_each_level([](PixelLevel level) {
        // Alpha 0 adds each channel, saturating at 255.
        Canvas added;
        ShadedTriangle t = quad(1.0f, 2.0f, 9.0f, 5.0f);
        // Over the background this gives 0xF5 + 0x10 = 0x105, held at 0xFF, then 0x05 + 0x20 =
        // 0x25, and the last two channels keep 0x30 and 0x40.
        t.combined_word = px(0xF5, 0x05, 0x00, 0x00);
        blend_rect(level, added.target(), t);
        expect_box(added, {1, 2, 9, 5},
                   [](auto, auto, std::uint32_t p) { ASSERT_EQ(p, px(0xFF, 0x25, 0x30, 0x40)); });

        // Half alpha: D ← S + mul255(D, 127) per channel.
        Canvas half;
        // The geometry of the previous step is kept. 255 − 128 leaves a weight of 127 for the
        // target: 16 · 127 / 255 = 7.97 becomes 8, and likewise 32, 48 and 64 become 16, 24 and
        // 32. The products are rounded to nearest; truncation would give 7 for the first.
        t.combined_word = px(100, 50, 0, 128);
        blend_rect(level, half.target(), t);
        expect_box(half, {1, 2, 9, 5}, [](auto, auto, std::uint32_t p) {
            ASSERT_EQ(p, px(100 + 8, 50 + 16, 0 + 24, 128 + 32));
        });

        // Alpha 255 behaves exactly like fill_rect.
        Canvas blended;
        Canvas filled;
        // Rounds to columns 1 to 23 and all twelve rows. Comparing the whole pixel vectors also
        // checks that both functions leave column 0 alone.
        t = quad(0.7f, 0.2f, 23.5f, 11.6f);
        t.combined_word = px(9, 8, 7, 255);
        blend_rect(level, blended.target(), t);
        fill_rect(level, filled.target(), t);
        EXPECT_EQ(blended.pixels, filled.pixels);
    });
}

// A 6 × 3 texture whose texel (c, r) is opaque with 40c + 10 in byte 0 and
// 50r + 20 in byte 1. The quads below show its left 4 × 3 block.
RasterTexture glyph_texture() {
    // Texels are appended row by row, the order in which `texel` numbers them. The largest values,
    // 40 · 5 + 10 = 210 and 50 · 2 + 20 = 120, still fit in a byte; a larger texture would need
    // other factors.
    gui::ColorImage image{6, 3, {}};
    for (std::uint8_t r = 0; r < 3; ++r) {
        for (std::uint8_t c = 0; c < 6; ++c) {
            image.pixels.push_back(gui::Color32{static_cast<std::uint8_t>(40 * c + 10),
                                                static_cast<std::uint8_t>(50 * r + 20), 0, 255});
        }
    }
    // Linear filtering makes a sample taken off a texel centre a mixture of neighbours, which is
    // how the sampling test can tell it from a plain copy.
    return make_raster_texture(image, gui::TextureOptions::linear(), false);
}

// Repeats the formula of `glyph_texture` so the expected words do not come from the texture code.
// The two have to be changed together.
constexpr std::uint32_t texel(std::uint64_t c, std::uint64_t r) {
    return px(static_cast<std::uint32_t>(40 * c + 10), static_cast<std::uint32_t>(50 * r + 20), 0,
              255);
}

// Multiplies the words byte by byte, alpha included. With a tint byte of 128, 255 becomes 128, 10
// becomes 5 and 20 becomes 10.
constexpr std::uint32_t tinted(std::uint32_t word, std::uint32_t tint) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= static_cast<std::uint32_t>(mul255(static_cast<std::uint8_t>(word >> shift),
                                                 static_cast<std::uint8_t>(tint >> shift)))
               << shift;
    }
    return out;
}

constexpr std::uint32_t kTint = px(128, 128, 128, 128);
// The share of the texture's width taken by the left four of its six columns. Spread over four
// pixels it gives a step of 1/6, exactly one texel per pixel, and the first pixel centre lands at
// 0.5 / 6, the centre of texel 0.
constexpr float kBlock = 4.0f / 6.0f;

TEST(DrawTexturedRect, NativeSizeGlyphCopiesItsTexelsTinted) {
    const RasterTexture texture = glyph_texture();
    testing::for_each_level([&](PixelLevel level) {
        Canvas canvas;
        // Over an all-zero target the composite leaves just the source, so the tinted texel can be
        // compared directly.
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0u);
        ShadedTriangle t = quad(10.0f, 5.0f, 14.0f, 8.0f, 0.0f, 0.0f, kBlock, 1.0f);
        t.flat_word = kTint;
        draw_textured_rect(level, canvas.target(), texture, t);
        for (std::uint64_t y = 0; y < kHeight; ++y) {
            for (std::uint64_t x = 0; x < kWidth; ++x) {
                const bool inside = x >= 10 && x < 14 && y >= 5 && y < 8;
                ASSERT_EQ(canvas.at(x, y), inside ? tinted(texel(x - 10, y - 5), kTint) : 0u)
                    << x << ", " << y;
            }
        }
        // Half alpha over an opaque background composites.
        Canvas over;
        draw_textured_rect(level, over.target(), texture, t);
        // The source is (5, 10, 0, 128). Its alpha leaves 127/255 of the background, so the pixel
        // becomes (5 + 8, 10 + 16, 24, 160).
        const std::uint32_t source = tinted(texel(0, 0), kTint);
        EXPECT_EQ(over.at(10, 5),
                  px((source & 0xFF) + 8, ((source >> 8) & 0xFF) + 16, 24, 128 + 32));
    });
}

TEST(DrawTexturedRect, MisalignedScaledOrClippedBlocksAreSampled) {
    const RasterTexture texture = glyph_texture();
    struct Case {
        const char* name;
        ShadedTriangle triangle;
        ClipBox range;
        // Texture coordinates of the range's first pixel centre and the step
        // per pixel.
        float u0, v0, du, dv;
    };
    // Each range still has 4 × 3 pixels, so size alone does not rule out a copy. In the shifted
    // case column 10 drops out because its centre lies on the left side; the first centre, 11.5,
    // is one pixel in, hence u = 1/6. In the scaled case 14.08 and 8.06 round to 14 and 8, and the
    // first centre is half a step in.
    const Case cases[] = {
        // Shifted by half a pixel: the first centre sits on a texel edge.
        {"shifted",
         quad(10.5f, 5.0f, 14.5f, 8.0f, 0.0f, 0.0f, kBlock, 1.0f),
         {11, 5, 15, 8},
         1.0f / 6.0f,
         1.0f / 6.0f,
         1.0f / 6.0f,
         1.0f / 3.0f},
        // 1.02 times the block's size.
        {"scaled",
         quad(10.0f, 5.0f, 14.08f, 8.06f, 0.0f, 0.0f, kBlock, 1.0f),
         {10, 5, 14, 8},
         0.5f * kBlock / 4.08f,
         0.5f / 3.06f,
         kBlock / 4.08f,
         1.0f / 3.06f},
        // Aligned, but the block would reach past the right edge.
        {"past the edge",
         quad(10.0f, 5.0f, 14.0f, 8.0f, 0.5f, 0.0f, 0.5f + kBlock, 1.0f),
         {10, 5, 14, 8},
         0.5f + 1.0f / 12.0f,
         1.0f / 6.0f,
         1.0f / 6.0f,
         1.0f / 3.0f},
    };
    testing::for_each_level([&](PixelLevel level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Canvas canvas;
            std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0u);
            // No tint is set on these triangles, and the expected value is the bare sample.
            draw_textured_rect(level, canvas.target(), texture, c.triangle);
            bool differs_from_copy = false;
            for (std::uint64_t y = 0; y < kHeight; ++y) {
                for (std::uint64_t x = 0; x < kWidth; ++x) {
                    const auto sx = static_cast<std::int64_t>(x);
                    const auto sy = static_cast<std::int64_t>(y);
                    if (sx < c.range.x0 || sx >= c.range.x1 || sy < c.range.y0 ||
                        sy >= c.range.y1) {
                        ASSERT_EQ(canvas.at(x, y), 0u) << x << ", " << y;
                        // Has to skip the rest: left of or above the range the offsets below are
                        // negative and would wrap when cast to unsigned.
                        continue;
                    }
                    const auto i = static_cast<float>(sx - c.range.x0);
                    const auto j = static_cast<float>(sy - c.range.y0);
                    const std::uint32_t expected =
                        sample_texture(texture, c.u0 + i * c.du, c.v0 + j * c.dv);
                    // Only bytes 0 and 1 vary in this texture, so they are compared as one 16-bit
                    // number. The tolerance of 1 is in units of byte 0; a step in byte 1 counts as
                    // 256.
                    EXPECT_NEAR(static_cast<double>(canvas.at(x, y) & 0xFFFFu),
                                static_cast<double>(expected & 0xFFFFu), 1.0)
                        << x << ", " << y;
                    const std::uint64_t col = static_cast<std::uint64_t>(sx - c.range.x0);
                    const std::uint64_t row = static_cast<std::uint64_t>(sy - c.range.y0);
                    // Shows that the sampled path was taken: at least one pixel per case must
                    // differ from what a one-to-one copy would store. In the shifted case the
                    // first pixel lies midway between texels with 10 and 50 in byte 0, so it comes
                    // out near 30 instead of 10.
                    if (canvas.at(x, y) != texel(col, row)) differs_from_copy = true;
                }
            }
            EXPECT_TRUE(differs_from_copy);
        }
    });
}

}  // namespace
}  // namespace dovavu_zir
