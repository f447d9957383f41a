#include "window/native.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gui/persisted.hpp"
#include "wait_testing/wait.hpp"
#include "window/cursors.hpp"
#include "window/state_file.hpp"
#include "x11_support.hpp"

namespace {

namespace fs = std::filesystem;

// An application made of one function per pass.
class FnApp : public window::App {
  public:
    explicit FnApp(std::function<void(gui::Context&)> ui) : ui_(std::move(ui)) {}
    void ui(gui::Context& ctx) override { ui_(ctx); }

  private:
    std::function<void(gui::Context&)> ui_;
};

window::AppCreator creator_of(std::function<void(gui::Context&)> ui) {
    return [ui](gui::Context&) -> std::expected<std::unique_ptr<window::App>, std::string> {
        // The runner's GL context is current: its driver stays loaded past
        // SDL's quit, so LeakSanitizer still sees the driver's own state.
        window_test::keep_gl_driver_loaded();
        return std::make_unique<FnApp>(ui);
    };
}

// A private server and a private data home.
class Native : public window_test::X11Test {
  protected:
    fs::path state_file() const { return data_home() / "native-test" / "interface-state.json"; }
};

const gui::Id kLanguage = gui::Id::from_text("language");

TEST(NativeNoDisplay, RunReturnsAnErrorText) {
    x11_testing::ScopedEnv no_display("DISPLAY", nullptr);
    bool created = false;
    gui::WindowOptions options;
    options.persist_window = false;
    const auto result = window::run_native(
        "native-test", options,
        [&created](gui::Context&) -> std::expected<std::unique_ptr<window::App>, std::string> {
            created = true;
            return std::make_unique<FnApp>([](gui::Context&) {});
        });
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("cannot open the display: ")) << result.error();
    EXPECT_FALSE(created);
}

TEST_F(Native, CreatorErrorIsTheRunError) {
    const auto result = window::run_native(
        "native-test", gui::WindowOptions{},
        [](gui::Context&) -> std::expected<std::unique_ptr<window::App>, std::string> {
            window_test::keep_gl_driver_loaded();
            return std::unexpected(std::string("no sound font"));
        });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "no sound font");
}

TEST_F(Native, OpensAtTheAskedSizeAndKeepsItsMinimum) {
    gui::Vec2 seen{};
    int min_w = 0, min_h = 0;
    std::string window_class;
    gui::WindowOptions options;
    options.app_id = "org.example.native-test";
    options.inner_size = {640, 400};
    options.min_inner_size = gui::Vec2{500, 350};
    options.persist_window = false;
    const auto result =
        window::run_native("native-test", options, creator_of([&](gui::Context& ctx) {
                               seen = ctx.viewport().inner_size;
                               // The runner's window is the one whose GL context is current here.
                               SDL_GetWindowMinimumSize(SDL_GL_GetCurrentWindow(), &min_w, &min_h);
                               window_class = window_test::current_window_class();
                               ctx.send_viewport_command(gui::ViewportCommand::Close);
                           }));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(seen, (gui::Vec2{640, 400}));
    EXPECT_EQ(min_w, 500);
    EXPECT_EQ(min_h, 350);
    EXPECT_EQ(window_class, "org.example.native-test/org.example.native-test");
    EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(Native, TransparentWindowGetsAnArgbVisual) {
    // The server offers 32-bit visuals; an opaque window after a transparent
    // one is opaque again.
    std::vector<int> depths;
    for (const bool transparent : {false, true, false}) {
        gui::WindowOptions options;
        options.transparent = transparent;
        options.persist_window = false;
        const auto result =
            window::run_native("native-test", options, creator_of([&](gui::Context& ctx) {
                                   if (ctx.current_pass_index() == 0)
                                       depths.push_back(window_test::current_window_depth());
                                   ctx.send_viewport_command(gui::ViewportCommand::Close);
                               }));
        ASSERT_TRUE(result.has_value()) << result.error();
    }
    EXPECT_EQ(depths, (std::vector<int>{24, 32, 24}));
}

TEST_F(Native, LanguageAndGeometrySurviveARestart) {
    gui::WindowOptions options;
    options.inner_size = {600, 420};
    auto first =
        window::run_native("native-test", options, creator_of([](gui::Context& ctx) {
                               gui::insert_persisted(ctx.memory(), kLanguage, std::string("fr"));
                               ctx.send_viewport_command(gui::ViewportCommand::Close);
                           }));
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(fs::exists(state_file()));
    // The geometry was written; change its size to see it restored.
    gui::Memory scratch;
    auto loaded = window::load_state(state_file(), scratch);
    ASSERT_TRUE(loaded.geometry.has_value());
    EXPECT_EQ(loaded.geometry->width, 600);
    EXPECT_EQ(loaded.geometry->height, 420);
    window::WindowGeometry moved = *loaded.geometry;
    moved.x = 37;
    moved.y = 51;
    moved.width = 700;
    moved.height = 450;
    ASSERT_TRUE(window::save_state(state_file(), scratch, moved).has_value());

    std::optional<std::string> language;
    gui::Vec2 size{};
    int x = 0, y = 0;
    auto second =
        window::run_native("native-test", options, creator_of([&](gui::Context& ctx) {
                               language = gui::get_persisted<std::string>(ctx.memory(), kLanguage);
                               size = ctx.viewport().inner_size;
                               SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &x, &y);
                               ctx.send_viewport_command(gui::ViewportCommand::Close);
                           }));
    ASSERT_TRUE(second.has_value()) << second.error();
    // No window manager moves it: the server places it where it was.
    EXPECT_EQ(x, 37);
    EXPECT_EQ(y, 51);
    EXPECT_EQ(language, std::optional<std::string>("fr"));
    EXPECT_EQ(size, (gui::Vec2{700, 450}));
}

TEST_F(Native, CorruptStateFileStartsEmpty) {
    fs::create_directories(state_file().parent_path());
    std::ofstream(state_file()) << "{\"version\":1,\"memory\":";
    std::string persisted;
    gui::Vec2 size{};
    gui::WindowOptions options;
    options.inner_size = {610, 430};
    auto result = window::run_native("native-test", options, creator_of([&](gui::Context& ctx) {
                                         persisted = ctx.memory().persisted_json();
                                         size = ctx.viewport().inner_size;
                                         ctx.send_viewport_command(gui::ViewportCommand::Close);
                                     }));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(persisted, R"({"values":[],"version":1})");
    EXPECT_EQ(size, (gui::Vec2{610, 430}));
}

class NativeThreads : public Native {};

TEST_F(NativeThreads, RepaintFromAnotherThreadWakesTheSleepingLoop) {
    std::atomic<int> frames{0};
    std::atomic<long> loop_thread{0};
    std::atomic<int> asked_at{-1};  // the frame count when the repaint was asked
    std::atomic<bool> woken{false};
    std::thread waker;
    gui::WindowOptions options;
    options.persist_window = false;
    auto result = window::run_native(
        "native-test", options, creator_of([&](gui::Context& ctx) {
            const int frame = static_cast<int>(ctx.frame_nr());
            loop_thread.store(static_cast<long>(::gettid()));
            frames.store(frame + 1);
            if (frame == 0 && !waker.joinable()) {
                // Asks once the loop has gone to sleep; quits the loop if
                // nothing wakes it.
                waker = std::thread([&ctx, &frames, &loop_thread, &asked_at, &woken] {
                    EXPECT_TRUE(wait_testing::wait_until(
                        [&] { return wait_testing::thread_state_of(loop_thread.load()) == 'S'; }));
                    asked_at.store(frames.load());
                    ctx.request_repaint();
                    if (!wait_testing::wait_until([&] { return woken.load(); })) {
                        SDL_Event quit{};
                        quit.type = SDL_QUIT;
                        SDL_PushEvent(&quit);
                    }
                });
            } else if (const int asked = asked_at.load(); asked >= 0 && frame >= asked) {
                woken.store(true);
                ctx.send_viewport_command(gui::ViewportCommand::Close);
            }
        }));
    if (waker.joinable()) waker.join();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(woken.load());
}

TEST_F(NativeThreads, GrabCursorsAreShownAndTheNativeWindowIsKnown) {
    const auto grab = window::generated_cursor(gui::CursorIcon::Grab);
    const auto grabbing = window::generated_cursor(gui::CursorIcon::Grabbing);
    ASSERT_TRUE(grab && grabbing);
    EXPECT_NE(grab->argb, grabbing->argb);
    EXPECT_FALSE(window::generated_cursor(gui::CursorIcon::Move).has_value());

    window_test::FakePointer pointer;
    ASSERT_TRUE(pointer.ok());
    std::atomic<bool> stop{false};
    std::thread ticker;
    std::uint64_t native = 0;
    std::vector<std::uint64_t> by_class;
    std::vector<std::string> seen;
    gui::CursorIcon wanted = gui::CursorIcon::Grab;
    gui::WindowOptions options;
    options.inner_size = {200, 150};
    options.app_id = "vantorelle-cursor-test";
    options.persist_window = false;
    auto result = window::run_native(
        "native-test", options, creator_of([&](gui::Context& ctx) {
            ctx.set_cursor_icon(wanted);
            if (ctx.current_pass_index() != 0) return;
            if (!ticker.joinable()) {
                native = ctx.viewport().native_window;
                by_class = window_test::windows_with_class("vantorelle-cursor-test");
                int x = 0, y = 0;
                SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &x, &y);
                pointer.move_to(x + 50, y + 50);
                // Paces frames only: each frame checks the shown cursor, and the frame
                // count bounds the wait.
                ticker = std::thread([&ctx, &stop] {
                    while (!stop.load()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        ctx.request_repaint();
                    }
                });
                return;
            }
            const auto shown = window_test::shown_cursor_image();
            if (wanted == gui::CursorIcon::Grab && shown == grab) {
                seen.emplace_back("grab");
                wanted = gui::CursorIcon::Grabbing;
            } else if (wanted == gui::CursorIcon::Grabbing && shown == grabbing) {
                seen.emplace_back("grabbing");
                wanted = gui::CursorIcon::Default;
            }
            if (wanted == gui::CursorIcon::Default || ctx.frame_nr() > 200) {
                stop.store(true);
                ticker.join();
                ctx.send_viewport_command(gui::ViewportCommand::Close);
            }
        }));
    stop.store(true);
    if (ticker.joinable()) ticker.join();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_NE(native, 0u);
    EXPECT_EQ(by_class, std::vector<std::uint64_t>{native});
    EXPECT_EQ(seen, (std::vector<std::string>{"grab", "grabbing"}));
}

// A server with a window manager: what moves, resizes and states need.
class NativeManagedThreads : public Native {
  protected:
    bool managed() const override { return true; }
};

// Where a borderless window was and how large, in the first frame and in
// the last one.
struct DragSeen {
    bool pressed = false;
    int x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    int x1 = 0, y1 = 0, w1 = 0, h1 = 0;
};

// Opens a borderless 300 x 200 window, presses the primary button at
// `press` (inside the window), drags the pointer by `by` in ten steps and
// releases it (`min_size`: the window's minimum). The frame of the press sends `command` in each of
// its passes, as an immediate-mode title bar or window edge would.
DragSeen drag_with(gui::ViewportCommand command, std::array<int, 2> press, std::array<int, 2> by,
                   std::optional<gui::Vec2> min_size = std::nullopt) {
    // SDL drops a click that comes within 10 ms of the window's focus (the
    // click that focused it); the press below may be that click.
    const x11_testing::ScopedEnv clickthrough("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
    DragSeen seen;
    std::atomic<int> x{0}, y{0}, w{0}, h{0};
    std::atomic<unsigned long> xid{0};
    std::atomic<bool> pressed{false};
    std::atomic<int> pointer_at{-1};  // x * 10000 + y in the window, as the run saw it
    std::atomic<bool> done{false};
    std::atomic<bool> first_seen{false};
    std::thread driver;
    gui::WindowOptions options;
    options.inner_size = {300, 200};
    options.min_inner_size = min_size;
    options.decorations = false;
    options.persist_window = false;
    auto result = window::run_native(
        "native-test", options, creator_of([&](gui::Context& ctx) {
            SDL_Window* window = SDL_GL_GetCurrentWindow();
            int wx = 0, wy = 0, ww = 0, wh = 0;
            SDL_GetWindowPosition(window, &wx, &wy);
            SDL_GetWindowSize(window, &ww, &wh);
            x.store(wx);
            y.store(wy);
            w.store(ww);
            h.store(wh);
            xid.store(window_test::current_x11_window());
            seen.x1 = wx;
            seen.y1 = wy;
            seen.w1 = ww;
            seen.h1 = wh;
            if (const auto at = ctx.input().pointer_pos()) {
                pointer_at.store(static_cast<int>(at->x) * 10000 + static_cast<int>(at->y));
            }
            for (const gui::Event& e : ctx.input().events()) {
                const auto* b = std::get_if<gui::PointerButtonEvent>(&e);
                if (b != nullptr && b->pressed) {
                    pressed.store(true);
                    ctx.send_viewport_command(command);
                }
            }
            if (!driver.joinable()) {
                driver = std::thread([&, press, by] {
                    window_test::FakePointer pointer;
                    // The window as this run sees it is where the server has it.
                    const auto settled = [&] {
                        ctx.request_repaint();
                        const unsigned long id = xid.load();
                        if (id == 0) return false;
                        const auto at = pointer.root_geometry(id);
                        return at && (*at)[0] == x.load() && (*at)[1] == y.load() &&
                               (*at)[2] == w.load() && (*at)[3] == h.load();
                    };
                    // Openbox places the window after it is shown: once it
                    // manages it, and the run has seen where.
                    EXPECT_TRUE(wait_testing::wait_until([&] {
                        return pointer.ok() && xid.load() != 0 && pointer.managed(xid.load()) &&
                               settled();
                    }));
                    first_seen.store(true);
                    seen.x0 = x.load();
                    seen.y0 = y.load();
                    const int px = seen.x0 + press[0], py = seen.y0 + press[1];
                    if (pointer.ok()) {
                        const auto start = pointer.root_geometry(xid.load());
                        pointer.move_to(px, py);
                        // The run has seen the pointer there.
                        EXPECT_TRUE(wait_testing::wait_until([&] {
                            ctx.request_repaint();
                            return pointer_at.load() == press[0] * 10000 + press[1];
                        }));
                        pointer.button(true);
                        // The run saw the press and sent the command.
                        EXPECT_TRUE(wait_testing::wait_until([&] { return pressed.load(); }));
                        // The first tenth of the drag, until the window
                        // manager follows it (motion before it took the
                        // pointer is not its to follow): a pixel to and fro
                        // makes each try a motion.
                        int wobble = 0;
                        EXPECT_TRUE(wait_testing::wait_until([&] {
                            pointer.move_to(px + by[0] / 10 + (wobble++ & 1), py + by[1] / 10);
                            return pointer.root_geometry(xid.load()) != start;
                        }));
                        for (int i = 2; i <= 10; ++i) {
                            pointer.move_to(px + by[0] * i / 10, py + by[1] * i / 10);
                        }
                        pointer.button(false);
                        // The window manager lets the pointer go once it has
                        // followed every motion before the release.
                        EXPECT_TRUE(
                            wait_testing::wait_until([&] { return !pointer.pointer_grabbed(); }));
                        EXPECT_TRUE(wait_testing::wait_until(settled));
                    }
                    done.store(true);
                    ctx.request_repaint();
                });
            }
            // The driver is done with the context before the run ends.
            if (done.load()) {
                driver.join();
                ctx.send_viewport_command(gui::ViewportCommand::Close);
            }
        }));
    if (driver.joinable()) driver.join();
    EXPECT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(first_seen.load());
    seen.pressed = pressed.load();
    return seen;
}

TEST_F(NativeManagedThreads, StartDragWhilePressedMovesTheWindowByTheDrag) {
    const DragSeen seen = drag_with(gui::ViewportCommand::StartDrag, {40, 40}, {120, 70});
    EXPECT_TRUE(seen.pressed);
    EXPECT_EQ(seen.x1 - seen.x0, 120);
    EXPECT_EQ(seen.y1 - seen.y0, 70);
    EXPECT_EQ(seen.w1, 300);
    EXPECT_EQ(seen.h1, 200);
}

TEST_F(NativeManagedThreads, BeginResizeWhilePressedGrowsTheWindowByTheDrag) {
    const DragSeen seen = drag_with(
        gui::ViewportCommand::begin_resize(gui::ResizeDirection::SouthEast), {295, 195}, {80, 50});
    EXPECT_TRUE(seen.pressed);
    EXPECT_EQ(seen.w1, 380);
    EXPECT_EQ(seen.h1, 250);
    // The north-west corner stays.
    EXPECT_EQ(seen.x1, seen.x0);
    EXPECT_EQ(seen.y1, seen.y0);
}

TEST_F(NativeManagedThreads, ResizeStopsAtTheMinimumSize) {
    const DragSeen seen =
        drag_with(gui::ViewportCommand::begin_resize(gui::ResizeDirection::SouthEast), {295, 195},
                  {-150, -120}, gui::Vec2{250, 160});
    EXPECT_TRUE(seen.pressed);
    EXPECT_EQ(seen.w1, 250);
    EXPECT_EQ(seen.h1, 160);
}

}  // namespace

namespace {

// Runs a window with a frame every 100 ms. `step` runs once per frame with
// the window's flags and size and returns the command for that frame's
// passes; Close ends the run (so do 200 frames).
using Step = std::function<std::optional<gui::ViewportCommand>(Uint32 flags, gui::Vec2 size)>;
std::expected<void, std::string> run_ticking(const gui::WindowOptions& options, const Step& step) {
    std::atomic<bool> stop{false};
    std::thread ticker;
    std::uint64_t last_frame = UINT64_MAX;
    std::optional<gui::ViewportCommand> command;
    auto result = window::run_native(
        "native-test", options, creator_of([&](gui::Context& ctx) {
            if (!ticker.joinable() && !stop.load()) {
                // Paces frames only: each frame checks the window manager's answer, and
                // the frame count bounds the wait.
                ticker = std::thread([&ctx, &stop] {
                    while (!stop.load()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        ctx.request_repaint();
                    }
                });
            }
            if (ctx.frame_nr() != last_frame) {
                last_frame = ctx.frame_nr();
                command =
                    step(SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()), ctx.viewport().inner_size);
                if (ctx.frame_nr() > 200) command = gui::ViewportCommand::Close;
                if (command == gui::ViewportCommand::Close) {
                    // The context goes with the run: no repaint may reach it after.
                    stop.store(true);
                    ticker.join();
                }
            }
            if (command) ctx.send_viewport_command(*command);
        }));
    stop.store(true);
    if (ticker.joinable()) ticker.join();
    return result;
}

TEST_F(NativeManagedThreads, MaximizedWindowGetsItsNormalSizeBackAfterARestart) {
    gui::WindowOptions options;
    options.inner_size = {320, 240};
    int step = 0;
    auto first = run_ticking(options, [&](Uint32 flags, gui::Vec2) {
        const bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        if (step == 0) {
            step = 1;
            return std::optional(gui::ViewportCommand::set_maximized(true));
        }
        return maximized ? std::optional(gui::ViewportCommand(gui::ViewportCommand::Close))
                         : std::nullopt;
    });
    ASSERT_TRUE(first.has_value()) << first.error();
    gui::Memory scratch;
    const auto loaded = window::load_state(state_file(), scratch);
    ASSERT_TRUE(loaded.geometry.has_value());
    EXPECT_TRUE(loaded.geometry->maximized);
    EXPECT_EQ(loaded.geometry->width, 320);
    EXPECT_EQ(loaded.geometry->height, 240);

    std::vector<std::string> seen;
    gui::Vec2 restored{};
    auto second = run_ticking(options, [&](Uint32 flags, gui::Vec2 size) {
        const bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        if (seen.empty()) seen.push_back(maximized ? "maximized" : "normal");
        if (maximized) return std::optional(gui::ViewportCommand::set_maximized(false));
        restored = size;
        return std::optional(gui::ViewportCommand(gui::ViewportCommand::Close));
    });
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(seen, std::vector<std::string>{"maximized"});
    EXPECT_EQ(restored, (gui::Vec2{320, 240}));
}

TEST_F(NativeManagedThreads, MaximizeMinimizeAndCursorFollowTheCommands) {
    // Frame by frame: ask, then look in a later frame (the window manager
    // answers in between).
    using gui::ViewportCommand;
    std::vector<std::string> seen;
    std::atomic<bool> stop{false};
    std::thread ticker;
    bool ticker_started = false;
    SDL_Cursor* default_cursor = nullptr;
    SDL_Cursor* text_cursor = nullptr;
    gui::WindowOptions options;
    options.inner_size = {320, 240};
    options.persist_window = false;
    int step = 0;
    std::uint64_t step_frame = 0;
    std::uint64_t last_frame = UINT64_MAX;
    std::optional<ViewportCommand> command;
    auto result = window::run_native(
        "native-test", options, creator_of([&](gui::Context& ctx) {
            SDL_Window* w = SDL_GL_GetCurrentWindow();
            if (!ticker_started) {
                ticker_started = true;
                default_cursor = SDL_GetCursor();
                // Frames at a steady pace while the states change. Paces frames only: each
                // frame checks the window manager's answer, the frame count bounds the wait,
                // and "still maximized" is judged four frames after asking again.
                ticker = std::thread([&ctx, &stop] {
                    while (!stop.load()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        ctx.request_repaint();
                    }
                });
            }
            if (step >= 1) ctx.set_cursor_icon(gui::CursorIcon::Text);
            if (ctx.frame_nr() != last_frame) {
                last_frame = ctx.frame_nr();
                command.reset();
                const Uint32 flags = SDL_GetWindowFlags(w);
                const bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
                const auto next = [&](int to, std::optional<ViewportCommand> c) {
                    step = to;
                    step_frame = ctx.frame_nr();
                    command = c;
                };
                if (step == 0) {
                    next(1, ViewportCommand::set_maximized(true));
                } else if (step == 1 && maximized) {
                    seen.push_back("maximized");
                    text_cursor = SDL_GetCursor();
                    // Asking again for the state it has changes nothing.
                    next(2, ViewportCommand::set_maximized(true));
                } else if (step == 2 && ctx.frame_nr() >= step_frame + 4) {
                    seen.push_back(maximized ? "still maximized" : "restored too early");
                    next(3, ViewportCommand::set_maximized(false));
                } else if (step == 3 && !maximized) {
                    seen.push_back("restored");
                    next(4, ViewportCommand::ToggleMaximized);
                } else if (step == 4 && maximized) {
                    seen.push_back("toggled");
                    next(5, ViewportCommand::Minimize);
                } else if (step == 5 && (flags & SDL_WINDOW_MINIMIZED) != 0) {
                    seen.push_back("minimized");
                    next(6, std::nullopt);
                }
                if (step == 6 || ctx.frame_nr() > 200) {
                    // The context goes with the run: no repaint may reach it after.
                    stop.store(true);
                    ticker.join();
                    command = ViewportCommand::Close;
                }
            }
            // Every pass of the frame asks.
            if (command) ctx.send_viewport_command(*command);
        }));
    stop.store(true);
    if (ticker.joinable()) ticker.join();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(seen, (std::vector<std::string>{"maximized", "still maximized", "restored", "toggled",
                                              "minimized"}));
    EXPECT_NE(text_cursor, nullptr);
    EXPECT_NE(text_cursor, default_cursor);
}

}  // namespace
