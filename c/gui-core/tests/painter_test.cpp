/*
 * Draws through layer painters inside a Harness frame and inspects the primitives that come out.
 * Broad coverage comes from golden files holding vertex counts, digests and an SVG; the narrower
 * tests measure vertex positions and alpha to locate edges, corners, fringes and shadow fades.
 * Polygon triangulation is also called directly and checked by signed area. Each run returns its
 * output after the drawing callback has finished, so most checks sit after the run.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "golden/golden.hpp"
#include "gui/testing.hpp"

namespace {

using gui::Color32;
using gui::Vec2;
using gui::testing::Harness;

// Shared by most tests here. They don't disturb each other, because each one draws in a Harness of
// its own.
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("painter")};

// A five-pointed star with integer corners (a concave simple polygon).
std::vector<Vec2> star() {
    return {{50, 0},  {61, 35}, {98, 35}, {68, 57}, {79, 91},
            {50, 70}, {21, 91}, {32, 57}, {2, 35},  {39, 35}};
}

// Feeds both golden files of the first test, so a change to a shape, its colour or the order of
// calls changes the stored results.
void every_shape(gui::Context& ctx) {
    const gui::Painter p = ctx.layer_painter(kLayer);
    const Color32 teal = Color32::from_unmultiplied(0, 128, 128, 200);
    const gui::Stroke line{2.0f, Color32::opaque(20, 30, 40)};
    p.circle_filled({40, 40}, 20, teal);
    p.circle_stroke({40, 40}, 25, {1.5f, Color32::from_unmultiplied(255, 255, 0, 128)});
    p.line_segment({10, 100}, {90, 120}, line);
    p.path({{10, 140}, {40, 130}, {70, 150}, {100, 135}}, false, line);
    p.convex_polygon({{120, 10}, {170, 20}, {160, 60}, {125, 50}}, teal, line);
    std::vector<Vec2> s = star();
    // Shifts the star to x 202..298, between the convex polygon, which ends at 170, and the mesh,
    // which starts at 300.
    for (Vec2& v : s) v = v + Vec2{200, 0};
    p.polygon(s, Color32::opaque(200, 100, 0));
    // The last radius, 255, is larger than the 100 x 50 rectangle, so the digest also covers radii
    // that cannot fit.
    p.rect_filled({{10, 170}, {110, 220}}, {0, 4, 12, 255}, Color32::opaque(90, 90, 90));
    p.rect_stroke({{130, 170}, {230, 220}}, gui::CornerRadius::same(8),
                  {3.0f, Color32::opaque(255, 255, 255)}, gui::StrokeKind::Inside);
    p.rect_stroke({{250, 170}, {350, 220}}, {}, {3.0f, Color32::opaque(255, 255, 255)},
                  gui::StrokeKind::Outside);
    // A primitive carries a single texture, so this mesh with its own texture cannot share one
    // with the plain shapes.
    p.mesh({{0, 1, 2},
            {{{300, 10}, {0, 0}, Color32::opaque(255, 0, 0)},
             {{340, 10}, {1, 0}, Color32::from_unmultiplied(0, 255, 0, 100)},
             {{320, 50}, {0.5f, 1}, Color32::opaque(0, 0, 255)}},
            gui::TextureId::user(42)});
    p.box_shadow({{20, 240}, {120, 280}}, gui::CornerRadius::same(6), {2, 3}, 8.0f, 1.0f,
                 Color32::from_unmultiplied(0, 0, 0, 96));
    // The circle is centred on the corner of its clip, which leaves only the quarter towards the
    // origin inside.
    p.with_clip({{0, 0}, {60, 60}}).circle_filled({60, 60}, 30, teal);
}

TEST(Painter, EveryShapeKindTessellatesToItsDigest) {
    Harness h(gui::ViewportInfo{{400, 300}, 1.0f});
    const gui::FullOutput out = h.run(every_shape);
    const std::vector<gui::ClippedShape> shapes = h.context().layer_shapes(kLayer);
    // One recorded shape for each of the twelve draw calls in every_shape, the clipped circle
    // included. Adding a call there means raising this number as well as renewing the golden
    // files.
    ASSERT_EQ(shapes.size(), 12u);
    std::size_t indices = 0;
    std::size_t vertices = 0;
    for (const auto& p : out.primitives) {
        indices += p.mesh.indices.size();
        vertices += p.mesh.vertices.size();
    }
    // The counts stand beside the digest so that a mismatch shows whether the amount of geometry
    // changed or just its values.
    const std::string text =
        fmt::format("primitives {}\nindices {}\nvertices {}\nsha256 {}\n", out.primitives.size(),
                    indices, vertices, gui::testing::primitives_digest(out.primitives));
    EXPECT_GOLDEN("c/gui-core/tests/golden/every_shape.txt", text);
    // The same frame at two pixels per point: thinner fringes, other digest.
    Harness hidpi(gui::ViewportInfo{{400, 300}, 2.0f});
    EXPECT_NE(gui::testing::primitives_digest(hidpi.run(every_shape).primitives),
              gui::testing::primitives_digest(out.primitives));
    // Built from the recorded shapes, not from the triangles: a change in tessellation alone
    // alters the digest file but not this one.
    EXPECT_GOLDEN("c/gui-core/tests/golden/every_shape.svg",
                  gui::testing::shapes_to_svg(shapes, {400, 300}));
}

TEST(Painter, ValidColoursLeaveTheOutputUnchanged) {
    // Every premultiplied (c, a) with c <= a in one mesh, through ImGui's
    // straight colours and back.
    gui::Mesh mesh;
    mesh.texture = gui::TextureId::user(1);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c <= a; ++c) {
            const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
            // Position (c, a) names the pair under test, so a differing vertex can be traced to
            // its colour. The channels c, a - c and c / 2 cannot exceed a, which keeps each colour
            // valid as premultiplied.
            mesh.vertices.push_back({{static_cast<float>(c), static_cast<float>(a)},
                                     {0, 0},
                                     Color32::premultiplied(u8(c), u8(a - c), u8(c / 2), u8(a))});
        }
    }
    while (mesh.vertices.size() % 3 != 0) mesh.vertices.push_back(mesh.vertices.back());
    // The pairs number 256 * 257 / 2 = 32896, one more than a multiple of three. Two copies of the
    // last vertex bring that to 32898, so the indices form whole triangles.
    for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) mesh.indices.push_back(i);
    Harness h;
    const gui::FullOutput out =
        h.run([&](gui::Context& ctx) { ctx.layer_painter(kLayer).mesh(mesh); });
    ASSERT_EQ(out.primitives.size(), 1u);
    EXPECT_EQ(out.primitives[0].mesh, mesh);
}

struct StrokeCase {
    gui::StrokeKind kind;
    float edge;  // where the stroke's outer edge must lie (x)
};

TEST(Painter, StrokeKindsPlaceTheOuterEdge) {
    // Rectangle right edge at 110, stroke 4 wide: inside ends on the edge,
    // middle 2 beyond, outside 4 beyond. The antialiasing fringe runs from
    // half a pixel inside that edge (opaque) to half a pixel outside
    // (transparent).
    const StrokeCase cases[] = {{gui::StrokeKind::Inside, 110.0f},
                                {gui::StrokeKind::Middle, 112.0f},
                                {gui::StrokeKind::Outside, 114.0f}};
    for (const StrokeCase& c : cases) {
        Harness h;
        const gui::FullOutput out = h.run([&](gui::Context& ctx) {
            ctx.layer_painter(kLayer).rect_stroke({{10, 10}, {110, 60}}, {},
                                                  {4.0f, Color32::opaque(0, 0, 0)}, c.kind);
        });
        ASSERT_EQ(out.primitives.size(), 1u);
        // Both maxima start far left of the drawing, so the first matching vertex replaces them.
        // solid ends as the rightmost fully opaque vertex and outer as the rightmost of any alpha.
        float solid = -1e9f;
        float outer = -1e9f;
        for (const gui::Vertex& v : out.primitives[0].mesh.vertices) {
            outer = std::max(outer, v.pos.x);
            if (v.color.a == 255) solid = std::max(solid, v.pos.x);
        }
        // For Middle the edge is 112, so opaque vertices end at 111.5 and the fringe at 112.5.
        EXPECT_FLOAT_EQ(solid, c.edge - 0.5f) << static_cast<int>(c.kind);
        EXPECT_FLOAT_EQ(outer, c.edge + 0.5f) << static_cast<int>(c.kind);
    }
}

TEST(Painter, EachCornerHasItsOwnRadius) {
    struct Case {
        gui::CornerRadius radius;
        Vec2 round;  // the corner that is rounded
    };
    // The slot holding the 20 fixes the order of the CornerRadius fields: (0, 0), (100, 0), (0,
    // 50), (100, 50). All four corners are measured in each case, so two swapped radii fail twice.
    const Case cases[] = {{{20, 0, 0, 0}, {0, 0}},
                          {{0, 20, 0, 0}, {100, 0}},
                          {{0, 0, 20, 0}, {0, 50}},
                          {{0, 0, 0, 20}, {100, 50}}};
    const Vec2 corners[] = {{0, 0}, {100, 0}, {0, 50}, {100, 50}};
    for (const Case& c : cases) {
        Harness h;
        const gui::FullOutput out = h.run([&](gui::Context& ctx) {
            ctx.layer_painter(kLayer).rect_filled({{0, 0}, {100, 50}}, c.radius,
                                                  Color32::opaque(9, 9, 9));
        });
        ASSERT_EQ(out.primitives.size(), 1u);
        for (const Vec2 corner : corners) {
            float nearest = 1e9f;
            for (const gui::Vertex& v : out.primitives[0].mesh.vertices) {
                nearest = std::min(nearest, std::hypot(v.pos.x - corner.x, v.pos.y - corner.y));
            }
            // A sharp corner has its fringe vertices within a pixel; a corner
            // rounded by 20 keeps its outline 20 (sqrt 2 - 1) = 8.3 away.
            if (corner == c.round) {
                // The limit is below 8.3 because the fringe reaches half a pixel closer to the
                // corner: 8.28 - 0.5 = 7.78.
                EXPECT_GT(nearest, 7.5f) << corner.x << "," << corner.y;
            } else {
                EXPECT_LT(nearest, 1.0f) << corner.x << "," << corner.y;
            }
        }
    }
}

// Twice the signed area of a triangle; swapping two corners flips the sign. For (0, 0), (4, 0),
// (0, 3) it gives 4 * 3 - 0 * 0 = 12. Widening to double before subtracting avoids float rounding.
double area2(Vec2 a, Vec2 b, Vec2 c) {
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

TEST(Painter, EarClippedStarCoversItsArea) {
    for (const bool reversed : {false, true}) {
        std::vector<Vec2> s = star();
        if (reversed) std::reverse(s.begin(), s.end());
        // Sums signed triangles from the origin to each edge, where the parts outside the star
        // cancel. The last edge wraps round to corner 0. The star gives 5652, and -5652 when
        // reversed.
        double polygon = 0.0;
        for (std::size_t i = 0; i < s.size(); ++i)
            polygon += area2({0, 0}, s[i], s[(i + 1) % s.size()]);
        const std::vector<std::uint32_t> t = gui::triangulate_polygon(s);
        // A simple polygon of n corners splits into n - 2 triangles: 10 corners give 8 triangles
        // and 24 indices.
        ASSERT_EQ(t.size(), 3 * (s.size() - 2));
        double covered = 0.0;
        for (std::size_t k = 0; k < t.size(); k += 3) {
            const double a = area2(s[t[k]], s[t[k + 1]], s[t[k + 2]]);
            // The product is positive just when both signs agree, so one check serves both
            // directions of the outline.
            EXPECT_GT(a * polygon, 0.0) << "triangle " << k / 3 << " turns against the polygon";
            covered += a;
        }
        // Integer corners: the doubled areas are exact.
        EXPECT_EQ(covered, polygon);
    }
    // Through the painter: one vertex per corner, no fringe.
    Harness h;
    const gui::FullOutput out = h.run([](gui::Context& ctx) {
        ctx.layer_painter(kLayer).polygon(star(), Color32::opaque(1, 2, 3));
    });
    ASSERT_EQ(out.primitives.size(), 1u);
    EXPECT_EQ(out.primitives[0].mesh.vertices.size(), 10u);
    EXPECT_EQ(out.primitives[0].mesh.indices.size(), 24u);
    EXPECT_TRUE(gui::triangulate_polygon({{0, 0}, {1, 1}}).empty());
}

TEST(Painter, MeshesKeepTheirTextureAndBrokenOnesAreDropped) {
    Harness h;
    const gui::Mesh good{{0, 1, 2},
                         {{{0, 0}, {0, 0}, {}}, {{9, 0}, {1, 0}, {}}, {{0, 9}, {0, 1}, {}}},
                         gui::TextureId::user(7)};
    gui::Mesh bad = good;
    // Index 3 is past the three vertices 0..2. The broken mesh is added first, to show that
    // dropping it doesn't affect the good one after it.
    bad.indices = {0, 1, 3};
    const gui::FullOutput out = h.run([&](gui::Context& ctx) {
        ctx.layer_painter(kLayer).mesh(bad);
        ctx.layer_painter(kLayer).mesh(good);
    });
    ASSERT_EQ(out.primitives.size(), 1u);
    EXPECT_EQ(out.primitives[0].mesh.texture, gui::TextureId::user(7));
    // Both meshes use texture 7, so it is the indices that tell which one survived.
    EXPECT_EQ(out.primitives[0].mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(Painter, ClipsAndLayerOrder) {
    Harness h;
    const gui::LayerId back{gui::Order::Background, gui::Id::from_text("back")};
    const gui::LayerId front{gui::Order::Foreground, gui::Id::from_text("front")};
    const gui::FullOutput out = h.run([&](gui::Context& ctx) {
        // The front layer is drawn first on purpose: output must follow the layer order, not the
        // order of calls.
        ctx.layer_painter(front).rect_filled({{0, 0}, {10, 10}}, {}, Color32::opaque(1, 1, 1));
        ctx.layer_painter(back, {{5, 6}, {70, 80}})
            .rect_filled({{0, 0}, {10, 10}}, {}, Color32::opaque(2, 2, 2));
        EXPECT_EQ(ctx.layers(), (std::vector<gui::LayerId>{back, front}));
    });
    ASSERT_EQ(out.primitives.size(), 2u);
    EXPECT_EQ(out.primitives[0].mesh.vertices[0].color, Color32::opaque(2, 2, 2));
    EXPECT_EQ(out.primitives[0].clip, (gui::Rect{{5, 6}, {70, 80}}));
    // A painter made without a clip gets the whole 800 x 600 viewport.
    EXPECT_EQ(out.primitives[1].clip, (gui::Rect{{0, 0}, {800, 600}}));
}

TEST(Painter, BoxShadowFadesAcrossItsBlur) {
    Harness h;
    const gui::FullOutput out = h.run([](gui::Context& ctx) {
        // After the corner radius come the offset (4, 0), the blur 10 and the spread 2.
        ctx.layer_painter(kLayer).box_shadow({{20, 20}, {120, 60}}, {}, {4, 0}, 10.0f, 2.0f,
                                             Color32::opaque(0, 0, 0));
    });
    ASSERT_EQ(out.primitives.size(), 1u);
    float clear = -1e9f;
    float solid = -1e9f;
    for (const gui::Vertex& v : out.primitives[0].mesh.vertices) {
        if (v.color.a == 0) clear = std::max(clear, v.pos.x);
        if (v.color.a == 255) solid = std::max(solid, v.pos.x);
    }
    // Edge at 120 + 4 + 2 = 126, faded over 10 points centred on it.
    EXPECT_FLOAT_EQ(clear, 131.0f);
    // Half the blur lies on either side of the edge: 126 + 5 = 131 is the last clear vertex and
    // 126 - 5 = 121 the last solid one.
    EXPECT_FLOAT_EQ(solid, 121.0f);
}

TEST(Painter, EllipsesTessellateToTheirDigestAndDegenerateOnesToNothing) {
    const Color32 plum = Color32::from_unmultiplied(120, 40, 160, 220);
    const gui::Stroke edge{2.0f, Color32::opaque(240, 200, 60)};
    const auto ellipses = [&](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(kLayer);
        p.ellipse_filled({60, 40}, {50, 20}, plum);
        p.ellipse_stroke({60, 120}, {30, 45}, edge);
        // A sliver 1.5 points high with a stroke thinner than a pixel, added as one shape with
        // both fill and stroke.
        p.add(gui::EllipseShape{{200, 60}, {80, 0.75f}, plum, {0.5f, Color32::opaque(1, 2, 3)}});
    };
    Harness h(gui::ViewportInfo{{300, 200}, 1.0f});
    const gui::FullOutput out = h.run(ellipses);
    std::size_t vertices = 0;
    for (const auto& p : out.primitives) vertices += p.mesh.vertices.size();
    EXPECT_GOLDEN("c/gui-core/tests/golden/ellipses.txt",
                  fmt::format("vertices {}\nsha256 {}\n", vertices,
                              gui::testing::primitives_digest(out.primitives)));
    // The filled ellipse's vertices lie on it (inner edge) or on it grown by the fringe.
    int inner = 0;
    for (const auto& v : out.primitives.at(0).mesh.vertices) {
        // Leaves out the other two ellipses, which share this primitive. The filled one spans x
        // 10..110 and y 20..60, while the others begin near y 75 and x 120.
        if (v.pos.x > 115.0f || v.pos.y > 65.0f) continue;
        const float dx = (v.pos.x - 60.0f) / 50.0f;
        const float dy = (v.pos.y - 40.0f) / 20.0f;
        const float d = dx * dx + dy * dy;
        // d is 1 on the ellipse itself. Half a pixel of fringe counts most on the short axis:
        // (20.5 / 20) squared is about 1.051, while a full pixel would give 1.1025 and fail.
        EXPECT_LE(d, 1.06f);
        if (v.color.a > 0) inner += 1;
    }
    // Guards against a loop that skipped every vertex, and against an outline with too few
    // corners.
    EXPECT_GE(inner, 12);

    const float nan = std::nanf("");
    // NaN makes every ordered comparison false, so a test such as r <= 0 would let it through.
    // Zero and NaN are tried on each axis, since one bad radius is enough to make the shape
    // degenerate.
    for (const Vec2 r : {Vec2{0, 10}, Vec2{10, 0}, Vec2{nan, 10}, Vec2{10, nan}, Vec2{-5, 5}}) {
        Harness none(gui::ViewportInfo{{300, 200}, 1.0f});
        const gui::FullOutput o = none.run([&](gui::Context& ctx) {
            const gui::Painter p = ctx.layer_painter(kLayer);
            p.ellipse_filled({60, 40}, r, plum);
            p.ellipse_stroke({60, 40}, r, edge);
        });
        EXPECT_TRUE(o.primitives.empty()) << r.x << " " << r.y;
    }
}

}  // namespace
