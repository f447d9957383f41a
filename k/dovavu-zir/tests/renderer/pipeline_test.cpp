// The frame pipeline: tile grid, which frames rasterize and recompose what,
// resizes, texture updates, the stale-tile rule and identical levels.
#include "dovavu_zir/renderer/pipeline.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "../levels.hpp"
#include "dovavu_zir/renderer/tiles.hpp"

namespace dovavu_zir {
namespace {

// Runs frames through a renderer and checks what was rasterized, which tiles were flagged and what
// reached the window's pixels. Layers, canvas and textures persist in the renderer between calls,
// so the order of calls within a test matters: the first frame brings the white texture and later
// ones can pass an empty delta. The window is separate from that state, so a test can hand the
// same renderer a fresh or larger buffer. The last tests compare whole frames across pixel levels
// and check the preconditions of update_canvas.
gui::ClippedPrimitive quad(float x0, float y0, float x1, float y1, gui::Color32 color) {
    gui::ClippedPrimitive p;
    p.clip = {{0, 0}, {1000, 1000}};
    p.mesh.texture = gui::kFontTexture;
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        p.mesh.vertices.push_back({{x, y}, {0.0f, 0.0f}, color});
    }
    p.mesh.indices = {0, 1, 2, 0, 2, 3};
    return p;
}

gui::TexturesDelta white_texture() {
    gui::TexturesDelta delta;
    delta.set.push_back({gui::kFontTexture,
                         gui::ImageDelta{gui::ColorImage{1, 1, {gui::Color32{255, 255, 255, 255}}},
                                         gui::TextureOptions::nearest(), std::nullopt}});
    return delta;
}

constexpr gui::Color32 kRed{255, 0, 0, 255};
constexpr gui::Color32 kGreen{0, 255, 0, 255};
constexpr gui::Color32 kHalf{0, 0, 100, 128};

// A in tile 0, B in tile 1 of a 100 × 50 frame.
std::vector<gui::ClippedPrimitive> scene(gui::Color32 b = kGreen) {
    return {quad(10, 10, 30, 30, kRed), quad(70, 5, 90, 45, b)};
}

struct Window {
    std::uint64_t width = 100;
    std::uint64_t height = 50;
    // Sized from width and height, which must be declared first. Changing width later does not
    // resize it.
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(width * height, 0u);
    // The target writes into pixels, so the Window has to stay alive and unresized during the
    // frame.
    RasterTarget target() { return make_target(pixels, width, height); }
    std::uint32_t at(std::uint64_t x, std::uint64_t y) const { return pixels[y * width + x]; }
};

TEST(RenderFrame, FirstFrameRasterizesAllAndComposesTheirTiles) {
    RasterRenderer r = new_renderer(false);
    Window w;
    const auto prims = scene();
    render_frame(r, w.target(), prims, white_texture(), 1.0f);
    EXPECT_EQ(r.tiles_across, 2u);
    EXPECT_EQ(r.tiles_down, 1u);
    EXPECT_TRUE(r.resized);
    EXPECT_EQ(r.changed_count, 2u);
    EXPECT_EQ(r.tile_flags, (std::vector<std::uint8_t>{DIRTY | OCCUPIED, DIRTY | OCCUPIED}));
    // Left and top edges are inclusive, right and bottom exclusive: A starts at 10, and B, ending
    // at x = 90, last covers column 89.
    EXPECT_EQ(w.at(10, 10), 0xFF0000FFu);
    EXPECT_EQ(w.at(9, 10), 0u);
    EXPECT_EQ(w.at(89, 44), 0xFF00FF00u);
    EXPECT_EQ(w.at(90, 44), 0u);
}

TEST(RenderFrame, RecomposesOnlyWhatChanged) {
    RasterRenderer r = new_renderer(false);
    Window w;
    render_frame(r, w.target(), scene(), white_texture(), 1.0f);

    // The same frame: nothing rasterized or recomposed, all still composited.
    Window fresh;
    render_frame(r, fresh.target(), scene(), {}, 1.0f);
    EXPECT_FALSE(r.resized);
    EXPECT_EQ(r.changed_count, 0u);
    EXPECT_EQ(r.tile_flags, (std::vector<std::uint8_t>{OCCUPIED, OCCUPIED}));
    // The fresh window began blank, so equality shows that occupied tiles reach the target even
    // when none is dirty.
    EXPECT_EQ(fresh.pixels, w.pixels);

    // One vertex colour of B: only B's tile.
    auto changed = scene();
    changed[1].mesh.vertices[2].color = kHalf;
    render_frame(r, w.target(), changed, {}, 1.0f);
    EXPECT_EQ(r.changed_count, 1u);
    EXPECT_EQ(r.tile_flags, (std::vector<std::uint8_t>{OCCUPIED, DIRTY | OCCUPIED}));
    // B's old layer is gone from the cache; otherwise there would be three.
    EXPECT_EQ(r.layers.size(), 2u);

    // A primitive inserted first renumbers everything.
    auto inserted = changed;
    // A moves from index 0 to 1 and B from 1 to 2, so both get new identities although they look
    // the same. With the new quad that makes 3 changes.
    inserted.insert(inserted.begin(), quad(40, 40, 44, 44, kRed));
    render_frame(r, w.target(), inserted, {}, 1.0f);
    EXPECT_EQ(r.changed_count, 3u);

    // A texture update renews every user of the texture.
    render_frame(r, w.target(), inserted, white_texture(), 1.0f);
    EXPECT_EQ(r.changed_count, 3u);
    // Without an update the same scene settles again, so the 3 above came from the texture.
    render_frame(r, w.target(), inserted, {}, 1.0f);
    EXPECT_EQ(r.changed_count, 0u);

    // One pixel wider: canvas cleared, all rebuilt, still two tiles across.
    Window wider;
    wider.width = 101;
    // pixels was sized for a width of 100, so it is refilled for 101 × 50.
    wider.pixels.assign(101 * 50, 0u);
    render_frame(r, wider.target(), inserted, {}, 1.0f);
    EXPECT_TRUE(r.resized);
    // 101 / 64 still rounds up to 2: the pixel size, not the tile count, reveals the resize.
    EXPECT_EQ(r.tiles_across, 2u);
    EXPECT_EQ(r.changed_count, 3u);
    EXPECT_EQ(r.canvas.size(), 101u * 50u);
}

TEST(RenderFrame, AVanishedLayerLeavesTheTargetAsItWas) {
    RasterRenderer r = new_renderer(false);
    Window w;
    render_frame(r, w.target(), scene(), white_texture(), 1.0f);
    // Repeating the scene clears the dirty flags, so the flags below stem from B's removal.
    render_frame(r, w.target(), scene(), {}, 1.0f);
    const std::vector<gui::ClippedPrimitive> only_a{scene()[0]};
    render_frame(r, w.target(), only_a, {}, 1.0f);
    // B's tile is recomposed once to erase it from the canvas, but without OCCUPIED it is not
    // copied to the target. One frame later its flags are 0.
    EXPECT_EQ(r.tile_flags, (std::vector<std::uint8_t>{OCCUPIED, DIRTY | OCCUPIED}));
    // The canvas tile is transparent again; the target keeps B's pixels.
    EXPECT_EQ(r.canvas[44 * 100 + 89], 0u);
    EXPECT_EQ(w.at(89, 44), 0xFF00FF00u);
    render_frame(r, w.target(), only_a, {}, 1.0f);
    EXPECT_EQ(r.tile_flags, (std::vector<std::uint8_t>{OCCUPIED, 0}));
}

TEST(RenderFrame, EveryLevelGivesTheSameFrame) {
    std::vector<gui::ClippedPrimitive> prims = scene();
    // Fractional edges, overlap with translucent colour and a colour gradient exercise the
    // arithmetic where levels could differ. At scale 1.25 some edges also pass the frame: 95 ×
    // 1.25 = 118.75.
    prims.push_back(quad(20.3f, 3.7f, 85.5f, 33.1f, kHalf));
    auto gouraud = quad(5, 20, 95, 48, kRed);
    gouraud.mesh.vertices[1].color = kHalf;
    gouraud.mesh.vertices[3].color = kGreen;
    prims.push_back(gouraud);
    std::vector<std::uint32_t> first;
    testing::for_each_level([&](PixelLevel level) {
        RasterRenderer r = new_renderer(false);
        EXPECT_EQ(r.level, level);
        Window w;
        render_frame(r, w.target(), prims, white_texture(), 1.25f);
        // The first level supplies the reference for the later ones.
        if (first.empty()) first = w.pixels;
        EXPECT_EQ(w.pixels, first);
    });
}

TEST(RenderFrameDeathTest, BadSizesAndScalesStop) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    RasterRenderer r = new_renderer(false);
    EXPECT_DEATH(update_canvas(r, 10, 10, {}, {}, 0.0f),
                 "assertion failed: pixels_per_point > 0.0");
    // Comparisons with NaN are false, so it fails "> 0.0"; a test for "<= 0.0" would let it
    // through.
    EXPECT_DEATH(update_canvas(r, 10, 10, {}, {}, nan), "assertion failed: pixels_per_point > 0.0");
    // Width and scale are both bad here; the text shows that the width is checked first.
    EXPECT_DEATH(update_canvas(r, 0, 10, {}, {}, nan), "assertion failed: width > 0");
    EXPECT_DEATH(update_canvas(r, 10, 0, {}, {}, 1.0f), "assertion failed: height > 0");
}

}  // namespace
}  // namespace dovavu_zir
