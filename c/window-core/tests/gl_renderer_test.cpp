/*
 * Paints with the GL renderer into a hidden 32 x 32 window and compares the pixels read back. The
 * fixture brings up the X server, SDL, the window, the context and then the renderer, each needing
 * the one before, and takes them down in reverse. The tests hand paint a texture delta and clipped
 * quads, then look up pixels in what read() returns. They paint at scale 1, so the coordinates of
 * a rectangle are pixel coordinates.
 */
#include "window/gl_renderer.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "x11_support.hpp"

namespace {

using gui::Color32;

constexpr int kSize = 32;

// A hidden GL 3.3 core window on a private server.
class GlWindow : public window_test::X11Test {
  protected:
    void SetUp() override {
        X11Test::SetUp();
        // A fatal failure in the base only returns from the base, so it has to be checked before
        // going on.
        if (HasFatalFailure()) return;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The context attributes take effect only if set before the window is created.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("t", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        gl_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(gl_, nullptr) << SDL_GetError();
        window_test::keep_gl_driver_loaded();
        // Needs a current context, which SDL_GL_CreateContext has just made.
        auto r = window::GlRenderer::create();
        ASSERT_TRUE(r.has_value()) << r.error();
        renderer_ = std::move(*r);
    }
    void TearDown() override {
        // Runs even when SetUp stopped halfway, hence the null checks. The renderer goes while its
        // context still exists.
        renderer_.reset();
        if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        X11Test::TearDown();
    }
    // Pixels top row first.
    std::vector<Color32> read() {
        std::vector<Color32> pixels(kSize * kSize);
        // Nothing swaps the buffers, so the painted frame is still in the back one.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<Color32> flipped(pixels.size());
        // GL gives the bottom row first: row 0 of the result comes from row 31 of pixels.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                flipped[y * kSize + x] = pixels[(kSize - 1 - y) * kSize + x];
        return flipped;
    }
    static Color32 at(const std::vector<Color32>& p, int x, int y) { return p[y * kSize + x]; }

    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    std::unique_ptr<window::GlRenderer> renderer_;
};

// Without a position the delta replaces the whole texture; with one it is a patch.
gui::ImageDelta whole(gui::ColorImage image, gui::TextureOptions options) {
    return gui::ImageDelta{std::move(image), options, std::nullopt};
}

// The corners run clockwise from the top left, and the two triangles share the diagonal from 0 to
// 2. The default uv puts every corner on one point, enough for a texture of a single texel.
gui::ClippedPrimitive rect(gui::Rect r, gui::Rect clip, Color32 color, gui::TextureId texture,
                           gui::Rect uv = {{0, 0}, {0, 0}}) {
    gui::Mesh mesh;
    mesh.texture = texture;
    mesh.vertices = {{r.min, uv.min, color},
                     {{r.max.x, r.min.y}, {uv.max.x, uv.min.y}, color},
                     {r.max, uv.max, color},
                     {{r.min.x, r.max.y}, {uv.min.x, uv.max.y}, color}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return {clip, mesh};
}

const gui::Rect kAll{{0, 0}, {kSize, kSize}};

TEST_F(GlWindow, OpaqueRectanglesAreExactAndClipped) {
    gui::TexturesDelta delta;
    // A single white texel leaves the vertex colour as it is.
    delta.set.push_back({gui::kFontTexture, whole({1, 1, {Color32{255, 255, 255, 255}}},
                                                  gui::TextureOptions::linear())});
    const std::vector<gui::ClippedPrimitive> prims = {
        rect({{2, 3}, {10, 9}}, kAll, {200, 10, 30, 255}, gui::kFontTexture),
        // Clipped to its right half.
        rect({{12, 12}, {20, 20}}, {{16, 0}, {32, 32}}, {7, 140, 250, 255}, gui::kFontTexture),
    };
    renderer_->paint(prims, delta, 1.0f, {kSize, kSize}, {0.0f, 0.0f, 0.0f, 1.0f});
    const auto p = read();
    // Right and bottom edges are exclusive: the first rectangle fills columns 2 to 9 and rows 3 to
    // 8, so (9, 8) is inside while (10, 8) and (9, 9) are background.
    EXPECT_EQ(at(p, 2, 3), (Color32{200, 10, 30, 255}));
    EXPECT_EQ(at(p, 9, 8), (Color32{200, 10, 30, 255}));
    EXPECT_EQ(at(p, 10, 8), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(at(p, 1, 3), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(at(p, 9, 9), (Color32{0, 0, 0, 255}));
    // Inside the second rectangle, but left of its clip, which starts at column 16.
    EXPECT_EQ(at(p, 15, 15), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(at(p, 16, 15), (Color32{7, 140, 250, 255}));
    EXPECT_EQ(at(p, 19, 19), (Color32{7, 140, 250, 255}));
    EXPECT_EQ(at(p, 20, 19), (Color32{0, 0, 0, 255}));
}

TEST_F(GlWindow, NearestTextureAtNativeSizeIsExactAndPatchesApply) {
    gui::ColorImage image{4, 2, {}};
    // Every texel gets its own colour, so a swapped or flipped one shows: texel 5 is (150, 210,
    // 85). The largest product, 30 x 7 = 210, still fits a byte.
    for (std::uint8_t i = 0; i < 8; ++i)
        image.pixels.push_back(Color32{static_cast<std::uint8_t>(30 * i),
                                       static_cast<std::uint8_t>(255 - 9 * i),
                                       static_cast<std::uint8_t>(17 * i), 255});
    gui::TexturesDelta delta;
    delta.set.push_back({gui::kFontTexture, whole({1, 1, {Color32{255, 255, 255, 255}}},
                                                  gui::TextureOptions::linear())});
    const gui::TextureId tex = gui::TextureId::managed(5);
    // The whole image must precede its patch in the list, as the patch changes a texture that
    // already exists.
    delta.set.push_back({tex, whole(image, gui::TextureOptions::nearest())});
    // A patch over the texel (1, 1).
    delta.set.push_back({tex, gui::ImageDelta{{1, 1, {Color32{1, 2, 3, 255}}},
                                              gui::TextureOptions::nearest(),
                                              std::array<std::uint64_t, 2>{1, 1}}});
    const std::vector<gui::ClippedPrimitive> prims = {
        rect({{5, 6}, {9, 8}}, kAll, {255, 255, 255, 255}, tex, {{0, 0}, {1, 1}}),
        // Twice the size: each texel covers 2 x 2 pixels, none blended.
        rect({{10, 12}, {18, 16}}, kAll, {255, 255, 255, 255}, tex, {{0, 0}, {1, 1}}),
    };
    renderer_->paint(prims, delta, 1.0f, {kSize, kSize}, {0.0f, 0.0f, 0.0f, 1.0f});
    const auto p = read();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Color32 want =
                (x == 1 && y == 1) ? Color32{1, 2, 3, 255} : image.pixels[y * 4 + x];
            EXPECT_EQ(at(p, 5 + x, 6 + y), want) << x << "," << y;
            // d walks the 2 x 2 block of a texel, d % 2 across and d / 2 down: texel (3, 1) covers
            // pixels (16, 14) to (17, 15).
            for (int d = 0; d < 4; ++d)
                EXPECT_EQ(at(p, 10 + 2 * x + d % 2, 12 + 2 * y + d / 2), want) << x << "," << y;
        }
    }
    // The font texture and tex; the patch adds none.
    EXPECT_EQ(renderer_->texture_count(), 2u);
    // A paint without primitives still has to apply the delta, leaving only the font texture.
    gui::TexturesDelta free;
    free.free.push_back(tex);
    renderer_->paint({}, free, 1.0f, {kSize, kSize}, {0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(renderer_->texture_count(), 1u);
}

TEST_F(GlWindow, TranslucentColoursBlendPremultiplied) {
    gui::TexturesDelta delta;
    delta.set.push_back({gui::kFontTexture, whole({1, 1, {Color32{255, 255, 255, 255}}},
                                                  gui::TextureOptions::linear())});
    // Half-transparent red (premultiplied) over opaque (40, 80, 120).
    const std::vector<gui::ClippedPrimitive> prims = {
        rect({{0, 0}, {8, 8}}, kAll, {128, 0, 0, 128}, gui::kFontTexture),
    };
    // The clear colour serves as the background to blend over.
    renderer_->paint(prims, delta, 1.0f, {kSize, kSize},
                     {40.0f / 255.0f, 80.0f / 255.0f, 120.0f / 255.0f, 1.0f});
    const auto p = read();
    // 128 + c x (255 - 128) / 255 per channel.
    const Color32 got = at(p, 4, 4);
    // Gives (147, 39, 59). The integer division cuts off fractions where GL may round, hence the
    // tolerance of 1 below. Multiplying the red by its alpha a second time would give about 84 and
    // fail.
    const int want[3] = {128 + 40 * 127 / 255, 80 * 127 / 255, 120 * 127 / 255};
    const int have[3] = {got.r, got.g, got.b};
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(have[i] - want[i]), 1) << i;
    // The first column right of the rectangle keeps the exact background.
    EXPECT_EQ(at(p, 8, 4), (Color32{40, 80, 120, 255}));
}

}  // namespace
