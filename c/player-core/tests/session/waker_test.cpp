/*
 * Exercises a wake handle whose copies share one replaceable callback slot. A callback installed
 * through any copy is what wake() runs on the others, an empty slot makes wake() do nothing, and
 * exceptions stay inside wake(). The last case wakes from several threads while the callback keeps
 * being replaced.
 */
#include "player/session/waker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace player {
namespace {

TEST(RepaintWaker, DoesNothingUntilACallbackIsInstalled) {
    const RepaintWaker waker;
    EXPECT_FALSE(waker.installed());
    waker.wake();
    int calls = 0;
    install_repaint_callback(waker, [&] { ++calls; });
    EXPECT_TRUE(waker.installed());
    waker.wake();
    waker.wake();
    EXPECT_EQ(calls, 2);
}

TEST(RepaintWaker, CopiesShareOneCallbackAndInstallingReplacesIt) {
    const RepaintWaker waker;
    const RepaintWaker copy = waker;  // NOLINT: a copy is the shared handle
    int first = 0;
    int second = 0;
    install_repaint_callback(waker, [&] { ++first; });
    copy.wake();
    install_repaint_callback(copy, [&] { ++second; });
    waker.wake();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // An empty function clears the shared slot, so the other copy reports nothing installed as
    // well.
    install_repaint_callback(waker, {});
    EXPECT_FALSE(copy.installed());
    copy.wake();
    EXPECT_EQ(second, 1);
    // A separate waker has its own slot.
    const RepaintWaker other;
    EXPECT_FALSE(other.installed());
}

TEST(RepaintWaker, WhatTheCallbackThrowsIsSwallowed) {
    const RepaintWaker waker;
    int calls = 0;
    install_repaint_callback(waker, [&] {
        ++calls;
        throw std::runtime_error("no display");
    });
    EXPECT_NO_THROW(waker.wake());
    EXPECT_NO_THROW(waker.wake());
    EXPECT_EQ(calls, 2);
}

TEST(RepaintWakerThreads, WakingFromManyThreadsWhileTheCallbackIsReplaced) {
    const RepaintWaker waker;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread holds its own copy of the handle, so what they contend for is the shared
        // slot.
        threads.emplace_back([waker] {
            for (int i = 0; i < 2000; ++i) waker.wake();
        });
    }
    for (int i = 0; i < 200; ++i) {
        install_repaint_callback(waker, [&calls] { calls.fetch_add(1); });
    }
    for (std::thread& thread : threads) thread.join();
    // The total so far depends on timing, since wakes before the first install count nothing.
    // After the joins only this thread wakes, so the last callback must add exactly one.
    const int before = calls.load();
    waker.wake();
    EXPECT_EQ(calls.load(), before + 1);
}

}  // namespace
}  // namespace player
