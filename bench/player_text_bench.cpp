// The player's text catalog: building it for a language and looking up every
// one of its 215 keys, as one pass of the menus and panels might; the time
// of one build and all lookups, in microseconds.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "player_kit/text.hpp"

namespace {

void build_and_look_up_all(benchmark::State& state, vidid::Language language) {
    const auto keys = player_kit::player_text_keys();
    (void)player_kit::player_text_catalog(language);  // the first call checks the tables
    for (auto _ : state) {
        const vidid::TextCatalog catalog = player_kit::player_text_catalog(language);
        std::size_t bytes = 0;
        for (const std::string_view key : keys) bytes += vidid::lookup_text(catalog, key).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

void BM_PlayerTextsKorean(benchmark::State& state) {
    build_and_look_up_all(state, vidid::Language::Korean);
}
void BM_PlayerTextsEnglish(benchmark::State& state) {
    build_and_look_up_all(state, vidid::Language::English);
}

BENCHMARK(BM_PlayerTextsKorean)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerTextsEnglish)->Unit(benchmark::kMicrosecond);

}  // namespace
