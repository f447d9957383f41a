/*
 * Tests a mutex that becomes poisoned when a holder leaves by exception, after which lock() and
 * try_lock() refuse with an error while lock_anyway() still grants access. The single-threaded
 * tests cover what does and does not poison it. Two of the threaded tests use promises to fix the
 * order of events, and the third hands a flag over through a condition variable.
 */
#include "vst3/com/mutex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

namespace vst3 {
namespace {

// The guard is destroyed while the stack unwinds, which is what poisons the mutex. The exception
// ends here, so the caller just sees the changed state.
void fail_while_holding(PoisonMutex& mutex) {
    try {
        auto guard = mutex.lock();
        ASSERT_TRUE(guard.has_value());
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

TEST(PoisonMutex, AFreshMutexLocksAndTries) {
    PoisonMutex mutex;
    {
        auto guard = mutex.lock();
        EXPECT_TRUE(guard.has_value());
    }
    {
        auto guard = mutex.try_lock();
        EXPECT_TRUE(guard.has_value());
    }
    EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonMutex, AHolderLeavingByExceptionPoisons) {
    PoisonMutex mutex;
    fail_while_holding(mutex);
    EXPECT_TRUE(mutex.is_poisoned());
    {
        auto waited = mutex.lock();
        ASSERT_FALSE(waited.has_value());
        EXPECT_EQ(waited.error(), LockFailure::Poisoned);
    }
    {
        auto tried = mutex.try_lock();
        ASSERT_FALSE(tried.has_value());
        EXPECT_EQ(tried.error(), LockFailure::Poisoned);
    }
    // The refusals released the mutex again: use-anyway still gets it.
    { auto anyway = mutex.lock_anyway(); }
    EXPECT_TRUE(mutex.is_poisoned());
}

// Takes and releases the mutex in a destructor, that is while the stack
// unwinds for an exception that never passes through the holder itself.
struct LocksWhileUnwinding {
    PoisonMutex& mutex;
    ~LocksWhileUnwinding() {
        auto guard = mutex.lock();
        EXPECT_TRUE(guard.has_value());
    }
};

TEST(PoisonMutex, OnlyAnExceptionThroughTheHolderPoisons) {
    PoisonMutex mutex;
    try {
        // Destroyed before the handler runs, so its lock is taken during unwinding. The guard
        // itself is created and released normally there, so no poison may result.
        LocksWhileUnwinding unwinding{mutex};
        throw std::runtime_error("outer");
    } catch (...) {
        auto guard = mutex.lock();
        EXPECT_TRUE(guard.has_value());
    }
    EXPECT_FALSE(mutex.is_poisoned());
    {
        auto guard = mutex.lock();
        ASSERT_TRUE(guard.has_value());
        guard->poison();
    }
    EXPECT_TRUE(mutex.is_poisoned());
}

TEST(PoisonMutexThreads, TryWhileHeldElsewhereIsBusy) {
    PoisonMutex mutex;
    std::promise<void> taken;
    std::promise<void> done;
    std::thread holder([&] {
        auto guard = mutex.lock();
        taken.set_value();
        done.get_future().wait();
    });
    // Until the holder reports that it has the lock, try_lock() could win and the test would prove
    // nothing.
    taken.get_future().wait();
    auto tried = mutex.try_lock();
    ASSERT_FALSE(tried.has_value());
    EXPECT_EQ(tried.error(), LockFailure::Busy);
    // Must precede join(), because the holder waits for it.
    done.set_value();
    holder.join();
    EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(PoisonMutexThreads, AWaiterSeesThePoisonOfTheHolderItWaitedFor) {
    PoisonMutex mutex;
    std::promise<void> taken;
    std::promise<void> fail;
    std::thread holder([&] {
        try {
            auto guard = mutex.lock();
            taken.set_value();
            fail.get_future().wait();
            throw std::runtime_error("holder failed");
        } catch (...) {
        }
    });
    taken.get_future().wait();
    // The outcome is the same whether this thread is already blocked or arrives late: the holder
    // lets go only by its exception.
    auto waited = std::async(std::launch::async, [&] { return mutex.lock().has_value(); });
    fail.set_value();
    EXPECT_FALSE(waited.get());
    holder.join();
}

TEST(PoisonMutexThreads, AWaitReleasesTheMutexUntilNotified) {
    PoisonMutex mutex;
    std::condition_variable condition;
    bool ready = false;  // guarded by mutex
    std::thread notifier([&] {
        // Gets the mutex only while the waiter waits.
        auto guard = mutex.lock();
        ASSERT_TRUE(guard.has_value());
        ready = true;
        condition.notify_one();
    });
    {
        auto guard = mutex.lock();
        ASSERT_TRUE(guard.has_value());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Rechecking ready covers spurious wake-ups and a notifier that ran first. The deadline
        // makes a wait that never lets the notifier in fail after about 10 seconds and not hang.
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            guard->wait_for(condition, std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(ready);
    }
    notifier.join();
    // The guard released the mutex on leaving, after the wait took it back.
    EXPECT_TRUE(mutex.try_lock().has_value());
}

}  // namespace
}  // namespace vst3
