// Texel look-ups: the wrap modes, the two filters, the (0, 0) shortcut and the
// red-blue exchange as toolkit pixels enter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dovavu_zir/texture/toolkit.hpp"

namespace dovavu_zir {
namespace {

// Packs four channels with c0 in the lowest byte and alpha in the highest. Nothing is masked, so
// an argument above 255 would spill into the next channel.
constexpr std::uint32_t px(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t a) {
    return c0 | (c1 << 8) | (c2 << 16) | (a << 24);
}

// Filter goes into byte 0 and wrap into byte 2, the two bytes that the texture's filter() and
// wrap() read back.
gui::TextureOptions options(SampleFilter filter, WrapMode wrap) {
    return {{static_cast<std::uint8_t>(filter), 0, static_cast<std::uint8_t>(wrap), 0}};
}

// A texture whose texel (column, row) holds the column in byte 0 and the row
// in byte 1, so a sample tells where it was taken.
RasterTexture grid(std::uint64_t width, std::uint64_t height, SampleFilter filter, WrapMode wrap) {
    // Pixels are appended row by row, the order in which texels are indexed. Column and row are
    // cut to eight bits, so positions stay distinct only up to 256 in each direction.
    gui::ColorImage image{width, height, {}};
    for (std::uint64_t r = 0; r < height; ++r) {
        for (std::uint64_t c = 0; c < width; ++c) {
            image.pixels.push_back(
                gui::Color32{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(r), 0, 255});
        }
    }
    // The last argument leaves red and blue in place; exchanging them would move the column out of
    // byte 0, where column_of looks for it.
    return make_raster_texture(image, options(filter, wrap), false);
}

int column_of(std::uint32_t texel) {
    return static_cast<int>(texel & 0xFFu);
}
int row_of(std::uint32_t texel) {
    return static_cast<int>((texel >> 8) & 0xFFu);
}

TEST(SampleTexture, NearestPicksTheTexelUnderTheCoordinateByWrapMode) {
    struct Case {
        WrapMode wrap;
        float u;
        int column;
    };
    // Nearest scales the wrapped coordinate by the size and takes the whole part. With four
    // columns, clamped 0.49 gives 1.96 and so column 1, while 1.0 gives 4 and is held at 3. Repeat
    // keeps the fraction: −0.3 becomes 0.7, then 2.8, column 2. Mirrored repeat turns 1.6 back to
    // 0.4, again 1.6 after scaling, column 1.
    const Case cases[] = {
        {WrapMode::Clamp, 0.99f, 3},
        {WrapMode::Clamp, 1.0f, 3},
        {WrapMode::Clamp, -0.3f, 0},
        {WrapMode::Clamp, 7.5f, 3},
        {WrapMode::Clamp, 0.5f, 2},
        {WrapMode::Clamp, 0.49f, 1},
        {WrapMode::Repeat, 1.0f, 0},
        {WrapMode::Repeat, 1.3f, 1},
        {WrapMode::Repeat, -0.3f, 2},
        {WrapMode::Repeat, -1.0f, 0},
        {WrapMode::MirroredRepeat, 1.25f, 3},
        {WrapMode::MirroredRepeat, 0.75f, 3},
        {WrapMode::MirroredRepeat, -0.25f, 1},
        {WrapMode::MirroredRepeat, 0.25f, 1},
        {WrapMode::MirroredRepeat, 1.6f, 1},
        {WrapMode::MirroredRepeat, 2.1f, 0},
    };
    for (const Case& c : cases) {
        const RasterTexture texture = grid(4, 4, SampleFilter::Nearest, c.wrap);
        SCOPED_TRACE(::testing::Message() << "wrap " << static_cast<int>(c.wrap) << " u " << c.u);
        // The fixed 0.6 lies inside 0 to 1, so each wrap mode leaves it alone and it lands on row
        // 2 (0.6 × 4 = 2.4). Being nonzero, it also keeps the (0, 0) shortcut out of the test.
        const std::uint32_t texel = sample_texture(texture, c.u, 0.6f);
        EXPECT_EQ(column_of(texel), c.column);
        EXPECT_EQ(row_of(texel), 2);
        // The same rule runs down the rows.
        EXPECT_EQ(row_of(sample_texture(texture, 0.6f, c.u)), c.column);
    }
    // Mirrored repeat: 1.25 samples like 0.75, −0.25 like 0.25.
    const RasterTexture mirrored = grid(4, 4, SampleFilter::Nearest, WrapMode::MirroredRepeat);
    EXPECT_EQ(sample_texture(mirrored, 1.25f, -0.25f), sample_texture(mirrored, 0.75f, 0.25f));
}

TEST(SampleTexture, NonFiniteCoordinatesStayInsideTheTexture) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const WrapMode wrap : {WrapMode::Clamp, WrapMode::Repeat, WrapMode::MirroredRepeat}) {
        for (const SampleFilter filter : {SampleFilter::Nearest, SampleFilter::Linear}) {
            const RasterTexture texture = grid(3, 2, filter, wrap);
            // The two finite values exceed the range of a signed 32-bit integer, and in C++
            // converting a float to an integer type that cannot hold it is undefined. Coordinates
            // therefore have to be brought into range before they become indices.
            for (const float u : {nan, inf, -inf, 3e9f, -3e9f}) {
                const std::uint32_t texel = sample_texture(texture, u, u);
                // The bounds hold for the linear filter too, since a weighted mean of column
                // numbers cannot exceed the largest of them.
                EXPECT_LE(column_of(texel), 2);
                EXPECT_LE(row_of(texel), 1);
            }
        }
    }
    // Clamp takes NaN as 0 and infinity as 1.
    const RasterTexture clamp = grid(4, 4, SampleFilter::Nearest, WrapMode::Clamp);
    EXPECT_EQ(column_of(sample_texture(clamp, nan, 0.6f)), 0);
    EXPECT_EQ(column_of(sample_texture(clamp, inf, 0.6f)), 3);
}

// Two texels side by side: transparent black, then (255, 100, 0, 255).
RasterTexture two_wide(WrapMode wrap) {
    // With a single row, the vertical coordinate cannot change the result, so the expected values
    // depend on the horizontal weights alone.
    const gui::ColorImage image{2, 1, {gui::Color32{0, 0, 0, 0}, gui::Color32{255, 100, 0, 255}}};
    return make_raster_texture(image, options(SampleFilter::Linear, wrap), false);
}

TEST(SampleTexture, LinearBlendsTheFourNeighboursWithTheirWeights) {
    // Repeat at (0, 0): x′ = −0.5 wraps to column 1, and column 0 follows,
    // each weighted one half; the (0, 0) shortcut does not apply.
    EXPECT_EQ(sample_texture(two_wide(WrapMode::Repeat), 0.0f, 0.0f), px(128, 50, 0, 128));
    // The shortcut returns the first texel as stored for the other wraps.
    EXPECT_EQ(sample_texture(two_wide(WrapMode::Clamp), 0.0f, 0.0f), 0u);
    // Mirrored repeat would blend column 0 with its own reflection here, so the shortcut gives the
    // same value as the full filter. Under repeat the two differ, which is why that mode is
    // excluded.
    EXPECT_EQ(sample_texture(two_wide(WrapMode::MirroredRepeat), 0.0f, 0.0f), 0u);
    // Between the two centres, by halves and by a quarter.
    EXPECT_EQ(sample_texture(two_wide(WrapMode::Clamp), 0.5f, 0.5f), px(128, 50, 0, 128));
    // x′ = 0.375 × 2 − 0.5 = 0.25, so column 1 weighs a quarter: 255 / 4 = 63.75 rounds to 64 and
    // 100 / 4 is 25.
    EXPECT_EQ(sample_texture(two_wide(WrapMode::Clamp), 0.375f, 0.5f), px(64, 25, 0, 64));
    // x′ is 0.75 here, and 191.25 rounds down to 191; with the case above this shows rounding to
    // nearest rather than truncation.
    EXPECT_EQ(sample_texture(two_wide(WrapMode::Clamp), 0.625f, 0.5f), px(191, 75, 0, 191));
    // Clamp holds the edge texel past the last centre.
    EXPECT_EQ(sample_texture(two_wide(WrapMode::Clamp), 0.9f, 0.3f), px(255, 100, 0, 255));
    // Mirrored repeat reflects column −1 to column 0.
    EXPECT_EQ(sample_texture(two_wide(WrapMode::MirroredRepeat), 0.125f, 0.5f), 0u);
    // Repeat wraps column −1 to column 1, weighted a quarter.
    EXPECT_EQ(sample_texture(two_wide(WrapMode::Repeat), 0.125f, 0.5f), px(64, 25, 0, 64));
}

TEST(SampleTexture, LinearWeighsEachCornerByItsOwnFractions) {
    // Red, green, blue and black corners.
    const gui::ColorImage image{2,
                                2,
                                {gui::Color32{255, 0, 0, 255}, gui::Color32{0, 255, 0, 255},
                                 gui::Color32{0, 0, 255, 255}, gui::Color32{0, 0, 0, 255}}};
    // The first sample gives x′ = 0.375 × 2 − 0.5 = 0.25 and y′ = 0.625 × 2 − 0.5 = 0.75. Red is
    // at the top left, so it weighs 3/4 × 1/4 = 3/16 and yields 47.8, stored as 48; blue, at the
    // bottom left, weighs 3/4 × 3/4 = 9/16 and yields 143.4, stored as 143. Unequal fractions
    // expose swapped axes or corners.
    const RasterTexture texture =
        make_raster_texture(image, options(SampleFilter::Linear, WrapMode::Clamp), false);
    // fx = 1/4, fy = 3/4: weights 3/16, 1/16, 9/16 and 3/16.
    EXPECT_EQ(sample_texture(texture, 0.375f, 0.625f), px(48, 16, 143, 255));
    // fx = 0 still blends down the column.
    EXPECT_EQ(sample_texture(texture, 0.25f, 0.625f), px(64, 0, 191, 255));
}

TEST(SampleTexture, LinearAtATexelCentreReturnsTheTexelUnblended) {
    const RasterTexture texture = grid(4, 4, SampleFilter::Linear, WrapMode::Clamp);
    // x′ = 0.375 × 4 − 0.5 = 1 and y′ = 0.625 × 4 − 0.5 = 2, both exact in binary, so both
    // fractions are zero and texel (1, 2) has the whole weight.
    const std::uint32_t texel = sample_texture(texture, 0.375f, 0.625f);
    EXPECT_EQ(column_of(texel), 1);
    EXPECT_EQ(row_of(texel), 2);
    EXPECT_EQ(texel >> 24, 255u);
}

TEST(SampleTexture, LinearOnOneTexelReturnsItEverywhere) {
    // All four neighbours are this one texel, so the weights must add up to one and rounding must
    // not shift any channel, whatever the fractions are.
    const gui::ColorImage image{1, 1, {gui::Color32{13, 200, 77, 211}}};
    for (const WrapMode wrap : {WrapMode::Clamp, WrapMode::Repeat, WrapMode::MirroredRepeat}) {
        const RasterTexture texture =
            make_raster_texture(image, options(SampleFilter::Linear, wrap), false);
        for (const float u : {0.0f, 0.3f, 0.5f, 0.999f, 1.0f, -0.3f, -7.77f, 12.125f}) {
            for (const float v : {0.0f, 0.7f, -2.4f, 5.5f}) {
                EXPECT_EQ(sample_texture(texture, u, v), px(13, 200, 77, 211))
                    << "wrap " << static_cast<int>(wrap) << " at " << u << ", " << v;
            }
        }
    }
}

TEST(SampleTexture, OptionBytesSelectFilterAndWrap) {
    RasterTexture texture = grid(2, 2, SampleFilter::Nearest, WrapMode::Clamp);
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        SampleFilter filter;
        WrapMode wrap;
    };
    // The last case holds values that name no filter or wrap mode: they fall back to Nearest and
    // Clamp instead of being refused.
    const Case cases[] = {
        {{0, 1, 0, 1}, SampleFilter::Nearest, WrapMode::Clamp},
        {{1, 0, 1, 0}, SampleFilter::Linear, WrapMode::Repeat},
        {{1, 0, 2, 0}, SampleFilter::Linear, WrapMode::MirroredRepeat},
        // Only the first and third bytes are read.
        {{0, 1, 2, 1}, SampleFilter::Nearest, WrapMode::MirroredRepeat},
        {{2, 0, 3, 0}, SampleFilter::Nearest, WrapMode::Clamp},
    };
    for (const Case& c : cases) {
        // Replacing the bytes on a finished texture is enough, because filter() and wrap() follow
        // the current options rather than a choice fixed when the texture was built.
        texture.options = c.bytes;
        EXPECT_EQ(texture.filter(), c.filter);
        EXPECT_EQ(texture.wrap(), c.wrap);
    }
}

TEST(RasterTextureBuild, RecordsSizeOptionsAndFirstTexel) {
    gui::ColorImage image{3, 2, {}};
    for (int i = 0; i < 6; ++i) {
        image.pixels.push_back(gui::Color32{static_cast<std::uint8_t>(i), 1, 2, 255});
    }
    const RasterTexture texture =
        make_raster_texture(image, gui::TextureOptions{{1, 7, 2, 9}}, false);
    EXPECT_EQ(texture.width, 3u);
    EXPECT_EQ(texture.height, 2u);
    EXPECT_EQ(texture.width_f, 3.0f);
    EXPECT_EQ(texture.height_f, 2.0f);
    EXPECT_EQ(texture.last_column, 2);
    EXPECT_EQ(texture.last_row, 1);
    // All four bytes are kept as given, including the 7 and 9 that select nothing.
    EXPECT_EQ(texture.options, (std::array<std::uint8_t, 4>{1, 7, 2, 9}));
    EXPECT_EQ(texture.first_texel, px(0, 1, 2, 255));
    ASSERT_EQ(texture.texels.size(), 6u);
    // Index 5 is the last texel, row 1 and column 2: 1 × 3 + 2.
    EXPECT_EQ(texture.texels[5], px(5, 1, 2, 255));
}

TEST(RasterTextureBuild, BgraExchangesRedAndBlueOfEveryTexel) {
    // 19 texels: two vector steps of eight and three single ones.
    gui::ColorImage image{19, 1, {}};
    for (int i = 0; i < 19; ++i) {
        const auto b = static_cast<std::uint8_t>(i);
        // Red, blue and alpha change with the index, so a texel stored in the wrong place shows up
        // as well as a wrong channel. Red and blue always differ by 20, which makes a missed
        // exchange visible.
        image.pixels.push_back(gui::Color32{static_cast<std::uint8_t>(10 + b), 20,
                                            static_cast<std::uint8_t>(30 + b),
                                            static_cast<std::uint8_t>(255 - b)});
    }
    const RasterTexture rgba = make_raster_texture(image, {}, false);
    const RasterTexture bgra = make_raster_texture(image, {}, true);
    for (std::uint32_t i = 0; i < 19; ++i) {
        EXPECT_EQ(rgba.texels[i], px(10 + i, 20, 30 + i, 255 - i)) << i;
        EXPECT_EQ(bgra.texels[i], px(30 + i, 20, 10 + i, 255 - i)) << i;
    }
    // The separately kept first texel must hold the exchanged value too, in step with texels[0].
    EXPECT_EQ(bgra.first_texel, px(30, 20, 10, 255));
}

using RasterTextureBuildDeathTest = ::testing::Test;

TEST(RasterTextureBuildDeathTest, MalformedImagesStop) {
    EXPECT_DEATH(
        make_raster_texture(gui::ColorImage{2, 2, std::vector<gui::Color32>(3)}, {}, false),
        "assertion failed: image of 2 x 2 texels holds 3 pixels");
    // Zero texels match zero pixels, so the count check has nothing to object to and the separate
    // check for an empty image must stop this one.
    EXPECT_DEATH(make_raster_texture(gui::ColorImage{0, 4, {}}, {}, false),
                 "assertion failed: whole texture image is empty");
    // In 64 bits the product wraps to 2^64 − 2, which still differs from the two pixels held. The
    // message prints the sizes as given, not the product.
    EXPECT_DEATH(make_raster_texture(gui::ColorImage{UINT64_MAX, 2, std::vector<gui::Color32>(2)},
                                     {}, false),
                 "assertion failed: image of 18446744073709551615 x 2 texels holds 2 pixels");
}

TEST(RasterTextureBuildDeathTest, ATexelIndexOutsideTheTexelsStops) {
    // A record whose size claims more texels than it holds.
    RasterTexture texture = grid(2, 2, SampleFilter::Nearest, WrapMode::Clamp);
    // Removes texel (1, 1), index 3, while the recorded width and height still claim four texels.
    texture.texels.resize(3);
    // This sample needs index 1, which is still present: the check concerns the texel looked up,
    // not the record as a whole.
    EXPECT_EQ(column_of(sample_texture(texture, 0.9f, 0.1f)), 1);
    EXPECT_DEATH(sample_texture(texture, 0.9f, 0.9f),
                 "texel \\(1, 1\\) lies outside the 3 texels of the texture");
}

}  // namespace
}  // namespace dovavu_zir
