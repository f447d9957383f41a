// Text: laying out and baking a fixed multilingual sample (Latin, Cyrillic
// and 300 CJK characters from Debian's Noto Sans CJK) at four sizes, then
// laying out the same galleys over the baked atlas.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/testing.hpp"
#include "gui/text/fonts.hpp"
#include "gui/text/galley.hpp"

namespace {

// Compares the cost of text when glyphs must first be baked with the cost once they are in the
// atlas. Both benchmarks lay out the same sample through lay_out_sample, at each of these sizes.
// The baking one builds a fresh harness per iteration, since a used one would already hold the
// glyphs; the other warms one harness and keeps it. The font bytes and sample lines are built on
// first use and shared for the rest of the process.
constexpr float kSizes[] = {12.0f, 14.0f, 17.5f, 24.0f};

// A file that cannot be opened yields an empty vector, which both benchmarks test for before they
// install the font. The static keeps the bytes alive for the fonts that borrow them.
const std::vector<std::uint8_t>& cjk_bytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                         std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// Writes two bytes below 0x800 and three from there on, so it is meant for code points from 0x80
// to 0xFFFF. U+4E00, the first one the sample uses, becomes E4 B8 80.
void append_utf8(std::string& s, char32_t c) {
    if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (c & 0x3F));
}

// Fixed lines: Latin, Cyrillic, and 300 ideographs spread over the unified
// block in lines of 20.
const std::vector<std::string>& sample() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out{
            "The quick brown fox jumps over the lazy dog 0123456789",
            "Swing, shuffle & bossa nova: tempo 120 BPM (4/4)",
            "Громкость ударных и темп аккомпанемента",
            "Съешь же ещё этих мягких французских булок",
        };
        std::string line;
        // A step of 69 spreads the characters out: the last is 0x4E00 + 299 * 69 = 0x9E97, still
        // within the unified block.
        for (int k = 0; k < 300; ++k) {
            append_utf8(line, static_cast<char32_t>(0x4E00 + k * 69));
            // 300 is a multiple of 20, so the last line is pushed at k = 299 and nothing is left
            // over: 15 lines, 19 with the four above.
            if (k % 20 == 19) {
                out.push_back(line);
                line.clear();
            }
        }
        return out;
    }();
    return lines;
}

void install_cjk(gui::Context& ctx) {
    // Face 2 of the collection: Simplified Chinese.
    gui::FontData data = gui::FontData::borrowed(cjk_bytes());
    data.index = 2;
    gui::add_font(ctx,
                  {"cjk", data, {{gui::FontFamily::proportional(), gui::FontPriority::Lowest}}});
}

// Yields 4 sizes * 19 lines = 76 galleys per call. A null out drops them, for callers that need
// just the layout and baking.
void lay_out_sample(gui::Context& ctx, std::vector<gui::Galley>* out) {
    for (const float size : kSizes) {
        for (const std::string& line : sample()) {
            gui::Galley g =
                gui::layout_single_line(ctx, line, {size, gui::FontFamily::proportional()});
            if (out != nullptr) out->push_back(std::move(g));
        }
    }
}

// One frame that meets the whole sample: the atlas is rebuilt once.
void BM_TextBakeSample(benchmark::State& state) {
    if (cjk_bytes().empty()) {
        state.SkipWithError("fonts-noto-cjk is not installed");
        return;
    }
    // Kept outside the loop because each harness is gone before the counters are written; they
    // report the last iteration's atlas.
    gui::AtlasInfo info;
    for (auto _ : state) {
        state.PauseTiming();
        auto h = std::make_unique<gui::testing::Harness>();
        install_cjk(h->context());
        // An empty frame with the timer paused, so first-frame work that does not depend on the
        // sample stays out of the figure.
        h->run([](gui::Context&) {});
        state.ResumeTiming();
        const gui::FullOutput out = h->run([](gui::Context& ctx) { lay_out_sample(ctx, nullptr); });
        benchmark::DoNotOptimize(out.passes);
        state.PauseTiming();
        info = gui::atlas_info(h->context());
        h.reset();
        state.ResumeTiming();
    }
    state.counters["atlas_bytes"] = static_cast<double>(info.bytes);
    state.counters["atlas_width"] = static_cast<double>(info.width);
    state.counters["atlas_height"] = static_cast<double>(info.height);
    state.counters["glyphs"] = static_cast<double>(info.baked_glyphs);
}
BENCHMARK(BM_TextBakeSample)->Unit(benchmark::kMillisecond);

// The same galleys laid out again over the baked atlas.
void BM_TextGalleyBaked(benchmark::State& state) {
    if (cjk_bytes().empty()) {
        state.SkipWithError("fonts-noto-cjk is not installed");
        return;
    }
    gui::testing::Harness h;
    install_cjk(h.context());
    // Bakes the glyphs before timing starts; without it the first iteration would pay for them.
    h.run([](gui::Context& ctx) { lay_out_sample(ctx, nullptr); });
    std::vector<gui::Galley> galleys;
    std::int64_t count = 0;
    for (auto _ : state) {
        galleys.clear();
        lay_out_sample(h.context(), &galleys);
        count += static_cast<std::int64_t>(galleys.size());
        benchmark::DoNotOptimize(galleys.data());
    }
    // Rate and invert together give time per galley: 76 galleys in 152 µs would be reported as 2
    // µs.
    state.counters["galleys"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rebuilds"] = static_cast<double>(gui::atlas_info(h.context()).rebuilds);
}
BENCHMARK(BM_TextGalleyBaked)->Unit(benchmark::kMicrosecond);

}  // namespace
