/*
 * Runs a plug-in editor's frame loop on the calling thread, from start-up to shutdown.
 * run_child_editor builds a FrameLoop over its own arguments, and run() prepares a child window or
 * a given surface, reports success through the reply sender and then repeats turn(). A turn takes
 * queued commands, polls input, draws if something asks for it and then waits. Repaint requests
 * from other threads reach the loop through a mutex-guarded inbox, which a turn merges into
 * deadline_, the time of the next timed frame. On leaving, the application is shut down before the
 * window goes, and the window goes before the renderer and context.
 */
#include "vidid/child/frame_loop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "dovavu_zir/renderer/pipeline.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "gui/context.hpp"
#include "vidid/child/frame.hpp"

namespace vidid {

namespace {

using Clock = std::chrono::steady_clock;

// `from` plus a delay in seconds; none for a delay that is not a number or a
// sum past the clock's range. Negative delays count as 0.
std::optional<Clock::time_point> after(Clock::time_point from, double seconds) {
    // NaN needs its own test, because std::max and the comparison below would not treat it
    // predictably as a delay.
    if (std::isnan(seconds)) return std::nullopt;
    const double nanos = std::max(seconds, 0.0) * 1e9;
    const double room = static_cast<double>(Clock::time_point::max().time_since_epoch().count() -
                                            from.time_since_epoch().count());
    // Converting a double too large for the clock's integer is undefined, so the bound is tested
    // before the cast; infinity fails here too. A delay of 0.5 becomes 500,000,000 ns and passes.
    if (!(nanos < room)) return std::nullopt;
    return from + Clock::duration(static_cast<Clock::rep>(nanos));
}

// Repaints asked for from any thread since the last turn: the earliest time
// one of them is due.
struct RepaintInbox {
    std::mutex mutex;
    std::optional<Clock::time_point> due;

    void record(double delay) {
        const std::optional<Clock::time_point> at = after(Clock::now(), delay);
        if (!at) return;
        std::lock_guard lock(mutex);
        // Keeps the earlier time: with one request due in 100 ms, another due in 500 ms changes
        // nothing, while one due in 20 ms replaces it.
        if (!due || *at < *due) due = at;
    }
    std::optional<Clock::time_point> take() {
        std::lock_guard lock(mutex);
        // Reading and clearing happen under one lock, so a request recorded meanwhile is either
        // returned now or left for the next turn.
        return std::exchange(due, std::nullopt);
    }
};

// Whole seconds and the nanoseconds left over: 1,500,000,000 ns gives {1, 500000000}. The duration
// must not be negative, which wait() ensures by being called for positive timeouts.
std::pair<std::uint64_t, std::uint32_t> split(std::chrono::nanoseconds d) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
    return {static_cast<std::uint64_t>(seconds.count()),
            static_cast<std::uint32_t>((d - seconds).count())};
}

// Works in one of two modes fixed at construction: with a surface, surface_ is set and window_
// stays empty; without one, run() creates window_ inside parent_. It keeps references to the
// caller's objects, so it must not outlive them.
class FrameLoop {
  public:
    FrameLoop(sync_core::ChannelReceiver<ChildEditorCommand>& commands,
              std::optional<sync_core::ChannelSender<bool>>& reply,
              const std::shared_ptr<std::atomic<bool>>& stop,
              std::unique_ptr<ChildEditorApplication>& application, ChildEditorTarget& target,
              std::uint32_t width, std::uint32_t height, float scale)
        : commands_(commands),
          reply_(reply),
          stop_(*stop),
          app_(*application),
          surface_(target.surface.get()),
          parent_(target.parent),
          width_(width),
          height_(height),
          scale_(scale) {}

    // Start-up and the loop; returns when the editor should leave. False
    // when start-up failed.
    bool run() {
        if (stopped()) return false;
        if (surface_ == nullptr) {
            // X11 window ids have 32 bits, so a larger parent handle is refused rather than cut
            // down to some other window's id.
            if (parent_ > std::numeric_limits<std::uint32_t>::max()) return false;
            auto window = create_child_window(static_cast<std::uint32_t>(parent_), width_, height_);
            if (!window) return false;
            window_.emplace(std::move(*window));
            // Fits the size into the parent but never below 1: a width of 1200 in a parent 800
            // wide becomes 800, and a parent width of 0 gives 1.
            width_ = std::max(std::min(width_, window_->parent_width()), 1u);
            height_ = std::max(std::min(height_, window_->parent_height()), 1u);
            if (window_->width() != width_ || window_->height() != height_) {
                (void)resize_child_window(*window_, width_, height_);
            }
        } else {
            width_ = std::max(width_, 1u);
            height_ = std::max(height_, 1u);
        }
        context_ = std::make_unique<gui::Context>();
        renderer_.emplace(dovavu_zir::new_renderer(window_.has_value()));
        // The cast comes before the multiplication so that the product is computed in size_t, not
        // in 32 bits.
        pixels_.assign(static_cast<std::size_t>(width_) * height_, 0u);
        start_ = Clock::now();
        // A deadline that has already passed makes the first turn with input draw at once.
        deadline_ = start_;
        scale_ = clamp_child_editor_scale(scale_);
        // The callback holds its own share of the inbox, not a pointer to the loop, so a call made
        // after the loop is gone still has a valid inbox to write to.
        context_->set_repaint_callback(
            [inbox = inbox_](const gui::RepaintRequest& request) { inbox->record(request.delay); });

        (void)reply_->send(true);
        // Start-up is reported once. The earlier returns leave the sender unused, and it is then
        // destroyed when run_child_editor ends.
        reply_.reset();
        // Start-up has already been reported as successful, so a stop from here on returns true.
        if (stopped()) return true;
        while (turn()) {
        }
        return true;
    }

    // The target is dropped first when leaving, then the rest.
    void drop_window() { window_.reset(); }

  private:
    bool stopped() const { return stop_.load(std::memory_order_acquire); }

    // One loop turn; false to leave.
    bool turn() {
        // Taken before commands and input, so the time they use counts against the frame budget.
        const Clock::time_point frame_start = Clock::now();
        if (stopped()) return false;
        if (!take_commands()) return false;

        gui::RawInput raw;
        bool changed = false;
        bool have_input = true;
        if (surface_ != nullptr) {
            ChildSurfaceInput in = surface_->poll_input(*context_);
            raw = std::move(in.raw);
            changed = in.changed;
        } else {
            auto in = poll_child_input(*window_, scale_);
            // Set again on each turn, so a later successful poll brings back normal waiting in
            // wait().
            window_failed_ = !in.has_value();
            if (in) {
                raw = std::move(in->raw);
                changed = window_->take_needs_repaint();
            } else {
                have_input = false;
            }
        }

        bool drew = false;
        if (have_input) {
            // Without input the inbox is left alone, and its request stays there for a later turn.
            if (const std::optional<Clock::time_point> asked = inbox_->take()) {
                if (!deadline_ || *asked < *deadline_) deadline_ = asked;
            }
            const Clock::time_point now = Clock::now();
            const bool fired = deadline_ && now >= *deadline_;
            // A deadline serves one frame; left in place it would fire again on the next turn.
            if (fired) deadline_.reset();
            // Asked before the condition below, so the application is consulted on each turn with
            // input, even when events alone would force a frame.
            const bool wants = app_.wants_repaint();
            if (!raw.events.empty() || fired || wants || changed || !drawn_) {
                draw(std::move(raw));
                drew = true;
            }
        }
        if (stopped()) return false;

        // Read again because drawing may have taken long; a deadline passed meanwhile counts as 0
        // remaining, not as a negative time.
        const Clock::time_point now = Clock::now();
        std::optional<std::chrono::nanoseconds> remaining;
        if (deadline_) {
            remaining = *deadline_ > now ? std::chrono::nanoseconds(*deadline_ - now)
                                         : std::chrono::nanoseconds(0);
        }
        const std::chrono::nanoseconds timeout =
            child_editor_wait(drew, std::chrono::nanoseconds(now - frame_start), remaining);
        // A zero timeout goes straight to the next turn.
        if (timeout.count() > 0) wait(timeout);
        return !stopped();
    }

    // Takes every queued command; false to leave.
    bool take_commands() {
        for (;;) {
            ChildEditorCommand command;
            // The command received during wait() is older than those still queued, so it goes
            // first to keep their order.
            if (parked_) {
                command = *std::exchange(parked_, std::nullopt);
            } else {
                auto next = commands_.try_recv();
                // An empty queue lets the turn go on; any other receive error ends the loop just
                // as Close does.
                if (!next) return next.error() == sync_core::TryRecvError::empty;
                command = *next;
            }
            switch (command.tag) {
                case ChildEditorCommand::Tag::Close:
                    return false;
                case ChildEditorCommand::Tag::Resize:
                    width_ = std::max(command.width, 1u);
                    height_ = std::max(command.height, 1u);
                    if (window_) (void)resize_child_window(*window_, width_, height_);
                    break;
                case ChildEditorCommand::Tag::SetScale:
                    scale_ = clamp_child_editor_scale(command.scale);
                    break;
                case ChildEditorCommand::Tag::Focus:
                    focused_ = command.focused;
                    break;
            }
            // Any command other than Close makes a frame due now. Two resizes in one batch are
            // both applied, but a single frame at the last size follows.
            deadline_ = Clock::now();
            if (stopped()) return false;
        }
    }

    // One full frame: application hook, GUI pass, rasterising into pixels_, then presenting to the
    // surface or window.
    void draw(gui::RawInput raw) {
        app_.before_frame(*context_);
        drawn_ = true;
        // Asks again for the wanted size if the window still differs from it, as the results of
        // earlier resize requests are ignored.
        if (window_ && (window_->width() != width_ || window_->height() != height_)) {
            (void)resize_child_window(*window_, width_, height_);
        }
        raw.time = std::chrono::duration<double>(Clock::now() - start_).count();
        if (surface_ != nullptr) {
            // The GUI works in points: 800 pixels at scale 2 are 400 points. The clamp on scale_
            // keeps this division away from zero.
            raw.viewport.inner_size = {static_cast<float>(width_) / scale_,
                                       static_cast<float>(height_) / scale_};
            raw.viewport.pixels_per_point = scale_;
            raw.viewport.focused = focused_;
        } else {
            // The window reports its own size, scale and focus; the host's
            // focus command can only take the focus away.
            raw.viewport.focused = raw.viewport.focused && focused_;
        }
        gui::FullOutput out = context_->run(raw, [this](gui::Context& ctx) { app_.frame(ctx); });
        for (const std::string& url : out.platform.open_urls) app_.open_link(url);

        // Follows any size change since the last frame and must precede make_target, so that the
        // buffer holds width times height pixels.
        pixels_.resize(static_cast<std::size_t>(width_) * height_, 0u);
        const dovavu_zir::RasterTarget target = dovavu_zir::make_target(pixels_, width_, height_);
        dovavu_zir::render_frame(*renderer_, target, out.primitives, out.textures,
                                 out.pixels_per_point);
        if (surface_ != nullptr) {
            surface_->present(pixels_.data(), pixels_.size(), width_, height_);
            surface_->set_cursor(out.platform.cursor);
        } else {
            (void)present_child_frame(*window_, pixels_);
        }
        // The frame just drawn replaces any earlier deadline with its own delay, if it gave a
        // usable one. Requests that reached the inbox during the frame are kept for the next turn.
        deadline_.reset();
        if (out.repaint_delay) deadline_ = after(Clock::now(), *out.repaint_delay);
    }

    void wait(std::chrono::nanoseconds timeout) {
        const auto [seconds, nanoseconds] = split(timeout);
        if (surface_ != nullptr) {
            (void)surface_->wait(seconds, nanoseconds);
        } else if (window_failed_) {
            // A failed connection would wake every wait at once: wait for a
            // command instead.
            auto next = commands_.recv_timeout(timeout);
            if (next) parked_ = *next;
        } else {
            (void)wait_child_events(*window_, static_cast<std::int64_t>(seconds), nanoseconds);
        }
    }

    sync_core::ChannelReceiver<ChildEditorCommand>& commands_;
    std::optional<sync_core::ChannelSender<bool>>& reply_;
    std::atomic<bool>& stop_;
    ChildEditorApplication& app_;
    // Owned by the target that run_child_editor holds.
    ChildSurface* surface_;
    std::uint64_t parent_;
    std::optional<XembedChild> window_;
    bool window_failed_ = false;
    // A command that ended a wait, kept until take_commands() handles it on the next turn.
    std::optional<ChildEditorCommand> parked_;
    std::unique_ptr<gui::Context> context_;
    std::optional<dovavu_zir::RasterRenderer> renderer_;
    std::vector<std::uint32_t> pixels_;
    std::uint32_t width_;
    std::uint32_t height_;
    float scale_;
    // Last focus state sent by the host; true until a Focus command says otherwise.
    bool focused_ = true;
    bool drawn_ = false;
    Clock::time_point start_;
    // Empty when no timed repaint is pending.
    std::optional<Clock::time_point> deadline_;
    std::shared_ptr<RepaintInbox> inbox_ = std::make_shared<RepaintInbox>();
};

}  // namespace

float clamp_child_editor_scale(float scale) noexcept {
    // Written as a negated comparison so that NaN also lands on 0.5.
    if (!(scale >= 0.5f)) return 0.5f;
    return std::min(scale, 4.0f);
}

// After a frame the wait lasts at least the rest of the frame budget, which limits the frame rate:
// with 10 ms left, a deadline in 3 ms still waits 10 ms. If nothing was drawn, the deadline counts
// directly, up to the idle wait.
std::chrono::nanoseconds child_editor_wait(bool drew, std::chrono::nanoseconds elapsed,
                                           std::optional<std::chrono::nanoseconds> until_deadline) {
    if (drew) {
        const std::chrono::nanoseconds budget = elapsed >= kChildEditorFrameBudget
                                                    ? std::chrono::nanoseconds(0)
                                                    : kChildEditorFrameBudget - elapsed;
        if (!until_deadline) return budget;
        return std::min(std::max(budget, *until_deadline), kChildEditorIdleWait);
    }
    if (!until_deadline) return kChildEditorIdleWait;
    return std::min(*until_deadline, kChildEditorIdleWait);
}

void run_child_editor(sync_core::ChannelReceiver<ChildEditorCommand> commands,
                      sync_core::ChannelSender<bool> reply, std::shared_ptr<std::atomic<bool>> stop,
                      std::unique_ptr<ChildEditorApplication> application, ChildEditorTarget target,
                      std::uint32_t width, std::uint32_t height, float scale) noexcept {
    std::optional<sync_core::ChannelSender<bool>> reply_slot(std::move(reply));
    // A fault anywhere ends the editor as leaving the loop does (or as a
    // failed start-up before the reply): shut down once, then drop it all.
    try {
        FrameLoop loop(commands, reply_slot, stop, application, target, width, height, scale);
        try {
            (void)loop.run();
        } catch (...) {
        }
        // Runs whether the loop ended normally, by an exception or by a failed start-up, and has
        // its own try so that a throw here cannot skip dropping the window.
        try {
            application->shut_down();
        } catch (...) {
        }
        loop.drop_window();
    } catch (...) {
    }
}

}  // namespace vidid
