/*
 * Serves a plug-in view's requests to its host window: resizing goes through a handler the host
 * installs, and timers are registered by the plug-in and fired when the host calls fire_timers.
 * Handler and timers have separate mutexes, and plug-in or host callbacks are run with neither
 * held, so they may call back into the frame. Once close has set the closed flag, no handler is
 * installed, no timer is added and firing stops; the timer references themselves are given back by
 * release_timers. HostPlugFrame is the interface object that forwards to a shared HostFrame.
 */
#include "vst3_host/com/frame.hpp"

#include <algorithm>

#include "base/numeric.hpp"

namespace vst3_host {

using namespace vst3;

namespace {

TimerInterval clamp_interval(TimerInterval milliseconds) {
    return std::clamp(milliseconds, kMinTimerInterval, kMaxTimerInterval);
}

}  // namespace

HostFrame::~HostFrame() {
    release_timers();
}

void HostFrame::set_resize_handler(ResizeHandler handler) {
    ResizeHandler old;
    {
        auto guard = resize_mutex_.lock_anyway();
        // After closing, the new handler goes into old and is dropped with it. The flag is read
        // under the lock so that this fits with close, which sets the flag before it takes the
        // lock.
        if (is_closed()) {
            old = std::move(handler);
        } else {
            old = std::exchange(resize_handler_, std::move(handler));
        }
    }
    // `old` is destroyed here, outside the lock.
}

void HostFrame::drop_resize_handler() noexcept {
    ResizeHandler old;
    {
        auto guard = resize_mutex_.lock_anyway();
        old = std::move(resize_handler_);
        resize_handler_ = nullptr;
    }
}

tresult HostFrame::resize(IPlugView* view, ViewRect* rect) noexcept {
    if (rect == nullptr) {
        return kInvalidArgument;
    }
    // The subtraction saturates, so extreme coordinates cannot overflow, and the result is at
    // least 1: left 100 and right 40 give -60, which becomes a width of 1.
    const int32 width = std::max<int32>(base::sat_sub(rect->right, rect->left), 1);
    const int32 height = std::max<int32>(base::sat_sub(rect->bottom, rect->top), 1);
    if (!is_closed()) {
        ResizeHandler handler;
        if (auto guard = resize_mutex_.lock()) {
            // The handler is moved out and run without the lock, so it may replace itself or close
            // the frame without a deadlock. A resize made from inside it finds no handler and goes
            // straight to the view.
            handler = std::move(resize_handler_);
            resize_handler_ = nullptr;
        }
        if (handler) {
            guarded_void([&] { handler(width, height); });
            auto guard = resize_mutex_.lock_anyway();
            // Put it back unless the frame closed or got another handler
            // while this one ran; otherwise it is dropped below.
            if (!is_closed() && !resize_handler_) {
                resize_handler_ = std::move(handler);
            }
        }
    }
    // The view is told its size even if there was no handler or the frame is closed. It gets the
    // corrected size placed at 0, 0 instead of the caller's rectangle.
    if (view != nullptr) {
        ViewRect size{0, 0, width, height};
        view->onSize(&size);
    }
    return kResultOk;
}

tresult HostFrame::register_timer(ITimerHandler* handler, TimerInterval milliseconds) noexcept {
    if (is_closed()) {
        return kResultFalse;
    }
    if (handler == nullptr) {
        return kInvalidArgument;
    }
    return guarded(kInternalError, [&]() -> tresult {
        auto guard = timer_mutex_.lock();
        if (!guard) {
            return kInternalError;
        }
        // Checked again because the frame may have closed while this call waited for the lock.
        if (is_closed()) {
            return kResultFalse;
        }
        const TimerInterval interval = clamp_interval(milliseconds);
        // A handler has one entry. Registering it again changes the interval and takes no second
        // reference, so one unregister_timer is enough to remove it.
        for (Timer& timer : timers_) {
            if (timer.handler == handler) {
                timer.interval = interval;
                return kResultOk;
            }
        }
        // Room is made before addRef, so a failed allocation cannot leave a reference without an
        // entry that would release it.
        timers_.reserve(timers_.size() + 1);
        handler->addRef();
        timers_.push_back(Timer{handler, interval});
        return kResultOk;
    });
}

tresult HostFrame::unregister_timer(ITimerHandler* handler) noexcept {
    if (handler == nullptr) {
        return kInvalidArgument;
    }
    ITimerHandler* removed = nullptr;
    {
        auto guard = timer_mutex_.lock();
        if (!guard) {
            return kInternalError;
        }
        const auto it = std::find_if(timers_.begin(), timers_.end(),
                                     [&](const Timer& timer) { return timer.handler == handler; });
        if (it != timers_.end()) {
            removed = it->handler;
            timers_.erase(it);
        }
    }
    // Released after the lock is gone, because the last release may destroy the handler and run
    // plug-in code that calls back here. An unknown handler still gives kResultOk.
    if (removed != nullptr) {
        removed->release();
    }
    return kResultOk;
}

bool HostFrame::has_timers() const noexcept {
    if (is_closed()) {
        return false;
    }
    auto guard = timer_mutex_.lock();
    return guard && !timers_.empty();
}

std::optional<TimerInterval> HostFrame::next_timer_interval() const noexcept {
    if (is_closed()) {
        return std::nullopt;
    }
    auto guard = timer_mutex_.lock();
    if (!guard || timers_.empty()) {
        return std::nullopt;
    }
    // The shortest interval is the one to wait for: timers of 100, 40 and 250 give 40, then
    // limited to the allowed range.
    TimerInterval smallest = timers_.front().interval;
    for (const Timer& timer : timers_) {
        smallest = std::min(smallest, timer.interval);
    }
    return clamp_interval(smallest);
}

void HostFrame::fire_timers() noexcept {
    if (is_closed()) {
        return;
    }
    // Works on a snapshot, since a callback may register or unregister timers and so change
    // timers_. The added references keep each handler alive until its turn. Intervals are not
    // looked at here, so one call fires every registered timer.
    std::vector<ITimerHandler*> due;
    try {
        auto guard = timer_mutex_.lock();
        if (!guard) {
            return;
        }
        due.reserve(timers_.size());
        for (const Timer& timer : timers_) {
            timer.handler->addRef();
            due.push_back(timer.handler);
        }
    } catch (...) {
        for (ITimerHandler* handler : due) {
            handler->release();
        }
        return;
    }
    bool stopped = false;
    for (ITimerHandler* handler : due) {
        if (!stopped && is_closed()) {
            stopped = true;
        }
        if (!stopped) {
            // An earlier callback in this round may have unregistered this handler, so its entry
            // is looked up again just before the call.
            bool registered = false;
            if (auto guard = timer_mutex_.lock()) {
                registered = std::any_of(timers_.begin(), timers_.end(), [&](const Timer& timer) {
                    return timer.handler == handler;
                });
            }
            if (registered) {
                handler->onTimer();
            }
        }
        // Runs for skipped handlers as well, to balance the addRef of the snapshot.
        handler->release();
    }
}

void HostFrame::close() noexcept {
    // The flag has to be set before the handler is dropped. In the other order, set_resize_handler
    // or a running resize could store a handler after the drop and leave it in the closed frame.
    closed_.store(true, std::memory_order_release);
    drop_resize_handler();
}

void HostFrame::release_timers() noexcept {
    std::vector<Timer> taken;
    {
        auto guard = timer_mutex_.lock_anyway();
        // The list is emptied under the lock and the references are given back outside it, so a
        // handler's destructor cannot meet a held mutex. A second call finds nothing to release.
        taken.swap(timers_);
    }
    for (const Timer& timer : taken) {
        timer.handler->release();
    }
}

void HostFrame::poison_resize_state() noexcept {
    resize_mutex_.lock_anyway().poison();
}

void HostFrame::poison_timer_state() noexcept {
    timer_mutex_.lock_anyway().poison();
}

HostPlugFrame* HostPlugFrame::create(std::shared_ptr<HostFrame> frame) {
    return new HostPlugFrame(std::move(frame));
}

tresult HostPlugFrame::resizeView(IPlugView* view, ViewRect* rect) noexcept {
    return frame_->resize(view, rect);
}

}  // namespace vst3_host
