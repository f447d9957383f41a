// Row compositing throughput of the CPU renderer at each pixel level, in
// megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/mix.hpp"
#include "dovavu_zir/surface/buffer.hpp"

namespace {

using dovavu_zir::PixelLevel;

// Translucent premultiplied pixels, so no shortcut applies.
std::vector<std::uint32_t> translucent_row(std::size_t n, std::uint64_t seed) {
    // The same seed gives the same row on every run and at every level, so the levels are compared
    // on identical pixels.
    std::vector<std::uint32_t> row(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto bits = static_cast<std::uint32_t>(base::mix(seed + i * base::kGolden));
        // The remainder is 0 to 253, so alpha is 1 to 254 and never fully clear or fully opaque.
        const std::uint32_t a = 1 + (bits >> 24) % 254;
        std::uint32_t p = a << 24;
        // Scaling by alpha keeps each channel at or below it, as premultiplied pixels require: a
        // byte of 200 with alpha 128 becomes 200 * 128 / 255 = 100.
        for (int c = 0; c < 3; ++c) p |= (((bits >> (8 * c)) & 0xFFu) * a / 255) << (8 * c);
        row[i] = p;
    }
    return row;
}

// The levels compare as numbers, a higher one needing a newer instruction set. On false the caller
// must return before its loop, or it would run instructions the processor lacks.
bool level_available(benchmark::State& state, PixelLevel level) {
    if (static_cast<int>(level) > static_cast<int>(dovavu_zir::hardware_pixel_level())) {
        state.SkipWithError("pixel level not available on this processor");
        return false;
    }
    state.SetLabel(std::string(dovavu_zir::to_string(level)));
    return true;
}

void report(benchmark::State& state, std::size_t pixels) {
    const auto total = static_cast<double>(state.iterations()) * static_cast<double>(pixels);
    // items_per_second counts pixels: 1.6G/s is 1600 megapixels per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(total));
}

void BM_OverRow(benchmark::State& state) {
    const auto level = static_cast<PixelLevel>(state.range(0));
    const auto n = static_cast<std::size_t>(state.range(1));
    if (!level_available(state, level)) return;
    const std::vector<std::uint32_t> src = translucent_row(n, 1);
    std::vector<std::uint32_t> dst = translucent_row(n, 2);
    // `dst` is not refilled, so each pass blends onto the result of the one before.
    // `ClobberMemory` makes the compiler write the pixels out in every pass.
    for (auto _ : state) {
        dovavu_zir::over_row(level, src, dst);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state, n);
}

void BM_GradientOverRow(benchmark::State& state) {
    const auto level = static_cast<PixelLevel>(state.range(0));
    const auto n = static_cast<std::size_t>(state.range(1));
    if (!level_available(state, level)) return;
    std::vector<std::uint32_t> dst = translucent_row(n, 3);
    // The three stepped components each move by 0.5 over a row of either length: for 64 pixels the
    // step is 0.0078125.
    const float step = 0.5f / static_cast<float>(n);
    for (auto _ : state) {
        // The gradient is built inside the loop, so each pass starts from the same values.
        dovavu_zir::Gradient g{{0.2f, 0.4f, 0.6f, 0.7f}, {step, -step, step, 0.0f}};
        dovavu_zir::gradient_over_row(level, 0xFFC0C0C0u, g, dst);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state, n);
}

// Levels 0 (portable), 1 (SSE4.1), 2 (AVX2); a short span and a full row.
BENCHMARK(BM_OverRow)->ArgsProduct({{0, 1, 2}, {64, 1920}});
// Every level is paired with both lengths, six runs for each benchmark.
BENCHMARK(BM_GradientOverRow)->ArgsProduct({{0, 1, 2}, {64, 1920}});

}  // namespace
