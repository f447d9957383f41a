/*
 * Pins the generated finish textures pixel by pixel and checks how they are uploaded and drawn.
 * The image tests need no context: a digest catches a change in any pixel, while the others state
 * the rules behind the pixels, which are a round opaque area, a shared pattern and clamped
 * channels. The last test draws through one harness over several passes, and their order matters
 * because a texture uploaded by one pass is still there in the next.
 */
#include "player_kit/stage/finish.hpp"

#include <gtest/gtest.h>

#include <span>

#include "base/digest.hpp"
#include "golden/golden.hpp"
#include "stage_fixture.hpp"

namespace {

using player_kit::instrument_finish_image;

// Hashes the raw pixel memory without width or height, which is why the caller asserts the size
// first. A changed channel order in Color32 would change the digest too.
std::string pixel_digest(const gui::ColorImage& image) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
    return base::sha256_hex(std::span(bytes, image.pixels.size() * sizeof(gui::Color32)));
}

TEST(InstrumentFinish, PixelsByDigest) {
    std::string text;
    for (const std::uint8_t variant :
         {player_kit::kCrashFinish, player_kit::kCymbalFinish, player_kit::kHeadFinish}) {
        const gui::ColorImage image = instrument_finish_image(variant);
        ASSERT_EQ(image.width, 256u);
        ASSERT_EQ(image.height, 256u);
        // Lines are added in loop order, so reordering the variants changes the expected text.
        text += std::to_string(variant) + " " + pixel_digest(image) + "\n";
    }
    EXPECT_GOLDEN("k/player-kit/tests/golden/instrument_finish.txt", text);
    // 3 and 7 lie on either side of the variants 4 to 6 and give an image without pixels.
    EXPECT_TRUE(instrument_finish_image(3).pixels.empty());
    EXPECT_TRUE(instrument_finish_image(7).pixels.empty());
}

TEST(InstrumentFinish, AnOpaqueDiscInsideTransparentCorners) {
    for (const std::uint8_t variant :
         {player_kit::kCrashFinish, player_kit::kCymbalFinish, player_kit::kHeadFinish}) {
        SCOPED_TRACE(int{variant});
        const gui::ColorImage image = instrument_finish_image(variant);
        const auto at = [&](int col, int row) { return image.pixels[row * 256 + col]; };
        for (const auto& [col, row] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}}) {
            EXPECT_EQ(at(col, row), gui::Color32::transparent());
        }
        // u = 0, v = -1: d = 1 is still on the disc.
        EXPECT_EQ(at(128, 0).a, 255);
        for (int row = 0; row < 256; ++row) {
            for (int col = 0; col < 256; ++col) {
                // Column 0 maps to -1, 128 to 0 and 255 to 0.992, so the unit circle is centred on
                // pixel (128, 128).
                const float u = 2.0f * static_cast<float>(col) / 256.0f - 1.0f;
                const float v = 2.0f * static_cast<float>(row) / 256.0f - 1.0f;
                const gui::Color32 p = at(col, row);
                // Pixels within 0.0001 of the circle go unchecked, since rounding may put them on
                // either side.
                if (u * u + v * v > 1.0001f) {
                    ASSERT_EQ(p, gui::Color32::transparent()) << col << ", " << row;
                } else if (u * u + v * v < 0.9999f) {
                    ASSERT_EQ(p.a, 255) << col << ", " << row;
                }
            }
        }
    }
}

TEST(InstrumentFinish, CrashAndCymbalsShareThePatternAndDifferInBaseColour) {
    EXPECT_EQ(instrument_finish_image(player_kit::kCrashFinish),
              player_kit::finish_image(gui::Color32::opaque(196, 138, 64), true));
    EXPECT_EQ(instrument_finish_image(player_kit::kCymbalFinish),
              player_kit::finish_image(gui::Color32::opaque(213, 169, 84), true));
    EXPECT_EQ(instrument_finish_image(player_kit::kHeadFinish),
              player_kit::finish_image(gui::Color32::opaque(227, 219, 202), false));
    // Bright spots saturate at 255 instead of wrapping around to dark values;
    // dark spots stop at 0.
    const gui::ColorImage white =
        player_kit::finish_image(gui::Color32::opaque(255, 255, 255), true);
    const gui::ColorImage hat = instrument_finish_image(player_kit::kCymbalFinish);
    bool saturated = false;
    for (std::size_t i = 0; i < hat.pixels.size(); ++i) {
        if (hat.pixels[i].a == 0) continue;
        // A channel never falls below the same pixel of a darker base.
        saturated = saturated || white.pixels[i].r == 255;
        ASSERT_GE(white.pixels[i].r, hat.pixels[i].r) << i;
        ASSERT_GE(white.pixels[i].g, hat.pixels[i].g) << i;
    }
    EXPECT_TRUE(saturated);
}

TEST(InstrumentFinish, OneTexturePerVariantPerContext) {
    gui::testing::Harness h;
    const auto loaded = [](const gui::FullOutput& out) {
        std::size_t n = 0;
        for (const auto& [id, delta] : out.textures.set) {
            // A delta with a pos patches part of an existing texture, and the size leaves out
            // uploads that can't be a finish.
            if (delta.image.width == 256 && delta.image.height == 256 && !delta.pos) ++n;
        }
        return n;
    };
    const auto pass = [&](std::initializer_list<std::uint8_t> variants) {
        return h.run([&](gui::Context& ctx) {
            const gui::Painter p = ctx.layer_painter(panel_test::kLayer);
            for (const std::uint8_t v : variants) {
                player_kit::draw_instrument_finish(p, {{0, 0}, {50, 50}}, v);
            }
        });
    };
    // Variant 6 is drawn twice but uploaded once. The next pass adds just 4 and 5, and the third
    // uploads nothing.
    EXPECT_EQ(loaded(pass({6, 6})), 1u);
    EXPECT_EQ(
        panel_test::all_of<gui::MeshShape>(h.context().layer_shapes(panel_test::kLayer)).size(),
        2u);
    EXPECT_EQ(loaded(pass({6, 4, 5, 5, 4})), 2u);
    EXPECT_EQ(loaded(pass({4, 5, 6})), 0u);
    // The mesh covers the square with the whole texture, untinted.
    const auto meshes =
        panel_test::all_of<gui::MeshShape>(h.context().layer_shapes(panel_test::kLayer));
    // Three and not ten, because the layer holds the shapes of the latest pass alone. They are in
    // draw order, so meshes[0] is variant 4 and meshes[1] is variant 5.
    ASSERT_EQ(meshes.size(), 3u);
    const auto& v = meshes[0].mesh.vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].uv, (gui::Vec2{0, 0}));
    EXPECT_EQ(v[2].uv, (gui::Vec2{1, 1}));
    EXPECT_EQ(v[2].pos, (gui::Vec2{50, 50}));
    EXPECT_EQ(v[1].color, gui::Color32::opaque(255, 255, 255));
    EXPECT_NE(meshes[0].mesh.texture, meshes[1].mesh.texture);
}

}  // namespace
