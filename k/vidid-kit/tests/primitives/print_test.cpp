#include "vidid/primitives/print.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gui/testing.hpp"
#include "uploads.hpp"

namespace {

gui::ColorImage solid(std::uint64_t w, std::uint64_t h) {
    gui::ColorImage image;
    image.width = w;
    image.height = h;
    for (std::uint64_t i = 0; i < w * h; ++i) {
        image.pixels.push_back(
            gui::Color32::premultiplied(static_cast<std::uint8_t>(i), 1, 2, 255));
    }
    return image;
}

// The size of the one texture a frame drawing the print uploaded.
std::array<std::uint64_t, 2> uploaded_size(std::uint64_t w, std::uint64_t h, float pixels_per_point,
                                           float texels_per_point) {
    gui::testing::Harness harness(gui::ViewportInfo{{100, 100}, pixels_per_point});
    const vidid::Print print = vidid::new_print("level test", 7, solid(w, h));
    const gui::FullOutput out =
        harness.run([&](gui::Context& ctx) { vidid::print_texture(print, ctx, texels_per_point); });
    if (vidid_test::uploads(out).size() != 1) return {0, 0};
    const gui::ColorImage image = vidid_test::uploads(out)[0].second.image;
    return {image.width, image.height};
}

TEST(Print, LevelChosenByDensity) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::uint64_t w, h;
        float ppp, tpp;
        std::uint64_t out_w, out_h;
    };
    const Case cases[] = {
        {4, 4, 1.0f, 4.0f, 1, 1},      // level 2, the 1 x 1 copy
        {16, 16, 1.0f, 100.0f, 2, 2},  // never past level 3
        {16, 16, 1.0f, 6.6f, 2, 2},    // 6.6, 3.3, 1.65: three steps
        {8, 8, 1.0f, 1.65f, 4, 4},     // exactly 1.65 steps once
        {8, 8, 1.0f, 1.649f, 8, 8},    // just below does not
        {8, 8, 2.0f, 3.3f, 4, 4},      // density per pixel, not per point
        {8, 8, 2.0f, 3.29f, 8, 8},    {7, 8, 1.0f, 100.0f, 7, 8},  // odd sides stay at level 0
        {8, 5, 1.0f, 100.0f, 8, 5},   {6, 6, 1.0f, 100.0f, 3, 3},  // halved once, then odd
        {1, 1, 1.0f, 100.0f, 1, 1},   {8, 8, 1.0f, inf, 8, 8},    {8, 8, 1.0f, std::nanf(""), 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " ppp " << c.ppp << " tpp " << c.tpp);
        const auto size = uploaded_size(c.w, c.h, c.ppp, c.tpp);
        EXPECT_EQ(size[0], c.out_w);
        EXPECT_EQ(size[1], c.out_h);
    }
}

TEST(Print, LevelUploadedOnceUnderTheName) {
    gui::testing::Harness harness;
    const vidid::Print print = vidid::new_print("rack", 3, solid(4, 4));
    gui::TextureId first;
    gui::FullOutput out = harness.run([&](gui::Context& ctx) {
        first = vidid::print_texture(print, ctx, 2.0f);
        // The same level again in the same frame: no second upload.
        EXPECT_EQ(vidid::print_texture(print, ctx, 2.5f), first);
    });
    ASSERT_EQ(vidid_test::uploads(out).size(), 1u);
    EXPECT_EQ(vidid_test::uploads(out)[0].first, first);
    EXPECT_EQ(vidid_test::uploads(out)[0].second.options, gui::TextureOptions::linear());
    EXPECT_EQ(vidid_test::uploads(out)[0].second.image.width, 2u);
    out = harness.run([&](gui::Context& ctx) {
        EXPECT_EQ(vidid::print_texture(print, ctx, 2.0f), first);
        // Another level is another texture.
        EXPECT_NE(vidid::print_texture(print, ctx, 1.0f), first);
    });
    ASSERT_EQ(vidid_test::uploads(out).size(), 1u);
    EXPECT_EQ(vidid_test::uploads(out)[0].second.image.width, 4u);
    // Two prints of one name but other salts keep their own textures.
    const vidid::Print other = vidid::new_print("rack", 4, solid(4, 4));
    EXPECT_NE(other.id, print.id);
    EXPECT_EQ(vidid::new_print("rack", 3, solid(2, 2)).id, print.id);
}

TEST(Print, HalvedLevelsAreMadeOnceAndShared) {
    const vidid::Print print = vidid::new_print("p", 1, solid(8, 8));
    const vidid::Print copy = print;
    const auto level2 = vidid::print_level(print, 2);
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(level2->width, 2u);
    EXPECT_EQ(vidid::print_level(copy, 2), level2);
    EXPECT_EQ(vidid::print_level(print, 0), print.levels->base);
    ASSERT_NE(vidid::print_level(print, 3), nullptr);
    EXPECT_EQ(vidid::print_level(print, 3)->width, 1u);
    // 3 x 3 cannot be halved.
    EXPECT_EQ(vidid::print_level(vidid::new_print("q", 1, solid(6, 6)), 2), nullptr);
}

TEST(Print, HalvingIsTheRoundedMeanOfEachBlock) {
    // A 4 x 2 image: two blocks side by side; each channel gets its own sums.
    gui::ColorImage image;
    image.width = 4;
    image.height = 2;
    const auto c = [](int r, int g, int b, int a) {
        return gui::Color32::premultiplied(
            static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
            static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a));
    };
    image.pixels = {c(0, 0, 3, 255), c(1, 0, 3, 255), c(10, 20, 30, 40), c(11, 21, 31, 41),
                    c(1, 0, 3, 255), c(1, 1, 2, 254), c(12, 22, 32, 42), c(13, 23, 33, 43)};
    const gui::ColorImage half = vidid::halve_image(image);
    EXPECT_EQ(half.width, 2u);
    EXPECT_EQ(half.height, 1u);
    // Red 0, 1, 1, 1 -> (3 + 2) / 4 = 1; green 0, 0, 0, 1 -> 0; blue 3, 3, 3, 2
    // -> 2.75 rounds to 3; alpha 255, 255, 255, 254 -> 254.75 -> 255.
    // Right block: 46 / 4 = 11.5 -> 12 (halves round up), 86 -> 22 (21.5), 126 -> 32, 166 -> 42.
    const std::vector<gui::Color32> expected = {c(1, 0, 3, 255), c(12, 22, 32, 42)};
    EXPECT_EQ(half.pixels, expected);
}

}  // namespace
