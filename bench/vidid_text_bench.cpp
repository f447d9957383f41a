// Kit text lookups, in lookups per second: a key near the end of a translated
// table, a key only English holds, and a key no table holds. Label font
// choices among the installed label families, in calls per second: a Latin
// caption and a CJK caption that falls through to the block face.
#include <benchmark/benchmark.h>

#include <string_view>

#include "gui/context.hpp"
#include "gui/testing.hpp"
#include "gui/text/fonts.hpp"
#include "gui/ui.hpp"
#include "vidid/fonts.hpp"
#include "vidid/text/kit_texts.hpp"
#include "vidid_studio/label_fonts.hpp"

namespace {

void lookup(benchmark::State& state, vidid::Language language, std::string_view key) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(vidid::kit_text(language, key));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_KitTextTranslated(benchmark::State& state) {
    lookup(state, vidid::Language::Russian, "action.duplicate");
}
void BM_KitTextEnglishFallback(benchmark::State& state) {
    lookup(state, vidid::Language::Japanese, "roll.strip");
}
void BM_KitTextMissing(benchmark::State& state) {
    lookup(state, vidid::Language::German, "no.such.key");
}

BENCHMARK(BM_KitTextTranslated);
BENCHMARK(BM_KitTextEnglishFallback);
BENCHMARK(BM_KitTextMissing);

}  // namespace

namespace {

void label_choice(benchmark::State& state, std::string_view family, std::string_view text) {
    gui::testing::Harness h;
    vidid::install_kit_fonts(h.context());
    vidid_studio::install_studio_label_fonts(h.context());
    h.run([](gui::Context&) {});
    h.run([&](gui::Context& ctx) {
        const gui::Ui ui = gui::Ui::root(ctx);
        for (auto _ : state) {
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(
                vidid_studio::label_font_for_text(ui, family, text, 12.0f, false));
        }
    });
    state.SetItemsProcessed(state.iterations());
}

void BM_LabelFontLatin(benchmark::State& state) {
    label_choice(state, "barlow", "DRIVE");
}
void BM_LabelFontCjk(benchmark::State& state) {
    label_choice(state, "barlow", "延迟");
}

BENCHMARK(BM_LabelFontLatin);
BENCHMARK(BM_LabelFontCjk);

}  // namespace
