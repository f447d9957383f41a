// The player's window under a private Xvfb and openbox: what the window
// manager sees of it (read back with xprop and xwininfo), its state file, and
// the title bar and the footer driven through XTEST. The audio goes to a
// private ALSA configuration (without any device, or on a private
// PulseAudio daemon).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio_testing/audio.hpp"
#include "gui/interact.hpp"
#include "player_kit/native/app.hpp"
#include "player_kit/native/entry.hpp"
#include "temp_testing/program.hpp"
#include "temp_testing/temp_folder.hpp"
#include "wait_testing/wait.hpp"
#include "window/native.hpp"
#include "x11_testing/client.hpp"
#include "x11_testing/gl_driver.hpp"
#include "x11_testing/xvfb.hpp"

// Last: its macros would break the headers above.
#include <X11/keysym.h>

namespace player_kit {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> px(std::size_t{width} * height * 4, 200);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr), 0);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, px.data(), 0, nullptr), 0);
    bytes.resize(size);
    return bytes;
}

std::string hex_id(std::uint32_t w) {
    return fmt::format("{:#x}", static_cast<unsigned long>(w));
}

// A private Xvfb with openbox, HOME and the data home in a private folder,
// and an ALSA configuration without any device.
class PlayerWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        env_.push_back(std::make_unique<x11_testing::ScopedEnv>("HOME", folder_.path().c_str()));
        env_.push_back(std::make_unique<x11_testing::ScopedEnv>("XDG_DATA_HOME",
                                                                folder_.folder("data").c_str()));
        env_.push_back(std::make_unique<x11_testing::ScopedEnv>("XDG_CONFIG_HOME",
                                                                folder_.folder("config").c_str()));
        env_.push_back(std::make_unique<x11_testing::ScopedEnv>("XDG_CACHE_HOME", nullptr));
        env_.push_back(std::make_unique<x11_testing::ScopedEnv>("DISPLAY", nullptr));
        auto server = x11_testing::Xvfb::start();
        ASSERT_TRUE(server.has_value()) << server.error();
        server_.emplace(std::move(*server));
        auto wm = x11_testing::Openbox::start();
        ASSERT_TRUE(wm.has_value()) << wm.error();
        wm_.emplace(std::move(*wm));
        auto alsa = audio_testing::ScopedAlsaConfig::install(audio_testing::AlsaConfig{});
        ASSERT_TRUE(alsa.has_value()) << alsa.error();
        alsa_.emplace(std::move(*alsa));
    }
    void TearDown() override {
        alsa_.reset();
        wm_.reset();
        server_.reset();
        while (!env_.empty()) env_.pop_back();
    }

    fs::path data_home() const { return folder_ / "data"; }

    temp_testing::TempFolder folder_{"player-window"};
    std::vector<std::unique_ptr<x11_testing::ScopedEnv>> env_;
    std::optional<x11_testing::Xvfb> server_;
    std::optional<x11_testing::Openbox> wm_;
    std::optional<audio_testing::ScopedAlsaConfig> alsa_;
};

// What xprop and xwininfo said of the window while it was open.
struct WindowFacts {
    bool found = false;
    std::string info;   // xwininfo -id
    std::string props;  // xprop -id
    std::string icon;   // xprop -id … _NET_WM_ICON
};

TEST_F(PlayerWindow, TheWindowManagerSeesTheProductsWindowAndTheStateIsKept) {
    const std::vector<std::uint8_t> icon = encode_png(32, 24);
    WindowFacts facts;
    std::atomic<bool> ended{false};
    std::thread driver([&] {
        x11_testing::Client x;
        if (!x.ok()) return;
        std::uint32_t w = 0;
        // Openbox manages it: the frame extents are set.
        facts.found = wait_testing::wait_until([&] {
            w = x.find_class(std::string(kAppId));
            return w != 0 &&
                   temp_testing::run_program({"xprop", "-id", hex_id(w), "_NET_FRAME_EXTENTS"})
                           .output.find(" = ") != std::string::npos;
        });
        if (facts.found) {
            x11_testing::keep_gl_driver_loaded();
            facts.info = temp_testing::run_program({"xwininfo", "-id", hex_id(w)}).output;
            facts.props = temp_testing::run_program({"xprop", "-id", hex_id(w)}).output;
            facts.icon =
                temp_testing::run_program({"xprop", "-id", hex_id(w), "_NET_WM_ICON"}).output;
        }
        // Closed as the window manager would close it; again while it runs.
        while (!ended.load()) {
            if (w == 0) w = x.find_class(std::string(kAppId));
            if (w != 0) x.ask_to_close(w);
            (void)wait_testing::wait_until([&] { return ended.load(); },
                                           std::chrono::milliseconds(2000));
        }
    });
    const int status = run_app(standalone_descriptor(), icon, kAppId, {});
    ended.store(true);
    driver.join();

    EXPECT_EQ(status, 0);
    ASSERT_TRUE(facts.found);
    for (const char* fact :
         {"Width: 1080\n", "Height: 694\n", "Depth: 32\n", "Map State: IsViewable\n"})
        EXPECT_NE(facts.info.find(fact), std::string::npos) << fact << facts.info;
    for (const char* fact : {
             "_NET_WM_NAME(UTF8_STRING) = \"Vantorelle\"\n",
             "WM_NAME(STRING) = \"Vantorelle\"\n",
             "WM_CLASS(STRING) = \"com.tarselsoftware.vantorelle\", "
             "\"com.tarselsoftware.vantorelle\"\n",
             "program specified minimum size: 800 by 574\n",
             // No decorations asked of the window manager, and none given.
             "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0\n",
             "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0\n",
         })
        EXPECT_NE(facts.props.find(fact), std::string::npos) << fact << facts.props;
    EXPECT_NE(facts.icon.find("Icon (32 x 24):"), std::string::npos) << facts.icon;
    EXPECT_TRUE(fs::is_regular_file(data_home() / "Vantorelle" / "interface-state.json"));
}

// What the window's thread publishes for the driver, once per frame.
struct Published {
    std::atomic<std::uint64_t> frames{0};
    std::atomic<unsigned long> xid{0};
    std::atomic<bool> maximized{false};
    std::atomic<bool> audio_failed{false};
    std::atomic<bool> output_attached{false};
    std::atomic<std::uint8_t> playing{0};
    std::atomic<bool> focused{false};
    // The footer offers Reconnect: its text and its button.
    std::atomic<bool> reconnect_offered{false};
    // The middle of the Reconnect button's label; (-1, -1) while not shown.
    std::atomic<int> reconnect_x{-1};
    std::atomic<int> reconnect_y{-1};
    // A task for the window's thread, run in its next pass.
    std::mutex task_mutex;
    std::function<void()> task;
    std::atomic<std::uint64_t> tasks_done{0};
};

// The player's application in the window runner, as `run_app` opens it, with
// the frames published for a driver thread.
class ObservedApp final : public window::App {
  public:
    ObservedApp(std::unique_ptr<PlayerApp> app, Published& seen)
        : inner_(std::move(app)), seen_(seen) {}
    void logic(gui::Context& ctx) override { inner_.logic(ctx); }
    void ui(gui::Context& ctx) override {
        inner_.ui(ctx);
        const PlayerState& state = inner_.app().state;
        seen_.xid.store(ctx.viewport().native_window);
        seen_.maximized.store(ctx.viewport().maximized);
        seen_.focused.store(ctx.viewport().focused);
        seen_.audio_failed.store(state.audio_failed);
        seen_.output_attached.store(state.session.has_output_link());
        seen_.playing.store(state.output->playing.load());
        const std::vector<gui::AccessNode> nodes = gui::access_nodes(ctx);
        const auto shown = [&](std::string_view label) {
            return std::any_of(nodes.begin(), nodes.end(),
                               [&](const gui::AccessNode& n) { return n.label == label; });
        };
        seen_.reconnect_offered.store(shown("Audio unavailable  \u00B7  Reconnect") &&
                                      shown("Reconnect"));
        publish_reconnect_label(ctx);
        {
            const std::lock_guard lock(seen_.task_mutex);
            if (seen_.task) {
                seen_.task();
                seen_.task = nullptr;
                seen_.tasks_done.fetch_add(1);
            }
        }
        if (ctx.frame_nr() != last_frame_) {
            last_frame_ = ctx.frame_nr();
            seen_.frames.fetch_add(1);
        }
        if (close_.load()) ctx.send_viewport_command(gui::ViewportCommand::Close);
    }
    std::array<float, 4> clear_color() const override { return inner_.clear_color(); }
    PlayerApp& app() { return inner_.app(); }
    void close() { close_.store(true); }

  private:
    // The footer's texts, left to right: the status, the button's label and
    // the bar counter. The label is the second from the right.
    void publish_reconnect_label(gui::Context& ctx) {
        const float bottom = ctx.viewport().inner_size.y;
        std::vector<gui::Rect> texts;
        for (const gui::ClippedShape& c : ctx.layer_shapes(gui::background_layer())) {
            const auto* m = std::get_if<gui::MeshShape>(&c.shape);
            if (m == nullptr || m->mesh.vertices.empty()) continue;
            gui::Rect r{m->mesh.vertices.front().pos, m->mesh.vertices.front().pos};
            for (const gui::Vertex& v : m->mesh.vertices) {
                r.min = {std::min(r.min.x, v.pos.x), std::min(r.min.y, v.pos.y)};
                r.max = {std::max(r.max.x, v.pos.x), std::max(r.max.y, v.pos.y)};
            }
            if (r.min.y >= bottom - 29.0f && r.max.y <= bottom) texts.push_back(r);
        }
        std::sort(texts.begin(), texts.end(),
                  [](const gui::Rect& a, const gui::Rect& b) { return a.min.x < b.min.x; });
        if (!seen_.reconnect_offered.load() || texts.size() < 3) {
            seen_.reconnect_x.store(-1);
            seen_.reconnect_y.store(-1);
            return;
        }
        const gui::Rect label = texts[texts.size() - 2];
        seen_.reconnect_x.store(static_cast<int>((label.min.x + label.max.x) / 2.0f));
        seen_.reconnect_y.store(static_cast<int>((label.min.y + label.max.y) / 2.0f));
    }

    PlayerWindowApp inner_;
    Published& seen_;
    std::uint64_t last_frame_ = UINT64_MAX;
    std::atomic<bool> close_{false};
};

// The driver's side: the X connection, and waits on what the window
// publishes.
class Driver {
  public:
    Driver(gui::Context& ctx, Published& seen) : ctx_(ctx), seen_(seen) {}
    bool ok() const { return x_.ok(); }
    x11_testing::Client& x() { return x_; }
    std::uint32_t window() const { return static_cast<std::uint32_t>(seen_.xid.load()); }

    // Polls `done`, asking the window for frames meanwhile.
    bool wait_until(const std::function<bool()>& done,
                    std::chrono::milliseconds bound = wait_testing::kBound) {
        return wait_testing::wait_until(
            [&] {
                if (done()) return true;
                ctx_.request_repaint();
                return false;
            },
            bound);
    }
    // Waits for `n` more frames, asking for more meanwhile: once the window
    // is maximized, the runner may see an input event only when the next
    // one (or a repaint) wakes it.
    bool frames(std::uint64_t n) {
        const std::uint64_t target = seen_.frames.load() + n;
        return wait_until([&] { return seen_.frames.load() >= target; });
    }
    // Waits for `n` more frames, asking for none.
    bool frames_after_input(std::uint64_t n) {
        const std::uint64_t target = seen_.frames.load() + n;
        return wait_testing::wait_until([&] { return seen_.frames.load() >= target; });
    }
    // Runs `task` on the window's thread and waits until it ran.
    bool on_window_thread(std::function<void()> task) {
        const std::uint64_t target = seen_.tasks_done.load() + 1;
        {
            const std::lock_guard lock(seen_.task_mutex);
            seen_.task = std::move(task);
        }
        return wait_until([&] { return seen_.tasks_done.load() >= target; });
    }
    // Until openbox manages the window and it has drawn.
    bool wait_for_window() {
        return wait_until([&] {
            return window() != 0 && seen_.frames.load() >= 2 &&
                   temp_testing::run_program(
                       {"xprop", "-id", hex_id(window()), "_NET_FRAME_EXTENTS"})
                           .output.find(" = ") != std::string::npos;
        });
    }
    // A point of the window on the root window.
    std::optional<std::pair<int, int>> at(int x, int y) {
        const auto o = x_.origin(window());
        if (!o) return std::nullopt;
        return std::pair{o->first + x, o->second + y};
    }
    // A double click at a point of the window: the pointer there first, then
    // the four button events, sent while the window's thread is in a pass so
    // that the next frame takes them together (a sanitizer build's frames
    // can outlast the double click's time).
    bool double_click(int x, int y) {
        if (!move_to(x, y)) return false;
        if (!on_window_thread([&] {
                for (const bool pressed : {true, false, true, false}) x_.button(pressed);
            }))
            return false;
        return frames(1);
    }
    // The pointer at a point of the window.
    bool move_to(int x, int y) {
        const auto p = at(x, y);
        if (!p) return false;
        if (p != pointer_) {  // a move to where it is sends nothing
            x_.move_to(p->first, p->second);
            pointer_ = p;
            if (!frames(1)) return false;
        }
        return true;
    }
    // A click at a point of the window: the pointer there first, each event
    // in a frame of its own.
    bool click(int x, int y) {
        if (!move_to(x, y)) return false;
        x_.button(true);
        if (!frames(1)) return false;
        x_.button(false);
        return frames(1);
    }

  private:
    gui::Context& ctx_;
    Published& seen_;
    x11_testing::Client x_;
    std::optional<std::pair<int, int>> pointer_;
};

// Between two double clicks: a third press soon after the second is a
// triple click, not the start of a new double click.
void pause_as_a_hand_would() {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

// Runs the player's window as `run_app` opens it while `drive` acts on it from
// a thread of its own; the window closes when the driver is done. `setup`
// runs on the window's thread right after the application is created.
void run_observed(const std::function<void(Driver&, Published&)>& drive,
                  const std::function<void(PlayerApp&)>& setup = {}) {
    Published seen;
    std::thread driver;
    ObservedApp* observed = nullptr;
    const gui::WindowOptions options = player_window_options(standalone_descriptor(), {}, kAppId);
    const auto result = window::run_native(
        standalone_descriptor().display_name, options,
        [&](gui::Context& ctx) -> std::expected<std::unique_ptr<window::App>, std::string> {
            auto app = create_player_app(ctx, standalone_descriptor(), {});
            if (!app) return std::unexpected(app.error());
            x11_testing::keep_gl_driver_loaded();
            if (setup) setup(**app);
            auto window = std::make_unique<ObservedApp>(std::move(*app), seen);
            observed = window.get();
            driver = std::thread([&ctx, &seen, &drive, observed] {
                {
                    Driver d(ctx, seen);
                    if (d.ok() && d.wait_for_window()) drive(d, seen);
                }
                observed->close();
                ctx.request_repaint();
            });
            return window;
        });
    if (driver.joinable()) driver.join();
    EXPECT_TRUE(result.has_value()) << result.error();
}

TEST_F(PlayerWindow, ARepaintCallbackThatThrowsChangesNothingAndInputStillRedraws) {
    std::atomic<int> calls{0};
    player::RepaintWaker waker;
    bool redrawn = false;
    run_observed(
        [&](Driver& d, Published& seen) {
            const int before = calls.load();
            waker.wake();
            waker.wake();
            EXPECT_EQ(calls.load(), before + 2);
            const auto p = d.at(540, 300);
            ASSERT_TRUE(p.has_value());
            const std::uint64_t frames = seen.frames.load();
            d.x().move_to(p->first, p->second);
            redrawn = wait_testing::wait_until([&] { return seen.frames.load() > frames; });
        },
        [&](PlayerApp& app) {
            waker = app.state.waker;
            player::install_repaint_callback(app.state.waker, [&calls] {
                calls.fetch_add(1);
                throw std::runtime_error("no repaint");
            });
        });
    EXPECT_TRUE(redrawn);
}

// The title bar drag's steps of (6, 4) pixels, the last few taken only
// once the window follows the pointer.
constexpr int kDragSteps = 10;
constexpr int kStepsAfterFollowing = 3;

TEST_F(PlayerWindow, TheTitleBarMaximizesRestoresAndMovesTheWindow) {
    bool maximized = false, restored = false;
    std::optional<std::pair<int, int>> from, to;
    run_observed([&](Driver& d, Published& seen) {
        // A double click on the bar beside the menus, twice. The toolkit
        // counts the presses again in every pass of a frame, so a frame that
        // takes more than one pass may miss a double click: a hand would try
        // again.
        const auto double_click_until = [&](bool want) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                pause_as_a_hand_would();
                if (!d.double_click(800, 22)) return false;
                if (d.wait_until([&] { return seen.maximized.load() == want; },
                                 std::chrono::seconds(5)))
                    return true;
            }
            return false;
        };
        maximized = double_click_until(true);
        restored = double_click_until(false);
        // A drag on the bar: once it has gone far enough for the window
        // manager to take the pointer over, the window follows it.
        pause_as_a_hand_would();
        from = d.x().origin(d.window());
        const auto p = d.at(800, 22);
        ASSERT_TRUE(p.has_value());
        d.x().move_to(p->first, p->second);
        ASSERT_TRUE(d.frames(1));
        d.x().button(true);
        ASSERT_TRUE(d.frames(1));
        d.x().move_to(p->first + 10, p->second);
        // Steps paced as a hand would. The window has to see the press and
        // the motion before it hands the drag over, which a loaded machine
        // or a sanitizer build delays: until the window follows, the hand
        // keeps the button down and moves to and fro between the last two
        // steps, then goes on for a few more.
        const auto step = [&](int i) {
            d.x().move_to(p->first + 10 + 6 * i, p->second + 4 * i);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        };
        const auto followed = [&] {
            const auto now = d.x().origin(d.window());
            return now && now != from;
        };
        for (int i = 1; i <= kDragSteps - kStepsAfterFollowing; ++i) step(i);
        const auto give_up = std::chrono::steady_clock::now() + wait_testing::kBound;
        for (int i = 0; !followed() && std::chrono::steady_clock::now() < give_up; ++i)
            step(kDragSteps - kStepsAfterFollowing - 1 + i % 2);
        step(kDragSteps - kStepsAfterFollowing);
        for (int i = kDragSteps - kStepsAfterFollowing + 1; i <= kDragSteps; ++i) step(i);
        d.x().button(false);
        d.wait_until([&] {
            to = d.x().origin(d.window());
            return !d.x().pointer_grabbed() && to && from && to != from;
        });
    });
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(restored);
    ASSERT_TRUE(from && to);
    // The window follows the pointer from where the window manager first
    // finds it (a busy one misses the first steps): by whole steps of the
    // drag, forward, and never further than the drag went.
    const int dx = to->first - from->first, dy = to->second - from->second;
    EXPECT_GT(dx, 0);
    EXPECT_LE(dx, 6 * kDragSteps);
    EXPECT_EQ(dx * 2, dy * 3) << dx << ", " << dy;
}

// The samples parecord has written so far (48 kHz stereo float).
std::vector<float> read_capture(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<float> out(bytes.size() / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

float peak_from(const std::vector<float>& samples, std::size_t from) {
    float peak = 0.0f;
    for (std::size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// A take is heard within 2 s of Space. A sanitizer build's frames and
// render are too slow for that bound; there it only has to be heard.
#if defined(VANTORELLE_SANITIZED)
constexpr std::chrono::milliseconds kHeardWithin = wait_testing::kBound;
#else
constexpr std::chrono::milliseconds kHeardWithin{2000};
#endif

// Stereo samples per second of the capture.
constexpr std::size_t kCaptureSecond = 48000 * 2;

TEST_F(PlayerWindow, ReconnectFindsTheStartedServerAndSpacePlaysAndStops) {
    auto server = audio_testing::PulseServer::start();
    ASSERT_TRUE(server.has_value()) << server.error();
    const fs::path capture_path = folder_ / "capture.raw";
    auto capture = server->start_capture(capture_path);
    ASSERT_TRUE(capture.has_value()) << capture.error();
    audio_testing::AlsaConfig pulse;
    pulse.pulse_device("pulse_out", server->server()).default_device("pulse_out");
    // Installed on the window's thread (it reads the environment), dropped
    // after the window.
    std::optional<audio_testing::ScopedAlsaConfig> on_pulse;

    bool offered = false, space_ignored = false, silent_after_reconnect = false;
    bool reconnected = false, audible = false, stopped = false, silent_after_stop = false;
    run_observed([&](Driver& d, Published& seen) {
        // No device: the footer offers Reconnect, and Space plays nothing.
        offered = d.wait_until([&] { return seen.audio_failed.load() && seen.reconnect_offered; });
        ASSERT_TRUE(d.wait_until([&] { return seen.focused.load(); }));
        d.x().key(XK_space);
        ASSERT_TRUE(d.frames(2));
        space_ignored = seen.playing.load() == 0;

        // The server is there now; Reconnect through the pointer.
        ASSERT_TRUE(d.on_window_thread([&] {
            auto installed = audio_testing::ScopedAlsaConfig::install(pulse);
            if (installed) on_pulse.emplace(std::move(*installed));
        }));
        ASSERT_TRUE(on_pulse.has_value());
        const int x = seen.reconnect_x.load(), y = seen.reconnect_y.load();
        ASSERT_GT(x, 0);
        ASSERT_TRUE(d.click(x, y));
        reconnected = d.wait_until([&] {
            return !seen.audio_failed.load() && seen.output_attached.load() &&
                   !seen.reconnect_offered.load();
        });
        ASSERT_TRUE(reconnected) << seen.audio_failed.load() << seen.output_attached.load()
                                 << seen.reconnect_offered.load();
        // A second of the sink: silence, the earlier Space was not kept.
        const std::size_t attached_at = read_capture(capture_path).size();
        ASSERT_TRUE(wait_testing::wait_until(
            [&] { return read_capture(capture_path).size() >= attached_at + kCaptureSecond; }));
        silent_after_reconnect = peak_from(read_capture(capture_path), attached_at) < 0.001f;

        // Space: the take is heard within 2 s.
        const std::size_t pressed_at = read_capture(capture_path).size();
        d.x().key(XK_space);
        audible = wait_testing::wait_until(
            [&] { return peak_from(read_capture(capture_path), pressed_at) > 0.05f; },
            kHeardWithin);
        EXPECT_EQ(seen.playing.load(), 1);
        // Space again: it stops, and the sink falls silent for good.
        d.x().key(XK_space);
        stopped = d.wait_until([&] { return seen.playing.load() == 0; });
        const std::size_t stopped_at = read_capture(capture_path).size();
        silent_after_stop = wait_testing::wait_until([&] {
            const std::vector<float> samples = read_capture(capture_path);
            return samples.size() >= stopped_at + kCaptureSecond &&
                   peak_from(samples, samples.size() - kCaptureSecond) < 0.001f;
        });
    });
    x11_testing::stop_process(*capture);
    on_pulse.reset();
    EXPECT_TRUE(offered);
    EXPECT_TRUE(space_ignored);
    EXPECT_TRUE(reconnected);
    EXPECT_TRUE(silent_after_reconnect);
    EXPECT_TRUE(audible);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(silent_after_stop);
}

}  // namespace
}  // namespace player_kit
