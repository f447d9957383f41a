// The worker's wait while its stream runs: what the watchdog's message does
// to the failure kind, the real-time request for a direct hardware device,
// and the stop command.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cpal/output/output.hpp"

namespace cpal {
namespace {

using namespace std::chrono_literals;

// audio_worker_loop on a thread of its own; stopped and joined at the end.
struct LoopRun {
    // Optional, so that a test can close the channel by dropping the sender without sending a
    // command.
    std::optional<sync_core::ChannelSender<StopCommand>> commands;
    // A status made this way starts as kStreamClockUnverified, which the last test relies on.
    std::shared_ptr<StreamStatus> status = new_stream_status(true);
    std::atomic<bool> returned{false};
    std::thread thread;

    explicit LoopRun(std::optional<WorkerPromotion> promotion) {
        auto [tx, rx] = sync_core::new_unbounded_channel<StopCommand>();
        commands.emplace(std::move(tx));
        // The receiver and the promotion move into the closure, while status and returned are
        // reached through this. The thread is therefore started in the constructor body, after the
        // members exist, and the destructor joins it before they go.
        thread =
            std::thread([this, rx = std::move(rx), promotion = std::move(promotion)]() mutable {
                audio_worker_loop(rx, promotion, *status);
                returned.store(true);
            });
    }
    // Sends the stop first, since a loop still waiting would make the join hang. A test that
    // already stopped the loop may pass here again.
    ~LoopRun() {
        stop();
        thread.join();
    }
    void stop() {
        // The result is dropped because the loop may have ended and taken its receiver along.
        // After commands.reset() there is nothing left to send on.
        if (commands) (void)commands->send(StopCommand{});
    }
    // Polls for up to 30 s and then gives false, so that a stuck loop shows as a failed assertion.
    bool wait_returned() {
        const auto start = std::chrono::steady_clock::now();
        while (!returned.load()) {
            if (std::chrono::steady_clock::now() - start > 30s) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

// Fills the slot before the loop starts, so the worker finds the message without a watchdog or
// playback callbacks having to run.
WorkerPromotion promotion_with(PromotionMessage message, bool direct) {
    WorkerPromotion p;
    p.slot = std::make_shared<PromotionSlot>();
    p.slot->message = message;
    p.buffer_frames = 256;
    p.sample_rate = 4000;
    p.direct_hardware = direct;
    return p;
}

// No stop is sent before the checks, so the return comes from the message alone.
TEST(WorkerLoopThreads, NoClockEndsTheLoopWithFailureKind3) {
    LoopRun run(promotion_with({kPromotionNoClock, {}}, true));
    ASSERT_TRUE(run.wait_returned());
    EXPECT_EQ(run.status->failure_kind.load(), kStreamNoPlaybackClock);
}

TEST(WorkerLoopThreads, AVerifiedClockRunsUntilTheStopAndKeepsADeviceError) {
    for (const std::uint8_t before : {kStreamClockUnverified, kStreamBackendError}) {
        LoopRun run(promotion_with({kPromotionClockWithoutIdentity, {}}, true));
        run.status->failure_kind.store(before);
        const auto start = std::chrono::steady_clock::now();
        while (run.status->failure_kind.load() == kStreamClockUnverified &&
               std::chrono::steady_clock::now() - start < 30s)
            std::this_thread::sleep_for(1ms);
        // A verified clock only replaces the unverified state: kStreamClockUnverified becomes
        // kStreamRunning, while kStreamBackendError stays as it was.
        EXPECT_EQ(run.status->failure_kind.load(),
                  before == kStreamClockUnverified ? kStreamRunning : kStreamBackendError);
        EXPECT_FALSE(run.returned.load());
        run.stop();
        ASSERT_TRUE(run.wait_returned());
        std::lock_guard lock(run.status->mutex);
        EXPECT_EQ(run.status->message, std::nullopt);  // nothing was asked
    }
}

TEST(WorkerLoopThreads, ARefusedRealtimeRequestIsReportedAndPlaybackGoesOn) {
    // No such thread, and no system bus to ask RealtimeKit on.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vantorelle-test-bus", 1);
    // Started after the environment is changed, so that setenv does not run beside the worker
    // thread.
    LoopRun run(promotion_with({kPromotionClock, ThreadIdentity{0x3ffffff0}}, true));
    std::optional<std::string> message;
    const auto start = std::chrono::steady_clock::now();
    while (!message && std::chrono::steady_clock::now() - start < 30s) {
        {
            // The text is copied in a scope of its own so that the lock is free during the sleep
            // and the worker can write its message.
            std::lock_guard lock(run.status->mutex);
            message = run.status->message;
        }
        std::this_thread::sleep_for(1ms);
    }
    // Comes before the assertion, which leaves the test when it fails and would otherwise pass the
    // changed address on to later tests.
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_TRUE(message);
    // Only the prefix is compared; the reason after it is left open.
    EXPECT_EQ(message->rfind("realtime audio scheduling unavailable: ", 0), 0u) << *message;
    EXPECT_EQ(run.status->failure_kind.load(), kStreamRunning);
    EXPECT_FALSE(run.returned.load());
}

// Each pair lacks one of the two conditions for a request: the first has an identity but an
// indirect device, the second a direct device but no identity.
TEST(WorkerLoopThreads, AnIndirectDeviceOrAMissingIdentityAsksNothing) {
    for (const auto& [message, direct] :
         {std::pair{PromotionMessage{kPromotionClock, ThreadIdentity{0x3ffffff0}}, false},
          std::pair{PromotionMessage{kPromotionClockWithoutIdentity, {}}, true}}) {
        LoopRun run(promotion_with(message, direct));
        const auto start = std::chrono::steady_clock::now();
        while (run.status->failure_kind.load() != kStreamRunning &&
               std::chrono::steady_clock::now() - start < 30s)
            std::this_thread::sleep_for(1ms);
        run.stop();
        // The message is read only after the loop has returned, so a late request could not slip
        // past the check.
        ASSERT_TRUE(run.wait_returned());
        std::lock_guard lock(run.status->mutex);
        EXPECT_EQ(run.status->message, std::nullopt);
    }
}

TEST(WorkerLoopThreads, WithoutAWatchdogOnlyTheCommandOrTheClosedChannelEnds) {
    LoopRun run(std::nullopt);
    EXPECT_FALSE(run.returned.load());
    // Dropping the only sender closes the channel, and the loop must take that as its end just
    // like a stop command.
    run.commands.reset();
    ASSERT_TRUE(run.wait_returned());
    EXPECT_EQ(run.status->failure_kind.load(), kStreamClockUnverified);  // untouched
}

}  // namespace
}  // namespace cpal
