#pragma once
// A small editor application and a scripted frame surface for the editor
// thread's tests. Both keep what they saw in a shared log that outlives
// them (they move into the thread), guarded by one mutex.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gui/gui.hpp"
#include "vidid/child/editor.hpp"
#include "vidid/fonts.hpp"

namespace vidid_test {

// Threads of this process named `name`.
inline int threads_named(std::string_view name) {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) ++n;
    }
    return n;
}

// Waits (at most 10 s) until `n` threads are named `name`: a joined thread's
// task can still be listed for a moment after the join.
inline bool threads_become(std::string_view name, int n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threads_named(name) != n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline constexpr gui::Color32 kBackdrop = gui::Color32::opaque(40, 60, 90);

// The test scene: an opaque backdrop over the whole screen, a label and a
// button.
struct SceneResult {
    bool clicked = false;
    gui::Rect button;
};
inline SceneResult test_scene(gui::Context& ctx) {
    const gui::Rect screen{{0, 0}, ctx.viewport().inner_size};
    ctx.layer_painter(gui::background_layer()).rect_filled(screen, {}, kBackdrop);
    gui::Ui root = gui::Ui::root(ctx);
    gui::label(root, "Drums");
    gui::Button play;
    play.label = "Play";
    const gui::Response r = play.show(root);
    return {r.clicked(), r.rect};
}

struct AppLog {
    std::mutex mutex;
    std::condition_variable changed;
    // Calls seen.
    int before_frames = 0;
    int passes = 0;
    int turns = 0;
    int shut_downs = 0;
    // The turn count when each frame began.
    std::vector<int> frame_turns;
    int clicks = 0;
    std::vector<std::string> links;
    // The viewport of each frame's first pass.
    std::vector<gui::ViewportInfo> viewports;
    gui::Rect button;
    gui::Context* context = nullptr;
    // Scripted behaviour.
    bool want_repaint = false;
    // The next before_frame waits while this is set; `held` tells it waits.
    bool hold = false;
    bool held = false;
    // Asked of the context in the first frame.
    std::vector<std::string> open_urls;
    std::string copy;
    std::optional<double> repaint_after;
    // Frames from which on the frame asks for `repaint_after`.
    int repaint_from_frame = 1;
    // Thrown from before_frame of this frame (1 = the first).
    int throw_in_frame = 0;

    // Waits (at most 20 s) until `ready` holds under the lock.
    bool wait_until(const std::function<bool()>& ready) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), ready);
    }
    template <class F>
    auto locked(F&& f) {
        std::lock_guard lock(mutex);
        return f();
    }
    void release() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
};

class TestApplication : public vidid::ChildEditorApplication {
  public:
    explicit TestApplication(std::shared_ptr<AppLog> log) : log_(std::move(log)) {}

    void before_frame(gui::Context& ctx) override {
        if (!fonts_) {
            vidid::install_kit_fonts(ctx);
            fonts_ = true;
        }
        std::unique_lock lock(log_->mutex);
        ++log_->before_frames;
        log_->frame_turns.push_back(log_->turns);
        log_->context = &ctx;
        first_pass_ = true;
        log_->changed.notify_all();
        if (log_->throw_in_frame == log_->before_frames) throw std::runtime_error("scripted fault");
        if (log_->hold) {
            log_->held = true;
            log_->changed.notify_all();
            log_->changed.wait(lock, [&] { return !log_->hold; });
            log_->held = false;
        }
    }
    void frame(gui::Context& ctx) override {
        const SceneResult scene = test_scene(ctx);
        std::lock_guard lock(log_->mutex);
        ++log_->passes;
        if (scene.clicked) ++log_->clicks;
        log_->button = scene.button;
        if (first_pass_) log_->viewports.push_back(ctx.viewport());
        // Every pass of the first frame: only the pass shown counts.
        if (log_->before_frames == 1) {
            for (const std::string& url : log_->open_urls) ctx.open_url(url);
            if (!log_->copy.empty()) ctx.copy_text(log_->copy);
        }
        if (log_->repaint_after && log_->before_frames >= log_->repaint_from_frame)
            ctx.request_repaint_after(*log_->repaint_after);
        first_pass_ = false;
        log_->changed.notify_all();
    }
    bool wants_repaint() override {
        std::lock_guard lock(log_->mutex);
        ++log_->turns;
        log_->changed.notify_all();
        return log_->want_repaint;
    }
    void open_link(std::string_view url) override {
        std::lock_guard lock(log_->mutex);
        log_->links.emplace_back(url);
    }
    void shut_down() override {
        std::lock_guard lock(log_->mutex);
        ++log_->shut_downs;
        log_->context = nullptr;
        log_->changed.notify_all();
    }

  private:
    std::shared_ptr<AppLog> log_;
    bool fonts_ = false;
    bool first_pass_ = true;
};

struct SurfaceLog {
    std::mutex mutex;
    std::condition_variable changed;
    struct Frame {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    // Every frame's size; the pixels of the last one.
    std::vector<Frame> frames;
    std::vector<std::uint32_t> last_pixels;
    std::vector<gui::CursorIcon> cursors;
    std::vector<std::chrono::nanoseconds> waits;
    // The frames presented before each wait.
    std::vector<std::size_t> wait_frames;
    std::deque<gui::Event> queued;
    // The wait to return at once, without sleeping (for benchmarks).
    bool instant = false;

    bool wait_until(const std::function<bool()>& ready) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), ready);
    }
    void queue(gui::Event e) {
        std::lock_guard lock(mutex);
        queued.push_back(std::move(e));
        changed.notify_all();
    }
};

// A frame surface that keeps every frame; input comes from the log's queue,
// and a wait ends early when something is queued.
class ScriptedSurface : public vidid::ChildSurface {
  public:
    explicit ScriptedSurface(std::shared_ptr<SurfaceLog> log) : log_(std::move(log)) {}

    vidid::ChildSurfaceInput poll_input(gui::Context&) override {
        std::lock_guard lock(log_->mutex);
        vidid::ChildSurfaceInput in;
        while (!log_->queued.empty()) {
            in.raw.events.push_back(std::move(log_->queued.front()));
            log_->queued.pop_front();
        }
        return in;
    }
    void present(const std::uint32_t* pixels, std::size_t count, std::uint32_t width,
                 std::uint32_t height) override {
        std::lock_guard lock(log_->mutex);
        log_->frames.push_back({width, height});
        log_->last_pixels.assign(pixels, pixels + count);
        log_->changed.notify_all();
    }
    void set_cursor(gui::CursorIcon icon) override {
        std::lock_guard lock(log_->mutex);
        log_->cursors.push_back(icon);
    }
    bool wait(std::uint64_t seconds, std::uint32_t nanoseconds) override {
        const auto timeout = std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds);
        std::unique_lock lock(log_->mutex);
        log_->waits.push_back(timeout);
        log_->wait_frames.push_back(log_->frames.size());
        log_->changed.notify_all();
        if (log_->instant) return true;
        return log_->changed.wait_for(lock, timeout, [&] { return !log_->queued.empty(); });
    }

  private:
    std::shared_ptr<SurfaceLog> log_;
};

}  // namespace vidid_test
