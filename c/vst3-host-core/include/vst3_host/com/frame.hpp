#pragma once
// The host side of an editor frame: resizing on the plug-in's request, the
// run loop's timers, and closing; and HostPlugFrame, the IPlugFrame that the
// separate editor window hands to a view.
//
// The plug-in may call every operation from any thread. Timers fire on the
// thread that calls fire_timers (the player's interface thread). The resize
// handler and the timer handlers run without the frame's locks held, so they
// may call back into the frame.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vst3/abi/view.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"

namespace vst3_host {

// Called with the new view size in pixels.
using ResizeHandler = std::function<void(std::int32_t width, std::int32_t height)>;

inline constexpr vst3::TimerInterval kMinTimerInterval = 16;   // ms
inline constexpr vst3::TimerInterval kMaxTimerInterval = 250;  // ms

class HostFrame {
  public:
    HostFrame() = default;
    // Releases the handlers still registered.
    ~HostFrame();
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    // Ignored once the frame is closed.
    void set_resize_handler(ResizeHandler handler);
    void drop_resize_handler() noexcept;

    // IPlugFrame::resizeView: width and height from the rectangle
    // (saturating, at least 1) go to the resize handler (not on a closed
    // frame), then to the view's onSize as (0, 0, width, height).
    vst3::tresult resize(vst3::IPlugView* view, vst3::ViewRect* rect) noexcept;

    // IRunLoop::registerTimer: the interval is clamped to 16..250 ms; a
    // handler registered again only changes its interval. The list holds a
    // reference to each handler.
    vst3::tresult register_timer(vst3::ITimerHandler* handler,
                                 vst3::TimerInterval milliseconds) noexcept;
    // IRunLoop::unregisterTimer: removes the handler's entry and releases it;
    // kResultOk also for a handler that was not registered.
    vst3::tresult unregister_timer(vst3::ITimerHandler* handler) noexcept;

    bool has_timers() const noexcept;
    // The smallest registered interval in ms; none when closed or empty.
    std::optional<vst3::TimerInterval> next_timer_interval() const noexcept;
    // Calls onTimer of every registered handler in registration order,
    // skipping one that was unregistered (by an earlier handler of the same
    // firing or by another thread) before its turn, and stopping when the
    // frame closes.
    void fire_timers() noexcept;

    // close_plug_frame: later resizes are ignored and timers no longer fire;
    // the timers stay registered until release_timers.
    void close() noexcept;
    bool is_closed() const noexcept { return closed_.load(std::memory_order_acquire); }
    // release_frame_deferred: releases every registered handler.
    void release_timers() noexcept;

    // Mark a lock's state as broken, as a failure inside it does.
    void poison_resize_state() noexcept;
    void poison_timer_state() noexcept;

  private:
    struct Timer {
        vst3::ITimerHandler* handler;
        vst3::TimerInterval interval;
    };

    std::atomic<bool> closed_{false};
    mutable vst3::PoisonMutex resize_mutex_;
    ResizeHandler resize_handler_;
    mutable vst3::PoisonMutex timer_mutex_;
    std::vector<Timer> timers_;  // registration order
};

// The names the editors use.
inline void close_plug_frame(HostFrame& frame) noexcept {
    frame.close();
}
inline void release_frame_deferred(HostFrame& frame) noexcept {
    frame.release_timers();
}

// IPlugFrame of the separate editor window: a HostFrame without a run loop,
// so a view gets no timers through it.
class HostPlugFrame final : public vst3::Object<HostPlugFrame, vst3::IPlugFrame> {
  public:
    static HostPlugFrame* create(std::shared_ptr<HostFrame> frame);

    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* rect) noexcept override;

    HostFrame& frame() const noexcept { return *frame_; }

  private:
    friend class vst3::Object<HostPlugFrame, vst3::IPlugFrame>;
    explicit HostPlugFrame(std::shared_ptr<HostFrame> frame) : frame_(std::move(frame)) {}
    // The last release drops the resize handler, which belongs to the window.
    ~HostPlugFrame() { frame_->drop_resize_handler(); }

    const std::shared_ptr<HostFrame> frame_;
};

}  // namespace vst3_host
