// The CPU renderer on a 1080 × 670 frame of about 400 widget primitives: the
// first frame (every layer rasterized), an unchanged frame and a frame in
// which one widget changed colour, with the bytes its layers hold.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dovavu_zir/renderer/pipeline.hpp"
#include "gui/testing.hpp"
#include "gui/text/galley.hpp"
#include "vidid/icons.hpp"

namespace {

constexpr std::uint64_t kWidth = 1080;
constexpr std::uint64_t kHeight = 670;
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("raster-bench")};

// 20 × 20 widgets, each in its own clip: a rounded panel, an icon and a
// label. `accent` recolours widget 57.
gui::FullOutput widgets(gui::testing::Harness& h, std::uint8_t accent) {
    // `accent` is read in one place only, the shade of widget 57, so two calls with different
    // accents describe frames that differ in that panel alone.
    return h.run([&](gui::Context& ctx) {
        const gui::Painter base = ctx.layer_painter(kLayer);
        base.rect_filled({{0, 0}, {1080, 670}}, {}, gui::Color32::opaque(236, 238, 242));
        for (int k = 0; k < 400; ++k) {
            // The grid fills the frame exactly: 20 * 54 = 1080 and 20 * 33.5 = 670. Widget 57 is
            // in column 17 of row 2, at x = 918 and y = 67.
            const float x = static_cast<float>(k % 20) * 54.0f;
            const float y = static_cast<float>(k / 20) * 33.5f;
            // The cell is inset to 52 × 31.5, which leaves a gap between neighbours, so no two
            // clips overlap.
            const gui::Rect cell{{x + 1, y + 1}, {x + 53, y + 32.5f}};
            const gui::Painter p = base.with_clip(cell);
            // The ordinary shades run from 200 to 239. The accents used below, 10 and 250, lie
            // outside that range, so widget 57 really changes between frames.
            const std::uint8_t shade = k == 57 ? accent : static_cast<std::uint8_t>(200 + k % 40);
            p.rect_filled(cell, gui::CornerRadius::same(5), gui::Color32::opaque(shade, 220, 230));
            vidid::paint_icon(static_cast<std::uint8_t>(k % vidid::kIconCount), p,
                              {{x + 4, y + 8}, {x + 20, y + 24}}, gui::Color32::opaque(24, 28, 36));
            const gui::Galley label =
                gui::layout_single_line(ctx, std::to_string(k), gui::FontId{11.0f, {}});
            gui::paint_galley(p, {x + 24, y + 10}, label, gui::Color32::opaque(20, 24, 32));
        }
    });
}

// Recorded GUI output, kept so that the benchmarks time the renderer and not the building of
// widgets. `a` and `b` differ in the colour of one widget.
struct Frames {
    std::vector<gui::FullOutput> warm;  // first frames, the atlas settling
    gui::FullOutput a;
    gui::FullOutput b;
};

// Built on the first call and shared by all three benchmarks. Each of them calls `warmed` before
// its loop, so the recording is never timed.
const Frames& frames() {
    static const Frames f = [] {
        gui::testing::Harness h(gui::ViewportInfo{{1080.0f, 670.0f}, 1.0f});
        Frames out;
        // One harness records all the frames in order, so the text atlas filled by the warm-up
        // frames is still there for `a` and `b`.
        out.warm.push_back(widgets(h, 10));
        out.warm.push_back(widgets(h, 10));
        out.a = widgets(h, 10);
        out.b = widgets(h, 250);
        return out;
    }();
    return f;
}

// A renderer that has drawn the warm-up frames and frame a.
dovavu_zir::RasterRenderer warmed(std::vector<std::uint32_t>& pixels) {
    dovavu_zir::RasterRenderer r = dovavu_zir::new_renderer(false);
    const auto target = dovavu_zir::make_target(pixels, kWidth, kHeight);
    // The warm-up frames must be drawn first and in order: they carry the texture updates. Frame
    // `a` and the timed frames pass an empty set and draw with what the renderer already holds.
    for (const auto& out : frames().warm) {
        dovavu_zir::render_frame(r, target, out.primitives, out.textures, 1.0f);
    }
    dovavu_zir::render_frame(r, target, frames().a.primitives, {}, 1.0f);
    return r;
}

// Sums the pixels of all the layers the renderer holds, at four bytes each. `changed` describes
// the last frame drawn, not a total over the run.
void report(benchmark::State& state, const dovavu_zir::RasterRenderer& r) {
    std::uint64_t bytes = 0;
    for (const auto& [hash, entry] : r.layers) bytes += entry.layer.pixels.size() * 4;
    state.counters["primitives"] = static_cast<double>(frames().a.primitives.size());
    state.counters["layer_bytes"] = static_cast<double>(bytes);
    state.counters["changed"] = static_cast<double>(r.changed_count);
}

void BM_FirstFrame(benchmark::State& state) {
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0u);
    const auto target = dovavu_zir::make_target(pixels, kWidth, kHeight);
    std::vector<std::uint32_t> scratch(kWidth * kHeight, 0u);
    // This renderer is never timed. It draws into a scratch buffer and only supplies its textures.
    dovavu_zir::RasterRenderer seeded = warmed(scratch);
    for (auto _ : state) {
        state.PauseTiming();
        dovavu_zir::RasterRenderer r = dovavu_zir::new_renderer(false);
        // A new renderer has no layers, so everything is rasterized, but it also has no textures.
        // The copy, made while the clock is stopped, gives it the atlas that the empty texture set
        // in the timed call does not bring.
        r.textures = seeded.textures;
        state.ResumeTiming();
        dovavu_zir::render_frame(r, target, frames().a.primitives, {}, 1.0f);
        benchmark::DoNotOptimize(pixels.data());
        state.PauseTiming();
        // The counters are read inside the loop because `r` exists for one pass only.
        report(state, r);
        state.ResumeTiming();
    }
}

void BM_UnchangedFrame(benchmark::State& state) {
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0u);
    // `warmed` draws into the same buffer that the loop renders to, so frame `a` is already in the
    // renderer and on the target when timing starts.
    dovavu_zir::RasterRenderer r = warmed(pixels);
    const auto target = dovavu_zir::make_target(pixels, kWidth, kHeight);
    for (auto _ : state) {
        dovavu_zir::render_frame(r, target, frames().a.primitives, {}, 1.0f);
        benchmark::DoNotOptimize(pixels.data());
    }
    report(state, r);
}

void BM_OneWidgetChanged(benchmark::State& state) {
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0u);
    dovavu_zir::RasterRenderer r = warmed(pixels);
    const auto target = dovavu_zir::make_target(pixels, kWidth, kHeight);
    bool flip = false;
    for (auto _ : state) {
        // `warmed` ended on frame `a`, so the first pass must draw `b`. Alternating from there
        // makes every pass a change; drawing `b` each time would measure an unchanged frame from
        // the second pass on.
        flip = !flip;
        dovavu_zir::render_frame(r, target, (flip ? frames().b : frames().a).primitives, {}, 1.0f);
        benchmark::DoNotOptimize(pixels.data());
    }
    report(state, r);
}

BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneWidgetChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
