// Frames per second of the native window on Mesa's llvmpipe, in a private
// Xvfb: a 1080 × 694 scene of about 400 clipped widgets (a rounded panel, a
// dot and a label each), drawn by the toolkit, painted by the GL renderer and
// presented, one benchmark iteration per frame. A second figure is the GL
// renderer alone on the same frame output (paint and finish, no toolkit).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <optional>
#include <string>

#include "gui/testing.hpp"
#include "gui/text/galley.hpp"
#include "window/gl_renderer.hpp"
#include "window/native.hpp"
#include "x11_testing/xvfb.hpp"

namespace {

// Measures drawing speed in two ways over one shared scene. The first benchmark runs a whole
// native window, whose app advances the benchmark loop from inside its own frame callback. The
// second records the scene's output beforehand and times only the renderer painting it. Both first
// ask for the one shared X server and skip with an error when it did not start.
constexpr int kWidth = 1080;
constexpr int kHeight = 694;
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("window-bench")};

// 20 × 20 widgets, each in its own clip; `frame` moves one highlight along.
void scene(gui::Context& ctx, std::uint64_t frame) {
    const gui::Painter base = ctx.layer_painter(kLayer);
    base.rect_filled({{0, 0}, {kWidth, kHeight}}, {}, gui::Color32::opaque(236, 238, 242));
    for (int k = 0; k < 400; ++k) {
        // The 20 columns of 54 and 20 rows of 34.7 fill 1080 × 694 exactly. Widget 45 is in column
        // 5, row 2, so x = 270 and y = 69.4.
        const float x = static_cast<float>(k % 20) * 54.0f;
        const float y = static_cast<float>(k / 20) * 34.7f;
        const gui::Rect cell{{x + 1, y + 1}, {x + 53, y + 33.7f}};
        const gui::Painter p = base.with_clip(cell);
        const bool lit = static_cast<std::uint64_t>(k) == frame % 400;
        // Unlit shades run from 200 to 239, so the cast to eight bits loses nothing; widget 45
        // gets 205.
        const std::uint8_t shade = lit ? 60 : static_cast<std::uint8_t>(200 + k % 40);
        p.rect_filled(cell, gui::CornerRadius::same(5), gui::Color32::opaque(shade, 220, 230));
        p.circle_filled({x + 12, y + 17}, 6.0f, gui::Color32{20, 60, 120, 200});
        const gui::Galley label =
            gui::layout_single_line(ctx, std::to_string(k), gui::FontId{11.0f, {}});
        gui::paint_galley(p, {x + 24, y + 10}, label, gui::Color32::opaque(20, 24, 32));
    }
}

// A private server for the whole program, DISPLAY pointing at it.
const std::optional<x11_testing::Xvfb>& server() {
    // Initialised on the first call and kept until the program ends. A failed start is kept too,
    // so later calls return the empty optional without trying again.
    static const std::optional<x11_testing::Xvfb> s = [] {
        auto started = x11_testing::Xvfb::start();
        return started ? std::optional<x11_testing::Xvfb>(std::move(*started)) : std::nullopt;
    }();
    return s;
}

class BenchApp : public window::App {
  public:
    explicit BenchApp(benchmark::State& state) : state_(state) {}
    void ui(gui::Context& ctx) override {
        // The toolkit may call this more than once for the same frame number; only the first call
        // may advance the benchmark, or one frame would count as several iterations.
        if (ctx.frame_nr() != last_frame_) {
            last_frame_ = ctx.frame_nr();
            // One iteration per frame: the time between two calls is a frame.
            running_ = state_.KeepRunning();
        }
        scene(ctx, ctx.frame_nr());
        if (running_) {
            // Asks for another frame at once, so the loop does not wait for input. Once the
            // benchmark has had enough iterations, the close command below ends the window's loop
            // instead.
            ctx.request_repaint();
        } else {
            ctx.send_viewport_command(gui::ViewportCommand::Close);
        }
    }
    std::array<float, 4> clear_color() const override { return {0.1f, 0.1f, 0.1f, 1.0f}; }

  private:
    benchmark::State& state_;
    // Differs from the number of the first frame, so that frame already counts as new.
    std::uint64_t last_frame_ = UINT64_MAX;
    bool running_ = true;
};

void BM_NativeWindowFrames(benchmark::State& state) {
    if (!server()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    gui::WindowOptions options;
    options.inner_size = {kWidth, kHeight};
    options.persist_window = false;
    std::uint64_t primitives = 0;
    // Control stays in here until the window closes; the timed loop runs inside, through the app's
    // reference to the state.
    const auto result = window::run_native(
        "window-bench", options,
        [&state](gui::Context&) -> std::expected<std::unique_ptr<window::App>, std::string> {
            return std::make_unique<BenchApp>(state);
        });
    if (!result) {
        state.SkipWithError(result.error().c_str());
        return;
    }
    // The scene's primitive count, from the toolkit alone.
    gui::testing::Harness h(gui::ViewportInfo{{kWidth, kHeight}, 1.0f});
    // Runs after the last iteration, when the timer has stopped, so this extra pass adds nothing
    // to the measured time.
    primitives = h.run([](gui::Context& ctx) { scene(ctx, 0); }).primitives.size();
    state.counters["primitives"] = static_cast<double>(primitives);
    // A rate counter is divided by the elapsed time: 600 frames in 10 s give 60.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall-clock time is needed because llvmpipe rasterises on worker threads, which the main thread's
// CPU time would leave out.
BENCHMARK(BM_NativeWindowFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlRendererPaint(benchmark::State& state) {
    if (!server()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    gui::testing::Harness h(gui::ViewportInfo{{kWidth, kHeight}, 1.0f});
    // Painted once before the timed loop, so the textures it delivers are already with the
    // renderer; the loop then repeats the second frame's output.
    gui::FullOutput first = h.run([](gui::Context& ctx) { scene(ctx, 0); });
    const gui::FullOutput frame = h.run([](gui::Context& ctx) { scene(ctx, 1); });

    // The hint takes effect only if set before the video subsystem starts.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    // Context attributes must be set before the window is created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window =
        SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // A failed window leaves the context null as well, so both failures end in the same SDL error
    // branch.
    SDL_GLContext gl = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (gl != nullptr) {
        // The renderer lives only in this block, so it is destroyed while the context it draws
        // with still exists.
        auto renderer = window::GlRenderer::create();
        if (renderer) {
            (*renderer)->paint(first.primitives, first.textures, 1.0f, {kWidth, kHeight},
                               {0.1f, 0.1f, 0.1f, 1.0f});
            for (auto _ : state) {
                (*renderer)->paint(frame.primitives, frame.textures, 1.0f, {kWidth, kHeight},
                                   {0.1f, 0.1f, 0.1f, 1.0f});
                // GL may queue commands and return early; waiting here charges the full drawing
                // work to its own iteration.
                glFinish();
            }
            state.counters["primitives"] = static_cast<double>(frame.primitives.size());
            state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
        } else {
            state.SkipWithError(renderer.error().c_str());
        }
    } else {
        state.SkipWithError(SDL_GetError());
    }
    // Teardown runs in reverse order of creation, and the null checks let the failure paths share
    // it.
    if (gl != nullptr) SDL_GL_DeleteContext(gl);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_GlRendererPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
