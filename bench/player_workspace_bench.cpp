// One frame (a single pass) of the chord bar with its display over a 64-bar
// take (a prepared 32-bar take, the longest chart, played twice), in the chords and rhythm view and
// in the note roll, and one of the stage with the opening take playing; on a context whose textures
// are made and whose glyphs are baked.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "player/session/worker.hpp"
#include "player_kit/app.hpp"
#include "player_kit/panel/chord_bar.hpp"
#include "player_kit/panel/context.hpp"
#include "player_kit/stage/stage.hpp"
#include "vidid/fonts.hpp"
#include "vidid/text/kit_texts.hpp"
#include "vidid_studio/label_fonts.hpp"

namespace {

// Times the chord bar and the stage over prepared takes. prepared turns a chart into a score,
// doubled joins a score to a copy of itself, and run_frames does the warm-up and the timed loop
// for both benchmarks. Each benchmark hands run_frames two callbacks that share state by
// reference: one moves the play position, the other draws with it. The scores are static, so
// repeated calls of a benchmark function reuse them.
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("player workspace bench")};

std::shared_ptr<const player::Score> prepared(const std::string& chart) {
    player::CompositionCache cache;
    player::Settings settings = player::default_take_settings(player::kDrumsProfile);
    settings.chart = chart;
    auto score = player::prepare_take_score(player::kDrumsProfile, settings, cache);
    // A chart that cannot be prepared aborts here, so callers can use the returned score without a
    // check.
    if (!score) std::abort();
    return *score;
}

void install_fonts(gui::Context& ctx) {
    vidid::install_kit_fonts(ctx);
    vidid_studio::install_studio_label_fonts(ctx);
}

void run_frames(benchmark::State& state, gui::testing::Harness& h,
                const std::function<void(gui::Context&)>& ui,
                const std::function<void()>& advance) {
    // Two untimed frames take the first-use work, such as making textures and glyphs, out of the
    // loop.
    h.run(ui);
    h.run(ui);
    std::size_t vertices = 0;
    for (auto _ : state) {
        // Runs before each timed frame and inside the measurement, so it should stay as cheap as
        // the additions used below.
        advance();
        const gui::FullOutput out = h.run(ui);
        vertices = 0;
        for (const auto& p : out.primitives) vertices += p.mesh.vertices.size();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}

// The 32-bar take followed by itself.
std::shared_ptr<const player::Score> doubled(const player::Score& half) {
    // The copy supplies the first half. The loops below read from half and append to the copy, so
    // the lists they walk do not grow and each entry is shifted once.
    auto score = std::make_shared<player::Score>(half);
    const std::uint64_t shift = half.length_ticks;
    for (player::ScoreEvent e : half.events) {
        e.start_tick += shift;
        e.end_tick += shift;
        score->events.push_back(e);
    }
    for (player::ChordLabel c : half.chords) {
        c.start_tick += shift;
        c.end_tick += shift;
        score->chords.push_back(c);
    }
    // With 32 bars of four quarters, shift is 128 quarters and the new length 256.
    score->length_ticks = 2 * shift;
    return score;
}

// state.range(0): 1 for the note roll.
void BM_ChordBarPass(benchmark::State& state) {
    std::string chart = "G | D/F# | Em C | D";
    // The first four bars plus seven repeats make 8 × 4 = 32 bars.
    for (int i = 1; i < 8; ++i) chart += " | G | D/F# | Em C | D";
    // Built on the first call only and shared by both views, which is correct because the chart is
    // the same for either argument.
    static const auto score = doubled(*prepared(chart));
    const gui::Rect rect{{0, 0}, {1100, 120}};
    gui::testing::Harness h(gui::ViewportInfo{{rect.max.x, rect.max.y}, 1.0f});
    install_fonts(h.context());
    player_kit::PanelContext context;
    context.descriptor = player_kit::standalone_descriptor();
    context.score = score;
    context.playing = true;
    player_kit::TakeSnapshot take;
    take.settings = player::default_take_settings(player::kDrumsProfile);
    take.settings.chart = chart;
    take.chart = chart;
    take.selection = {1, 40, 44};
    std::optional<player_kit::PlayerAction> action;
    const gui::Id root_id = gui::Id::from_text("bench ui");
    if (state.range(0) == 1) {
        // Stored before the first frame, under an id derived from the root id that the drawing
        // callback also uses, so the warm-up already runs in the chosen view.
        h.context().memory().insert_temp(
            root_id.with_all("note-detail", context.descriptor.display_name), true);
    }
    const auto ui = [&](gui::Context& ctx) {
        gui::Ui root(ctx, root_id, kLayer, rect);
        player_kit::draw_chord_bar(root, rect, context, take, action);
    };
    run_frames(state, h, ui, [&] { context.play_position += 0.05; });
    // 64 bars of four quarters are 256 quarters. A take of another length turns the result into an
    // error, so its time is not reported as that of 64 bars.
    if (score->length_ticks != 256u * score->ticks_per_quarter) {
        state.SkipWithError("the take is not 64 bars long");
    }
}

void BM_StagePass(benchmark::State& state) {
    static const auto score = prepared(std::string(player::kDrumsProfile.opening_chart));
    const gui::Rect rect{{0, 0}, {1100, 260}};
    gui::testing::Harness h(gui::ViewportInfo{{rect.max.x, rect.max.y}, 1.0f});
    install_fonts(h.context());
    const vidid::TextCatalog catalog = player_kit::player_text_catalog(vidid::Language::English);
    const auto text = [&](std::string_view key) {
        return std::string(vidid::lookup_text(catalog, key));
    };
    player_kit::StageInput input;
    input.piece_labels = {text("snare"), text("bassDrum"), text("hats"), text("cymbals")};
    input.part_name = text("drums");
    input.hint = text("press");
    // A plain pointer into the static shared score, which outlives all the frames drawn from this
    // input.
    input.score = score.get();
    input.accent = gui::Color32::opaque(255, 120, 60);
    input.effort = 0.6f;
    input.playing = true;
    const gui::Id id = gui::Id::from_text("bench ui").with("player-contact");
    const auto ui = [&](gui::Context& ctx) {
        gui::Ui root(ctx, gui::Id::from_text("bench ui"), kLayer, rect);
        benchmark::DoNotOptimize(player_kit::show_stage(root, input, rect, id));
    };
    run_frames(state, h, ui, [&] {
        input.play_position += 0.05;
        // Wraps the position so that it stays below 16: at 0.05 per frame one round takes about
        // 320 frames, however long the benchmark runs.
        if (input.play_position >= 16.0) input.play_position = 0.0;
    });
}

// Registers the chord bar twice, with roll 0 for chords and rhythm and roll 1 for the note roll.
BENCHMARK(BM_ChordBarPass)->Arg(0)->Arg(1)->ArgName("roll")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StagePass)->Unit(benchmark::kMicrosecond);

}  // namespace
