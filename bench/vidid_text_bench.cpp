// Kit text lookups, in lookups per second: a key near the end of a translated
// table, a key only English holds, and a key no table holds.
#include <benchmark/benchmark.h>

#include <string_view>

#include "vidid/text/kit_texts.hpp"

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
