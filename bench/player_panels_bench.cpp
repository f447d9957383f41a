// One frame (a single pass) of the transport strip and one of the drum mixer
// with the opening take playing, on a context whose images are cached and
// whose glyphs are baked.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "player/session/worker.hpp"
#include "player_kit/app.hpp"
#include "player_kit/panel/context.hpp"
#include "player_kit/panel/mixer.hpp"
#include "player_kit/panel/transport.hpp"
#include "vidid/fonts.hpp"
#include "vidid_studio/label_fonts.hpp"

namespace {

// Times single panels of the player, drawn straight into a fixed rectangle on a layer of their
// own. playing_context prepares a take and marks it as playing; run_panel then builds the harness,
// fonts and state, warms up, and draws the panel it was given once per iteration. The two
// benchmarks differ only in the drawing function and the height of the rectangle.
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("player panels bench")};

player_kit::PanelContext playing_context() {
    player::CompositionCache cache;
    auto score = player::prepare_take_score(
        player::kDrumsProfile, player::default_take_settings(player::kDrumsProfile), cache);
    // The take is prepared before any frame runs, and a failure aborts, so the panels are not
    // measured without a score.
    if (!score) std::abort();
    player_kit::PanelContext context;
    context.descriptor = player_kit::standalone_descriptor();
    context.score = *score;
    context.playing = true;
    context.meter_level = 0.3f;
    return context;
}

using Panel = void (*)(gui::Ui&, gui::Rect, const player_kit::PanelContext&,
                       player_kit::TakeSnapshot&, std::optional<player_kit::PlayerAction>&);

void run_panel(benchmark::State& state, Panel panel, gui::Rect rect) {
    // The viewport is sized from the rectangle's far corner, which equals its size only because
    // both callers start at {0, 0}.
    gui::testing::Harness h(gui::ViewportInfo{{rect.max.x, rect.max.y}, 1.0f});
    vidid::install_kit_fonts(h.context());
    vidid_studio::install_studio_label_fonts(h.context());
    player_kit::PanelContext context = playing_context();
    player_kit::TakeSnapshot take;
    take.settings = player::default_take_settings(player::kDrumsProfile);
    std::optional<player_kit::PlayerAction> action;
    const auto ui = [&](gui::Context& ctx) {
        gui::Ui root(ctx, gui::Id::from_text("bench ui"), kLayer, rect);
        panel(root, rect, context, take, action);
    };
    // Two untimed frames let first-use work such as glyphs and images happen before the loop.
    h.run(ui);
    h.run(ui);
    std::size_t vertices = 0;
    for (auto _ : state) {
        context.play_position += 0.05;  // the take moves on between frames
        const gui::FullOutput out = h.run(ui);
        // Reset on each iteration, so the counter reports the vertices of the last frame and not a
        // running total.
        vertices = 0;
        for (const auto& p : out.primitives) vertices += p.mesh.vertices.size();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}

void BM_TransportPass(benchmark::State& state) {
    run_panel(state, &player_kit::draw_transport, {{0, 0}, {1100, 90}});
}

void BM_KitMixerPass(benchmark::State& state) {
    run_panel(state, &player_kit::draw_kit_mixer, {{0, 0}, {1100, 240}});
}

BENCHMARK(BM_TransportPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitMixerPass)->Unit(benchmark::kMicrosecond);

}  // namespace
