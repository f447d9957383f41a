// The blocking channels: single-threaded rules here, hand-overs across
// threads in `BoundedChannelThreads` (run under ThreadSanitizer).
#include "sync/channel/bounded.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace sync_core {
namespace {

using namespace std::chrono_literals;
using Box = std::unique_ptr<int>;

// The payload is move-only, so a value found in a send error is the one that was passed in, not a
// copy of it.
Box box(int v) {
    return std::make_unique<int>(v);
}

// Waits (bounded) until `done` holds; a stalled channel fails instead of hanging.
template <class F>
bool eventually(F done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        // The limit is tested only between calls of `done`, so `done` itself must not block.
        if (std::chrono::steady_clock::now() - start > 30s) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(BoundedChannel, ErrorTexts) {
    EXPECT_EQ(to_string(TrySendErrorKind::full), "sending on a full channel");
    EXPECT_EQ(to_string(TrySendErrorKind::disconnected), "sending on a closed channel");
    EXPECT_EQ(send_error_text(), "sending on a closed channel");
    EXPECT_EQ(to_string(RecvError::disconnected), "receiving on a closed channel");
    EXPECT_EQ(to_string(TryRecvError::empty), "receiving on an empty channel");
    EXPECT_EQ(to_string(TryRecvError::disconnected), "receiving on a closed channel");
    EXPECT_EQ(to_string(RecvTimeoutError::timed_out), "timed out waiting on channel");
    EXPECT_EQ(to_string(RecvTimeoutError::disconnected), "receiving on a closed channel");
}

TEST(BoundedChannel, CapacityHoldsValuesInOrderAndHandsBackTheOneThatDoesNotFit) {
    auto [tx, rx] = new_bounded_channel<Box>(8);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(tx.try_send(box(i)));
    // The ninth value finds all eight places taken; it must come back inside the error, and the
    // eight queued ones must stay untouched.
    auto full = tx.try_send(box(99));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().kind, TrySendErrorKind::full);
    EXPECT_EQ(*full.error().value, 99);
    EXPECT_EQ(rx.len(), 8u);
    for (int i = 0; i < 8; ++i) {
        auto got = rx.try_recv();
        ASSERT_TRUE(got);
        EXPECT_EQ(**got, i);
    }
    // The error is empty and not disconnected because `tx` is still in scope.
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty);
}

TEST(BoundedChannel, DisconnectAfterTheLastSenderOnceTheQueueIsDrained) {
    auto [tx, rx] = new_bounded_channel<int>(2);
    // Two sender handles now exist. Each inner block below moves one into a local that dies at the
    // closing brace, which drops that sender at a chosen point.
    auto copy = tx;
    ASSERT_TRUE(tx.send(1));
    { [[maybe_unused]] auto gone = std::move(tx); }
    EXPECT_EQ(rx.recv_timeout(0ms).value(), 1);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty);  // a copy still lives
    ASSERT_TRUE(copy.try_send(2));
    { [[maybe_unused]] auto gone = std::move(copy); }
    EXPECT_EQ(rx.try_recv().value(), 2);  // what was sent is still delivered
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::disconnected);
    EXPECT_EQ(rx.recv().error(), RecvError::disconnected);
    // The hour is never waited out: a disconnected, drained channel has to answer at once, and a
    // receive that slept instead would stall the test.
    EXPECT_EQ(rx.recv_timeout(1h).error(), RecvTimeoutError::disconnected);
}

TEST(BoundedChannel, SendsFailWithTheirValueOnceTheReceiverIsGone) {
    auto [tx, rx] = new_bounded_channel<Box>(1);
    // Uses up the single place before the receiver goes, so the calls below must report the lost
    // receiver and neither wait for room nor answer full.
    ASSERT_TRUE(tx.send(box(1)));
    { [[maybe_unused]] auto gone = std::move(rx); }
    auto sent = tx.send(box(2));
    ASSERT_FALSE(sent);
    EXPECT_EQ(*sent.error().value, 2);
    auto tried = tx.try_send(box(3));
    ASSERT_FALSE(tried);
    EXPECT_EQ(tried.error().kind, TrySendErrorKind::disconnected);
    EXPECT_EQ(*tried.error().value, 3);
}

TEST(BoundedChannel, UnboundedNeverFills) {
    auto [tx, rx] = new_unbounded_channel<int>();
    // Nothing is received during these 5000 sends, so a limit below that number would fail one of
    // them.
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(tx.try_send(int{i}));
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(rx.try_recv().value(), i);
}

// Capacity 0 has nowhere to keep a value, and on a single thread no receiver can be waiting, so
// the send is refused as full. The empty receive afterwards shows that the refused value was not
// left behind.
TEST(BoundedChannel, RendezvousTrySendNeedsAWaitingReceiver) {
    auto [tx, rx] = new_bounded_channel<int>(0);
    auto tried = tx.try_send(7);
    ASSERT_FALSE(tried);
    EXPECT_EQ(tried.error().kind, TrySendErrorKind::full);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty);
}

TEST(BoundedChannel, TimedReceiveExpires) {
    auto [tx, rx] = new_bounded_channel<int>(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rx.recv_timeout(30ms).error(), RecvTimeoutError::timed_out);
    // Only the lower bound is checked, since a busy machine may wake the thread much later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(BoundedChannelThreads, RendezvousSendCompletesOnlyWhenTheReceiverTookTheValue) {
    auto [tx, rx] = new_bounded_channel<Box>(0);
    std::atomic<bool> returned{false};
    // The init-capture gives the thread its own sender handle, and the outer `tx` stays alive
    // beside it.
    std::thread sender([&, tx = tx]() mutable {
        EXPECT_TRUE(tx.send(box(5)));
        returned.store(true);
    });
    // A parked value counts in `len()`, so a length of 1 proves that the sender has reached its
    // wait. Without this step the next check could pass merely because the thread had not started.
    ASSERT_TRUE(eventually([&] { return rx.len() == 1; }));  // parked, not taken
    EXPECT_FALSE(returned.load());
    auto got = rx.recv();
    ASSERT_TRUE(got);
    EXPECT_EQ(**got, 5);
    sender.join();
    // Read after the join, because the flag is stored only some time after `send` returns.
    EXPECT_TRUE(returned.load());
}

TEST(BoundedChannelThreads, RendezvousTrySendHandsToAWaitingReceiver) {
    auto [tx, rx] = new_bounded_channel<int>(0);
    std::thread sender([tx = tx]() mutable {
        // The attempts are refused as full until the main thread is waiting in `recv_timeout`, so
        // the sender keeps retrying; any other error fails the test.
        while (true) {
            auto tried = tx.try_send(11);
            if (tried) return;
            ASSERT_EQ(tried.error().kind, TrySendErrorKind::full);
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(rx.recv_timeout(30s).value(), 11);
    sender.join();
}

TEST(BoundedChannelThreads, CapacityOneFullThenFree) {
    auto [tx, rx] = new_bounded_channel<int>(1);
    ASSERT_TRUE(tx.send(1));
    // This 2 is refused and goes away with the error. The 2 received later is the one sent by the
    // thread.
    EXPECT_EQ(tx.try_send(2).error().kind, TrySendErrorKind::full);
    std::atomic<bool> second_sent{false};
    std::thread sender([&, tx = tx]() mutable {
        EXPECT_TRUE(tx.send(2));  // waits for room
        second_sent.store(true);
    });
    // The thread may be waiting for room or not yet running. Either way 1 comes out first, because
    // it was queued before the thread started.
    EXPECT_EQ(rx.recv().value(), 1);
    EXPECT_EQ(rx.recv_timeout(30s).value(), 2);
    sender.join();
    EXPECT_TRUE(second_sent.load());
}

TEST(BoundedChannelThreads, TimedReceiveSucceedsWhenAValueArrivesInTime) {
    auto [tx, rx] = new_bounded_channel<int>(1);
    std::thread sender([tx = tx]() mutable { EXPECT_TRUE(tx.send(3)); });
    // The value may arrive before or during the wait, and both orders must give 3. The long limit
    // matters only when the channel fails.
    EXPECT_EQ(rx.recv_timeout(30s).value(), 3);
    sender.join();
}

TEST(BoundedChannelThreads, WaitingSenderGetsItsValueBackWhenTheReceiverGoes) {
    // Covers both reasons for a send to wait: with capacity 0 it needs a receiver to take the
    // value, with capacity 1 it needs room, as the first value fills the only place.
    for (std::size_t capacity : {0u, 1u}) {
        SCOPED_TRACE(capacity);
        auto [tx, rx] = new_bounded_channel<Box>(capacity);
        if (capacity == 1) {
            ASSERT_TRUE(tx.send(box(1)));
        }
        Box back;
        std::thread sender([&, tx = tx]() mutable {
            auto sent = tx.send(box(2));
            ASSERT_FALSE(sent);
            back = std::move(sent.error().value);
        });
        // Makes sure that the rendezvous sender is parked before the receiver goes. With capacity
        // 1 the length is already 1 from the first value and could not show this, so there the
        // receiver may also go before the send begins; the expected result is the same.
        if (capacity == 0) {
            ASSERT_TRUE(eventually([&] { return rx.len() == 1; }));
        }
        { [[maybe_unused]] auto gone = std::move(rx); }
        sender.join();
        // `back` is a plain variable written by the thread, so it may be read only after the join.
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, 2);
    }
}

TEST(BoundedChannelThreads, ReceiverWaitingWakesWhenTheLastSenderGoes) {
    auto [tx, rx] = new_bounded_channel<int>(4);
    // Moves the only sender into the thread. The receive below may already be waiting or may start
    // after the drop, and must end with disconnected in both cases.
    std::thread dropper(
        [tx = std::move(tx)]() mutable { [[maybe_unused]] auto gone = std::move(tx); });
    EXPECT_EQ(rx.recv().error(), RecvError::disconnected);
    dropper.join();
}

TEST(BoundedChannelThreads, FourSendersLoseAndDuplicateNothing) {
    // Each value names its sender and its position: 6203 is s = 2, i = 1203, since 2 * 2500 + 1203
    // = 6203. The receiving loop gets the sender back by dividing by `kEach`.
    constexpr int kSenders = 4, kEach = 2500;
    for (std::size_t capacity : {0u, 1u, 8u}) {
        auto [tx, rx] = new_bounded_channel<int>(capacity);
        std::vector<std::thread> senders;
        for (int s = 0; s < kSenders; ++s)
            senders.emplace_back([s, tx = tx]() mutable {
                for (int i = 0; i < kEach; ++i) {
                    // Even positions use the blocking send and odd ones retry `try_send`, so both
                    // paths compete for the same channel.
                    if (i % 2 == 0) {
                        ASSERT_TRUE(tx.send(s * kEach + i));
                        continue;
                    }
                    for (int v = s * kEach + i;;) {
                        // Passes a fresh temporary on each attempt, so `v` is unchanged for the
                        // next one.
                        auto tried = tx.try_send(int{v});
                        if (tried) break;
                        ASSERT_EQ(tried.error().kind, TrySendErrorKind::full);
                        std::this_thread::yield();
                    }
                }
            });
        { [[maybe_unused]] auto gone = std::move(tx); }
        std::set<int> seen;
        // Starts at -1 because the first value of sender 0 is 0 and must count as larger than the
        // one before.
        std::vector<int> last(kSenders, -1);
        bool ordered = true;
        for (int n = 0;; ++n) {
            std::optional<int> got;
            // Every third receive has no time limit and the others do, which mixes both waiting
            // paths in one run.
            if (n % 3 == 0) {
                if (auto v = rx.recv()) got = *v;
            } else if (auto v = rx.recv_timeout(30s)) {
                got = *v;
            }
            // Nothing received means that the channel is closed and drained or that a timed
            // receive gave up; the size check below fails if values are missing.
            if (!got) break;
            ASSERT_TRUE(seen.insert(*got).second) << "duplicate " << *got;
            const int s = *got / kEach;
            if (*got <= last[s]) ordered = false;
            last[s] = *got;
        }
        for (auto& t : senders) t.join();
        // The set refuses duplicates, so a size of 10000 means that each value arrived exactly
        // once.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSenders * kEach)) << capacity;
        EXPECT_TRUE(ordered) << capacity;  // each sender's values keep their order
    }
}

}  // namespace
}  // namespace sync_core
