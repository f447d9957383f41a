// Primitive layers: mesh preparation, identities, the pixel rectangle, cache
// hits, the precision family and tile binning.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "dovavu_zir/renderer/canvas.hpp"
#include "dovavu_zir/renderer/identity.hpp"
#include "dovavu_zir/renderer/textures.hpp"

namespace dovavu_zir {
namespace {

// Checks the path from one clipped primitive to a cached pixel layer: the mesh is scaled and
// packed, hashed into an identity, and then skipped, found in the cache or drawn as a new layer.
// Frame owns the texture store and the cache, and prepare passes both on through a fresh context,
// so what one call leaves there affects the next. A new layer enters the cache when a test calls
// keep, which therefore has to happen before a hit can be expected. The free functions for tiles,
// family and identities are also called directly with hand-made input.
constexpr gui::TextureId kFont = gui::kFontTexture;

gui::Vertex vertex(float x, float y, gui::Color32 color = {255, 255, 255, 255}) {
    return {{x, y}, {0.0f, 0.0f}, color};
}

// A quad over (x0, y0)-(x1, y1) sampling the white texel at (0, 0).
gui::ClippedPrimitive quad(float x0, float y0, float x1, float y1,
                           gui::Color32 color = {255, 255, 255, 255},
                           gui::Rect clip = {{0, 0}, {1000, 1000}}) {
    gui::ClippedPrimitive p;
    p.clip = clip;
    p.mesh.texture = kFont;
    p.mesh.vertices = {vertex(x0, y0, color), vertex(x1, y0, color), vertex(x1, y1, color),
                       vertex(x0, y1, color)};
    // Both triangles share the diagonal from corner 0 to corner 2, so four vertices serve six
    // indices.
    p.mesh.indices = {0, 1, 2, 0, 2, 3};
    return p;
}

// One white texel leaves the vertex colour as the drawn colour. Going through
// apply_texture_updates also gives the texture a generation, which identities depend on.
TextureStore white_store() {
    TextureStore s;
    gui::ColorImage image{1, 1, {gui::Color32{255, 255, 255, 255}}};
    apply_texture_updates(
        s, false,
        std::vector{TextureUpdate{
            kFont, gui::ImageDelta{image, gui::TextureOptions::nearest(), std::nullopt}}});
    return s;
}

struct Frame {
    TextureStore store = white_store();
    LayerCache cache;
    FrameContext context() {
        // The grid fits 64-pixel tiles: 200 / 64 rounds up to 4 across and 100 / 64 to 2 down. The
        // context points into this Frame, so it must not outlive it.
        return {4, 2, 200.0f, 100.0f, &store, &cache, PixelLevel::Portable, false};
    }
    PrimitiveOutcome prepare(const gui::ClippedPrimitive& p, std::uint64_t index = 0,
                             float ppp = 1.0f) {
        return prepare_primitive(context(), index, p, ppp);
    }
    // Stores a new outcome's layer in the cache.
    void keep(PrimitiveOutcome outcome) {
        // std::get throws if the outcome is a skip or a hit, so a wrong outcome fails the test
        // here.
        auto& fresh = std::get<PrimitiveNew>(outcome);
        // Read before the identity is moved into the entry, because the hash is also the cache
        // key.
        const std::uint32_t hash = fresh.identity.hash;
        cache.emplace(hash, LayerEntry{std::move(fresh.identity), std::move(fresh.layer)});
    }
};

TEST(PrepareMesh, ScalesSwapsChannelsTracksBoundsAndOrientsTriangles) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    gui::Mesh mesh;
    mesh.texture = kFont;
    // No triangle uses the fourth vertex, yet its y of −2 still sets min_y to −2 × 2 = −4. Its NaN
    // x leaves the x bounds at 2 and 10.
    mesh.vertices = {vertex(1, 1, {10, 20, 30, 40}), vertex(5, 1), vertex(1, 4), vertex(nan, -2)};
    mesh.indices = {0, 1, 2, 0, 2, 1};
    MeshBounds bounds;
    const PreparedMesh rgba = prepare_mesh(mesh, false, 2.0f, bounds);
    // Red lands in the lowest byte: 10, 20, 30, 40 are 0x0A, 0x14, 0x1E, 0x28, read from the
    // right.
    EXPECT_EQ(rgba.vertices[0], (PreparedVertex{2, 2, 0, 0, 0x281E140Au}));
    EXPECT_EQ(bounds.min_x, 2.0f);
    EXPECT_EQ(bounds.max_x, 10.0f);
    EXPECT_EQ(bounds.min_y, -4.0f);
    EXPECT_EQ(bounds.max_y, 8.0f);
    // (a, b, c) and (a, c, b) come out in the same order.
    EXPECT_EQ(rgba.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2}));
    MeshBounds other;
    // The swap exchanges the bytes 0x0A and 0x1E; green and alpha stay in place.
    EXPECT_EQ(prepare_mesh(mesh, true, 2.0f, other).vertices[0].color, 0x280A141Eu);
}

TEST(PrimitiveIdentity, HashesEveryIndexedVertexAndComparesByBits) {
    const TextureStore store;
    PreparedMesh mesh{gui::TextureId::managed(5), {0, 1, 2}, {}};
    mesh.vertices = {{1.0f, 2.0f, 0.5f, 0.25f, 0xFF0000FFu},
                     {3.5f, 2.0f, 0.5f, 0.25f, 0xFF0000FFu},
                     {1.0f, 4.0f, 0.5f, 0.25f, 0xFF0000FFu}};
    const float rect[4] = {1.0f, 2.0f, 3.5f, 4.0f};
    const PrimitiveIdentity a = primitive_identity(7, rect, mesh, store);
    // A pinned value: a change to what is hashed, or in which order, shows here even when equal
    // inputs still compare equal.
    EXPECT_EQ(a.hash, 0xAF352103u);
    // The store is empty, so texture 5 has no generation and reads as 0.
    EXPECT_EQ(a.generation, 0u);
    EXPECT_TRUE(identity_equals(a, primitive_identity(7, rect, mesh, store)));
    EXPECT_FALSE(identity_equals(a, primitive_identity(8, rect, mesh, store)));
    PreparedMesh recoloured = mesh;
    // One bit of one colour, in the last vertex, is enough to tell two identities apart.
    recoloured.vertices[2].color = 0xFF0000FEu;
    EXPECT_FALSE(identity_equals(a, primitive_identity(7, rect, recoloured, store)));
    const float shifted[4] = {1.0f, 2.0f, 3.5f, 4.5f};
    EXPECT_FALSE(identity_equals(a, primitive_identity(7, shifted, mesh, store)));
    // 0 and −0 differ by their bits.
    PreparedMesh negative_zero = mesh;
    negative_zero.vertices[1].v = -0.0f;
    // The copy was taken while v was still 0.25, so the original needs its own zero. The sign bit
    // is then the sole difference, which a plain float == would not see.
    mesh.vertices[1].v = 0.0f;
    EXPECT_FALSE(identity_equals(primitive_identity(7, rect, mesh, store),
                                 primitive_identity(7, rect, negative_zero, store)));
}

TEST(PreparePrimitive, SkipsWhatCannotDraw) {
    Frame f;
    // A clip of zero width, a mesh wholly right of the frame, an empty mesh.
    EXPECT_TRUE(std::holds_alternative<PrimitiveSkip>(
        f.prepare(quad(10, 10, 20, 20, {255, 255, 255, 255}, {{5, 0}, {5, 100}}))));
    // The frame covers columns 0 to 199, so a quad starting exactly at 200 is already outside.
    EXPECT_TRUE(std::holds_alternative<PrimitiveSkip>(f.prepare(quad(200, 10, 260, 20))));
    gui::ClippedPrimitive empty = quad(10, 10, 20, 20);
    // The vertices stay, so the bounds still look drawable; the missing indices cause the skip.
    empty.mesh.indices.clear();
    EXPECT_TRUE(std::holds_alternative<PrimitiveSkip>(f.prepare(empty)));
}

TEST(PreparePrimitive, NewLayerThenHitUntilTheTextureChanges) {
    Frame f;
    PrimitiveOutcome first = f.prepare(quad(10.5f, 20, 30, 40), 3);
    ASSERT_TRUE(std::holds_alternative<PrimitiveNew>(first));
    const PrimitiveLayer& layer = std::get<PrimitiveNew>(first).layer;
    // The left edge 10.5 gives pixel 10 and the right edge 30 is exclusive, hence the width 20.
    EXPECT_EQ(layer.x, 10u);
    EXPECT_EQ(layer.y, 20u);
    EXPECT_EQ(layer.w, 20u);
    EXPECT_EQ(layer.h, 20u);
    EXPECT_EQ(layer.paint_index, 3u);
    // Column 0 of the layer lies left of x = 10.5 and stays empty; the rest
    // is drawn white.
    EXPECT_EQ(layer.pixels[0], 0u);
    EXPECT_EQ(layer.pixels[1], 0xFFFFFFFFu);
    EXPECT_EQ(layer.pixels[19 * 20 + 19], 0xFFFFFFFFu);
    EXPECT_EQ(layer.tiles, (std::vector<TileCoord>{{0, 0}}));
    // layer refers into first, so its checks have to come before this move empties it.
    f.keep(std::move(first));

    const PrimitiveOutcome again = f.prepare(quad(10.5f, 20, 30, 40), 3);
    ASSERT_TRUE(std::holds_alternative<PrimitiveHit>(again));
    EXPECT_EQ(std::get<PrimitiveHit>(again).x, 10u);
    // The same quad at index 4 misses the cache, because the index is part of the identity.
    EXPECT_TRUE(std::holds_alternative<PrimitiveNew>(f.prepare(quad(10.5f, 20, 30, 40), 4)));

    // The same white image again: the texels do not change, but the new generation makes the
    // cached layer stale.
    gui::ColorImage image{1, 1, {gui::Color32{255, 255, 255, 255}}};
    apply_texture_updates(
        f.store, false,
        std::vector{TextureUpdate{
            kFont, gui::ImageDelta{image, gui::TextureOptions::nearest(), std::nullopt}}});
    EXPECT_TRUE(std::holds_alternative<PrimitiveNew>(f.prepare(quad(10.5f, 20, 30, 40), 3)));
}

TEST(CollectLayerTiles, ListsOnlyTilesWhereTheLayerDrew) {
    PrimitiveLayer layer = new_layer(60, 10, 100, 70, 0);
    EXPECT_TRUE(layer.seen);
    EXPECT_TRUE(layer.changed);
    // Pixels at frame x = 63 (tile 0, row 0), x = 150 (tile 2, row 1).
    layer.pixels[5 * 100 + 3] = 1;
    layer.pixels[60 * 100 + 90] = 0x01000000u;
    collect_layer_tiles(layer, 4, 2);
    // The layer also crosses tile 1, but drew nothing there, so that tile is left out.
    EXPECT_EQ(layer.tiles, (std::vector<TileCoord>{{0, 0}, {2, 1}}));
    // Fewer tiles across cut the list.
    collect_layer_tiles(layer, 2, 2);
    EXPECT_EQ(layer.tiles, (std::vector<TileCoord>{{0, 0}}));
    layer.pixels[5 * 100 + 70] = 5;  // x = 130, tile 2 of row 0
    // The list is rebuilt on each call. With one tile row, (2, 1) drops out and the new pixel
    // brings in (2, 0).
    collect_layer_tiles(layer, 4, 1);
    EXPECT_EQ(layer.tiles, (std::vector<TileCoord>{{0, 0}, {2, 0}}));
}

TEST(PreparePrimitive, FamilyFollowsLayerAndMeshSize) {
    MeshBounds wide{-2000.0f, 0.0f, 3000.0f, 100.0f};
    EXPECT_TRUE(use_coarse_family(300, 200, wide));
    // Exactly 4096 still uses the fine family; 4097 in either layer dimension does not. The wide
    // mesh above spans 3000 − (−2000) = 5000.
    MeshBounds fits{0.0f, 0.0f, 4096.0f, 4096.0f};
    EXPECT_FALSE(use_coarse_family(300, 200, fits));
    EXPECT_TRUE(use_coarse_family(4097, 200, fits));
    EXPECT_TRUE(use_coarse_family(300, 200, MeshBounds{0.0f, -2000.0f, 10.0f, 3000.0f}));
    EXPECT_TRUE(use_coarse_family(300, 4097, fits));
    MeshBounds infinite{0.0f, 0.0f, std::numeric_limits<float>::infinity(), 10.0f};
    EXPECT_TRUE(use_coarse_family(300, 200, infinite));

    // A quad 5000 pixels wide clipped to 200 × 100 still makes a layer of the
    // clipped size.
    Frame f;
    const PrimitiveOutcome out = f.prepare(quad(-2000, 0, 3000, 100));
    ASSERT_TRUE(std::holds_alternative<PrimitiveNew>(out));
    EXPECT_EQ(std::get<PrimitiveNew>(out).layer.w, 200u);
    EXPECT_EQ(std::get<PrimitiveNew>(out).layer.pixels[0], 0xFFFFFFFFu);
}

TEST(PrepareMeshDeathTest, BrokenIndicesStopTheProgram) {
    gui::Mesh mesh = quad(0, 0, 4, 4).mesh;
    mesh.indices[2] = 9;
    MeshBounds bounds;
    EXPECT_DEATH(prepare_mesh(mesh, false, 1.0f, bounds), "mesh index 9 past its 4 vertices");
    // These indices are all in range, so the count of 4, not a multiple of 3, is what stops the
    // program.
    mesh.indices = {0, 1, 2, 3};
    EXPECT_DEATH(prepare_mesh(mesh, false, 1.0f, bounds),
                 "mesh of 4 indices ends in a partial triangle");
}

}  // namespace
}  // namespace dovavu_zir
