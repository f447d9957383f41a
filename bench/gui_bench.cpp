// One frame of 2,000 mixed shapes (circles, segments, paths, rounded and
// stroked rectangles, star polygons, meshes, shadows) into frame output.
#include <benchmark/benchmark.h>

#include <vector>

#include "gui/testing.hpp"

namespace {

// Draws a fixed scene of 2,000 shapes on one layer and times a full frame of it, from painting to
// finished primitives. The shape kind follows from the index modulo 8, giving 250 of each, and
// neighbouring shapes differ in kind. Nothing in the scene depends on time or chance, so every
// frame asks for the same drawing. The benchmark runs it through a test harness and reports the
// vertex count of the output.
void paint_scene(gui::Context& ctx) {
    const gui::Painter p = ctx.layer_painter({gui::Order::Middle, gui::Id::from_text("bench")});
    const gui::Stroke stroke{1.5f, gui::Color32::opaque(30, 30, 30)};
    for (int i = 0; i < 2000; ++i) {
        // The two strides scatter the shapes: index 100 lands at x 700, y 400. The pair of
        // positions repeats only after 7,000 indices, so no two of the 2,000 shapes start at the
        // same point.
        const float x = static_cast<float>((i * 37) % 1000);
        const float y = static_cast<float>((i * 53) % 700);
        // The cast wraps at 256, so index 300 gives a red value of 44.
        const gui::Color32 fill =
            gui::Color32::from_unmultiplied(static_cast<std::uint8_t>(i), 120, 200, 220);
        switch (i % 8) {
            case 0:
                p.circle_filled({x, y}, 6.0f + static_cast<float>(i % 5), fill);
                break;
            case 1:
                p.line_segment({x, y}, {x + 30.0f, y + 8.0f}, stroke);
                break;
            case 2:
                p.path({{x, y}, {x + 10, y + 6}, {x + 20, y}, {x + 30, y + 9}}, false, stroke);
                break;
            case 3:
                p.rect_filled({{x, y}, {x + 40, y + 20}}, {4, 4, 8, 0}, fill);
                break;
            case 4:
                p.rect_stroke({{x, y}, {x + 40, y + 20}}, gui::CornerRadius::same(5), stroke,
                              gui::StrokeKind::Inside);
                break;
            case 5:
                // The ten points alternate between tips and inner corners. The outline is concave,
                // so it cannot be filled as a simple fan from its first point.
                p.polygon({{x + 10, y},
                           {x + 12, y + 7},
                           {x + 20, y + 7},
                           {x + 14, y + 11},
                           {x + 16, y + 19},
                           {x + 10, y + 14},
                           {x + 4, y + 19},
                           {x + 6, y + 11},
                           {x, y + 7},
                           {x + 8, y + 7}},
                          fill);
                break;
            case 6:
                // Two triangles, 0-1-2 and 0-2-3, share the diagonal of a 16 by 16 square. Each
                // vertex lists its position, texture coordinate and colour.
                p.mesh({{0, 1, 2, 0, 2, 3},
                        {{{x, y}, {0, 0}, fill},
                         {{x + 16, y}, {1, 0}, fill},
                         {{x + 16, y + 16}, {1, 1}, fill},
                         {{x, y + 16}, {0, 1}, fill}},
                        gui::TextureId::managed(1)});
                break;
            default:
                p.box_shadow({{x, y}, {x + 40, y + 24}}, gui::CornerRadius::same(6), {0, 2}, 6.0f,
                             0.0f, gui::Color32::from_unmultiplied(0, 0, 0, 80));
                break;
        }
    }
}

void BM_TwoThousandShapesToFrameOutput(benchmark::State& state) {
    // Created once outside the loop, so its setup is not timed and its context carries over from
    // frame to frame.
    gui::testing::Harness harness(gui::ViewportInfo{{1080, 694}, 1.0f});
    std::size_t vertices = 0;
    for (auto _ : state) {
        const gui::FullOutput out = harness.run(paint_scene);
        // Reset on each pass so that the counter shows the vertices of one frame, not a running
        // sum.
        vertices = 0;
        for (const auto& p : out.primitives) vertices += p.mesh.vertices.size();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_TwoThousandShapesToFrameOutput)->Unit(benchmark::kMicrosecond);

}  // namespace
