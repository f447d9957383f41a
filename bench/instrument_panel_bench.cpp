// Instrument-panel drawing: generating the seven surface materials and the
// sixteen knob caps (done once per context in the program), and one frame of
// a drum panel (plate, screws, digits, level meter, LEDs, lamps, switch,
// fader, eight knobs with labels) on a context whose images are cached.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "../k/vidid-studio-kit/tests/components/panel_scene.hpp"
#include "gui/testing.hpp"
#include "vidid_studio/components/instrument/caps.hpp"
#include "vidid_studio/components/instrument/texture.hpp"

namespace {

void BM_GenerateAllImages(benchmark::State& state) {
    for (auto _ : state) {
        std::uint64_t pixels = 0;
        for (std::uint8_t kind = 0; kind < vidid_studio::kMaterialKindCount; ++kind) {
            pixels += vidid_studio::generate_surface_image(kind).pixels.size();
        }
        for (std::uint8_t kind = 0; kind < vidid_studio::kCapKindCount; ++kind) {
            pixels += vidid_studio::generate_cap_image(kind).pixels.size();
        }
        benchmark::DoNotOptimize(pixels);
        state.counters["pixels"] = static_cast<double>(pixels);
    }
}

void BM_PaintPanelFrame(benchmark::State& state) {
    gui::testing::Harness h(
        gui::ViewportInfo{{studio_scene::kPanelWidth, studio_scene::kPanelHeight}, 1.0f});
    studio_scene::install_panel_fonts(h.context());
    const gui::LayerId layer{gui::Order::Middle, gui::Id::from_text("panel bench")};
    const auto ui = [&](gui::Context& ctx) {
        studio_scene::paint_panel(ctx, ctx.layer_painter(layer));
    };
    // Images generated, glyphs baked.
    h.run(ui);
    h.run(ui);
    std::size_t vertices = 0;
    for (auto _ : state) {
        const gui::FullOutput out = h.run(ui);
        vertices = 0;
        for (const auto& p : out.primitives) vertices += p.mesh.vertices.size();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}

BENCHMARK(BM_GenerateAllImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
