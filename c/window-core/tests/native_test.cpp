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

}  // namespace
