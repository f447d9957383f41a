/*
 * Judges from the callbacks' frame counts whether a device is paced by a clock, and leaves one
 * message about it for the holder of the promotion. The watchdog and the promotion share a slot
 * guarded by a mutex: the callback side observes on each call until its message is posted, the
 * other side takes it out. Once it has posted, the watchdog is empty and later calls return at
 * once.
 */
#include "cpal/output/watchdog.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cpal {
namespace {

constexpr std::chrono::milliseconds kWindow{100};
constexpr std::uint64_t kWindowCallbacks = 3;  // a window needs more than this

}  // namespace

std::pair<ClockWatchdog, WorkerPromotion> new_clock_watchdog(std::uint32_t buffer_frames,
                                                             std::uint32_t sample_rate,
                                                             bool direct_hardware) {
    auto slot = std::make_shared<PromotionSlot>();
    ClockWatchdog watchdog;
    watchdog.slot = slot;
    return {std::move(watchdog),
            WorkerPromotion{std::move(slot), buffer_frames, sample_rate, direct_hardware}};
}

void observe_playback_clock(std::optional<ClockWatchdog>& watchdog, std::uint64_t frames,
                            std::uint32_t sample_rate, MonotonicInstant now) noexcept {
    if (!watchdog) return;
    ClockWatchdog& w = *watchdog;
    // C1 to C4.
    if (w.phase == kUndecided) {
        const MonotonicInstant start = w.window_start.value_or(now);
        const auto elapsed = now > start ? now - start : MonotonicInstant::duration::zero();
        // Tested before the current callback is counted, so that one belongs to the next window.
        // With 256 frames at 48000 Hz, a window closes after 19 callbacks, at about 101 ms and
        // 4864 frames.
        if (elapsed >= kWindow && w.callbacks_in_window > kWindowCallbacks) {
            const double seconds = std::chrono::duration<double>(elapsed).count();
            const double expected = static_cast<double>(sample_rate) * seconds;
            const double twice_largest = 2.0 * static_cast<double>(w.largest_callback);
            // For 0.1 s at 48000 Hz, 4800 frames are expected. Callbacks of 256 frames give an
            // allowance of 4800, so up to 9600 frames still count as clocked.
            const double allowance =
                std::isnan(expected) ? twice_largest : std::max(twice_largest, expected);
            const std::uint8_t verdict =
                static_cast<double>(w.frames_in_window) <= expected + allowance ? kClock : kNoClock;
            // A verdict settles the phase only when it repeats the previous one; otherwise another
            // window follows.
            w.phase = verdict == w.last_verdict ? verdict : kUndecided;
            w.last_verdict = verdict;
            w.window_start = now;
            w.frames_in_window = 0;
            w.largest_callback = 0;
            w.callbacks_in_window = 0;
        }
        // The first callback opens the first window.
        if (!w.window_start) w.window_start = now;
        w.callbacks_in_window += 1;
        w.frames_in_window += frames;
        w.largest_callback = std::max(w.largest_callback, frames);
        if (w.phase == kUndecided) return;
    }

    // C5.
    PromotionMessage message;
    if (w.phase == kNoClock) {
        message.kind = kPromotionNoClock;
    } else {
        message.thread = current_thread_identity();
        message.kind = message.thread.tid > 0 ? kPromotionClock : kPromotionClockWithoutIdentity;
    }

    // C6.
    PromotionSlot& slot = *w.slot;
    // The audio callback must not wait here. If the slot is busy, the decided phase stays and the
    // next callback tries again.
    if (!slot.mutex.try_lock()) return;
    slot.message = message;
    slot.mutex.unlock();
    // Comes after the unlock because dropping this reference may destroy the slot and its mutex.
    watchdog.reset();
}

void observe_playback_clock(std::optional<ClockWatchdog>& watchdog, std::uint64_t frames,
                            std::uint32_t sample_rate) noexcept {
    if (!watchdog) return;
    observe_playback_clock(watchdog, frames, sample_rate, std::chrono::steady_clock::now());
}

PromotionMessage take_promotion(PromotionSlot& slot) {
    std::lock_guard lock(slot.mutex);
    // Leaves a default message behind, so a posted one is taken once.
    return std::exchange(slot.message, PromotionMessage{});
}

}  // namespace cpal
