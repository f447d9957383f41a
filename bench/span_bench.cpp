// Span writers of the CPU renderer: triangles per second for each writer kind
// at each pixel level, on triangles of 32 pixels (fine precision).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/mix.hpp"
#include "dovavu_zir/raster/span.hpp"

namespace {

using dovavu_zir::PixelLevel;

// Times the six span writers on one fixed scene, once per pixel level. A run takes a kind and a
// level from its arguments, skips levels the processor lacks, prepares target, texture and
// triangle list, then draws the whole list in each iteration. The kind number ties three places
// together: this table, the switch in BM_SpanWriter and the argument list at registration, so
// their order must change together.
constexpr const char* kKindNames[] = {"solid_fill",    "solid_blend",   "gouraud_opaque",
                                      "gouraud_blend", "textured_flat", "textured_gouraud"};
// Must hold the whole grid: the last triangle starts at 27 * 9 + 0.7 = 243.7 and ends at 251.7,
// inside 256.
constexpr std::uint64_t kSide = 256;

// Fills 64 × 64 texels from a hash of their index, so each run sees the same noise. The four bytes
// of the hash become red, green, blue and alpha, which gives the textured writers varied
// translucency.
dovavu_zir::RasterTexture atlas() {
    gui::ColorImage image{64, 64, {}};
    for (std::uint64_t i = 0; i < 64 * 64; ++i) {
        const auto bits = static_cast<std::uint32_t>(base::mix(i * base::kGolden));
        const auto a = static_cast<std::uint8_t>(bits >> 24);
        image.pixels.push_back(gui::Color32::from_unmultiplied(
            static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), a));
    }
    return dovavu_zir::make_raster_texture(image, gui::TextureOptions::linear(), false);
}

// Right triangles with legs of 8 pixels (area 32) on a grid over the target,
// translucent colours that differ per vertex and texture coordinates over a
// part of the atlas.
std::vector<dovavu_zir::ShadedTriangle> triangles() {
    std::vector<dovavu_zir::ShadedTriangle> out;
    for (int j = 0; j < 28; ++j) {
        for (int i = 0; i < 28; ++i) {
            dovavu_zir::ShadedTriangle t;
            t.clip = {0, 0, kSide, kSide};
            // A step of 9 with legs of 8 leaves a gap between neighbours, so triangles in one list
            // do not overlap. The fractions 0.3 and 0.7 keep the vertices off whole pixel
            // coordinates.
            const float x = static_cast<float>(i) * 9.0f + 0.3f;
            const float y = static_cast<float>(j) * 9.0f + 0.7f;
            t.positions = {dovavu_zir::Vec2{x, y}, dovavu_zir::Vec2{x + 8.0f, y},
                           dovavu_zir::Vec2{x, y + 8.0f}};
            t.colors = {dovavu_zir::ColorF{0.8f, 0.2f, 0.1f, 0.9f},
                        dovavu_zir::ColorF{0.1f, 0.7f, 0.3f, 0.8f},
                        dovavu_zir::ColorF{0.3f, 0.3f, 0.6f, 0.7f}};
            t.tex_coords = {dovavu_zir::Vec2{0.1f, 0.1f}, dovavu_zir::Vec2{0.3f, 0.1f},
                            dovavu_zir::Vec2{0.1f, 0.3f}};
            t.texel_word = 0xE0D0C0B0u;
            t.flat_word = 0xC0A08060u;
            // The dispatcher hands solid_fill an opaque colour, solid_blend a
            // translucent one.
            t.combined_word = 0x80604020u;
            out.push_back(t);
        }
    }
    return out;
}

// Registered with the product of six kinds and three levels, so it runs 18 times. Drawing 28 * 28
// = 784 triangles per iteration makes the cost of the loop itself small beside that of the
// writers.
void BM_SpanWriter(benchmark::State& state) {
    const auto kind = static_cast<int>(state.range(0));
    const auto level = static_cast<PixelLevel>(state.range(1));
    // Has to come before the writers are fetched and called: a level above the hardware's would
    // execute instructions the processor does not have. With hardware level 1, for example, level
    // 2 is skipped and 0 and 1 still run.
    if (static_cast<int>(level) > static_cast<int>(dovavu_zir::hardware_pixel_level())) {
        state.SkipWithError("pixel level not available on this processor");
        return;
    }
    state.SetLabel(std::string(kKindNames[kind]) + " " + std::string(dovavu_zir::to_string(level)));
    // Filled once and not cleared between iterations, so the blending kinds keep drawing over
    // their own earlier output.
    std::vector<std::uint32_t> pixels(kSide * kSide, 0x40302010u);
    const dovavu_zir::RasterTarget target = dovavu_zir::make_target(pixels, kSide, kSide);
    const dovavu_zir::RasterTexture texture = atlas();
    std::vector<dovavu_zir::ShadedTriangle> list = triangles();
    if (kind == 0) {
        // Sets the top byte, the alpha: 0x80604020 becomes 0xFF604020. The other kinds keep the
        // translucent word.
        for (auto& t : list) t.combined_word |= 0xFF000000u;
    }
    const dovavu_zir::SpanWriters& w = dovavu_zir::span_writers(dovavu_zir::Precision::Fine, level);
    for (auto _ : state) {
        for (const auto& t : list) {
            // The branch is taken per triangle and is part of the timed work, but kind is constant
            // within a run, so it costs each kind about the same.
            switch (kind) {
                case 0:
                    w.solid_fill(target, t);
                    break;
                case 1:
                    w.solid_blend(target, t);
                    break;
                case 2:
                    w.gouraud_opaque(target, t);
                    break;
                case 3:
                    w.gouraud_blend(target, t);
                    break;
                case 4:
                    w.textured_flat(target, texture, t);
                    break;
                default:
                    w.textured_gouraud(target, texture, t);
                    break;
            }
        }
        // Together with the clobber below, this makes the pixel writes count as observed, so the
        // compiler cannot drop them.
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    // items_per_second counts triangles.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(list.size()));
}

// Kinds 0..5 as named above; levels 0 (portable), 1 (SSE4.1), 2 (AVX2).
BENCHMARK(BM_SpanWriter)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}});

}  // namespace
