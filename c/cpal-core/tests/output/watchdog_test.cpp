#include "cpal/output/watchdog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace cpal {
namespace {

using namespace std::chrono_literals;

const MonotonicInstant t0{};

struct Watched {
    std::optional<ClockWatchdog> watchdog;
    WorkerPromotion worker;
    Watched() {
        auto [w, p] = new_clock_watchdog(256, 48000, false);
        watchdog = std::move(w);
        worker = std::move(p);
    }
    void callback(std::chrono::microseconds at, std::uint64_t frames = 256) {
        observe_playback_clock(watchdog, frames, 48000, t0 + at);
    }
};

TEST(ClockWatchdog, TheFirstCallbackOpensTheWindow) {
    Watched w;
    w.callback(5ms);
    ASSERT_TRUE(w.watchdog);
    EXPECT_EQ(w.watchdog->window_start, t0 + 5ms);
    EXPECT_EQ(w.watchdog->callbacks_in_window, 1u);
    EXPECT_EQ(w.watchdog->frames_in_window, 256u);
    EXPECT_EQ(w.watchdog->last_verdict, kUndecided);
    EXPECT_EQ(w.watchdog->phase, kUndecided);
}

// A window is evaluated by the first callback that finds it 100 ms old with
// more than 3 callbacks; that callback opens the next window.
TEST(ClockWatchdog, AWindowNeedsFourCallbacksAnd100Ms) {
    Watched w;
    for (int i = 0; i < 3; ++i) w.callback(std::chrono::milliseconds(50 * i));
    w.callback(150ms);  // 3 callbacks in the window: not yet
    EXPECT_EQ(w.watchdog->last_verdict, kUndecided);
    EXPECT_EQ(w.watchdog->callbacks_in_window, 4u);
    Watched young;
    for (int i = 0; i < 5; ++i) young.callback(std::chrono::milliseconds(20 * i));
    EXPECT_EQ(young.watchdog->last_verdict, kUndecided);  // 80 ms old
    young.callback(100ms);
    EXPECT_EQ(young.watchdog->last_verdict, kClock);
    EXPECT_EQ(young.watchdog->window_start, t0 + 100ms);
    EXPECT_EQ(young.watchdog->callbacks_in_window, 1u);  // the evaluating one
    EXPECT_EQ(young.watchdog->frames_in_window, 256u);
    EXPECT_EQ(young.watchdog->phase, kUndecided);  // one verdict never decides
}

// The verdict over one window evaluated at 100 ms (expected 4800 frames):
// a clock up to 4800 + max(2 x largest, 4800) frames.
TEST(ClockWatchdog, TheAllowanceIsTwiceTheLargestCallbackOrTheExpectedFrames) {
    struct Case {
        std::vector<std::uint64_t> callbacks;  // frames of the window's callbacks
        std::uint8_t verdict;
    };
    const std::vector<Case> cases = {
        {{1920, 1920, 1920, 1920, 1920}, kClock},    // 9600 = 2 x expected
        {{1920, 1920, 1920, 1920, 1921}, kNoClock},  // 9601
        {{1000, 1000, 1000, 6600}, kClock},          // 9600 <= 4800 + 13200
        {{100, 100, 100, 13300}, kClock},            // 13600 <= 4800 + 26600
        {{4000, 4000, 4000, 6000}, kNoClock},        // 18000 > 4800 + 12000
        {{2600, 2600, 2600, 3000}, kClock},          // 10800 = 4800 + 2 x 3000
        {{2600, 2600, 2601, 3000}, kNoClock},        // 10801
    };
    for (const auto& c : cases) {
        Watched w;
        for (std::size_t i = 0; i < c.callbacks.size(); ++i) {
            w.callback(std::chrono::milliseconds(10 * i), c.callbacks[i]);
        }
        w.callback(100ms);
        EXPECT_EQ(w.watchdog->last_verdict, c.verdict) << c.callbacks.back();
    }
}

TEST(ClockWatchdog, AlternatingVerdictsKeepMeasuring) {
    Watched w;
    std::chrono::milliseconds at{0};
    for (int window = 0; window < 6; ++window) {
        const std::uint64_t frames = window % 2 == 0 ? 100 : 10000;
        for (int i = 0; i < 4; ++i) {
            w.callback(at, frames);
            at += 30ms;
        }
        ASSERT_TRUE(w.watchdog) << window;
        if (window > 0) {
            EXPECT_EQ(w.watchdog->last_verdict, window % 2 == 0 ? kNoClock : kClock) << window;
        }
        EXPECT_EQ(w.watchdog->phase, kUndecided);
    }
    EXPECT_EQ(take_promotion(*w.worker.slot).kind, kPromotionEmpty);
}

TEST(ClockWatchdog, TwoEqualVerdictsDecideAndTheSlotGetsTheMessage) {
    // A null sink: 256-frame callbacks every 1 ms. Windows of 4 callbacks
    // closed at 100 and 200 ms: decided on the 9th callback.
    Watched fast;
    const std::vector<std::chrono::milliseconds> times = {0ms,   1ms,   2ms,   3ms,  100ms,
                                                          101ms, 102ms, 103ms, 200ms};
    for (std::size_t i = 0; i < times.size(); ++i) {
        ASSERT_TRUE(fast.watchdog) << i;
        fast.callback(times[i], 48000);
    }
    EXPECT_FALSE(fast.watchdog);
    EXPECT_EQ(take_promotion(*fast.worker.slot), (PromotionMessage{kPromotionNoClock, {}}));
    EXPECT_EQ(take_promotion(*fast.worker.slot).kind, kPromotionEmpty);

    // Real time: the deciding callback names its own thread.
    Watched clocked;
    for (int i = 0; i < 100 && clocked.watchdog; ++i) {
        clocked.callback(std::chrono::microseconds(5333 * i));
    }
    EXPECT_FALSE(clocked.watchdog);
    EXPECT_EQ(take_promotion(*clocked.worker.slot),
              (PromotionMessage{kPromotionClock, current_thread_identity()}));
}

TEST(ClockWatchdog, TimeGoingBackIsNoElapsedTime) {
    Watched w;
    for (int i = 0; i < 6; ++i) w.callback(100ms);
    w.callback(50ms);
    EXPECT_EQ(w.watchdog->last_verdict, kUndecided);
    EXPECT_EQ(w.watchdog->callbacks_in_window, 7u);
}

}  // namespace
}  // namespace cpal
