// The window icon built into the program: its pinned pixels, the generator
// writing the same bytes again, and the title bar's mark it does not make.
#include "artwork/window_icon.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "artwork/player_print.hpp"
#include "base/digest.hpp"
#include "gui/testing.hpp"
#include "player_kit/native/entry.hpp"
#include "vidid/primitives/atlas.hpp"
#include "window_icon_asset.hpp"

namespace player_kit {
namespace {

// The decoded pixels of the window icon: straight RGBA, red first, row by
// row.
constexpr std::string_view kIconPixelDigest =
    "c99486eafc2f2a388b355c02a2e3c4b5bc8c0762643c9377d1684e81ea2e124e";

const std::uint8_t* pixel(const gui::IconImage& image, std::uint32_t x, std::uint32_t y) {
    return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

TEST(WindowIcon, EmbeddedIconDecodesToThePinnedPicture) {
    const std::optional<gui::IconImage> icon = decode_window_icon(window_icon_asset::png());
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 1024u);
    EXPECT_EQ(icon->height, 1024u);
    EXPECT_EQ(base::sha256_hex(icon->rgba), kIconPixelDigest);
    // A tile with transparent corners, opaque in the middle.
    EXPECT_EQ(pixel(*icon, 0, 0)[3], 0);
    EXPECT_EQ(pixel(*icon, 1023, 1023)[3], 0);
    EXPECT_EQ(pixel(*icon, 512, 512)[3], 255);
    EXPECT_EQ(pixel(*icon, 100, 512)[3], 255);
}

TEST(WindowIcon, AnotherBuildWritesTheSameBytes) {
    const std::vector<std::uint8_t> again = artwork::encode_rgba_png(
        artwork::window_icon_pixels(), artwork::kWindowIconSize, artwork::kWindowIconSize);
    const auto embedded = window_icon_asset::png();
    EXPECT_EQ(again, std::vector<std::uint8_t>(embedded.begin(), embedded.end()));
    // An 8-bit RGBA PNG with no time chunk.
    ASSERT_GT(again.size(), 33u);
    EXPECT_EQ(again[24], 8);  // bit depth
    EXPECT_EQ(again[25], 6);  // colour type RGBA
    const std::string bytes(again.begin(), again.end());
    EXPECT_EQ(bytes.find("tIME"), std::string::npos);
}

// The title bar's product mark takes at most 512 x 512: the shipped icon
// gives none, while its upper left quarter, the same kind of PNG, would.
TEST(WindowIcon, ShippedIconMakesNoProductMark) {
    gui::testing::Harness h;
    std::optional<gui::TextureHandle> shipped;
    std::optional<gui::TextureHandle> quarter;
    const std::optional<gui::IconImage> icon = decode_window_icon(window_icon_asset::png());
    ASSERT_TRUE(icon.has_value());
    std::vector<std::uint8_t> corner;
    for (std::size_t y = 0; y < 512; ++y) {
        const auto row = icon->rgba.begin() + static_cast<std::ptrdiff_t>(y * 1024 * 4);
        corner.insert(corner.end(), row, row + 512 * 4);
    }
    const std::vector<std::uint8_t> corner_png = artwork::encode_rgba_png(corner, 512, 512);
    h.run([&](gui::Context& ctx) {
        shipped = vidid::load_product_mark(ctx, "shipped", window_icon_asset::png());
        quarter = vidid::load_product_mark(ctx, "quarter", corner_png);
    });
    EXPECT_FALSE(shipped.has_value());
    EXPECT_TRUE(quarter.has_value());
}

}  // namespace
}  // namespace player_kit
