// The span writers: coverage at pixel centres, interpolation over the rows,
// store against composite, refused triangles, and the same bytes at every
// pixel level for both precision families.
#include "dovavu_zir/raster/span.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../levels.hpp"
#include "base/digest.hpp"
#include "base/mix.hpp"
#include "golden/golden.hpp"

namespace dovavu_zir {
namespace {

using testing::for_each_level;

constexpr std::uint32_t px(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t a) {
    return c0 | (c1 << 8) | (c2 << 16) | (a << 24);
}

// The inverse of `px` for one channel; c runs from 0 to 3, with alpha at 3.
std::uint32_t ch(std::uint32_t p, int c) {
    return (p >> (8 * c)) & 0xFFu;
}

// The numeric values matter: they index the table in `name` and enter the seed of the random
// triangle test, so reordering the kinds changes the names or the recorded digests.
enum class Kind {
    SolidFill,
    SolidBlend,
    GouraudOpaque,
    GouraudBlend,
    TexturedFlat,
    TexturedGouraud
};
// The order of this list and of the families below is also the order of the lines in the golden
// text.
constexpr Kind kKinds[] = {Kind::SolidFill,    Kind::SolidBlend,   Kind::GouraudOpaque,
                           Kind::GouraudBlend, Kind::TexturedFlat, Kind::TexturedGouraud};
constexpr Precision kFamilies[] = {Precision::Fine, Precision::Coarse};

// These strings are part of the golden text as well as of failure messages, and they must stay in
// the order of the enumerators.
std::string name(Kind kind) {
    constexpr const char* names[] = {"solid_fill",    "solid_blend",   "gouraud_opaque",
                                     "gouraud_blend", "textured_flat", "textured_gouraud"};
    return names[static_cast<int>(kind)];
}

std::string name(Precision family) {
    return family == Precision::Fine ? "fine" : "coarse";
}

// The two kinds left out store their colour, so writing a pixel twice looks the same as writing it
// once. Tests that count writes by adding use this to skip them.
bool composites(Kind kind) {
    return kind != Kind::SolidFill && kind != Kind::GouraudOpaque;
}

void draw(Kind kind, Precision family, PixelLevel level, const RasterTarget& target,
          const RasterTexture& texture, const ShadedTriangle& t) {
    // All tests go through this one place to pick the writer for a family and level. Only the
    // textured kinds are handed the texture, so callers drawing the other kinds may pass an empty
    // one.
    const SpanWriters& w = span_writers(family, level);
    switch (kind) {
        case Kind::SolidFill:
            return w.solid_fill(target, t);
        case Kind::SolidBlend:
            return w.solid_blend(target, t);
        case Kind::GouraudOpaque:
            return w.gouraud_opaque(target, t);
        case Kind::GouraudBlend:
            return w.gouraud_blend(target, t);
        case Kind::TexturedFlat:
            return w.textured_flat(target, texture, t);
        case Kind::TexturedGouraud:
            return w.textured_gouraud(target, texture, t);
    }
}

// Unlike a filled background, the default of zero lets `written` take any non-zero pixel as
// touched. Copying a canvas copies its pixels, which the level comparisons use to restart from the
// same target.
struct Canvas {
    std::uint64_t width;
    std::uint64_t height;
    std::vector<std::uint32_t> pixels;
    Canvas(std::uint64_t w, std::uint64_t h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(w * h, fill) {}
    RasterTarget target() { return make_target(pixels, width, height); }
    std::uint32_t at(std::uint64_t x, std::uint64_t y) const { return pixels[y * width + x]; }
};

// Gives channels from 0 to 1 that quantise back to the bytes of the word, so one word can describe
// the source for the constant and the interpolated kinds alike.
ColorF color_of(std::uint32_t word) {
    return {static_cast<float>(ch(word, 0)) / 255.0f, static_cast<float>(ch(word, 1)) / 255.0f,
            static_cast<float>(ch(word, 2)) / 255.0f, static_cast<float>(ch(word, 3)) / 255.0f};
}

// The texels are expected row by row, width · height of them. Nearest sampling is the default, so
// a sample is one texel and not a mixture.
RasterTexture texture_of(std::uint64_t width, std::uint64_t height,
                         const std::vector<std::uint32_t>& texels,
                         gui::TextureOptions options = gui::TextureOptions::nearest()) {
    gui::ColorImage image{width, height, {}};
    for (const std::uint32_t t : texels) {
        image.pixels.push_back(
            gui::Color32{static_cast<std::uint8_t>(ch(t, 0)), static_cast<std::uint8_t>(ch(t, 1)),
                         static_cast<std::uint8_t>(ch(t, 2)), static_cast<std::uint8_t>(ch(t, 3))});
    }
    return make_raster_texture(image, options, false);
}

// A triangle over the whole canvas whose source colour is `word` for every
// kind: the constant words, the vertex colours, or a one-texel texture of the
// word (textured_gouraud then gets white vertex colours).
ShadedTriangle uniform(Kind kind, const Canvas& canvas, std::array<Vec2, 3> positions,
                       std::uint32_t word) {
    ShadedTriangle t;
    t.clip = {0, 0, static_cast<std::int64_t>(canvas.width),
              static_cast<std::int64_t>(canvas.height)};
    t.positions = positions;
    // For textured_gouraud the texture already carries the word. Giving the vertices the word too
    // would multiply it in twice, so they are white, which leaves a texel as it is.
    for (ColorF& c : t.colors) c = color_of(kind == Kind::TexturedGouraud ? kOpaqueWhite : word);
    // The coordinates are uneven but inside the texture, so with a single texel they all read the
    // same value. Tests with larger textures either use equal texels or set their own coordinates
    // when the exact value matters.
    t.tex_coords = {Vec2{0.1f, 0.2f}, Vec2{0.9f, 0.3f}, Vec2{0.4f, 0.8f}};
    // The solid kinds take their whole colour from this word. The two words after it are
    // multipliers for the textured and the Gouraud kinds, and white makes them neutral.
    t.combined_word = word;
    t.flat_word = kOpaqueWhite;
    t.texel_word = kOpaqueWhite;
    return t;
}

// The texture a uniform triangle samples: one texel of its colour.
RasterTexture uniform_texture(std::uint32_t word) {
    return texture_of(1, 1, {word});
}

// Tells where a canvas was touched, not how often. It needs a canvas that began as zero and a
// source that is not zero.
std::set<std::pair<int, int>> written(const Canvas& canvas) {
    std::set<std::pair<int, int>> out;
    for (std::uint64_t y = 0; y < canvas.height; ++y) {
        for (std::uint64_t x = 0; x < canvas.width; ++x) {
            if (canvas.at(x, y) != 0) out.insert({static_cast<int>(x), static_cast<int>(y)});
        }
    }
    return out;
}

// Pixel-centre coverage: left and top edges exclusive, right and bottom
// inclusive; two triangles on one edge write each pixel along it once.
TEST(SpanWriters, CoverTheCentresOfTheirTrianglesAndShareEdgesExactlyOnce) {
    // Together the triangles form the square from 0.5 to 4.5, split along x + y = 5. Pixel (1, 3)
    // has its centre (1.5, 3.5) right on that line and belongs to the upper triangle, for which
    // the line is a right and bottom side. Row 0 and column 0 have centres on the square's top and
    // left sides and stay empty.
    const std::array<Vec2, 3> upper{Vec2{0.5f, 0.5f}, Vec2{4.5f, 0.5f}, Vec2{0.5f, 4.5f}};
    const std::array<Vec2, 3> lower{Vec2{4.5f, 0.5f}, Vec2{4.5f, 4.5f}, Vec2{0.5f, 4.5f}};
    const std::set<std::pair<int, int>> upper_pixels{{1, 1}, {2, 1}, {3, 1},
                                                     {1, 2}, {2, 2}, {1, 3}};
    std::set<std::pair<int, int>> lower_pixels;
    for (int y = 1; y <= 4; ++y) {
        for (int x = 1; x <= 4; ++x) {
            if (!upper_pixels.contains({x, y})) lower_pixels.insert({x, y});
        }
    }
    // Alpha 0 and colour 1: a composite adds 1 per write.
    const std::uint32_t one = px(1, 0, 0, 0);
    const RasterTexture texture = uniform_texture(one);
    for_each_level([&](PixelLevel level) {
        for (const Precision family : kFamilies) {
            for (const Kind kind : kKinds) {
                SCOPED_TRACE(name(kind) + " " + name(family));
                Canvas a(6, 6);
                draw(kind, family, level, a.target(), texture, uniform(kind, a, upper, one));
                EXPECT_EQ(written(a), upper_pixels);
                Canvas b(6, 6);
                draw(kind, family, level, b.target(), texture, uniform(kind, b, lower, one));
                EXPECT_EQ(written(b), lower_pixels);
                // A store would leave the value 1 after two writes as well, so the check for
                // double writes makes sense only for composites.
                if (!composites(kind)) continue;
                Canvas both(6, 6);
                draw(kind, family, level, both.target(), texture, uniform(kind, both, upper, one));
                draw(kind, family, level, both.target(), texture, uniform(kind, both, lower, one));
                // A pixel hit by both triangles would hold 2 here.
                for (const auto& [x, y] : lower_pixels) {
                    EXPECT_EQ(both.at(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)),
                              one);
                }
            }
        }
    });
}

// A mesh of jittered quads over a rectangle, added up with alpha-0 colour 1:
// every pixel whose centre lies inside is written exactly once.
TEST(SpanWriters, AJitteredMeshWritesEveryPixelOnce) {
    constexpr int kCells = 6;
    const float x0 = 2.3f, x1 = 37.9f, y0 = 1.7f, y1 = 38.2f;
    std::uint64_t draw_index = 0;
    const auto jitter = [&] {
        const auto bits = base::mix(0x3E5 + (draw_index++) * base::kGolden);
        // A unit value between 0 and 1 becomes an offset of at most 1.2 either way. Cells are
        // about 5.9 by 6.1 pixels, so neighbouring points stay more than 3.5 apart along their
        // axis and no triangle folds over into the refused winding.
        return static_cast<float>(base::unit_from_bits(bits)) * 2.4f - 1.2f;
    };
    std::array<std::array<Vec2, kCells + 1>, kCells + 1> grid{};
    for (int j = 0; j <= kCells; ++j) {
        for (int i = 0; i <= kCells; ++i) {
            Vec2 p{x0 + (x1 - x0) * static_cast<float>(i) / kCells,
                   y0 + (y1 - y0) * static_cast<float>(j) / kCells};
            // Points on the border move only along it, never across, so the outline stays the
            // exact rectangle that the final check assumes.
            if (i > 0 && i < kCells) p.x += jitter();
            if (j > 0 && j < kCells) p.y += jitter();
            grid[j][i] = p;
        }
    }
    const std::uint32_t one = px(1, 0, 0, 0);
    const RasterTexture texture = uniform_texture(one);
    for_each_level([&](PixelLevel level) {
        for (const Precision family : kFamilies) {
            // All three kinds composite, so a gap shows as 0 and a double write as 2.
            for (const Kind kind : {Kind::SolidBlend, Kind::GouraudBlend, Kind::TexturedGouraud}) {
                SCOPED_TRACE(name(kind) + " " + name(family));
                Canvas canvas(40, 40);
                for (int j = 0; j < kCells; ++j) {
                    for (int i = 0; i < kCells; ++i) {
                        // Both triangles of a cell use the same tr to bl diagonal and run in the
                        // accepted winding. Adjacent cells use identical grid points, so each
                        // inner edge is shared by exactly two triangles.
                        const Vec2 tl = grid[j][i], tr = grid[j][i + 1];
                        const Vec2 bl = grid[j + 1][i], br = grid[j + 1][i + 1];
                        draw(kind, family, level, canvas.target(), texture,
                             uniform(kind, canvas, {tl, tr, bl}, one));
                        draw(kind, family, level, canvas.target(), texture,
                             uniform(kind, canvas, {tr, br, bl}, one));
                    }
                }
                for (std::uint64_t y = 0; y < 40; ++y) {
                    for (std::uint64_t x = 0; x < 40; ++x) {
                        // The first centre inside is 2.5 on both axes, beyond 2.3 and 1.7, and the
                        // last is 37.5, short of 37.9 and 38.2. Changing the rectangle means
                        // working these limits out again.
                        const bool inside = x >= 2 && x <= 37 && y >= 2 && y <= 37;
                        ASSERT_EQ(canvas.at(x, y), inside ? one : 0u) << x << ", " << y;
                    }
                }
            }
        }
    });
}

TEST(SpanWriters, PlanesHoldTheValueAtTheFirstCentreAndItsSteps) {
    // The triangle begins at (0, 0), whose pixel box would start at −1. The clip moves it to 0,
    // which makes (0.5, 0.5) the first centre.
    const ClipBox clip{0, 0, 16, 16};
    for (const Precision family : kFamilies) {
        const auto setup =
            setup_triangle(family, clip, Vec2{0.0f, 0.0f}, Vec2{8.0f, 0.0f}, Vec2{0.0f, 8.0f});
        ASSERT_TRUE(setup.has_value());
        const ColorPlane color =
            color_planes(*setup, {ColorF{1.0f, 0.0f, 0.0f, 1.0f}, ColorF{0.0f, 1.0f, 0.0f, 1.0f},
                                  ColorF{0.0f, 0.0f, 1.0f, 1.0f}});
        // At (0.5, 0.5) the weights are 7/8, 1/16 and 1/16.
        EXPECT_EQ(color.start, (std::array<float, 4>{0.875f, 0.0625f, 0.0625f, 1.0f}));
        // The legs are 8 pixels long, so one step to the right moves 1/8 of the weight from P0 to
        // P1, and one step down moves it from P0 to P2. All values are sums of powers of two and
        // exact in float, which is why they are compared without a tolerance.
        EXPECT_EQ(color.dx, (std::array<float, 4>{-0.125f, 0.125f, 0.0f, 0.0f}));
        EXPECT_EQ(color.dy, (std::array<float, 4>{-0.125f, 0.0f, 0.125f, 0.0f}));
        const TexCoordPlane uv =
            tex_coord_planes(*setup, {Vec2{0.0f, 0.0f}, Vec2{1.0f, 0.0f}, Vec2{0.0f, 1.0f}});
        EXPECT_EQ(uv.start, (std::array<float, 2>{0.0625f, 0.0625f}));
        EXPECT_EQ(uv.dx, (std::array<float, 2>{0.125f, 0.0f}));
        EXPECT_EQ(uv.dy, (std::array<float, 2>{0.0f, 0.125f}));
    }
}

// Rows 0 and 1 of the box hold no centre of this triangle; the colour still
// moves down with them, so row r gets red = q((r + 0.5) / 10).
TEST(SpanWriters, EmptyRowsStillAdvanceTheInterpolation) {
    // The tip is at (5, 0.75). Row 0 has its centres above it, and at row 1, y = 1.5, the triangle
    // spans only about 4.6 to 5.4, between the centres 4.5 and 5.5. From row 2 on, column 5 is
    // covered, which is the one read below.
    const std::array<Vec2, 3> positions{Vec2{5.0f, 0.75f}, Vec2{10.0f, 10.0f}, Vec2{0.0f, 10.0f}};
    // Indexed by row, with the first two entries unused. Row 2 has 0.25 · 255 = 63.75, so 64, and
    // row 9 has 0.95 · 255 = 242.25, so 242. If the empty rows did not advance the colour, these
    // values would come out too small.
    const int expected_red[] = {0, 0, 64, 89, 115, 140, 166, 191, 217, 242};
    // A 100-texel ramp whose texel i has red i, sampled at u = y / 10 + 0.003.
    std::vector<std::uint32_t> ramp;
    for (std::uint32_t i = 0; i < 100; ++i) ramp.push_back(px(i, 0, 0, 255));
    const RasterTexture ramp_texture = texture_of(100, 1, ramp);
    const RasterTexture white = uniform_texture(kOpaqueWhite);
    for_each_level([&](PixelLevel level) {
        for (const Precision family : kFamilies) {
            for (const Kind kind : {Kind::GouraudOpaque, Kind::GouraudBlend, Kind::TexturedGouraud,
                                    Kind::TexturedFlat}) {
                SCOPED_TRACE(name(kind) + " " + name(family));
                Canvas canvas(12, 12);
                ShadedTriangle t = uniform(kind, canvas, positions, kOpaqueWhite);
                // Red rises from 0.075 at y = 0.75 to 1 at y = 10, which is exactly y / 10.
                t.colors = {ColorF{0.075f, 0.0f, 0.0f, 1.0f}, ColorF{1.0f, 0.0f, 0.0f, 1.0f},
                            ColorF{1.0f, 0.0f, 0.0f, 1.0f}};
                const bool ramped = kind == Kind::TexturedFlat;
                if (ramped)
                    t.tex_coords = {Vec2{0.078f, 0.5f}, Vec2{1.003f, 0.5f}, Vec2{1.003f, 0.5f}};
                draw(kind, family, level, canvas.target(), ramped ? ramp_texture : white, t);
                for (std::uint64_t r = 0; r < 2; ++r) {
                    for (std::uint64_t x = 0; x < 12; ++x) EXPECT_EQ(canvas.at(x, r), 0u);
                }
                for (std::uint64_t r = 2; r < 10; ++r) {
                    // At row r the ramp is sampled at texel position 10r + 5.3, hence texel 10r +
                    // 5. The extra 0.003 in u keeps the sample off the texel edge at 10r + 5,
                    // where a tiny rounding difference would pick the neighbour.
                    const std::uint32_t red = ramped ? static_cast<std::uint32_t>(10 * r + 5)
                                                     : static_cast<std::uint32_t>(expected_red[r]);
                    EXPECT_EQ(canvas.at(5, r), px(red, 0, 0, 255)) << "row " << r;
                }
            }
        }
    });
}

TEST(SpanWriters, StoresAndCompositesByKind) {
    // Despite its name this is a triangle. Its long side lies on x + y = 20, beyond the farthest
    // pixel centre (7.5, 7.5), so it covers the entire 8 × 8 canvas and (2, 2) stands for an inner
    // pixel.
    const std::array<Vec2, 3> box{Vec2{0.0f, 0.0f}, Vec2{20.0f, 0.0f}, Vec2{0.0f, 20.0f}};
    const std::uint32_t under = px(200, 60, 0, 100);
    for_each_level([&](PixelLevel level) {
        for (const Precision family : kFamilies) {
            // Alpha 0: solid_blend adds with saturation; colour 0 changes nothing.
            Canvas canvas(8, 8, under);
            // 200 + 100 stops at 255, 60 + 10 gives 70, and the alpha of the target stays at 100
            // because the source adds none.
            ShadedTriangle t = uniform(Kind::SolidBlend, canvas, box, px(100, 10, 0, 0));
            draw(Kind::SolidBlend, family, level, canvas.target(), {}, t);
            EXPECT_EQ(canvas.at(2, 2), px(255, 70, 0, 100));
            t.combined_word = 0;
            draw(Kind::SolidBlend, family, level, canvas.target(), {}, t);
            EXPECT_EQ(canvas.at(2, 2), px(255, 70, 0, 100));
            // Translucent K: source over.
            t.combined_word = px(0, 0, 0, 128);
            // Works on the result of the previous draws, so the order of these steps matters. The
            // target keeps 127/255: 255 becomes 127, 70 becomes 35, and alpha is 128 + 50 = 178.
            draw(Kind::SolidBlend, family, level, canvas.target(), {}, t);
            EXPECT_EQ(canvas.at(2, 2), px(127, 35, 0, 178));

            // solid_fill and gouraud_opaque store without reading the target,
            // whatever the alpha.
            Canvas stored(8, 8, under);
            ShadedTriangle s = uniform(Kind::SolidFill, stored, box, px(1, 2, 3, 4));
            draw(Kind::SolidFill, family, level, stored.target(), {}, s);
            EXPECT_EQ(stored.at(2, 2), px(1, 2, 3, 4));
            s.colors = {ColorF{0.5f, 1.0f, 0.0f, 0.5f}, ColorF{0.5f, 1.0f, 0.0f, 0.5f},
                        ColorF{0.5f, 1.0f, 0.0f, 0.5f}};
            // The texel word scales the quantised colour (128, 255, 0, 128): green becomes 128
            // through the word, and blue stays 0 whatever the 7 says.
            s.texel_word = px(255, 128, 7, 255);
            draw(Kind::GouraudOpaque, family, level, stored.target(), {}, s);
            // q(0.5) = 128; mul255 with the texel word per channel.
            EXPECT_EQ(stored.at(2, 2), px(128, 128, 0, 128));

            // A textured triangle composites even with opaque colours: a
            // transparent texel leaves the target as it was.
            const RasterTexture clear = texture_of(2, 2, {0, 0, 0, 0});
            for (const Kind kind : {Kind::TexturedFlat, Kind::TexturedGouraud}) {
                Canvas textured(8, 8, under);
                draw(kind, family, level, textured.target(), clear,
                     uniform(kind, textured, box, kOpaqueWhite));
                EXPECT_EQ(textured.pixels, std::vector<std::uint32_t>(64, under)) << name(kind);
            }
            // The texel is modulated by the flat word (textured_flat) or by
            // q(c) (textured_gouraud) before the composite.
            const RasterTexture grey = texture_of(1, 1, {px(100, 100, 100, 200)});
            Canvas flat(8, 8, 0);
            ShadedTriangle f = uniform(Kind::TexturedFlat, flat, box, kOpaqueWhite);
            // The texel (100, 100, 100, 200) times this word gives 100, 50, 0 and 200. The canvas
            // is zero, so the composite adds nothing to it.
            f.flat_word = px(255, 128, 0, 255);
            draw(Kind::TexturedFlat, family, level, flat.target(), grey, f);
            EXPECT_EQ(flat.at(2, 2), px(100, 50, 0, 200));
            Canvas gouraud(8, 8, 0);
            ShadedTriangle g = uniform(Kind::TexturedGouraud, gouraud, box, kOpaqueWhite);
            // Reuses the colours of the opaque case, quantised to (128, 255, 0, 128). Times the
            // texel that is 50, 100, 0 and, for alpha, 200 · 128 / 255 = 100.
            g.colors = s.colors;
            draw(Kind::TexturedGouraud, family, level, gouraud.target(), grey, g);
            EXPECT_EQ(gouraud.at(2, 2), px(50, 100, 0, 100));
        }
    });
}

TEST(SpanWriters, RefusedTrianglesAndTheClipBoxLeaveThePixelsOutsideAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::array<Vec2, 3> refused[] = {
        {Vec2{0.5f, 0.5f}, Vec2{0.5f, 6.5f}, Vec2{6.5f, 0.5f}},  // wound the other way
        {Vec2{0.5f, 0.5f}, Vec2{6.5f, nan}, Vec2{0.5f, 6.5f}},
        {Vec2{0.5f, 0.5f}, Vec2{1e30f, 0.5f}, Vec2{0.5f, 6.5f}},
        {Vec2{0.5f, 0.5f}, Vec2{3.5f, 3.5f}, Vec2{6.5f, 6.5f}},     // collinear
        {Vec2{20.0f, 0.5f}, Vec2{28.0f, 0.5f}, Vec2{20.0f, 6.5f}},  // outside the clip box
    };
    std::vector<std::uint32_t> pattern(16 * 8);
    // Gives the target varied contents instead of one flat colour, so a stray write anywhere is
    // very likely to show.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<std::uint32_t>(base::mix(i + 17));
    }
    const RasterTexture texture = texture_of(2, 1, {px(9, 9, 9, 255), px(1, 2, 3, 255)});
    for_each_level([&](PixelLevel level) {
        for (const Precision family : kFamilies) {
            for (const Kind kind : kKinds) {
                SCOPED_TRACE(name(kind) + " " + name(family));
                Canvas canvas(16, 8);
                canvas.pixels = pattern;
                for (const auto& positions : refused) {
                    ShadedTriangle t = uniform(kind, canvas, positions, px(5, 6, 7, 200));
                    // The clip is four columns narrower than the canvas, so writes past it would
                    // land in valid memory and be caught by the comparison.
                    t.clip = {0, 0, 12, 8};
                    draw(kind, family, level, canvas.target(), texture, t);
                    // The canvas is not reset between triangles; it has to equal the pattern after
                    // each one, and the large triangle below relies on starting from it.
                    EXPECT_EQ(canvas.pixels, pattern);
                }
                // A large triangle clipped to columns 3..6 and rows 2..4.
                ShadedTriangle big = uniform(
                    kind, canvas, {Vec2{-50.0f, -50.0f}, Vec2{90.0f, -50.0f}, Vec2{-50.0f, 90.0f}},
                    px(5, 6, 7, 200));
                // Without the clip the triangle would cover the full canvas, since its long side
                // lies on x + y = 40. Only the half-open box limits the result to 4 × 3 pixels.
                big.clip = {3, 2, 7, 5};
                draw(kind, family, level, canvas.target(), texture, big);
                for (std::uint64_t y = 0; y < 8; ++y) {
                    for (std::uint64_t x = 0; x < 16; ++x) {
                        const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
                        // Checks both directions: outside nothing may change, inside every pixel
                        // must. The second half needs a pattern in which no inside pixel already
                        // holds its result, so keep that in mind when changing the pattern or the
                        // colours.
                        EXPECT_EQ(canvas.at(x, y) != pattern[y * 16 + x], inside) << x << ", " << y;
                    }
                }
            }
        }
    });
}

// Seeded draws through the shared SplitMix64 finalizer.
struct Draws {
    std::uint64_t seed;
    std::uint64_t index = 0;
    // A value depends only on the seed and on how many draws came before it, so two objects with
    // the same seed and the same calls give the same sequence.
    std::uint64_t next() { return base::mix(seed + (index++) * base::kGolden); }
    // Takes the remainder, so results run from 0 to n − 1 and n must not be 0.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    float unit() { return static_cast<float>(base::unit_from_bits(next())); }
    std::uint32_t byte() { return below(256); }
    // Premultiplied colours of every alpha class, and some with channels
    // above alpha (sums saturate).
    std::uint32_t pixel() {
        // One pixel in five is opaque. A quarter of the rest, again one in five overall, has alpha
        // 0, and the others get a random alpha byte.
        const std::uint32_t a = below(5) == 0 ? 255 : below(4) == 0 ? 0 : byte();
        if (below(6) == 0) return px(byte(), byte(), byte(), a);
        // byte · a / 255 never exceeds a, which keeps the colour premultiplied. The branch above,
        // taken one time in six, ignores that limit on purpose.
        return px(byte() * a / 255, byte() * a / 255, byte() * a / 255, a);
    }
};

// Every kind at every level over runs of 1 to 10 pixels at four alignments,
// on a random target: the bytes equal the portable level's.
TEST(SpanWriters, EveryLevelWritesTheSameBytesForRunsOfOneToTenPixels) {
    Draws draws{0x5BA};
    Canvas start(24, 12);
    for (std::uint32_t& p : start.pixels) p = draws.pixel();
    std::vector<std::uint32_t> texels(12);
    for (std::uint32_t& t : texels) t = draws.pixel();
    const RasterTexture texture = texture_of(4, 3, texels, gui::TextureOptions::linear());
    for (const Precision family : kFamilies) {
        for (const Kind kind : kKinds) {
            // The three values take the blending kinds through pure addition, a true mixture and
            // full cover.
            for (const std::uint32_t alpha : {0u, 77u, 255u}) {
                // Filled when the portable level runs and compared against by the others, so that
                // level has to come first; until then the vector is empty. It is new for each
                // alpha because the expected bytes differ.
                std::vector<std::uint32_t> portable;
                for_each_level([&](PixelLevel level) {
                    Canvas canvas = start;
                    // The left sides are at 0, 5.25, 10.5 and 15.75. From x = 0 the triangle
                    // widens by one pixel per row, from one pixel in row 1 to ten in row 10. The
                    // last triangle reaches 25.75, so the clip at 24 cuts its longest rows.
                    for (int offset = 0; offset < 4; ++offset) {
                        const auto x =
                            static_cast<float>(offset * 5) + 0.25f * static_cast<float>(offset);
                        ShadedTriangle t = uniform(
                            kind, canvas, {Vec2{x, 1.0f}, Vec2{x + 10.0f, 11.0f}, Vec2{x, 11.0f}},
                            px(30, 60, 90, alpha));
                        // The 1.2 here and the −0.1 at the third vertex lie outside 0 to 1, so the
                        // levels must also agree on how interpolated values beyond the range are
                        // limited.
                        t.colors = {ColorF{1.2f, 0.5f, 0.0f, static_cast<float>(alpha) / 255.0f},
                                    ColorF{0.0f, 0.25f, 1.0f, 1.0f},
                                    ColorF{0.3f, -0.1f, 0.6f, 0.5f}};
                        t.texel_word = px(200, 255, 100, 230);
                        t.flat_word = px(alpha, alpha / 2, 0, alpha);
                        draw(kind, family, level, canvas.target(), texture, t);
                    }
                    if (level == PixelLevel::Portable) {
                        portable = canvas.pixels;
                    } else {
                        EXPECT_EQ(canvas.pixels, portable)
                            << name(kind) << " " << name(family) << " alpha " << alpha;
                    }
                });
            }
        }
    }
}

// 10,000 random triangles of each kind and family on a random target: every
// level leaves the same bytes, and the portable bytes keep their digest.
TEST(SpanWriters, EveryLevelWritesTheSameBytesForRandomTriangles) {
    constexpr std::uint64_t kWidth = 48;
    constexpr std::uint64_t kHeight = 40;
    constexpr int kTriangles = 10000;
    std::string digests;
    for (const Precision family : kFamilies) {
        for (const Kind kind : kKinds) {
            std::vector<std::uint32_t> portable;
            for_each_level([&](PixelLevel level) {
                // Created inside the callback, so every level replays the same target, textures
                // and triangles. The seed depends on kind and family but not on the level.
                Draws draws{0x7A11 + static_cast<std::uint64_t>(kind) * 131 +
                            static_cast<std::uint64_t>(family)};
                Canvas canvas(kWidth, kHeight);
                for (std::uint32_t& p : canvas.pixels) p = draws.pixel();
                std::vector<RasterTexture> textures;
                // Builds six textures, one for each pair of two filter and three wrap values. The
                // count has to match the `below(6)` that selects one later.
                for (std::uint8_t filter = 0; filter < 2; ++filter) {
                    for (std::uint8_t wrap = 0; wrap < 3; ++wrap) {
                        std::vector<std::uint32_t> texels(15);
                        for (std::uint32_t& t : texels) t = draws.pixel();
                        textures.push_back(
                            texture_of(5, 3, texels, gui::TextureOptions{{filter, 0, wrap, 0}}));
                    }
                }
                for (int i = 0; i < kTriangles; ++i) {
                    ShadedTriangle t;
                    const auto corner = [&](std::uint32_t n) {
                        return static_cast<std::int64_t>(draws.below(n));
                    };
                    // The clip starts in the left and top half and is at least one pixel wide and
                    // high. With x0 = 23 the right side lies between 24 and 23 + 1 + 24 = 48, so
                    // the box is never empty and never leaves the canvas.
                    t.clip.x0 = corner(kWidth / 2);
                    t.clip.y0 = corner(kHeight / 2);
                    t.clip.x1 =
                        t.clip.x0 + 1 + corner(kWidth - static_cast<std::uint32_t>(t.clip.x0));
                    t.clip.y1 =
                        t.clip.y0 + 1 + corner(kHeight - static_cast<std::uint32_t>(t.clip.y0));
                    t.clip.x1 = std::min<std::int64_t>(t.clip.x1, kWidth);
                    t.clip.y1 = std::min<std::int64_t>(t.clip.y1, kHeight);
                    // Centres run from about −4 to 52 across and −4 to 44 down, and vertices lie
                    // up to 8 further out, so many triangles are cut by the clip or miss it
                    // altogether.
                    const float cx = draws.unit() * 56.0f - 4.0f;
                    const float cy = draws.unit() * 48.0f - 4.0f;
                    for (Vec2& p : t.positions) {
                        p = {cx + draws.unit() * 16.0f - 8.0f, cy + draws.unit() * 16.0f - 8.0f};
                    }
                    const Vec2 a = t.positions[0], b = t.positions[1], c = t.positions[2];
                    // A negative cross product means the winding that the writers refuse, which
                    // would draw nothing. Swapping two vertices reverses it: (0.5, 0.5), (0.5,
                    // 6.5), (6.5, 0.5) gives −36 and is turned round. The colours are drawn
                    // afterwards and belong to the final order.
                    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0.0f) {
                        std::swap(t.positions[1], t.positions[2]);
                    }
                    for (ColorF& color : t.colors) color = color_of(draws.pixel());
                    for (Vec2& uv : t.tex_coords) {
                        // Coordinates from −0.5 to 1.5 go past the texture on both sides, so the
                        // wrap modes make a difference.
                        uv = {draws.unit() * 2.0f - 0.5f, draws.unit() * 2.0f - 0.5f};
                    }
                    // All three words are drawn for every kind, even where the writer does not use
                    // them. Adding, dropping or moving a draw shifts all later values and with
                    // them the digests.
                    t.texel_word = draws.pixel();
                    t.flat_word = draws.pixel();
                    t.combined_word = draws.pixel();
                    const RasterTexture& texture = textures[draws.below(6)];
                    draw(kind, family, level, canvas.target(), texture, t);
                }
                if (level == PixelLevel::Portable) {
                    portable = canvas.pixels;
                } else {
                    EXPECT_EQ(canvas.pixels, portable) << name(kind) << " " << name(family);
                }
            });
            // Hashes the pixel words as they lie in memory, 48 · 40 · 4 = 7680 bytes, so the
            // digest assumes one byte order. It covers the state after all triangles, not each
            // single one.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(portable.data());
            digests += name(kind) + " " + name(family) + " sha256 " +
                       base::sha256_hex({bytes, portable.size() * 4}) + "\n";
        }
    }
    // The text has one line for each pair of family and kind, twelve in all. Level differences are
    // caught above; this comparison catches a change that alters all levels in the same way.
    EXPECT_GOLDEN("k/dovavu-zir/tests/golden/random_spans.txt", digests);
}

}  // namespace
}  // namespace dovavu_zir
