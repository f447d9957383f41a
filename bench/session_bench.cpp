// Edit to prepared take: a settings edit of a 32-bar chart submitted to a
// session that has an offline render stream attached, until the worker's
// `Prepared` is collected (composition, score, publication; the instrument
// is already loaded). Each iteration asks for a new take number, so the
// composition cache never answers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>

#include "player/session/worker.hpp"
#include "player/stream.hpp"

namespace {

std::string chart_32_bars() {
    std::string chart;
    for (int bar = 0; bar < 32; ++bar) {
        static const char* const kChords[] = {"C", "Am", "F", "G7"};
        if (bar > 0) chart += " | ";
        chart += kChords[bar % 4];
    }
    return chart;
}

bool wait_prepared(player::Session& session) {
    for (;;) {
        auto events = player::take_prepared_result(session);
        if (!events.empty()) {
            return std::holds_alternative<player::SessionEvent::Prepared>(events.front().value);
        }
        std::this_thread::yield();
    }
}

void BM_EditToPrepared32Bars(benchmark::State& state) {
    auto session = player::open_session(player::kDrumsProfile, player::RepaintWaker{});
    if (!session) {
        state.SkipWithError(session.error().message.c_str());
        return;
    }
    auto stream = player::open_offline_render(*session, 48000);
    if (!stream || !wait_prepared(*session)) {
        state.SkipWithError("the opening take was not prepared");
        return;
    }
    player::Settings settings = session->applied_settings();
    player::set_take_chart(settings, chart_32_bars());
    std::uint32_t take = 0;
    for (auto _ : state) {
        settings.take = ++take;
        if (!player::apply_session_request(*session, {settings}) || !wait_prepared(*session)) {
            state.SkipWithError("an edit was not prepared");
            return;
        }
    }
    benchmark::DoNotOptimize(session->prepared_score());
}
BENCHMARK(BM_EditToPrepared32Bars)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
