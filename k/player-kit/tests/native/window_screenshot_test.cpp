// The player in a real window under Xvfb and openbox, read back through GL:
// once the opening take is prepared and the window has settled (focused, the
// pointer away), the presented frame matches the headless golden of the dark
// English window, composed over the window's clear colour.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "golden/golden.hpp"
#include "gui/interact.hpp"
#include "player_kit/native/app.hpp"
#include "player_kit/native/entry.hpp"
#include "temp_testing/temp_folder.hpp"
#include "whole_frame_fixture.hpp"
#include "window/native.hpp"
#include "window_icon_asset.hpp"
#include "x11_testing/client.hpp"
#include "x11_testing/gl_driver.hpp"
#include "x11_testing/xvfb.hpp"

namespace {

constexpr const char* kGolden = "k/player-kit/tests/golden/window_en_dark.png";

// The window's clear colour as bytes.
gui::Color32 clear_bytes() {
    const std::array<float, 4> c = player_kit::player_clear_color();
    const auto byte = [](float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); };
    return {byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])};
}

// Seconds the window must have been settled before it is read back: longer
// than any of the toolkit's transitions.
constexpr double kSettleSeconds = 1.0;

// The golden's red, green and blue over the clear colour, RGBA bytes.
std::vector<std::uint8_t> expected_over_clear(const dovavu_zir::png::Image& golden) {
    const gui::Color32 clear_colour = clear_bytes();
    std::vector<std::uint8_t> out;
    out.reserve(golden.pixels.size() * 4);
    for (const std::uint32_t pixel : golden.pixels) {
        const int alpha = static_cast<int>(pixel >> 24);
        std::uint32_t g = pixel;
        for (const int clear : {int{clear_colour.r}, int{clear_colour.g}, int{clear_colour.b}}) {
            const int src = static_cast<int>(g & 0xFF);
            out.push_back(static_cast<std::uint8_t>(src + (clear * (255 - alpha) + 127) / 255));
            g >>= 8;
        }
        out.push_back(255);
    }
    return out;
}

struct Comparison {
    double mean_difference = 0.0;  // over every red, green and blue byte
    std::size_t close_pixels = 0;  // pixels with every channel within 8
    int worst_local_mean = 0;      // the largest channel difference of 5 x 5 means
};

// Compares the red, green and blue of two RGBA pictures of width x height.
Comparison compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                   int width, int height) {
    Comparison out;
    std::uint64_t sum = 0;
    const auto at = [&](const std::vector<std::uint8_t>& p, int x, int y, int c) {
        return static_cast<int>(p[(static_cast<std::size_t>(y) * width + x) * 4 + c]);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int pixel_worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(at(a, x, y, c) - at(b, x, y, c));
                sum += static_cast<std::uint64_t>(d);
                pixel_worst = std::max(pixel_worst, d);
                // The means of the 5 x 5 neighbourhoods (clamped at the
                // edges).
                int local = 0;
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int xx = std::clamp(x + dx, 0, width - 1);
                        const int yy = std::clamp(y + dy, 0, height - 1);
                        local += at(a, xx, yy, c) - at(b, xx, yy, c);
                    }
                }
                out.worst_local_mean = std::max(out.worst_local_mean, std::abs(local) / 25);
            }
            if (pixel_worst <= 8) ++out.close_pixels;
        }
    }
    out.mean_difference =
        static_cast<double>(sum) / (3.0 * static_cast<double>(width) * static_cast<double>(height));
    return out;
}

// What the window's frames found, read on the test's thread afterwards.
struct Shot {
    bool sized = false;  // the inner size was 1080 x 694 when read
    bool focused = false;
    bool settled = false;
    std::string failure;
    // The frame last presented, RGBA, top row first.
    std::vector<std::uint8_t> pixels;
};

// Moves the pointer to the corner of the screen farthest from `window`;
// false while the window has no place on the screen yet.
bool move_away_from(x11_testing::Client& x, unsigned long window) {
    const auto id = static_cast<std::uint32_t>(window);
    const auto at = x.root_geometry(id);
    if (!x.viewable(id) || !at) return false;
    const auto [x0, y0, width, height] = *at;
    const auto [screen_w, screen_h] = x.screen_size();
    const int px = x0 > screen_w - (x0 + width) ? 0 : screen_w - 1;
    const int py = y0 > screen_h - (y0 + height) ? 0 : screen_h - 1;
    x.move_to(px, py);
    return true;
}

// The player's application inside the native runner, with the test's
// read-back: the frames drive the pointer away from the window (XTEST), and
// once the take is prepared, the window focused and untouched for a while,
// the frame last presented is read back and the window closed.
class ScreenshotApp : public window::App {
  public:
    ScreenshotApp(std::unique_ptr<player_kit::PlayerApp> app, Shot& shot)
        : player_(std::move(app)), shot_(shot), start_(std::chrono::steady_clock::now()) {}

    void logic(gui::Context& ctx) override { player_.logic(ctx); }

    void ui(gui::Context& ctx) override {
        if (ctx.frame_nr() != last_frame_) {
            last_frame_ = ctx.frame_nr();
            on_new_frame(ctx);
        }
        player_.ui(ctx);
        if (done_) {
            ctx.send_viewport_command(gui::ViewportCommand::Close);
        } else {
            ctx.request_repaint();
        }
    }

    std::array<float, 4> clear_color() const override { return player_.clear_color(); }

  private:
    void on_new_frame(gui::Context& ctx) {
        if (done_) return;
        if (std::chrono::steady_clock::now() - start_ > std::chrono::minutes(2)) {
            shot_.failure = "the window did not settle within two minutes";
            done_ = true;
            return;
        }
        if (!driver_kept_) {
            x11_testing::keep_gl_driver_loaded();
            driver_kept_ = true;
        }
        if (!pointer_away_) pointer_away_ = move_away_from(pointer_, ctx.viewport().native_window);
        const player_kit::PlayerState& state = player_.app().state;
        const bool still = pointer_away_ && ctx.viewport().focused &&
                           !gui::latest_pointer_pos(ctx).has_value() &&
                           state.session.prepared_score() && !state.session.busy();
        const double now = ctx.input().time();
        if (!still) {
            still_since_.reset();
            return;
        }
        if (!still_since_) still_since_ = now;
        if (now - *still_since_ < kSettleSeconds) return;

        // The previous frame was drawn settled: read what it presented. The
        // read comes before this frame's drawing, while the back buffer still
        // holds the frame just swapped out (the software rasterizer's swap
        // copies it to the window); the front buffer of a window reads back
        // nothing there.
        const gui::Vec2 size = ctx.viewport().inner_size;
        const float ppp = ctx.viewport().pixels_per_point;
        shot_.sized = size.x == whole_frame::kWindowSize.x &&
                      size.y == whole_frame::kWindowSize.y && ppp == 1.0f;
        shot_.focused = ctx.viewport().focused;
        shot_.settled = true;
        const int w = static_cast<int>(size.x);
        const int h = static_cast<int>(size.y);
        std::vector<std::uint8_t> bottom_up(static_cast<std::size_t>(w) * h * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        shot_.pixels.resize(bottom_up.size());
        const std::size_t row = static_cast<std::size_t>(w) * 4;
        for (int y = 0; y < h; ++y) {
            std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * row), row,
                        shot_.pixels.begin() + static_cast<std::ptrdiff_t>(y * row));
        }
        done_ = true;
    }

    player_kit::PlayerWindowApp player_;
    Shot& shot_;
    x11_testing::Client pointer_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t last_frame_ = UINT64_MAX;
    bool driver_kept_ = false;
    bool pointer_away_ = false;
    std::optional<double> still_since_;
    bool done_ = false;
};

// A private Xvfb with openbox; HOME and the data home (where the window
// keeps its state) in a private folder.
class PlayerWindowScreenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        env_.push_back(std::make_unique<x11_testing::ScopedEnv>("HOME", folder_.path().c_str()));
        env_.push_back(std::make_unique<x11_testing::ScopedEnv>("XDG_DATA_HOME",
                                                                folder_.folder("data").c_str()));
        env_.push_back(std::make_unique<x11_testing::ScopedEnv>("XDG_CACHE_HOME", nullptr));
        env_.push_back(std::make_unique<x11_testing::ScopedEnv>("DISPLAY", nullptr));
        auto server = x11_testing::Xvfb::start();
        ASSERT_TRUE(server.has_value()) << server.error();
        server_.emplace(std::move(*server));
        auto wm = x11_testing::Openbox::start();
        ASSERT_TRUE(wm.has_value()) << wm.error();
        wm_.emplace(std::move(*wm));
    }
    void TearDown() override {
        wm_.reset();
        server_.reset();
        while (!env_.empty()) env_.pop_back();
    }

    temp_testing::TempFolder folder_{"player-screenshot"};
    std::vector<std::unique_ptr<x11_testing::ScopedEnv>> env_;
    std::optional<x11_testing::Xvfb> server_;
    std::optional<x11_testing::Openbox> wm_;
};

TEST_F(PlayerWindowScreenshot, TheSettledWindowMatchesTheDarkEnglishGolden) {
    const auto golden = dovavu_zir::png::read_png(golden::source_path(kGolden));
    ASSERT_TRUE(golden.has_value()) << kGolden;

    Shot shot;
    // The program's own window options; the window state goes to the test's
    // data home.
    const gui::WindowOptions options = player_kit::player_window_options(
        player_kit::standalone_descriptor(), window_icon_asset::png(), player_kit::kAppId);
    const auto ran = window::run_native(
        player_kit::standalone_descriptor().display_name, options,
        [&shot](gui::Context& ctx) -> std::expected<std::unique_ptr<window::App>, std::string> {
            auto app = whole_frame::quiet_player_app(ctx, {vidid::Language::English, true});
            if (!app) return std::unexpected(std::string("the application was not built"));
            return std::make_unique<ScreenshotApp>(std::move(app), shot);
        });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    ASSERT_TRUE(shot.settled) << shot.failure;
    ASSERT_TRUE(shot.sized);
    ASSERT_TRUE(shot.focused);
    ASSERT_EQ(shot.pixels.size(), golden->pixels.size() * 4);
    ASSERT_TRUE(std::any_of(shot.pixels.begin(), shot.pixels.end(), [](std::uint8_t b) {
        return b != 0;
    })) << "the read-back holds no picture";

    // The golden over the clear colour, compared in red, green and blue.
    // The two rasterizers differ more over a whole player frame than over
    // the window frame alone: the material textures' fine grain is sampled
    // at slightly different texel positions, and a line thinner than a pixel
    // covers part of a pixel on the CPU but no pixel centre in GL. So: a mean
    // difference of at most 1 (a frame one pixel off gives about 7), 98.5 %
    // of the pixels within 8, and on 5 x 5 means every channel within 48.
    const Comparison c = compare(expected_over_clear(*golden), shot.pixels,
                                 static_cast<int>(golden->width), static_cast<int>(golden->height));
    EXPECT_LE(c.mean_difference, 1.0);
    EXPECT_GE(c.close_pixels * 1000, golden->pixels.size() * 985)
        << c.close_pixels << " of " << golden->pixels.size() << " pixels within 8";
    EXPECT_LE(c.worst_local_mean, 48);
}

}  // namespace
