// Host objects called by a plug-in from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "vst3/vst3.hpp"
#include "vst3_host/com/application.hpp"
#include "vst3_host/com/frame.hpp"
#include "vst3_host/testing/fake_frame_peers.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using testing::FakeTimerHandler;

// Four threads edit while a fifth drains. The order between threads is left open; within one
// thread it must hold, with no edit lost or repeated.
TEST(HostComponentHandlerThreads, DrainLosesAndRepeatsNoEditAndKeepsEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kEditsPerThread = 1000;  // 4000 in all: none may be dropped
    // Packs thread and sequence number into one id: edit 5 of thread 2 is 200005. With 1000 edits
    // per thread, the ranges cannot overlap.
    constexpr ParamID kStride = 100000;
    HostComponentHandler* handler = HostComponentHandler::create();
    // Both pointers name one object with one reference, so only the interface pointer is released
    // at the end.
    IComponentHandler* table = handler->as<IComponentHandler>();

    std::atomic<int> finished{0};
    std::vector<ParameterEdit> drained;
    drained.reserve(kThreads * kEditsPerThread);
    std::thread drainer([&] {
        std::vector<ParameterEdit> buffer;
        buffer.reserve(kEditQueueLimit);
        for (;;) {
            // Read before the drain, not after it. If all players had finished by then, their
            // edits were already queued, and an empty drain proves that nothing is left. Read
            // afterwards, it could miss an edit queued in between.
            const bool last = finished.load(std::memory_order_acquire) == kThreads;
            // Small steps, so that a drain often leaves edits queued.
            buffer.clear();
            handler->drain(buffer);
            drained.insert(drained.end(), buffer.begin(), buffer.end());
            // A last round that still found edits goes round again, since one drain need not empty
            // the queue.
            if (last && buffer.empty()) {
                break;
            }
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> players;
    for (int t = 0; t < kThreads; ++t) {
        players.emplace_back([&, t] {
            for (int i = 0; i < kEditsPerThread; ++i) {
                const ParamID id = static_cast<ParamID>(t) * kStride + static_cast<ParamID>(i);
                EXPECT_EQ(table->performEdit(id, 0.5), kResultOk);
            }
            // Pairs with the drainer's acquire load, so a full count also makes the edits before
            // it visible.
            finished.fetch_add(1, std::memory_order_acq_rel);
        });
    }
    for (auto& player : players) {
        player.join();
    }
    drainer.join();

    ASSERT_EQ(drained.size(), static_cast<std::size_t>(kThreads * kEditsPerThread));
    // The sequence number expected next from each thread. A lost, repeated or swapped edit breaks
    // the equality at once.
    std::vector<int> next(kThreads, 0);
    for (const ParameterEdit& edit : drained) {
        const auto t = static_cast<int>(edit.id / kStride);
        ASSERT_LT(t, kThreads);
        ASSERT_EQ(static_cast<int>(edit.id % kStride), next[static_cast<std::size_t>(t)])
            << "thread " << t;
        ++next[static_cast<std::size_t>(t)];
    }
    // The counter moves by one for each edit, however the drains divided them up.
    EXPECT_EQ(handler->parameter_values_counter(),
              static_cast<std::uint32_t>(kThreads * kEditsPerThread));
    table->release();
}

TEST(HostComponentHandlerThreads, DrainIntoASmallBufferWhileEditing) {
    HostComponentHandler* handler = HostComponentHandler::create();
    IComponentHandler* table = handler->as<IComponentHandler>();
    constexpr int kEdits = 3000;
    std::atomic<bool> done{false};
    std::vector<ParameterEdit> drained;
    drained.reserve(kEdits);
    std::thread drainer([&] {
        std::vector<ParameterEdit> buffer;
        // The reserved room is tiny next to 3000 edits, so the queue is emptied over many rounds.
        buffer.reserve(7);
        for (;;) {
            const bool last = done.load(std::memory_order_acquire);
            buffer.clear();
            handler->drain(buffer);
            drained.insert(drained.end(), buffer.begin(), buffer.end());
            if (last && buffer.empty()) {
                break;
            }
        }
    });
    for (int i = 0; i < kEdits; ++i) {
        table->performEdit(static_cast<ParamID>(i), 1.0);
    }
    // Set after the last edit, so a drainer that sees it and then finds nothing can stop.
    done.store(true, std::memory_order_release);
    drainer.join();
    ASSERT_EQ(drained.size(), static_cast<std::size_t>(kEdits));
    // With a single editing thread the whole sequence must come out in order, from 0 to 2999.
    for (int i = 0; i < kEdits; ++i) {
        ASSERT_EQ(drained[static_cast<std::size_t>(i)].id, static_cast<ParamID>(i));
    }
    table->release();
}

TEST(HostFrameThreads, TimersFireWhileOthersRegisterAndUnregister) {
    HostFrame frame;
    // Stays registered throughout, so it must run in every pass whatever the other threads do to
    // the list.
    FakeTimerHandler* steady = FakeTimerHandler::create();
    ASSERT_EQ(frame.register_timer(steady, 16), kResultOk);
    constexpr int kFirings = 300;
    constexpr int kThreads = 3;
    std::atomic<bool> stop{false};
    std::vector<std::thread> churn;
    for (int t = 0; t < kThreads; ++t) {
        churn.emplace_back([&, t] {
            // Each thread has a handler of its own, so its register and unregister calls cannot
            // cancel those of another thread.
            FakeTimerHandler* mine = FakeTimerHandler::create();
            TimerInterval interval = 16 + static_cast<TimerInterval>(t);
            while (!stop.load(std::memory_order_acquire)) {
                EXPECT_EQ(frame.register_timer(mine, interval), kResultOk);
                // The answers depend on what the other threads are doing, so they are ignored; the
                // calls are made to run against the changes.
                frame.has_timers();
                frame.next_timer_interval();
                EXPECT_EQ(frame.unregister_timer(mine), kResultOk);
                // Goes from 250 back to 16, so that the interval stays inside the range the frame
                // accepts unchanged.
                interval = interval == 250 ? 16 : interval + 1;
            }
            // Once unregistered, the thread's own reference must be the last one.
            EXPECT_EQ(mine->release(), 0u);
        });
    }
    for (int i = 0; i < kFirings; ++i) {
        frame.fire_timers();
    }
    stop.store(true, std::memory_order_release);
    for (auto& thread : churn) {
        thread.join();
    }
    // One firing per pass: a changing list neither skips the steady timer nor runs it twice.
    EXPECT_EQ(steady->fired(), kFirings);
    // The other threads have removed their timers, which leaves the steady one and its interval of
    // 16.
    EXPECT_EQ(frame.next_timer_interval(), 16u);
    release_frame_deferred(frame);
    EXPECT_EQ(steady->release(), 0u);
}

// A running handler is out of the frame, so several threads compete to take it and put it back.
// The risk tested is that it gets lost on the way.
TEST(HostFrameThreads, ResizeFromSeveralThreadsKeepsTheHandler) {
    HostFrame frame;
    std::atomic<int> calls{0};
    // The handler runs on whichever thread asked for the resize, so its counter has to be atomic.
    frame.set_resize_handler([&](int32, int32) { calls.fetch_add(1); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                ViewRect rect{0, 0, 100 + i, 50};
                EXPECT_EQ(frame.resize(nullptr, &rect), kResultOk);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Requests that met the handler out at another call skip it; the handler
    // itself is never lost.
    const int before = calls.load();
    // The exact number depends on timing; 800 requests are made, and some may find no handler.
    EXPECT_GT(before, 0);
    ViewRect rect{0, 0, 10, 10};
    frame.resize(nullptr, &rect);
    // With no other thread left, one more request must reach the handler exactly once.
    EXPECT_EQ(calls.load(), before + 1);
}

// A pointer returned by getBinary must stay readable while another thread replaces the block under
// the same key.
TEST(HostAttributeListThreads, BlocksReadWhileReplaced) {
    IAttributeList* list = HostAttributeList::create()->as<IAttributeList>();
    // Writers store these same bytes each time, so a mismatch in a reader means damaged memory and
    // not just a newer value.
    const std::vector<unsigned char> block(4096, 0x11);
    ASSERT_EQ(list->setBinary("b", block.data(), 4096), kResultOk);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // Threads 0 and 2 replace the block while 1 and 3 read it.
                if (t % 2 == 0) {
                    EXPECT_EQ(list->setBinary("b", block.data(), 4096), kResultOk);
                } else {
                    const void* data = nullptr;
                    uint32 size = 0;
                    // The block was stored before the threads started, so a reader must find it at
                    // every moment, even in the middle of a replacement.
                    ASSERT_EQ(list->getBinary("b", &data, &size), kResultOk);
                    ASSERT_EQ(size, 4096u);
                    EXPECT_EQ(std::memcmp(data, block.data(), size), 0);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    list->release();
}

}  // namespace
}  // namespace vst3_host
