// The window frame in a real window: the native runner under Xvfb and
// openbox, the pointer driven through XTEST, the window read back with
// GetImage. The drawn buttons change the window's state, the drawn corner
// resizes it, and its pixels match the CPU renderer's image of the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "gui/gui.hpp"
#include "gui/testing.hpp"
#include "vidid/fonts.hpp"
#include "vidid/shell.hpp"
#include "vidid/shell_window.hpp"
#include "vidid/theme.hpp"
#include "window/native.hpp"
#include "x11_support.hpp"

// Last: Xlib's macros (None, Success, Status) would break the headers above.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using gui::Vec2;

const gui::LayerId kTitleLayer{gui::Order::Middle, gui::Id::from_text("title strip")};
constexpr float kStripInset = 64.0f;

// What the program draws of its frame: the background, the footer, the
// controls at the top right and the edge resizing. Returns the controls'
// layer shapes check: whether the restore glyph was drawn.
bool frame_scene(gui::Context& ctx, const vidid::KitTheme& theme) {
    vidid::apply_theme(theme, ctx, false);
    const Vec2 size = ctx.viewport().inner_size;
    ctx.layer_painter(gui::background_layer())
        .rect_filled({{0, 0}, size}, gui::CornerRadius::same(10), theme.background);
    vidid::StatusFooter footer;
    footer.line.message = "Loaded the drum kit";
    footer.line.meta = "120 bpm";
    footer.line.tone = 2;
    footer.line.id_salt = 11;
    gui::Ui root = gui::Ui::root(ctx);
    vidid::show_status_footer(footer, root);

    const bool maximized = ctx.viewport().maximized;
    gui::Ui bar(ctx, gui::Id::from_text("title"), kTitleLayer,
                {{size.x - kStripInset, 0}, {size.x, 26}});
    vidid::paint_window_controls(bar, vidid::title_bar_palette(ctx), maximized,
                                 ctx.viewport().focused,
                                 vidid::window_control_labels(vidid::Language::English));
    vidid::handle_window_edge_resize(ctx);

    // The restore glyph: its first triangle starts next to the third
    // button's centre.
    const Vec2 third{size.x - kStripInset + 27.5f, 13.0f};
    for (const gui::ClippedShape& s : ctx.layer_shapes(kTitleLayer)) {
        const auto* p = std::get_if<gui::PathShape>(&s.shape);
        if (p == nullptr || p->points.empty()) continue;
        const Vec2 d = p->points[0] - third;
        if (std::fabs(d.x + 0.55f) < 0.01f && std::fabs(d.y + 2.45f) < 0.01f) return true;
    }
    return false;
}

class FrameApp : public window::App {
  public:
    explicit FrameApp(std::function<void(gui::Context&)> ui) : ui_(std::move(ui)) {}
    void ui(gui::Context& ctx) override { ui_(ctx); }
    std::array<float, 4> clear_color() const override { return {0.0f, 0.0f, 0.0f, 0.0f}; }

  private:
    std::function<void(gui::Context&)> ui_;
};

// What the window's thread publishes for the driver.
struct Published {
    std::atomic<std::uint64_t> frames{0};
    std::atomic<unsigned long> xid{0};
    std::atomic<bool> maximized{false};
    std::atomic<bool> minimized{false};
    std::atomic<bool> focused{false};
    std::atomic<bool> pointer_inside{false};
    std::atomic<bool> restore_glyph{false};
    std::atomic<bool> resize_sent{false};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
};

// The driver: an X connection of its own with the XTEST pointer, and waits
// on what the window's thread publishes.
class Driver {
  public:
    Driver(gui::Context& ctx, Published& seen) : ctx_(ctx), seen_(seen) {}
    bool ok() const { return pointer_.ok(); }

    // Polls `done` (asking the window for frames meanwhile) for up to 10 s.
    bool wait_until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            ctx_.request_repaint();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Waits for `n` more frames.
    bool frames(std::uint64_t n) {
        const std::uint64_t target = seen_.frames.load() + n;
        return wait_until([&] { return seen_.frames.load() >= target; });
    }
    // The window's top left on the root window.
    std::optional<std::pair<int, int>> origin() { return pointer_.origin(window()); }
    // Openbox manages the window (it sets WM_STATE).
    bool managed() { return pointer_.managed(window()); }
    // Moves the pointer to a point of the window and waits for a frame.
    void move_in_window(Vec2 p) {
        const auto o = origin();
        if (!o) return;
        x_ = o->first + static_cast<int>(p.x);
        y_ = o->second + static_cast<int>(p.y);
        pointer_.move_to(x_, y_);
        frames(2);
    }
    // A click where the pointer is. Each button event is followed by a
    // one-pixel move: after a native resize openbox may hold a button event
    // back until the pointer moves.
    void click() {
        pointer_.button(true);
        pointer_.move_to(x_ + 1, y_);
        frames(2);
        pointer_.button(false);
        pointer_.move_to(x_, y_);
        frames(2);
    }
    window_test::FakePointer& pointer() { return pointer_; }

    // The window's pixels as RGBA words (red in byte 0); empty on failure.
    std::vector<std::uint32_t> capture(int width, int height) {
        std::vector<std::uint32_t> out =
            pointer_.pixels(window(), width, height).value_or(std::vector<std::uint32_t>{});
        for (std::uint32_t& px : out) {
            const std::uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            px = r | (g << 8) | (b << 16) | 0xFF000000u;
        }
        return out;
    }

  private:
    std::uint32_t window() const { return static_cast<std::uint32_t>(seen_.xid.load()); }

    gui::Context& ctx_;
    Published& seen_;
    window_test::FakePointer pointer_;
    int x_ = 0;
    int y_ = 0;
};

class WindowChrome : public window_test::X11Test {
  protected:
    bool managed() const override { return true; }
};

// What the drivers found, checked on the test's thread afterwards.
struct Findings {
    bool ready = false;
    int width0 = 0, height0 = 0;
    bool focused = false;
    std::vector<std::uint32_t> pixels;
    int width1 = 0, height1 = 0;
    bool maximized = false;
    bool restore_glyph = false;
    bool restored = false;
    bool minimized = false;
};

// Waits until openbox manages the window and it has drawn a few frames;
// notes its size.
bool wait_for_window(Driver& d, Published& seen, Findings& f) {
    if (!d.ok()) return false;
    if (!d.wait_until([&] { return d.managed() && seen.frames.load() >= 2; })) return false;
    d.frames(3);
    f.width0 = seen.width.load();
    f.height0 = seen.height.load();
    f.ready = true;
    return true;
}

// The pixels with the pointer away, then the three buttons.
void drive_buttons(Driver& d, Published& seen, Findings& f) {
    if (!wait_for_window(d, seen, f)) return;
    const auto o = d.origin();
    if (!o) return;
    d.pointer().move_to(o->first > 200 ? 10 : 1270, o->second > 200 ? 10 : 1014);
    if (!d.wait_until([&] { return !seen.pointer_inside.load(); })) return;
    d.frames(3);
    f.focused = seen.focused.load();
    f.pixels = d.capture(f.width0, f.height0);

    // Maximize with the drawn third button; in its new place it shows the
    // restore glyph, and a click on it restores.
    const auto third = [&] {
        return Vec2{static_cast<float>(seen.width.load()) - kStripInset + 27.5f, 13.0f};
    };
    d.move_in_window(third());
    d.click();
    f.maximized = d.wait_until([&] { return seen.maximized.load(); });
    d.frames(3);
    d.move_in_window(third());
    f.restore_glyph = d.wait_until([&] { return seen.restore_glyph.load(); });
    d.click();
    f.restored = d.wait_until([&] { return !seen.maximized.load(); });
    d.frames(3);

    // Minimize with the first.
    d.move_in_window({static_cast<float>(seen.width.load()) - kStripInset + 6.5f, 13.0f});
    d.click();
    f.minimized = d.wait_until([&] { return seen.minimized.load(); });
}

// A drag from inside the bottom-right 12-px corner by (60, 40).
void drive_resize(Driver& d, Published& seen, Findings& f) {
    if (!wait_for_window(d, seen, f)) return;
    d.move_in_window({static_cast<float>(f.width0) - 5, static_cast<float>(f.height0) - 5});
    const auto start = d.origin();
    if (!start) return;
    const int px = start->first + f.width0 - 5, py = start->second + f.height0 - 5;
    d.pointer().button(true);
    d.wait_until([&] { return seen.resize_sent.load(); });
    // The window manager takes the pointer over in its own time: each step of the drag
    // moves the pointer (by way of a pixel short, so there is always a motion to see)
    // until the window has followed to that step's size.
    for (int i = 1; i <= 10; ++i) {
        const int x = px + 6 * i, y = py + 4 * i;
        const bool followed = d.wait_until([&] {
            d.pointer().move_to(x - 1, y - 1);
            d.pointer().move_to(x, y);
            return seen.width.load() == f.width0 + 6 * i && seen.height.load() == f.height0 + 4 * i;
        });
        if (!followed) break;
    }
    d.pointer().button(false);
    d.wait_until(
        [&] { return seen.width.load() == f.width0 + 60 && seen.height.load() == f.height0 + 40; });
    f.width1 = seen.width.load();
    f.height1 = seen.height.load();
}

// Runs the program's frame in a native 360 x 240 window while `drive` acts
// on it from a thread of its own; the window closes when the driver is done.
Findings run_window(const std::function<void(Driver&, Published&, Findings&)>& drive) {
    Published seen;
    Findings found;
    std::thread driver;
    std::atomic<bool> done{false};
    const vidid::KitTheme theme = vidid::dark_theme();
    gui::WindowOptions options = vidid::viewport_for_app("Chrome test");
    options.inner_size = {360, 240};
    options.min_inner_size = Vec2{200, 150};
    options.persist_window = false;
    std::uint64_t last_frame = UINT64_MAX;
    const auto ui = [&](gui::Context& c) {
        const bool restore = frame_scene(c, theme);
        if (c.frame_nr() != last_frame) {
            last_frame = c.frame_nr();
            SDL_Window* w = SDL_GL_GetCurrentWindow();
            if (seen.xid.load() == 0) {
                SDL_SysWMinfo info;
                SDL_VERSION(&info.version);
                if (SDL_GetWindowWMInfo(w, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
                    seen.xid.store(info.info.x11.window);
                window_test::keep_gl_driver_loaded();
            }
            seen.minimized.store((SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0);
            seen.maximized.store(c.viewport().maximized);
            seen.focused.store(c.viewport().focused);
            seen.pointer_inside.store(gui::latest_pointer_pos(c).has_value());
            seen.width.store(static_cast<int>(c.viewport().inner_size.x));
            seen.height.store(static_cast<int>(c.viewport().inner_size.y));
            if (c.viewport().maximized && restore) seen.restore_glyph.store(true);
            seen.frames.fetch_add(1);
        }
        // A press in the bottom-right corner zone: the frame sends the resize.
        for (const gui::Event& e : c.input().events()) {
            const auto* b = std::get_if<gui::PointerButtonEvent>(&e);
            const Vec2 size = c.viewport().inner_size;
            if (b != nullptr && b->pressed && b->pos.x >= size.x - 12 && b->pos.y >= size.y - 12)
                seen.resize_sent.store(true);
        }
        if (!driver.joinable() && !done.load()) {
            driver = std::thread([&c, &seen, &found, &done, &drive] {
                Driver d(c, seen);
                drive(d, seen, found);
                done.store(true);
                c.request_repaint();
            });
        }
        // The driver is done with the context before the run ends.
        if (done.load() && driver.joinable()) {
            driver.join();
            c.send_viewport_command(gui::ViewportCommand::Close);
        }
    };
    auto result = window::run_native(
        "vidid-chrome-test", options,
        [&](gui::Context& ctx) -> std::expected<std::unique_ptr<window::App>, std::string> {
            vidid::install_kit_fonts(ctx);
            return std::make_unique<FrameApp>(ui);
        });
    if (driver.joinable()) driver.join();
    EXPECT_TRUE(result.has_value()) << result.error();
    return found;
}

// The CPU renderer's image of the same frame: same size, theme, fonts and
// focus, no pointer.
dovavu_zir::png::Image cpu_image(int width, int height, bool focused) {
    gui::ViewportInfo viewport;
    viewport.inner_size = {static_cast<float>(width), static_cast<float>(height)};
    viewport.focused = focused;
    gui::testing::Harness h(viewport);
    vidid::install_kit_fonts(h.context());
    const vidid::KitTheme theme = vidid::dark_theme();
    std::vector<gui::FullOutput> frames;
    for (int i = 0; i < 2; ++i) {
        frames.push_back(h.run([&](gui::Context& ctx) { frame_scene(ctx, theme); }));
    }
    return dovavu_zir::png::render_outputs(frames, static_cast<std::uint64_t>(width),
                                           static_cast<std::uint64_t>(height));
}

TEST_F(WindowChrome, PixelsMatchTheCpuImageAndTheDrawnButtonsChangeTheWindow) {
    const Findings found = run_window(drive_buttons);
    ASSERT_TRUE(found.ready);

    // Every channel within 64 of the CPU image, and 99.5 % of the pixels
    // within 8: glyph edges are where the two rasterizers differ most.
    const dovavu_zir::png::Image cpu = cpu_image(found.width0, found.height0, found.focused);
    ASSERT_EQ(found.pixels.size(), cpu.pixels.size());
    std::size_t close = 0, worst = 0;
    for (std::size_t i = 0; i < cpu.pixels.size(); ++i) {
        std::size_t pixel_worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int a = static_cast<int>((found.pixels[i] >> (8 * c)) & 0xFF);
            const int b = static_cast<int>((cpu.pixels[i] >> (8 * c)) & 0xFF);
            pixel_worst =
                std::max<std::size_t>(pixel_worst, static_cast<std::size_t>(std::abs(a - b)));
        }
        worst = std::max(worst, pixel_worst);
        if (pixel_worst <= 8) ++close;
    }
    EXPECT_LE(worst, 64u);
    EXPECT_GE(close * 1000, cpu.pixels.size() * 995);

    EXPECT_TRUE(found.maximized);
    EXPECT_TRUE(found.restore_glyph);
    EXPECT_TRUE(found.restored);
    EXPECT_TRUE(found.minimized);
}

TEST_F(WindowChrome, ADragFromTheBottomRightCornerGrowsTheWindowByTheDrag) {
    const Findings found = run_window(drive_resize);
    ASSERT_TRUE(found.ready);
    EXPECT_EQ(found.width1, found.width0 + 60);
    EXPECT_EQ(found.height1, found.height0 + 40);
}

}  // namespace
