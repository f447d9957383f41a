/*
 * Checks the panel's artwork, status strip text and painted branding plate in two ways: single
 * values such as digests, strings and shape counts are compared directly, and whole rendered
 * images are compared with stored goldens. The image tests install fonts in a harness, run the
 * same painting code for two frames and hand both outputs to the renderer. The two plate goldens
 * share one render helper, whose atlas pointer decides which painting overload runs.
 */
#include "player_kit/panel/branding.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "artwork/player_print.hpp"
#include "base/digest.hpp"
#include "dovavu_zir_png/png.hpp"
#include "gui/text/fonts.hpp"
#include "panel_fixture.hpp"
#include "player_print_asset.hpp"

namespace {

using gui::Color32;

// The decoded pixels of "Player print", red first, row by row.
constexpr std::string_view kPrintPixelDigest =
    "ff4a7d6a39fb8d559d3572100594bf174fa8f504007b9e41f428a42528c99094";

// Flattens the picture to four bytes a pixel, so the digest covers channel and pixel order but not
// the shape: 768 x 512 and 512 x 768 pictures with the same pixel sequence would hash alike. Width
// and height therefore need their own checks.
std::string pixel_digest(const gui::ColorImage& image) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 4);
    for (const Color32 c : image.pixels) {
        bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
    }
    return base::sha256_hex(bytes);
}

TEST(PlayerPrint, EmbeddedArtworkDecodesToThePinnedPicture) {
    const auto& print = player_kit::player_print_atlas().print();
    // Fatal on failure, because the next statement reads through the optional.
    ASSERT_TRUE(print.has_value());
    const gui::ColorImage& image = *print->levels->base;
    EXPECT_EQ(image.width, 768u);
    EXPECT_EQ(image.height, 512u);
    bool opaque = true;
    // One flag for the whole picture gives one failure instead of up to 393216.
    for (const Color32 c : image.pixels) opaque = opaque && c.a == 255;
    EXPECT_TRUE(opaque);
    EXPECT_EQ(pixel_digest(image), kPrintPixelDigest);
    EXPECT_EQ(player_kit::player_print_atlas().name(), "Player print");
    EXPECT_EQ(player_kit::player_print_atlas().columns(), 1u);
    EXPECT_EQ(player_kit::player_print_atlas().rows(), 1u);
}

TEST(PlayerPrint, AnotherBuildWritesTheSameBytes) {
    const std::vector<std::uint8_t> again = artwork::encode_rgba_png(
        artwork::player_print_pixels(), artwork::kPlayerPrintWidth, artwork::kPlayerPrintHeight);
    const auto embedded = player_print_asset::png();
    EXPECT_EQ(again, std::vector<std::uint8_t>(embedded.begin(), embedded.end()));
    // An 8-bit RGBA PNG with no time chunk.
    ASSERT_GT(again.size(), 33u);
    // The 33 bytes are the 8-byte signature and the 25-byte header chunk. Its data follows a
    // 4-byte length and a 4-byte type, so width is at 16, height at 20 and bit depth at 24.
    EXPECT_EQ(again[24], 8);  // bit depth
    EXPECT_EQ(again[25], 6);  // colour type RGBA
    const std::string bytes(again.begin(), again.end());
    EXPECT_EQ(bytes.find("tIME"), std::string::npos);
    // One RGBA pixel needs 4 bytes; given 3, the encoder must answer with an empty result.
    EXPECT_TRUE(artwork::encode_rgba_png({1, 2, 3}, 1, 1).empty());
}

// Position 4.0 is expected in bar 4 / 4 + 1 = 2, a negative position counts as the start, and 65
// quarters are 16.25 bars, rounded up to 17.
TEST(StatusStrip, PositionTextCountsBarsOfFourQuarters) {
    auto context = panel_test::standalone_context();
    EXPECT_EQ(player_kit::status_position_text(context), "Preparing");

    auto score = std::make_shared<player::Score>();
    score->ticks_per_quarter = 960;
    score->length_ticks = 64 * 960;  // 16 bars of 4/4
    context.score = score;
    struct Case {
        double position;
        bool follow;
        std::uint32_t length_quarters_times_960;
        const char* text;
    };
    const Case cases[] = {
        {0.0, false, 64 * 960, "Performance    ·    01  /  16"},
        {3.99, false, 64 * 960, "Performance    ·    01  /  16"},
        {4.0, true, 64 * 960, "Follow host    ·    02  /  16"},
        {-3.0, false, 64 * 960, "Performance    ·    01  /  16"},
        // A part bar counts as a bar; three digits are not cut.
        {0.0, false, 65 * 960, "Performance    ·    01  /  17"},
        {400.0, false, 480 * 960, "Performance    ·    101  /  120"},
    };
    for (const Case& c : cases) {
        // The context shares this score object, so the next call sees the new length without a new
        // assignment to context.score.
        score->length_ticks = c.length_quarters_times_960;
        context.play_position = c.position;
        context.follow_host = c.follow;
        EXPECT_EQ(player_kit::status_position_text(context), c.text) << c.position;
    }
}

TEST(BrandingPlate, MakerLineAndTheFixedCharactersHaveFaces) {
    EXPECT_EQ(std::string_view(player_kit::kMakerLine), "T A R S E L   S O F T W A R E");
    gui::testing::Harness h;
    panel_test::install_fonts(h.context());
    h.run([](gui::Context&) {});
    struct Case {
        gui::FontFamily family;
        char32_t c;
    };
    const Case cases[] = {
        {gui::FontFamily::proportional(), U'\u2212'},  // the level's minus sign
        {gui::FontFamily::proportional(), U'\u221E'},  // infinity
        {gui::FontFamily::proportional(), U'\u00B7'},  // the middle dot of tooltips and the strip
        {gui::FontFamily::monospace(), U'\u2013'},     // the badge's dash
    };
    for (const Case& c : cases) {
        // The cast below prints the code point as a number, such as 8722 for the minus sign.
        EXPECT_TRUE(gui::glyph_source(h.context(), c.family, c.c).has_value())
            << static_cast<std::uint32_t>(c.c);
    }
}

// Rules are the 1-wide lines in the accent colour.
std::size_t badge_rules(float width) {
    gui::testing::Harness h;
    panel_test::install_fonts(h.context());
    const auto context = panel_test::standalone_context();
    const gui::Rect r{{0, 0}, {width, 40}};
    h.run([&](gui::Context& ctx) {
        gui::Ui ui = panel_test::layer_ui(ctx, {{0, 0}, {800, 200}});
        player_kit::paint_branding_plate(ui, r, context);
    });
    std::size_t n = 0;
    for (const auto& line :
         panel_test::all_of<gui::LineSegmentShape>(h.context().layer_shapes(panel_test::kLayer))) {
        // Both width and colour must match, so the plate's other lines stay out of the count.
        if (line.stroke.width == 1.0f && line.stroke.color == Color32::opaque(255, 119, 103)) ++n;
    }
    return n;
}

TEST(BrandingPlate, BadgeRulesNeedMoreThanFivePointsEachSide) {
    // Text column = width - 4 - 1.1786 h; each side span is half of it less 32.
    const float h = 40.0f;
    const float xt = 0.71f * 1.66f * h;
    // A text column of 74 leaves 74 / 2 - 32 = 5 on each side, which is not more than five, so no
    // rules. At 75 the span is 5.5 and all four rules appear.
    EXPECT_EQ(badge_rules(xt + 4.0f + 74.0f), 0u);
    EXPECT_EQ(badge_rules(xt + 4.0f + 75.0f), 4u);
    EXPECT_EQ(badge_rules(xt + 4.0f + 200.0f), 4u);
}

// The plate of a 900-wide, 79-high transport strip.
dovavu_zir::png::Image render_plate(const vidid::TextureAtlas* artwork) {
    // A null pointer selects the overload that takes no atlas; it does not mean a plate without
    // artwork. To leave the artwork out, a caller passes an atlas that cannot be decoded.
    gui::testing::Harness h(gui::ViewportInfo{{300, 80}, 1.0f});
    panel_test::install_fonts(h.context());
    const auto context = panel_test::standalone_context();
    const gui::Rect r{{2, 2}, {299, 77}};
    const auto ui = [&](gui::Context& ctx) {
        gui::Ui root = panel_test::layer_ui(ctx, {{0, 0}, {300, 80}});
        root.painter().rect_filled({{0, 0}, {300, 80}}, {}, Color32::opaque(0x71, 0x35, 0x27));
        if (artwork != nullptr) {
            player_kit::paint_branding_plate(root, r, context, *artwork);
        } else {
            player_kit::paint_branding_plate(root, r, context);
        }
    };
    std::vector<gui::FullOutput> frames;
    frames.push_back(h.run(ui));
    frames.push_back(h.run(ui));
    return dovavu_zir::png::render_outputs(frames, 300, 80);
}

TEST(BrandingPlate, GoldenWithTheArtwork) {
    EXPECT_TRUE(dovavu_zir::png::matches_png_golden("k/player-kit/tests/golden/branding_plate.png",
                                                    render_plate(nullptr)));
}

// The atlas bytes start with 1 instead of the PNG signature's 0x89, so there is no picture to
// draw. The rest of the plate must still be painted, which is why this case has its own golden.
TEST(BrandingPlate, GoldenWithARefusedAtlasSkipsTheArtwork) {
    static const std::array<std::uint8_t, 8> kNotAPng = {1, 2, 3, 4, 5, 6, 7, 8};
    const vidid::TextureAtlas refused(vidid::WholeImage{}, "Player print", kNotAPng, 1, 1);
    EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
        "k/player-kit/tests/golden/branding_plate_no_artwork.png", render_plate(&refused)));
}

TEST(StatusStrip, Golden) {
    gui::testing::Harness h(gui::ViewportInfo{{640, 26}, 1.0f});
    panel_test::install_fonts(h.context());
    auto context = panel_test::standalone_context();
    context.score = panel_test::opening_score();
    // At four quarters a bar, 5.0 lies in the second bar.
    context.play_position = 5.0;
    context.busy = true;
    context.status_key = "thinking";
    const auto ui = [&](gui::Context& ctx) {
        gui::Ui root = panel_test::layer_ui(ctx, {{0, 0}, {640, 26}});
        player_kit::paint_status_strip(root, {{0, 0}, {640, 26}}, context);
    };
    std::vector<gui::FullOutput> frames;
    frames.push_back(h.run(ui));
    frames.push_back(h.run(ui));
    EXPECT_TRUE(
        dovavu_zir::png::matches_png_golden("k/player-kit/tests/golden/status_strip.png",
                                            dovavu_zir::png::render_outputs(frames, 640, 26)));
}

}  // namespace
