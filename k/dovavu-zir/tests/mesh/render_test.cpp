// Mesh dispatch: which routine draws each triangle, rectangle pairs, the clip
// box, skipped triangles, and the pixels render_mesh writes.
#include "dovavu_zir/mesh/render.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../levels.hpp"
#include "dovavu_zir/raster/rect.hpp"

namespace dovavu_zir {
namespace {

// c0 is the lowest byte and alpha the highest, so kRed below is 0xFF0000FF.
constexpr std::uint32_t px(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t a) {
    return c0 | (c1 << 8) | (c2 << 16) | (a << 24);
}

constexpr gui::TextureId kTexture = gui::TextureId::managed(3);
// Texel 0 opaque white, texel 1 grey of alpha 254, texels 2 and 3 colours.
constexpr float kWhite = 0.125f;
// In a texture four texels wide the centre of texel i lies at u = (i + 0.5) / 4: 0.125 for texel 0
// and 0.375 for texel 1. Centres keep nearest sampling away from texel borders.
constexpr float kAlmost = 0.375f;
constexpr std::uint32_t kRed = px(255, 0, 0, 255);
// Premultiplied: blue is 128 because alpha is 128, so this is full blue at about half coverage.
constexpr std::uint32_t kHalfBlue = px(0, 0, 128, 128);

// Builds a store with one 4 x 1 texture under kTexture. Nearest filtering matters, since the tests
// expect the words of single texels, not mixtures of neighbours.
TextureStore store() {
    gui::ColorImage image{4,
                          1,
                          {gui::Color32{255, 255, 255, 255}, gui::Color32{254, 254, 254, 254},
                           gui::Color32{10, 20, 30, 255}, gui::Color32{200, 100, 50, 255}}};
    TextureStore s;
    apply_texture_updates(s, false,
                          std::vector{TextureUpdate{kTexture, gui::ImageDelta{
                                                                  image,
                                                                  gui::TextureOptions::nearest(),
                                                                  std::nullopt,
                                                              }}});
    return s;
}

// Corners of a quad, top-left, top-right, bottom-right, bottom-left.
enum Corner : std::uint32_t { TL, TR, BR, BL };

// Gathers vertices and indices for one mesh. The quad methods return the builder, so a case can
// take .mesh from a temporary; the mesh is copied out before the temporary ends.
struct MeshBuilder {
    PreparedMesh mesh{kTexture, {}, {}};

    // Four vertices over (x0, y0)-(x1, y1) with (u0, v0)-(u1, v1), one colour
    // per corner; returns the index of the first.
    std::uint32_t corners(float x0, float y0, float x1, float y1,
                          std::array<std::uint32_t, 4> colors, float u0, float v0, float u1,
                          float v1) {
        // Read before the four vertices are added, so it names the first of them; for a second
        // quad it is 4. The order of the pushes must match Corner, because triangle() adds a
        // corner's value to this base.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.push_back({x0, y0, u0, v0, colors[TL]});
        mesh.vertices.push_back({x1, y0, u1, v0, colors[TR]});
        mesh.vertices.push_back({x1, y1, u1, v1, colors[BR]});
        mesh.vertices.push_back({x0, y1, u0, v1, colors[BL]});
        return base;
    }
    // Corners are relative to base: BR with base 4 becomes index 6.
    void triangle(std::uint32_t base, Corner a, Corner b, Corner c) {
        mesh.indices.insert(mesh.indices.end(), {base + a, base + b, base + c});
    }
    // A quad split along TL-BR.
    MeshBuilder& quad(float x0, float y0, float x1, float y1, std::uint32_t color, float u0,
                      float v0, float u1, float v1) {
        const std::uint32_t b =
            corners(x0, y0, x1, y1, {color, color, color, color}, u0, v0, u1, v1);
        // The two triangles follow each other in the index list and share TL and BR, which is what
        // lets the walk merge them into one rectangle.
        triangle(b, TL, TR, BR);
        triangle(b, TL, BR, BL);
        return *this;
    }
    // One u and one v for all corners make the texel constant over the quad; the default u picks
    // opaque white, which leaves the vertex colour unchanged.
    MeshBuilder& solid_quad(float x0, float y0, float x1, float y1, std::uint32_t color,
                            float u = kWhite) {
        return quad(x0, y0, x1, y1, color, u, 0.5f, u, 0.5f);
    }
};

// Stands in for the pixel routines: it notes the name of the chosen routine and a copy of the
// shaded triangle. Both vectors grow together, so entry i of each belongs to the same draw.
struct Recorder final : MeshDrawSink {
    std::vector<std::string> kinds;
    std::vector<ShadedTriangle> triangles;
    void draw(MeshDraw kind, const ShadedTriangle& t) override {
        kinds.emplace_back(to_string(kind));
        triangles.push_back(t);
    }
};

// Walks the mesh with no offset and a clip box that contains the finite coordinates used by the
// callers, so a missing draw comes from the dispatch and not from clipping. The store has to
// outlive the walk, which reads the texture from it.
Recorder walk(const PreparedMesh& mesh) {
    const TextureStore s = store();
    Recorder r;
    walk_mesh(*s.find(kTexture), ClipBox{0, 0, 64, 64}, mesh, 0.0f, 0.0f, r);
    return r;
}

using Kinds = std::vector<std::string>;

TEST(MeshDispatch, EveryClassificationRowIsReached) {
    const std::uint32_t kGreen = px(0, 255, 0, 255);
    // The top-left corner, shared by both triangles, has another colour.
    auto mixed = [&](std::uint32_t other, float u0, float u1) {
        MeshBuilder m;
        // Equal u values also collapse the v span, so the corners sample one constant texel.
        // Otherwise the coordinates vary over the quad and the textured routines are expected.
        const float v1 = u0 == u1 ? 0.0f : 1.0f;
        const std::uint32_t b = m.corners(2, 2, 10, 8, {other, kRed, kRed, kRed}, u0, 0, u1, v1);
        m.triangle(b, TL, TR, BR);
        m.triangle(b, TL, BR, BL);
        return m.mesh;
    };
    auto lone = [](std::uint32_t color, float u) {
        MeshBuilder m;
        const std::uint32_t b =
            m.corners(2, 2, 10, 8, {color, color, color, color}, u, 0.5f, u, 0.5f);
        // A single triangle has no partner to merge with, so a one-colour mesh reaches the solid
        // routines instead of the rectangle ones.
        m.triangle(b, TL, TR, BL);
        return m.mesh;
    };
    struct Case {
        const char* name;
        PreparedMesh mesh;
        Kinds kinds;
    };
    // Two names mean that the triangles were drawn one by one, a single name that they were merged
    // into a rectangle or that the mesh has just one triangle. Alpha below 255 in either a vertex
    // colour or the texel is enough to move a case from an opaque routine to a blending one.
    const Case cases[] = {
        {"textured, colours differ",
         mixed(kGreen, 0.0f, 1.0f),
         {"textured_gouraud", "textured_gouraud"}},
        {"textured one-colour quad",
         MeshBuilder{}.quad(2, 2, 10, 8, kRed, 0, 0, 1, 1).mesh,
         {"draw_textured_rect"}},
        {"u falling to the right",
         MeshBuilder{}.quad(2, 2, 10, 8, kRed, 1, 0, 0, 1).mesh,
         {"textured_flat", "textured_flat"}},
        {"constant texel, opaque colours differ",
         mixed(kGreen, kWhite, kWhite),
         {"gouraud_opaque", "gouraud_opaque"}},
        {"constant texel, a translucent colour",
         mixed(kHalfBlue, kWhite, kWhite),
         {"gouraud_blend", "gouraud_blend"}},
        {"texel alpha 254, opaque colours differ",
         mixed(kGreen, kAlmost, kAlmost),
         {"gouraud_blend", "gouraud_blend"}},
        {"opaque one-colour quad", MeshBuilder{}.solid_quad(2, 2, 10, 8, kRed).mesh, {"fill_rect"}},
        {"translucent one-colour quad",
         MeshBuilder{}.solid_quad(2, 2, 10, 8, kHalfBlue).mesh,
         {"blend_rect"}},
        {"texel alpha 254 quad",
         MeshBuilder{}.solid_quad(2, 2, 10, 8, kRed, kAlmost).mesh,
         {"blend_rect"}},
        {"lone opaque triangle", lone(kRed, kWhite), {"solid_fill"}},
        {"lone triangle over texel alpha 254", lone(kRed, kAlmost), {"solid_blend"}},
        {"lone translucent triangle", lone(kHalfBlue, kWhite), {"solid_blend"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk(c.mesh).kinds, c.kinds) << c.name;
    }
}

TEST(MeshDispatch, FlatAndCombinedColoursFollowTheClass) {
    MeshBuilder m;
    m.solid_quad(2, 2, 10, 8, px(128, 128, 128, 128), kAlmost);
    const Recorder r = walk(m.mesh);
    // The two triangles of the quad merge, so a single draw carries the colours.
    ASSERT_EQ(r.triangles.size(), 1u);
    const ShadedTriangle& t = r.triangles[0];
    EXPECT_EQ(t.texel_word, px(254, 254, 254, 254));
    EXPECT_EQ(t.flat_word, px(128, 128, 128, 128));
    // 254/255 · 128/255 · 255 + 0.5 = 127.998, truncated.
    EXPECT_EQ(t.combined_word, px(127, 127, 127, 127));
    EXPECT_EQ(t.texel_color[3], 254.0f / 255.0f);

    // Differing colours keep the flat defaults.
    MeshBuilder g;
    const std::uint32_t b =
        g.corners(2, 2, 10, 8, {kRed, kHalfBlue, kRed, kRed}, 0.375f, 0.5f, 0.375f, 0.5f);
    // This triangle includes TR, whose colour differs, so there is no flat colour and white stays
    // in its place. The texel is still constant, so its word is filled in as before.
    g.triangle(b, TL, TR, BR);
    const Recorder rg = walk(g.mesh);
    ASSERT_EQ(rg.triangles.size(), 1u);
    EXPECT_EQ(rg.triangles[0].flat_word, 0xFFFFFFFFu);
    EXPECT_EQ(rg.triangles[0].flat_color[0], 1.0f);
    EXPECT_EQ(rg.triangles[0].texel_word, px(254, 254, 254, 254));
}

TEST(MeshDispatch, PairsNeedASharedDiagonalAndStartWhereTheyStand) {
    // Both triangles index the same four vertices in one colour, so only the choice of corners
    // decides whether they merge.
    auto split = [](std::array<Corner, 3> first, std::array<Corner, 3> second) {
        MeshBuilder m;
        const std::uint32_t b =
            m.corners(2, 2, 10, 8, {kRed, kRed, kRed, kRed}, kWhite, 0.5f, kWhite, 0.5f);
        m.triangle(b, first[0], first[1], first[2]);
        m.triangle(b, second[0], second[1], second[2]);
        return m.mesh;
    };
    // Together these cover the four corners and share TR and BL, the diagonal that
    // MeshBuilder::quad does not use; either diagonal has to merge.
    EXPECT_EQ(walk(split({TL, TR, BL}, {TR, BR, BL})).kinds, Kinds{"fill_rect"});
    // Sharing the right edge TR-BR rather than a diagonal.
    EXPECT_EQ(walk(split({TL, TR, BR}, {TR, BR, BL})).kinds, (Kinds{"solid_fill", "solid_fill"}));

    // A lone triangle before a quad is drawn alone; the quad then pairs.
    MeshBuilder m;
    const std::uint32_t b =
        m.corners(20, 20, 30, 30, {kRed, kRed, kRed, kRed}, kWhite, 0.5f, kWhite, 0.5f);
    m.triangle(b, TL, TR, BL);
    // The lone triangle and the first half of this quad do not match. The walk must then advance
    // by one triangle, not two, or the halves of the quad would never be compared with each other.
    m.solid_quad(2, 2, 10, 8, kRed);
    EXPECT_EQ(walk(m.mesh).kinds, (Kinds{"solid_fill", "fill_rect"}));
}

TEST(MeshDispatch, IsRectPairChecksCornersCoordinatesAndColour) {
    auto v = [](float x, float y, float u, float w, std::uint32_t c = kRed) {
        return PreparedVertex{x, y, u, w, c};
    };
    // The rectangle runs from (0, 0) to (4, 2), with u rising from 0 to 1 along x and v from 0 to
    // 1 along y.
    const std::array<PreparedVertex, 3> first{v(0, 0, 0, 0), v(4, 0, 1, 0), v(4, 2, 1, 1)};
    const std::array<PreparedVertex, 3> second{v(0, 0, 0, 0), v(4, 2, 1, 1), v(0, 2, 0, 1)};
    EXPECT_TRUE(is_rect_pair(first, second, 0, 0, 4, 2));
    struct Case {
        const char* name;
        std::array<PreparedVertex, 3> second;
    };
    // Each of the first three cases spoils the bottom-left corner in one respect: x = 1 lies on
    // neither edge, v is 0 on the bottom edge, or the colour differs. The last two never supply
    // that corner at all.
    const Case cases[] = {
        {"inner x", {v(0, 0, 0, 0), v(4, 2, 1, 1), v(1, 2, 0, 1)}},
        {"v against the axis", {v(0, 0, 0, 0), v(4, 2, 1, 1), v(0, 2, 0, 0)}},
        {"another colour", {v(0, 0, 0, 0), v(4, 2, 1, 1), v(0, 2, 0, 1, kHalfBlue)}},
        {"a corner twice", {v(0, 0, 0, 0), v(4, 2, 1, 1), v(4, 2, 1, 1)}},
        {"a copy of the first", first},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(is_rect_pair(first, c.second, 0, 0, 4, 2)) << c.name;
    }
    // u and v swapped is not a pair.
    const std::array<PreparedVertex, 3> swapped{v(0, 0, 0, 0), v(4, 0, 0, 1), v(4, 2, 1, 1)};
    const std::array<PreparedVertex, 3> swapped2{v(0, 0, 0, 0), v(4, 2, 1, 1), v(0, 2, 1, 0)};
    EXPECT_FALSE(is_rect_pair(swapped, swapped2, 0, 0, 4, 2));
}

TEST(MeshDispatch, SkipsNonFiniteAndDegenerateTriangles) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    MeshBuilder m;
    std::uint32_t b = m.corners(2, 2, 10, 8, {kRed, kRed, kRed, kRed}, kWhite, 0.5f, kWhite, 0.5f);
    m.triangle(b, TL, TR, BL);
    // The NaN goes to both left corners, TL and BL, so two of the triangle's three vertices are
    // not finite.
    b = m.corners(nan, 2, 10, 8, {kRed, kRed, kRed, kRed}, kWhite, 0.5f, kWhite, 0.5f);
    m.triangle(b, TL, TR, BL);
    // Three positions on one row.
    m.mesh.vertices.push_back({1, 5, kWhite, 0.5f, kRed});
    m.mesh.vertices.push_back({4, 5, kWhite, 0.5f, kRed});
    m.mesh.vertices.push_back({9, 5, kWhite, 0.5f, kRed});
    // The two sets of corners above hold vertices 0 to 7, so the three points just added are 8, 9
    // and 10. They lie on the line y = 5 and enclose no area.
    m.mesh.indices.insert(m.mesh.indices.end(), {8, 9, 10});
    b = m.corners(20, 20, 30, 30, {kRed, kRed, kRed, kRed}, kWhite, 0.5f, kWhite, 0.5f);
    m.triangle(b, TL, TR, BL);
    const Recorder r = walk(m.mesh);
    // Four triangles go in and the middle two are dropped without ending the walk. The min_x
    // values below show that the first and the last are the ones that remain.
    ASSERT_EQ(r.kinds, (Kinds{"solid_fill", "solid_fill"}));
    EXPECT_EQ(r.triangles[0].min_x, 2.0f);
    EXPECT_EQ(r.triangles[1].min_x, 20.0f);
}

TEST(MeshClipBox, TruncatesMinimaRoundsMaximaUpAndClamps) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // 10.2 and 5.7 drop to 10 and 5 while 20.1 rises to 21, so pixels that are partly covered stay
    // inside; 9.0 is whole already and stays 9.
    EXPECT_EQ(mesh_clip_box({10.2f, 5.7f, 20.1f, 9.0f}, 100, 100), (ClipBox{10, 5, 21, 9}));
    EXPECT_EQ(mesh_clip_box({-5.0f, -1e30f, 500.0f, 1e30f}, 100, 60), (ClipBox{0, 0, 100, 60}));
    // A NaN bound becomes 0. With both x bounds at 0 the box is empty, though its rows 3 to 4 are
    // valid.
    EXPECT_EQ(mesh_clip_box({nan, 3.0f, nan, 4.0f}, 100, 60), (ClipBox{0, 3, 0, 4}));
}

TEST(RenderMesh, DrawsThePairAndTrianglesInsideTheClip) {
    const TextureStore s = store();
    testing::for_each_level([&](PixelLevel level) {
        // Both precisions must fill the same whole pixels, as the edges of the quad lie on integer
        // coordinates.
        for (const Precision family : {Precision::Fine, Precision::Coarse}) {
            std::vector<std::uint32_t> pixels(32 * 16, 0u);
            const RasterTarget target = make_target(pixels, 32, 16);
            MeshBuilder m;
            m.solid_quad(2, 2, 10, 8, kRed);
            // Translated by (1, 1) and clipped at row 5: rows 3 to 4.
            render_mesh(family, level, s, target, {0, 0, 32, 5}, m.mesh, 1.0f, 1.0f);
            for (std::uint64_t y = 0; y < 16; ++y) {
                for (std::uint64_t x = 0; x < 32; ++x) {
                    // The offset moves the quad to (3, 3)-(11, 9). Maxima are exclusive, so
                    // columns 3 to 10 are filled, and the clip removes rows 5 to 8.
                    const bool inside = x >= 3 && x < 11 && y >= 3 && y < 5;
                    ASSERT_EQ(pixels[y * 32 + x], inside ? kRed : 0u) << x << ", " << y;
                }
            }
            // A missing texture or an empty clip draws nothing.
            std::vector<std::uint32_t> untouched(32 * 16, 0u);
            const RasterTarget other = make_target(untouched, 32, 16);
            PreparedMesh missing = m.mesh;
            // The store holds only kTexture, so this id finds no texture.
            missing.texture = gui::TextureId::user(9);
            render_mesh(family, level, s, other, {0, 0, 32, 16}, missing, 0, 0);
            // Minimum and maximum x are both 5, so the clip has no columns even though it spans
            // rows.
            render_mesh(family, level, s, other, {5, 5, 5, 16}, m.mesh, 0, 0);
            EXPECT_EQ(untouched, std::vector<std::uint32_t>(32 * 16, 0u));
        }
    });
}

TEST(RenderMeshDeathTest, BrokenIndicesStopTheProgram) {
    const TextureStore s = store();
    std::vector<std::uint32_t> pixels(16 * 16, 0u);
    const RasterTarget target = make_target(pixels, 16, 16);
    MeshBuilder m;
    m.solid_quad(2, 2, 10, 8, kRed);
    PreparedMesh past = m.mesh;
    // The quad has vertices 0 to 3, so 4 is the first index out of range. It sits in the second
    // triangle, which shows that indices after the first triangle are checked too.
    past.indices[4] = 4;
    EXPECT_DEATH(
        render_mesh(Precision::Fine, PixelLevel::Portable, s, target, {0, 0, 16, 16}, past, 0, 0),
        "mesh index 4 past its 4 vertices");
    PreparedMesh partial = m.mesh;
    // Leaves five indices, one whole triangle and two left over.
    partial.indices.pop_back();
    EXPECT_DEATH(render_mesh(Precision::Fine, PixelLevel::Portable, s, target, {0, 0, 16, 16},
                             partial, 0, 0),
                 "mesh of 5 indices ends in a partial triangle");
}

}  // namespace
}  // namespace dovavu_zir
