// The player's whole window at 1080 × 694 once the opening take is prepared:
// one headless frame (the logic step and every drawing pass of the title
// bar, menus, workspace and footer through the toolkit), the same frame also
// rasterized by the CPU renderer, and frames per second of the real window
// (toolkit, GL renderer on Mesa's llvmpipe, presentation) in a private Xvfb.
// No audio output is started, as in the whole-frame goldens.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dovavu_zir/renderer/pipeline.hpp"
#include "gui/testing.hpp"
#include "player/session/waker.hpp"
#include "player_kit/app.hpp"
#include "player_kit/native/app.hpp"
#include "player_kit/native/entry.hpp"
#include "window/native.hpp"
#include "x11_testing/xvfb.hpp"

namespace {

constexpr std::uint64_t kWidth = 1080;
constexpr std::uint64_t kHeight = 694;

// The application as the window's creator builds it, without audio output:
// the look, a waker that asks `ctx` for frames, the state; no product mark
// (the shipped icon makes none).
std::unique_ptr<player_kit::PlayerApp> quiet_app(gui::Context& ctx) {
    player_kit::install_player_look(ctx);
    player::RepaintWaker waker;
    player::install_repaint_callback(waker, [&ctx] { ctx.request_repaint(); });
    auto state = player_kit::build_app_state(player_kit::standalone_descriptor(), 0, waker);
    if (!state) return nullptr;
    return std::make_unique<player_kit::PlayerApp>(std::nullopt, std::move(*state),
                                                   player_kit::standalone_descriptor());
}

bool opening_take_ready(const player_kit::PlayerApp& app) {
    return app.state.session.prepared_score() && !app.state.session.busy();
}

// Polls the session through the logic step until the opening take is
// prepared (at most two minutes).
bool wait_for_opening_take(player_kit::PlayerApp& app, gui::Context& ctx) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        player_kit::player_logic_step(app, ctx);
        if (opening_take_ready(app)) return true;
        std::this_thread::yield();
    }
    return false;
}

void headless_frames(benchmark::State& state, bool raster) {
    gui::testing::Harness h(gui::ViewportInfo{{kWidth, kHeight}, 1.0f});
    std::unique_ptr<player_kit::PlayerApp> app = quiet_app(h.context());
    if (!app || !wait_for_opening_take(*app, h.context())) {
        state.SkipWithError("the opening take was not prepared");
        return;
    }
    const auto frame = [&] {
        player_kit::player_logic_step(*app, h.context());
        return h.run([&](gui::Context& ctx) { player_kit::player_ui_step(*app, ctx); });
    };
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    const auto target = dovavu_zir::make_target(pixels, kWidth, kHeight);
    dovavu_zir::RasterRenderer renderer = dovavu_zir::new_renderer(false);
    for (int i = 0; i < 4; ++i) {
        const gui::FullOutput out = frame();
        dovavu_zir::render_frame(renderer, target, out.primitives, out.textures, 1.0f);
    }
    std::size_t primitives = 0;
    for (auto _ : state) {
        const gui::FullOutput out = frame();
        if (raster) dovavu_zir::render_frame(renderer, target, out.primitives, out.textures, 1.0f);
        primitives = out.primitives.size();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["primitives"] = static_cast<double>(primitives);
}

void BM_PlayerHeadlessFrame(benchmark::State& state) {
    headless_frames(state, false);
}
BENCHMARK(BM_PlayerHeadlessFrame)->Unit(benchmark::kMillisecond);

void BM_PlayerHeadlessFrameRasterized(benchmark::State& state) {
    headless_frames(state, true);
}
BENCHMARK(BM_PlayerHeadlessFrameRasterized)->Unit(benchmark::kMillisecond);

// A private server for the whole program, DISPLAY pointing at it.
const std::optional<x11_testing::Xvfb>& server() {
    static const std::optional<x11_testing::Xvfb> s = [] {
        auto started = x11_testing::Xvfb::start();
        return started ? std::optional<x11_testing::Xvfb>(std::move(*started)) : std::nullopt;
    }();
    return s;
}

// The player in the native window (the program's window application); once
// the opening take is prepared, one benchmark iteration per frame, each
// frame asking for the next.
class WindowBenchApp : public window::App {
  public:
    WindowBenchApp(std::unique_ptr<player_kit::PlayerApp> app, benchmark::State& state)
        : player_(std::move(app)), state_(state) {}
    void logic(gui::Context& ctx) override { player_.logic(ctx); }
    void ui(gui::Context& ctx) override {
        if (ctx.frame_nr() != last_frame_) {
            last_frame_ = ctx.frame_nr();
            if (opening_take_ready(player_.app()) && ++ready_frames_ > 3)
                running_ = state_.KeepRunning();
        }
        player_.ui(ctx);
        if (running_) {
            ctx.request_repaint();
        } else {
            ctx.send_viewport_command(gui::ViewportCommand::Close);
        }
    }
    std::array<float, 4> clear_color() const override { return player_.clear_color(); }

  private:
    player_kit::PlayerWindowApp player_;
    benchmark::State& state_;
    std::uint64_t last_frame_ = UINT64_MAX;
    int ready_frames_ = 0;
    bool running_ = true;
};

void BM_PlayerWindowFrames(benchmark::State& state) {
    if (!server()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    gui::WindowOptions options = player_kit::player_window_options(
        player_kit::standalone_descriptor(), {}, player_kit::kAppId);
    options.persist_window = false;
    const auto result = window::run_native(
        "player-window-bench", options,
        [&state](gui::Context& ctx) -> std::expected<std::unique_ptr<window::App>, std::string> {
            auto app = quiet_app(ctx);
            if (!app) return std::unexpected(std::string("the state was not built"));
            return std::make_unique<WindowBenchApp>(std::move(app), state);
        });
    if (!result) {
        state.SkipWithError(result.error().c_str());
        return;
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayerWindowFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
