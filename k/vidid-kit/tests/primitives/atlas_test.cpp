/*
 * Checks how PNG bytes become textures: the product mark loader with its cache per name, and the
 * atlas with its decoding limits, row selection and cell lookup. Images are built in memory by
 * make_png, and decoded pixels are compared with fixture_pixel, which repeats the same sample
 * formula. Checks that need a context run inside a harness frame, and the texture uploads in that
 * frame's output show whether something was really decoded and sent.
 */
#include "vidid/primitives/atlas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "gui/testing.hpp"
#include "png_fixture.hpp"
#include "uploads.hpp"

namespace {

using vidid_test::make_png;
using vidid_test::PngSpec;

// Must stay in step with the sample formula in make_png. Samples wrap modulo 256: pixel (5, 3) has
// 35 + 39 = 74 in channel 0, then 103, 132 and 161. With alpha, the fourth sample is the alpha and
// the colour is premultiplied from it.
gui::Color32 fixture_pixel(std::uint32_t x, std::uint32_t y, bool alpha) {
    const auto v = [&](int c) { return static_cast<std::uint8_t>(x * 7 + y * 13 + c * 29); };
    return alpha ? gui::Color32::from_unmultiplied(v(0), v(1), v(2), v(3))
                 : gui::Color32::opaque(v(0), v(1), v(2));
}

// ---- product mark ----

TEST(ProductMark, LargestRgbaMarkIsTakenAndCached) {
    // The spec's defaults make this 8-bit RGBA; 512 is the largest side taken, as the 513 cases in
    // the next test show.
    const std::vector<std::uint8_t> png = make_png({512, 512});
    gui::testing::Harness harness;
    std::optional<gui::TextureHandle> mark;
    gui::FullOutput out =
        harness.run([&](gui::Context& ctx) { mark = vidid::load_product_mark(ctx, "mark", png); });
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(mark->size(), (std::array<std::uint64_t, 2>{512, 512}));
    EXPECT_EQ(mark->name(), "mark");
    ASSERT_EQ(vidid_test::uploads(out).size(), 1u);
    const gui::ImageDelta delta = vidid_test::uploads(out)[0].second;
    EXPECT_EQ(delta.options, gui::TextureOptions::linear());
    // Read as unmultiplied RGBA and premultiplied.
    EXPECT_EQ(delta.image.pixels[1], fixture_pixel(1, 0, true));
    // Pixels are stored row by row, so this is row 3, column 5.
    EXPECT_EQ(delta.image.pixels[512 * 3 + 5], fixture_pixel(5, 3, true));
    // Later calls return the cached handle without decoding (even other bytes).
    out = harness.run([&](gui::Context& ctx) {
        // An empty span cannot be decoded, so getting the same id back proves that the cache
        // answered.
        const auto again = vidid::load_product_mark(ctx, "mark", std::span<const std::uint8_t>());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->id(), mark->id());
    });
    EXPECT_TRUE(vidid_test::uploads(out).empty());
}

TEST(ProductMark, RefusedMarksAreRememberedAsRefused) {
    // This small image is acceptable, so each case below is refused for its own size, colour type,
    // depth or damage. The truncated case keeps 40 bytes: the signature and header chunk take 33,
    // so the header is intact and the data after it is cut.
    const std::vector<std::uint8_t> good = make_png({4, 4});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> png;
    };
    std::vector<Case> cases = {
        {"513 wide", make_png({513, 4})},
        {"513 high", make_png({4, 513})},
        {"RGB", make_png({4, 4, 8, PNG_COLOR_TYPE_RGB})},
        {"16-bit RGBA", make_png({4, 4, 16, PNG_COLOR_TYPE_RGB_ALPHA})},
        {"palette", make_png({4, 4, 8, PNG_COLOR_TYPE_PALETTE})},
        {"grey with alpha", make_png({4, 4, 8, PNG_COLOR_TYPE_GRAY_ALPHA})},
        {"not a PNG", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh harness for each case, since a refusal remembered under "mark" would otherwise
        // decide the next case too.
        gui::testing::Harness harness;
        const gui::FullOutput out = harness.run([&](gui::Context& ctx) {
            EXPECT_FALSE(vidid::load_product_mark(ctx, "mark", c.png).has_value());
            // The refusal is remembered: a good PNG under the same name is
            // not decoded; another name is.
            EXPECT_FALSE(vidid::load_product_mark(ctx, "mark", good).has_value());
            EXPECT_TRUE(vidid::load_product_mark(ctx, "other", good).has_value());
        });
        // The single upload belongs to "other"; neither call for "mark" produced one.
        EXPECT_EQ(vidid_test::uploads(out).size(), 1u);
    }
}

TEST(ProductMark, InterlacedRgbaIsTakenWhole) {
    const std::vector<std::uint8_t> png = make_png({9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, true});
    gui::testing::Harness harness;
    const gui::FullOutput out = harness.run([&](gui::Context& ctx) {
        EXPECT_TRUE(vidid::load_product_mark(ctx, "m", png).has_value());
    });
    ASSERT_EQ(vidid_test::uploads(out).size(), 1u);
    // Index 62 is the last of the 63 pixels; interlacing spreads the image over several passes, so
    // stopping early would leave wrong pixels.
    EXPECT_EQ(vidid_test::uploads(out)[0].second.image.pixels[9 * 6 + 8],
              fixture_pixel(8, 6, true));
}

// ---- atlas decoding ----

std::optional<gui::ColorImage> decode(const std::vector<std::uint8_t>& png,
                                      vidid::AtlasSource source = vidid::WholeImage{}) {
    // The 1 x 1 grid plays no part here; only the decoded print is wanted. The base level is
    // returned as a copy because the atlas is local to this function.
    const vidid::TextureAtlas atlas(source, "atlas", png, 1, 1);
    const std::optional<vidid::Print>& print = atlas.print();
    if (!print) return std::nullopt;
    return *print->levels->base;
}

TEST(TextureAtlas, DecodingExpandsAndRefuses) {
    const auto rgb = decode(make_png({5, 3, 8, PNG_COLOR_TYPE_RGB}));
    ASSERT_TRUE(rgb.has_value());
    EXPECT_EQ(rgb->width, 5u);
    EXPECT_EQ(rgb->height, 3u);
    // The last pixel, row 2, column 4, shows that rows were unpacked with the right stride.
    EXPECT_EQ(rgb->pixels[5 * 2 + 4], fixture_pixel(4, 2, false));
    const auto rgba = decode(make_png({5, 3}));
    ASSERT_TRUE(rgba.has_value());
    EXPECT_EQ(rgba->pixels[5 * 1 + 3], fixture_pixel(3, 1, true));
    // A palette is expanded; its transparency chunk becomes alpha.
    const auto palette = decode(make_png({4, 2, 8, PNG_COLOR_TYPE_PALETTE, false, true}));
    ASSERT_TRUE(palette.has_value());
    // The fixture stores index (x + y) % 4, so the first two pixels use entries 0 and 1. The
    // transparency chunk lists only entry 0, which leaves entry 1 opaque.
    EXPECT_EQ(palette->pixels[0], gui::Color32::transparent());  // index 0, transparent
    EXPECT_EQ(palette->pixels[1], gui::Color32::opaque(30, 220, 40));
    const auto opaque_palette = decode(make_png({4, 2, 8, PNG_COLOR_TYPE_PALETTE}));
    ASSERT_TRUE(opaque_palette.has_value());
    EXPECT_EQ(opaque_palette->pixels[0], gui::Color32::opaque(200, 10, 20));
    // Interlaced images are taken whole.
    const auto interlaced = decode(make_png({9, 9, 8, PNG_COLOR_TYPE_RGB, true}));
    ASSERT_TRUE(interlaced.has_value());
    EXPECT_EQ(interlaced->pixels[80], fixture_pixel(8, 8, false));
    // A side of 4096 is still accepted; the next two checks go one beyond it in each direction.
    EXPECT_TRUE(decode(make_png({4096, 1, 8, PNG_COLOR_TYPE_RGB})).has_value());

    EXPECT_FALSE(decode(make_png({4097, 1, 8, PNG_COLOR_TYPE_RGB})).has_value());
    EXPECT_FALSE(decode(make_png({1, 4097, 8, PNG_COLOR_TYPE_RGB})).has_value());
    EXPECT_FALSE(decode(make_png({2048, 2049, 8, PNG_COLOR_TYPE_GRAY})).has_value());
    // Palettes are expanded to colour but grey images are not, and 16-bit samples are refused
    // rather than reduced to 8.
    EXPECT_FALSE(decode(make_png({4, 4, 8, PNG_COLOR_TYPE_GRAY})).has_value());
    EXPECT_FALSE(decode(make_png({4, 4, 8, PNG_COLOR_TYPE_GRAY_ALPHA})).has_value());
    EXPECT_FALSE(decode(make_png({4, 4, 16, PNG_COLOR_TYPE_RGB_ALPHA})).has_value());
    EXPECT_FALSE(decode(make_png({4, 4, 16, PNG_COLOR_TYPE_RGB})).has_value());
    // Only half of the eight-byte PNG signature.
    EXPECT_FALSE(decode({0x89, 'P', 'N', 'G'}).has_value());
}

TEST(TextureAtlas, PixelCountLimit) {
    // 2048 x 2048 is the largest square; one more row passes both side limits
    // but not the pixel count.
    EXPECT_TRUE(decode(make_png({2048, 2048, 8, PNG_COLOR_TYPE_RGB})).has_value());
    EXPECT_FALSE(decode(make_png({2048, 2049, 8, PNG_COLOR_TYPE_RGB})).has_value());
}

TEST(TextureAtlas, FirstRowsOfAPlainImage) {
    const std::vector<std::uint8_t> png = make_png({6, 5, 8, PNG_COLOR_TYPE_RGB});
    const auto whole = decode(png);
    ASSERT_TRUE(whole.has_value());
    const auto two = decode(png, vidid::FirstRows{2});
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->width, 6u);
    EXPECT_EQ(two->height, 2u);
    // Two rows of six pixels are the first 12 of the whole image.
    EXPECT_EQ(two->pixels,
              std::vector<gui::Color32>(whole->pixels.begin(), whole->pixels.begin() + 12));
    // The row count may equal the height; 0 and anything above the height are refused, not
    // adjusted to fit.
    const auto all = decode(png, vidid::FirstRows{5});
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->pixels, whole->pixels);
    EXPECT_FALSE(decode(png, vidid::FirstRows{0}).has_value());
    EXPECT_FALSE(decode(png, vidid::FirstRows{6}).has_value());
    // Interlaced and animated images are refused here but taken whole.
    const std::vector<std::uint8_t> interlaced = make_png({6, 5, 8, PNG_COLOR_TYPE_RGB, true});
    EXPECT_FALSE(decode(interlaced, vidid::FirstRows{2}).has_value());
    EXPECT_TRUE(decode(interlaced).has_value());
    const std::vector<std::uint8_t> animated =
        vidid_test::with_chunk_after_header(png, "acTL", {0, 0, 0, 1, 0, 0, 0, 0});
    // acTL is the animation control chunk of animated PNG; its presence is enough to refuse a
    // partial read.
    EXPECT_FALSE(decode(animated, vidid::FirstRows{2}).has_value());
    EXPECT_TRUE(decode(animated).has_value());
    // Another ancillary chunk of unknown kind changes nothing.
    const std::vector<std::uint8_t> other =
        vidid_test::with_chunk_after_header(png, "prVt", {1, 2, 3});
    // The lowercase first letter of a chunk type marks it as ancillary, so a decoder may skip a
    // kind it does not know.
    EXPECT_TRUE(decode(other, vidid::FirstRows{2}).has_value());
}

// ---- cells ----

TEST(TextureAtlas, CellRectangles) {
    const std::vector<std::uint8_t> png = make_png({8, 4});
    const vidid::TextureAtlas atlas(vidid::WholeImage{}, "cells", png, 4, 2);
    gui::testing::Harness harness;
    harness.run([&](gui::Context& ctx) {
        // Cells are 2 x 2 pixels; index 5 is column 1, row 1.
        const auto cell5 = vidid::atlas_cell_uv(atlas, ctx, 5, 0.0f, 1.0f);
        ASSERT_TRUE(cell5.has_value());
        // Index 5 in four columns is 1 * 4 + 1, so the cell covers pixels 2..4 across of 8 and
        // 2..4 down of 4.
        EXPECT_EQ(cell5->uv, (gui::Rect{{0.25f, 0.5f}, {0.5f, 1.0f}}));
        EXPECT_EQ(cell5->texture, vidid::print_texture(*atlas.print(), ctx, 1.0f));
        const auto cell2 = vidid::atlas_cell_uv(atlas, ctx, 2, 0.5f, 1.0f);
        ASSERT_TRUE(cell2.has_value());
        // Index 2 is column 2, row 0: pixels 4..6 by 0..2, pulled in by half a pixel on each side.
        EXPECT_EQ(cell2->uv, (gui::Rect{{4.5f / 8, 0.5f / 4}, {5.5f / 8, 1.5f / 4}}));
        // The margin counts in base pixels whatever level is drawn.
        const auto small = vidid::atlas_cell_uv(atlas, ctx, 2, 0.5f, 4.0f);
        ASSERT_TRUE(small.has_value());
        // Texture coordinates are fractions of the image, so a smaller level changes the texture
        // but not the rectangle.
        EXPECT_EQ(small->uv, cell2->uv);
        EXPECT_NE(small->texture, cell2->texture);
        // The last cell, with a margin just under half its side of 2, so a sliver remains.
        EXPECT_TRUE(vidid::atlas_cell_uv(atlas, ctx, 7, 0.999f, 1.0f).has_value());

        // Eight cells end at index 7; one past the end gives nothing.
        EXPECT_FALSE(vidid::atlas_cell_uv(atlas, ctx, 8, 0.0f, 1.0f).has_value());
        EXPECT_FALSE(vidid::atlas_cell_uv(atlas, ctx, 0, 1.0f, 1.0f).has_value());  // half a cell
        // Negative and non-finite margins are refused rather than clamped.
        EXPECT_FALSE(vidid::atlas_cell_uv(atlas, ctx, 0, -0.1f, 1.0f).has_value());
        EXPECT_FALSE(vidid::atlas_cell_uv(atlas, ctx, 0, std::nanf(""), 1.0f).has_value());
        EXPECT_FALSE(
            vidid::atlas_cell_uv(atlas, ctx, 0, std::numeric_limits<float>::infinity(), 1.0f)
                .has_value());
    });
    // Uneven cells: the smaller side bounds the margin.
    const vidid::TextureAtlas wide(vidid::WholeImage{}, "wide", png, 1, 2);
    harness.run([&](gui::Context& ctx) {
        EXPECT_FALSE(vidid::atlas_cell_uv(wide, ctx, 0, 1.0f, 1.0f).has_value());
        EXPECT_TRUE(vidid::atlas_cell_uv(wide, ctx, 1, 0.9f, 1.0f).has_value());
    });
}

TEST(TextureAtlas, GridOverflowAndRefusedImage) {
    const std::vector<std::uint8_t> png = make_png({8, 4});
    // Half the range of size_t plus one; multiplied by 2 rows it wraps to exactly 0, so the cell
    // count cannot be formed.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2 + 1;
    const vidid::TextureAtlas overflow(vidid::WholeImage{}, "o", png, huge, 2);
    const vidid::TextureAtlas empty(vidid::WholeImage{}, "e", png, 0, 2);
    const std::vector<std::uint8_t> grey = make_png({8, 4, 8, PNG_COLOR_TYPE_GRAY});
    const vidid::TextureAtlas refused(vidid::WholeImage{}, "r", grey, 2, 2);
    gui::testing::Harness harness;
    const gui::FullOutput out = harness.run([&](gui::Context& ctx) {
        EXPECT_FALSE(vidid::atlas_cell_uv(overflow, ctx, 0, 0.0f, 1.0f).has_value());
        EXPECT_FALSE(vidid::atlas_cell_uv(empty, ctx, 0, 0.0f, 1.0f).has_value());
        EXPECT_FALSE(vidid::atlas_cell_uv(refused, ctx, 0, 0.0f, 1.0f).has_value());
        EXPECT_FALSE(vidid::atlas_cell_uv(refused, ctx, 1, 0.0f, 1.0f).has_value());
    });
    // A failed lookup uploads nothing, even for the two atlases whose image decoded well.
    EXPECT_TRUE(vidid_test::uploads(out).empty());
    EXPECT_FALSE(refused.print().has_value());
    // The image itself is good: only the grid gives nothing.
    EXPECT_TRUE(overflow.print().has_value());
}

}  // namespace
