#include "window/native.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gui/persisted.hpp"
#include "window/state_file.hpp"
#include "xvfb.hpp"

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
        return std::make_unique<FnApp>(ui);
    };
}

// A private server and a private data home.
class Native : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << xvfb_.error();
        std::string pattern = (fs::temp_directory_path() / "window-native-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        data_ = pattern;
        ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(data_); }
    fs::path state_file() const { return data_ / "native-test" / "interface-state.json"; }

    window_test::Xvfb xvfb_;
    fs::path data_;
};

const gui::Id kLanguage = gui::Id::from_text("language");

TEST(NativeNoDisplay, RunReturnsAnErrorText) {
    ::unsetenv("DISPLAY");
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
            return std::unexpected(std::string("no sound font"));
        });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "no sound font");
}

TEST_F(Native, OpensAtTheAskedSizeAndKeepsItsMinimum) {
    gui::Vec2 seen{};
    int min_w = 0, min_h = 0;
    gui::WindowOptions options;
    options.inner_size = {640, 400};
    options.min_inner_size = gui::Vec2{500, 350};
    options.persist_window = false;
    const auto result =
        window::run_native("native-test", options, creator_of([&](gui::Context& ctx) {
                               seen = ctx.viewport().inner_size;
                               // The runner's window is the one whose GL context is current here.
                               SDL_GetWindowMinimumSize(SDL_GL_GetCurrentWindow(), &min_w, &min_h);
                               ctx.send_viewport_command(gui::ViewportCommand::Close);
                           }));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(seen, (gui::Vec2{640, 400}));
    EXPECT_EQ(min_w, 500);
    EXPECT_EQ(min_h, 350);
    EXPECT_FALSE(fs::exists(state_file()));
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
    moved.width = 700;
    moved.height = 450;
    ASSERT_TRUE(window::save_state(state_file(), scratch, moved).has_value());

    std::optional<std::string> language;
    gui::Vec2 size{};
    auto second =
        window::run_native("native-test", options, creator_of([&](gui::Context& ctx) {
                               language = gui::get_persisted<std::string>(ctx.memory(), kLanguage);
                               size = ctx.viewport().inner_size;
                               ctx.send_viewport_command(gui::ViewportCommand::Close);
                           }));
    ASSERT_TRUE(second.has_value()) << second.error();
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
    std::atomic<bool> woken{false};
    std::thread waker;
    gui::WindowOptions options;
    options.persist_window = false;
    auto result = window::run_native(
        "native-test", options, creator_of([&](gui::Context& ctx) {
            const int frame = static_cast<int>(ctx.frame_nr());
            frames.store(frame + 1);
            if (frame == 0 && !waker.joinable()) {
                // Asks once the loop has gone to sleep; quits the loop if nothing wakes it.
                waker = std::thread([&ctx, &frames] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    ctx.request_repaint();
                    for (int i = 0; i < 200 && frames.load() < 2; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    if (frames.load() < 2) {
                        SDL_Event quit{};
                        quit.type = SDL_QUIT;
                        SDL_PushEvent(&quit);
                    }
                });
            } else if (frame >= 1) {
                woken.store(true);
                ctx.send_viewport_command(gui::ViewportCommand::Close);
            }
        }));
    if (waker.joinable()) waker.join();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(woken.load());
}

// A server with a window manager: what moves, resizes and states need.
class NativeManagedThreads : public Native {
  protected:
    void SetUp() override {
        Native::SetUp();
        if (HasFatalFailure()) return;
        wm_ = std::make_unique<window_test::Openbox>();
        ASSERT_TRUE(wm_->ok()) << wm_->error();
    }
    void TearDown() override {
        wm_.reset();
        Native::TearDown();
    }
    std::unique_ptr<window_test::Openbox> wm_;
};

TEST_F(NativeManagedThreads, StartDragWhilePressedMovesTheWindowByTheDrag) {
    std::atomic<int> frames{0};
    std::atomic<int> x{0}, y{0};
    std::atomic<bool> pressed_seen{false};
    std::atomic<bool> done{false};
    std::atomic<int> start_x{0}, start_y{0};
    gui::Context* context = nullptr;
    std::thread driver;
    gui::WindowOptions options;
    options.inner_size = {300, 200};
    options.decorations = false;
    options.persist_window = false;
    auto result = window::run_native(
        "native-test", options, creator_of([&](gui::Context& ctx) {
            context = &ctx;
            int wx = 0, wy = 0;
            SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
            x.store(wx);
            y.store(wy);
            // Every pass of the frame with the press asks, as an immediate-mode
            // title bar would.
            for (const gui::Event& e : ctx.input().events()) {
                const auto* b = std::get_if<gui::PointerButtonEvent>(&e);
                if (b != nullptr && b->pressed) {
                    pressed_seen.store(true);
                    ctx.send_viewport_command(gui::ViewportCommand::StartDrag);
                }
            }
            if (done.load()) ctx.send_viewport_command(gui::ViewportCommand::Close);
            frames.fetch_add(1);
            if (!driver.joinable()) {
                driver = std::thread([&] {
                    const auto pause = [](int ms) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    };
                    window_test::FakePointer pointer;
                    pause(500);
                    start_x.store(x.load());
                    start_y.store(y.load());
                    const int x0 = start_x.load() + 40, y0 = start_y.load() + 40;
                    if (pointer.ok()) {
                        pointer.move_to(x0, y0);
                        pause(200);
                        pointer.button(true);
                        pause(500);
                        for (int i = 1; i <= 10; ++i) {
                            pointer.move_to(x0 + 12 * i, y0 + 7 * i);
                            pause(30);
                        }
                        pause(200);
                        pointer.button(false);
                        pause(500);
                    }
                    done.store(true);
                    context->request_repaint();
                });
            }
        }));
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(pressed_seen.load());
    // Recorded in the last frame, after the drag of (120, 70).
    EXPECT_EQ(x.load() - start_x.load(), 120);
    EXPECT_EQ(y.load() - start_y.load(), 70);
}

}  // namespace

namespace {

TEST_F(NativeManagedThreads, MaximizeMinimizeAndCursorFollowTheCommands) {
    // Frame by frame: ask, then look in a later frame (the window manager
    // answers in between).
    std::vector<std::string> seen;
    std::atomic<bool> stop{false};
    std::thread ticker;
    SDL_Cursor* default_cursor = nullptr;
    SDL_Cursor* text_cursor = nullptr;
    gui::WindowOptions options;
    options.inner_size = {320, 240};
    options.persist_window = false;
    int step = 0;
    std::uint64_t last_frame = UINT64_MAX;
    auto result = window::run_native(
        "native-test", options, creator_of([&](gui::Context& ctx) {
            SDL_Window* w = SDL_GL_GetCurrentWindow();
            if (!ticker.joinable()) {
                default_cursor = SDL_GetCursor();
                // Frames at a steady pace while the states change.
                ticker = std::thread([&ctx, &stop] {
                    while (!stop.load()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        ctx.request_repaint();
                    }
                });
            }
            const bool new_frame = ctx.frame_nr() != last_frame;
            last_frame = ctx.frame_nr();
            const Uint32 flags = SDL_GetWindowFlags(w);
            if (step == 1) ctx.set_cursor_icon(gui::CursorIcon::Text);
            if (!new_frame) {
                if (step == 0) ctx.send_viewport_command(gui::ViewportCommand::ToggleMaximized);
                return;
            }
            if (step == 0) {
                ctx.send_viewport_command(gui::ViewportCommand::ToggleMaximized);
                step = 1;
            } else if (step == 1 && (flags & SDL_WINDOW_MAXIMIZED) != 0) {
                seen.push_back("maximized");
                text_cursor = SDL_GetCursor();
                ctx.send_viewport_command(gui::ViewportCommand::ToggleMaximized);
                step = 2;
            } else if (step == 2 && (flags & SDL_WINDOW_MAXIMIZED) == 0) {
                seen.push_back("restored");
                ctx.send_viewport_command(gui::ViewportCommand::Minimize);
                step = 3;
            } else if (step == 3 && (flags & SDL_WINDOW_MINIMIZED) != 0) {
                seen.push_back("minimized");
                step = 4;
            }
            if (step == 4 || ctx.frame_nr() > 150) {
                ctx.send_viewport_command(gui::ViewportCommand::Close);
                // The context goes with the run: no repaint may reach it after.
                stop.store(true);
                ticker.join();
            }
        }));
    stop.store(true);
    if (ticker.joinable()) ticker.join();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(seen, (std::vector<std::string>{"maximized", "restored", "minimized"}));
    EXPECT_NE(text_cursor, nullptr);
    EXPECT_NE(text_cursor, default_cursor);
}

}  // namespace
