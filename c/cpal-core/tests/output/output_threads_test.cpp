// The meter notification thread and the promotion slot across threads.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "cpal/output/meter.hpp"
#include "cpal/output/watchdog.hpp"

namespace cpal {
namespace {

using namespace std::chrono_literals;

// Calls counted under a lock, waited for with a bound.
struct Calls {
    // Guards the three plain fields below. One condition variable serves both directions, the
    // callback announcing a call and the test releasing it, hence notify_all throughout.
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    std::string thread_name;
    bool release = true;  // the callback returns only while set

    // The count rises before the callback blocks, so wait_for can return while the call is still
    // in progress. Waiting gives up the mutex, which lets the test read the fields and set
    // release.
    void call() {
        std::unique_lock lock(mutex);
        ++count;
        // Linux thread names hold 15 characters and a terminator, so the name is seen cut to
        // "meter notificat".
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    }
    bool wait_for(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return count >= n; });
    }
};

TEST(MeterThreads, NotificationsReachTheCallbackOnTheMeterThread) {
    auto calls = std::make_shared<Calls>();
    auto notifier = spawn_meter_notifier([calls] { calls->call(); });
    ASSERT_TRUE(notifier) << notifier.error();
    (*notifier)->notify(0.5f);
    ASSERT_TRUE(calls->wait_for(1));
    EXPECT_EQ(calls->thread_name, "meter notificat");
    notify_meter(**notifier);
    ASSERT_TRUE(calls->wait_for(2));
}

TEST(MeterThreads, NotificationsWhileTheCallbackRunsCollapseIntoOne) {
    auto calls = std::make_shared<Calls>();
    // Set before the thread exists, so no lock is needed.
    calls->release = false;
    auto notifier = spawn_meter_notifier([calls] { calls->call(); });
    ASSERT_TRUE(notifier);
    notify_meter(**notifier);
    // Without this wait the three notifications below could merge with the first one, and the
    // total would be 1 instead of 2.
    ASSERT_TRUE(calls->wait_for(1));
    // The thread is inside the callback: these three leave one pending call.
    for (int i = 0; i < 3; ++i) notify_meter(**notifier);
    EXPECT_EQ((*notifier)->pending(), kMeterPending);
    {
        // Changing the flag under the mutex keeps the callback from missing the wake-up between
        // testing release and going to sleep.
        std::lock_guard lock(calls->mutex);
        calls->release = true;
        calls->changed.notify_all();
    }
    ASSERT_TRUE(calls->wait_for(2));
    // Idle again once the pending call was taken.
    const auto start = std::chrono::steady_clock::now();
    while ((*notifier)->pending() != kMeterIdle && std::chrono::steady_clock::now() - start < 30s) {
        std::this_thread::yield();
    }
    EXPECT_EQ((*notifier)->pending(), kMeterIdle);
    std::lock_guard lock(calls->mutex);
    // Four notifications, two calls: the first one, and one for the three sent while it ran.
    EXPECT_EQ(calls->count, 2);
}

TEST(MeterThreads, DroppingTheNotifierEndsTheThread) {
    auto calls = std::make_shared<Calls>();
    // Once calls is reset, the callback's copy is the sole owner. Expiry therefore proves that the
    // callback itself was destroyed, without any access to the thread.
    std::weak_ptr<Calls> alive = calls;
    {
        auto notifier = spawn_meter_notifier([calls] { calls->call(); });
        ASSERT_TRUE(notifier);
        calls.reset();
    }
    // The thread held the only reference to the callback; it goes with it.
    const auto start = std::chrono::steady_clock::now();
    while (!alive.expired() && std::chrono::steady_clock::now() - start < 30s) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(alive.expired());
}

TEST(WatchdogThreads, ABusySlotKeepsTheDecidedWatchdogForTheNextCallback) {
    auto [w, worker] = new_clock_watchdog(256, 48000, false);
    // Held in an optional because observe_playback_clock empties it once the decision has been
    // delivered.
    std::optional<ClockWatchdog> watchdog = std::move(w);
    // Times are made up from this origin, so 200 ms of observations need no sleeping.
    const MonotonicInstant t0{};
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&, slot = worker.slot] {
        std::lock_guard lock(slot->mutex);
        held.store(true);
        while (!done.load()) std::this_thread::yield();
    });
    while (!held.load()) std::this_thread::yield();
    const std::chrono::milliseconds times[] = {0ms,   1ms,   2ms,   3ms,  100ms,
                                               101ms, 102ms, 103ms, 200ms};
    // The holder has the slot's mutex throughout. The decision falls within these observations but
    // cannot be delivered, so the watchdog stays with its phase already at kNoClock.
    for (const auto at : times) observe_playback_clock(watchdog, 48000, 48000, t0 + at);
    ASSERT_TRUE(watchdog);
    EXPECT_EQ(watchdog->phase, kNoClock);
    done.store(true);
    holder.join();
    // The blocked attempt left nothing in the slot. It takes the next observation, at 201 ms, to
    // deliver the decision.
    EXPECT_EQ(take_promotion(*worker.slot).kind, kPromotionEmpty);
    observe_playback_clock(watchdog, 48000, 48000, t0 + 201ms);
    EXPECT_FALSE(watchdog);
    EXPECT_EQ(take_promotion(*worker.slot).kind, kPromotionNoClock);
}

}  // namespace
}  // namespace cpal
