#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "base/fmath.hpp"
#include "golden/golden.hpp"
#include "gui/testing.hpp"
#include "vidid_studio/components/instrument/caps.hpp"
#include "vidid_studio/components/instrument/texture.hpp"

namespace {

using gui::Color32;

const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("materials test")};

std::string pixel_digest(const gui::ColorImage& image) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 4);
    for (const Color32 c : image.pixels) bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
    return base::sha256_hex(bytes);
}

Color32 at(const gui::ColorImage& image, std::uint64_t x, std::uint64_t y) {
    return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

std::vector<gui::TextureId> uploaded(const gui::FullOutput& out) {
    std::vector<gui::TextureId> ids;
    for (const auto& [id, delta] : out.textures.set) {
        if (id != gui::kFontTexture) ids.push_back(id);
    }
    return ids;
}

// ---- surface materials ----

TEST(SurfaceMaterials, SizesAndDigests) {
    const std::uint64_t widths[] = {256, 256, 96, 96, 256, 96, 256};
    std::string listing;
    for (std::uint8_t kind = 0; kind < 7; ++kind) {
        const gui::ColorImage image = vidid_studio::generate_surface_image(kind);
        EXPECT_EQ(image.width, widths[kind]);
        EXPECT_EQ(image.height, 96u);
        ASSERT_EQ(image.pixels.size(), image.width * 96);
        listing += "surface " + std::to_string(kind) + " " + std::to_string(image.width) + "x" +
                   std::to_string(image.height) + " " + pixel_digest(image) + "\n";
    }
    EXPECT_GOLDEN("k/vidid-studio-kit/tests/golden/surface_materials.txt", listing);
    // Generating again gives the same bytes; a larger kind has no image.
    EXPECT_EQ(vidid_studio::generate_surface_image(3), vidid_studio::generate_surface_image(3));
    EXPECT_TRUE(vidid_studio::generate_surface_image(7).pixels.empty());
    EXPECT_EQ(vidid_studio::generate_surface_image(7).width, 0u);
}

TEST(SurfaceMaterials, PixelRules) {
    // The first steps from 654313 give R = 0.6328125, then p = 0.859375 and
    // -0.3203125: fine grain 11p is 9.45 (lightens by 9) and -3.52 (darkens by 3).
    const gui::ColorImage grain = vidid_studio::generate_surface_image(0);
    EXPECT_EQ(at(grain, 0, 0), Color32::premultiplied(9, 9, 9, 9));
    EXPECT_EQ(at(grain, 1, 0), Color32::premultiplied(0, 0, 0, 3));
    // Brushed: S = 0.91R + 0.09p, V = 24S + 6p + 8R = 25.9.
    EXPECT_EQ(at(vidid_studio::generate_surface_image(1), 0, 0),
              Color32::premultiplied(25, 25, 25, 25));
    // Perforation: a hole, the lit lower lip and the plate between.
    const gui::ColorImage grille = vidid_studio::generate_surface_image(5);
    EXPECT_EQ(at(grille, 2, 2), Color32::premultiplied(8, 9, 10, 255));
    EXPECT_EQ(at(grille, 8, 9), Color32::premultiplied(8, 9, 10, 255));
    EXPECT_EQ(at(grille, 2, 5), Color32::premultiplied(24, 24, 24, 24));
    EXPECT_EQ(at(grille, 4, 5), Color32::premultiplied(24, 24, 24, 24));
    EXPECT_EQ(at(grille, 5, 5), Color32::premultiplied(0, 0, 0, 45));
    EXPECT_EQ(at(grille, 2, 0), Color32::premultiplied(0, 0, 0, 45));
    // Mottling stays within -32 ..= 21 and reaches both ends.
    const gui::ColorImage mottle = vidid_studio::generate_surface_image(6);
    std::uint8_t lightest = 0;
    std::uint8_t darkest = 0;
    for (const Color32 c : mottle.pixels) {
        if (c.r > 0) {
            EXPECT_EQ(c, Color32::premultiplied(c.r, c.r, c.r, c.r));
            lightest = std::max(lightest, c.r);
        } else {
            darkest = std::max(darkest, c.a);
        }
    }
    EXPECT_EQ(lightest, 21);
    EXPECT_EQ(darkest, 32);
}

TEST(SurfaceMaterials, TilesFromTheTopLeftCroppingTheLastOnes) {
    gui::testing::Harness harness;
    const gui::FullOutput out = harness.run([&](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(kLayer);
        vidid_studio::paint_material_texture(0, p, {{10, 20}, {310, 120}});
    });
    const auto shapes = harness.context().layer_shapes(kLayer);
    ASSERT_EQ(shapes.size(), 1u);
    const auto* mesh = std::get_if<gui::MeshShape>(&shapes[0].shape);
    ASSERT_NE(mesh, nullptr);
    // Two columns and two rows; the right column shows 44 texels, the bottom row 4.
    ASSERT_EQ(mesh->mesh.vertices.size(), 16u);
    const std::vector<std::uint32_t> first_quad(mesh->mesh.indices.begin(),
                                                mesh->mesh.indices.begin() + 6);
    EXPECT_EQ(first_quad, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(mesh->mesh.indices.size(), 24u);
    EXPECT_EQ(mesh->mesh.indices[6], 4u);
    const auto& v = mesh->mesh.vertices;
    // Quad order: row by row, left to right; corners TL, TR, BL, BR.
    EXPECT_EQ(v[0].pos, (gui::Vec2{10, 20}));
    EXPECT_EQ(v[3].pos, (gui::Vec2{266, 116}));
    EXPECT_EQ(v[3].uv, (gui::Vec2{1, 1}));
    EXPECT_EQ(v[4].pos, (gui::Vec2{266, 20}));
    EXPECT_EQ(v[7].pos, (gui::Vec2{310, 116}));
    EXPECT_EQ(v[7].uv, (gui::Vec2{44.0f / 256.0f, 1}));
    EXPECT_EQ(v[15].pos, (gui::Vec2{310, 120}));
    EXPECT_EQ(v[15].uv, (gui::Vec2{44.0f / 256.0f, 4.0f / 96.0f}));
    EXPECT_EQ(v[8].uv, (gui::Vec2{0, 0}));
    for (const gui::Vertex& vertex : v) EXPECT_EQ(vertex.color, Color32::opaque(255, 255, 255));
    const auto ids = uploaded(out);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(mesh->mesh.texture, ids[0]);
}

TEST(SurfaceMaterials, OneTexturePerKindAndEmptyRectangles) {
    gui::testing::Harness harness;
    const gui::FullOutput out = harness.run([&](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(kLayer);
        vidid_studio::paint_material_texture(3, p, {{0, 0}, {50, 50}});
        vidid_studio::paint_material_texture(3, p, {{60, 0}, {400, 50}});
        vidid_studio::paint_material_texture(4, p, {{0, 0}, {0, 50}});   // zero wide
        vidid_studio::paint_material_texture(4, p, {{10, 10}, {0, 0}});  // inverted
        vidid_studio::paint_material_texture(7, p, {{0, 0}, {50, 50}});  // no material
        vidid_studio::paint_material_texture(255, p, {{0, 0}, {50, 50}});
    });
    const auto shapes = harness.context().layer_shapes(kLayer);
    ASSERT_EQ(shapes.size(), 4u);
    const auto mesh = [&](std::size_t i) { return std::get<gui::MeshShape>(shapes[i].shape).mesh; };
    EXPECT_EQ(mesh(0).texture, mesh(1).texture);
    EXPECT_EQ(mesh(0).vertices.size(), 4u);
    EXPECT_EQ(mesh(1).vertices.size(), 16u);  // 340 wide: four columns
    EXPECT_TRUE(mesh(2).vertices.empty());
    EXPECT_TRUE(mesh(3).vertices.empty());
    EXPECT_NE(mesh(2).texture, mesh(0).texture);
    EXPECT_EQ(uploaded(out).size(), 2u);
    // The cached print is the one under ("studio-hardware", "surface", 3).
    const auto cached = harness.context().memory().get_temp<std::shared_ptr<const vidid::Print>>(
        vidid_studio::hardware_key("surface", 3));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ((*cached)->name, "rack material");
    EXPECT_EQ(*(*cached)->levels->base, vidid_studio::generate_surface_image(3));
}

// ---- caps ----

TEST(CapFaces, Digests) {
    std::string listing;
    for (std::uint8_t kind = 0; kind < 16; ++kind) {
        const gui::ColorImage image = vidid_studio::generate_cap_image(kind);
        ASSERT_EQ(image.width, 136u);
        ASSERT_EQ(image.height, 136u);
        listing += "cap " + std::to_string(kind) + " " + pixel_digest(image) + "\n";
    }
    EXPECT_GOLDEN("k/vidid-studio-kit/tests/golden/cap_faces.txt", listing);
    const gui::ColorImage zero = vidid_studio::generate_cap_image(0);
    EXPECT_EQ(vidid_studio::generate_cap_image(16), zero);
    EXPECT_EQ(vidid_studio::generate_cap_image(255), zero);
    EXPECT_NE(vidid_studio::generate_cap_image(1), zero);
}

// Alpha at polar (rho, theta) around the image centre, nearest pixel.
std::uint8_t alpha_at(const gui::ColorImage& image, double rho, double theta) {
    const double x = rho * base::cos_f64(theta);
    const double y = rho * base::sin_f64(theta);
    const auto i = static_cast<std::uint64_t>((x + 1.0) * 68.0);
    const auto l = static_cast<std::uint64_t>((y + 1.0) * 68.0);
    return at(image, i, l).a;
}

// Edges met going once round the circle of radius rho; an edge counts only
// when the new side holds for 20 steps (pixel steps flicker near an edge).
int outline_changes(const gui::ColorImage& image, double rho) {
    constexpr int kSteps = 3600;
    std::vector<std::uint8_t> ring(kSteps);
    for (int k = 0; k < kSteps; ++k) ring[k] = alpha_at(image, rho, 6.283185307179586 * k / kSteps);
    int changes = 0;
    std::uint8_t side = ring[0];
    for (int k = 1; k < kSteps; ++k) {
        if (ring[k] == side) continue;
        bool holds = true;
        for (int j = 0; j < 20; ++j) holds = holds && ring[(k + j) % kSteps] == ring[k];
        if (holds) {
            side = ring[k];
            ++changes;
        }
    }
    return changes;
}

TEST(CapFaces, Outlines) {
    for (std::uint8_t kind = 0; kind < 16; ++kind) {
        SCOPED_TRACE(static_cast<int>(kind));
        const gui::ColorImage image = vidid_studio::generate_cap_image(kind);
        // Transparent corners, opaque centre, nothing half-covered.
        EXPECT_EQ(at(image, 0, 0), Color32::transparent());
        EXPECT_EQ(at(image, 67, 67).a, 255);
        for (const Color32 c : image.pixels) {
            EXPECT_TRUE(c.a == 0 || c.a == 255);
            if (c.a == 0) {
                EXPECT_EQ(c, Color32::transparent());
            }
        }
        // Eleven lobes (22 edges) on the wavy outline of kinds 2 and 10; the
        // others stay whole at that radius.
        EXPECT_EQ(outline_changes(image, 0.96), kind == 2 || kind == 10 ? 22 : 0);
    }
    // Kind 9 is perfectly round: the same under a quarter turn.
    const gui::ColorImage round = vidid_studio::generate_cap_image(9);
    for (std::uint64_t l = 0; l < 136; ++l) {
        for (std::uint64_t i = 0; i < 136; ++i) {
            ASSERT_EQ(at(round, i, l).a, at(round, l, 135 - i).a) << i << "," << l;
        }
    }
    // Its dark ring: rho 0.912 on the right is the light skirt colour
    // (173, 179, 182) taken 70 % towards black.
    EXPECT_EQ(at(round, 129, 67), Color32::opaque(52, 54, 55));
    // Outside the ring (rho 0.94) the skirt is light again.
    EXPECT_GT(at(round, 131, 67).r, 100);
    // Kind 0 has 29 ribs: its outline is not round.
    const gui::ColorImage ribbed = vidid_studio::generate_cap_image(0);
    bool differs = false;
    for (std::uint64_t l = 0; l < 136 && !differs; ++l) {
        for (std::uint64_t i = 0; i < 136; ++i) {
            if (at(ribbed, i, l).a != at(ribbed, l, 135 - i).a) differs = true;
        }
    }
    EXPECT_TRUE(differs);
}

TEST(CapFaces, CachedPerKind) {
    gui::testing::Harness harness;
    harness.run([&](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(kLayer);
        const auto a = vidid_studio::cap_texture(p, 9);
        EXPECT_EQ(vidid_studio::cap_texture(p, 9), a);
        EXPECT_NE(vidid_studio::cap_texture(p, 8), a);
        EXPECT_EQ(a->name, "rack material");
        EXPECT_EQ(
            a->id,
            vidid::new_print("rack material", vidid_studio::hardware_key("cap", 9).value(), {}).id);
        EXPECT_EQ(*a->levels->base, vidid_studio::generate_cap_image(9));
    });
}

}  // namespace
