// One turn of the plug-in editor's frame loop for a 1080 × 670 scene: on a
// frame surface (the whole "vidid-editor" turn: input, frame, CPU render,
// present), with the scene unchanged and with one widget changed per frame;
// and the same frame presented into the X11 child window on a private Xvfb.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "dovavu_zir/renderer/pipeline.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "gui/gui.hpp"
#include "vidid/child/editor.hpp"
#include "vidid/child/frame.hpp"
#include "vidid/fonts.hpp"
#include "x11_testing/xvfb.hpp"

namespace {

// Draws one scene by two routes. In BM_SurfaceTurn the editor runs its own turns on another thread
// and calls into BenchApplication and BenchSurface, while the two semaphores in Turns pass control
// between it and the timing loop, so that one iteration is one full turn. In BM_ChildWindowFrame
// the bench thread polls, lays out, renders and presents by itself, and waits on the server before
// the next round. Both use the same size and the same scene function, so the work inside the frame
// is alike.
constexpr std::uint32_t kWidth = 1080;
constexpr std::uint32_t kHeight = 670;

// A backdrop, a grid of 48 buttons and a label; `counter` changes the label.
void scene(gui::Context& ctx, std::uint64_t counter) {
    const gui::Rect screen{{0, 0}, ctx.viewport().inner_size};
    ctx.layer_painter(gui::background_layer())
        .rect_filled(screen, {}, gui::Color32::opaque(30, 34, 40));
    // Cell numbers row * 8 + column run from 0 to 47, which gives each cell its own id. The last
    // one (row 5, column 7) starts at x = 930, y = 510 and ends at 1050, 590, so the grid fits
    // inside 1080 × 670.
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 8; ++column) {
            const float x = 20.0f + 130.0f * static_cast<float>(column);
            const float y = 60.0f + 90.0f * static_cast<float>(row);
            gui::Ui cell(
                ctx, gui::Id::from_text("cell").with(static_cast<std::uint64_t>(row * 8 + column)),
                gui::LayerId{gui::Order::Middle, gui::Id::from_text("grid")},
                {{x, y}, {x + 120.0f, y + 80.0f}});
            gui::Button button;
            button.label = "Pattern " + std::to_string(row * 8 + column + 1);
            button.show(cell);
            gui::label(cell, "4/4  120 bpm");
        }
    }
    gui::Ui top(ctx, gui::Id::from_text("top"),
                gui::LayerId{gui::Order::Middle, gui::Id::from_text("status")},
                {{20, 10}, {600, 40}});
    // This is the one part of the scene that depends on `counter`; with a constant counter every
    // frame describes the same widgets.
    gui::label(top, "Bar " + std::to_string(counter));
}

class BenchApplication : public vidid::ChildEditorApplication {
  public:
    explicit BenchApplication(bool changing) : changing_(changing) {}
    void before_frame(gui::Context& ctx) override {
        // The context is first handed over here, so the fonts are installed on the first call and
        // the flag keeps later turns free of that cost.
        if (!fonts_) vidid::install_kit_fonts(ctx);
        fonts_ = true;
        // Without `changing_` the counter stays at 0 and scene gets the same input each time.
        if (changing_) ++counter_;
    }
    void frame(gui::Context& ctx) override { scene(ctx, counter_); }
    // True in both modes, so the unchanged run asks for a repaint as well.
    bool wants_repaint() override { return true; }
    void open_link(std::string_view) override {}
    void shut_down() override {}

  private:
    bool changing_;
    bool fonts_ = false;
    std::uint64_t counter_ = 0;
};

// A surface whose waits hand each turn to the benchmark loop.
struct Turns {
    // `go` lets the editor start a turn and `done` tells the bench that it finished one. Both
    // start empty, so the side that acquires first blocks. The two sides must strictly alternate,
    // because a binary semaphore may not be released while it already holds 1.
    std::binary_semaphore go{0};
    std::binary_semaphore done{0};
    std::atomic<bool> closing{false};
};

class BenchSurface : public vidid::ChildSurface {
  public:
    // The bench and the surface share ownership of the semaphores, so they stay alive until the
    // last of the two lets go.
    explicit BenchSurface(std::shared_ptr<Turns> turns) : turns_(std::move(turns)) {}
    vidid::ChildSurfaceInput poll_input(gui::Context&) override { return {}; }
    void present(const std::uint32_t* pixels, std::size_t count, std::uint32_t,
                 std::uint32_t) override {
        // Reads the last pixel only: the render result counts as used, yet no copy is added to the
        // turn. `count` must be at least 1.
        benchmark::DoNotOptimize(pixels[count - 1]);
    }
    void set_cursor(gui::CursorIcon) override {}
    bool wait(std::uint64_t, std::uint32_t) override {
        // Once closing is set, the wait returns without touching the semaphores, since the bench
        // no longer answers them.
        if (turns_->closing.load()) return true;
        // Reaching the wait means the turn is over: report it, then park until the bench asks for
        // the next one.
        turns_->done.release();
        turns_->go.acquire();
        return true;
    }

  private:
    std::shared_ptr<Turns> turns_;
};

void BM_SurfaceTurn(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    auto turns = std::make_shared<Turns>();
    auto editor = vidid::open_child_editor_on_surface(std::make_unique<BenchApplication>(changing),
                                                      std::make_unique<BenchSurface>(turns), kWidth,
                                                      kHeight, 1.0f);
    if (!editor) {
        state.SkipWithError("the editor did not start");
        return;
    }
    // Takes the signal of the editor's first arrival at wait. Skipping it would leave `done` one
    // signal ahead, and each later acquire would return before its own turn had run.
    turns->done.acquire();
    // Layers and textures settle first.
    for (int i = 0; i < 3; ++i) {
        turns->go.release();
        turns->done.acquire();
    }
    // At the end of every iteration the editor is parked in go.acquire again, so nothing of the
    // next turn runs outside the timing.
    for (auto _ : state) {
        turns->go.release();
        turns->done.acquire();
    }
    // The flag must be set before the release. In the other order the editor could finish a turn,
    // still read false and block in go.acquire with nobody left to release it.
    turns->closing.store(true);
    turns->go.release();
    vidid::close_child_editor(*editor);
}
BENCHMARK(BM_SurfaceTurn)->ArgName("changed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frame phase of a child-window turn on the bench thread: the toolkit
// frame, the render, the present and a round trip.
void BM_ChildWindowFrame(benchmark::State& state) {
    auto server = x11_testing::Xvfb::start(24);
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    // A null display name makes xcb read the DISPLAY variable, so the connection is opened only
    // after the server has started.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t parent = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, parent);
    // Waiting for any reply makes the server work through the create and map requests first, so
    // the parent exists before a child is made in it. The reply is heap memory that the caller
    // frees.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    {
        // The inner scope destroys the child before the connection that owns its parent window is
        // closed.
        auto child = vidid::create_child_window(parent, kWidth, kHeight);
        if (!child) {
            state.SkipWithError(child.error().to_string().c_str());
            xcb_disconnect(c);
            return;
        }
        gui::Context ctx;
        vidid::install_kit_fonts(ctx);
        dovavu_zir::RasterRenderer renderer = dovavu_zir::new_renderer(true);
        // One buffer of 723,600 pixels serves all iterations, so its allocation is not timed.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0u);
        std::uint64_t counter = 0;
        for (auto _ : state) {
            auto input = vidid::poll_child_input(*child, 1.0f);
            if (!input) {
                state.SkipWithError(input.error().to_string().c_str());
                break;
            }
            gui::FullOutput out = ctx.run(input->raw, [&](gui::Context& x) { scene(x, counter); });
            dovavu_zir::render_frame(renderer, dovavu_zir::make_target(pixels, kWidth, kHeight),
                                     out.primitives, out.textures, out.pixels_per_point);
            if (!vidid::present_child_frame(*child, pixels)) {
                state.SkipWithError("present failed");
                break;
            }
            // The server's work is counted: a round trip on the child's connection.
            (void)vidid::resize_child_window(*child, kWidth, kHeight);
            // Raised after the present, so the first frame shows "Bar 0" and the label differs in
            // each following frame.
            ++counter;
        }
    }
    xcb_disconnect(c);
}
BENCHMARK(BM_ChildWindowFrame)->Unit(benchmark::kMillisecond);

}  // namespace
