// The real-time request: granted directly, through a fake RealtimeKit on a
// private bus, and refused, with its texts.
#include "cpal/realtime/request.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "dbus_testing/private_bus.hpp"
#include "fake_realtime_kit.hpp"
#include "x11_testing/xvfb.hpp"

namespace cpal {
namespace {

using testing::FakeRealtimeKit;

// A thread that reports its identity and waits until the object goes.
class TargetThread {
  public:
    TargetThread() {
        thread_ = std::thread([this] {
            identity_.store(current_thread_identity().tid);
            identity_.notify_all();
            // Blocks: a real-time thread that spun would run into RLIMIT_RTTIME.
            stop_.wait(false);
        });
        // Blocks until the thread has stored its id. Without this, policy() could pass 0 to
        // sched_getscheduler, which means the calling thread.
        identity_.wait(0);
    }
    ~TargetThread() {
        // The flag is set before the notification because a woken wait checks the value again.
        // Without the notification the thread would sleep on and the join would hang.
        stop_.store(true);
        stop_.notify_all();
        thread_.join();
    }
    ThreadIdentity identity() const { return ThreadIdentity{identity_.load()}; }
    // The kernel reports the reset-on-fork flag together with the policy, so it is masked out to
    // allow comparison with plain SCHED_FIFO.
    int policy() const { return sched_getscheduler(identity_.load()) & ~SCHED_RESET_ON_FORK; }

  private:
    // Both atomics are declared before the thread so that they exist when it starts.
    std::atomic<pid_t> identity_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Restores RLIMIT_RTTIME after a test that lets the request lower it.
class SavedRtLimit {
  public:
    SavedRtLimit() { getrlimit(RLIMIT_RTTIME, &saved_); }
    // The limit is process-wide, so a lowered value would reach later tests. Raising the hard
    // limit again takes privilege (CAP_SYS_RESOURCE).
    ~SavedRtLimit() { setrlimit(RLIMIT_RTTIME, &saved_); }

  private:
    rlimit saved_{};
};

struct Bus {
    dbus_testing::PrivateBus bus;
    // Declared after bus because it is built from it; it is also destroyed first, while the bus
    // still exists.
    dbus_testing::ScopedSessionBus as_system;
    explicit Bus(dbus_testing::PrivateBus b) : bus(std::move(b)), as_system(bus, true) {}
};

// Gives null after recording the failure, since ASSERT macros cannot be used in a function that
// returns a value. Callers stop with ASSERT_TRUE(bus).
std::unique_ptr<Bus> start_bus() {
    auto bus = dbus_testing::PrivateBus::start();
    if (!bus) {
        ADD_FAILURE() << "private bus: " << bus.error();
        return nullptr;
    }
    return std::make_unique<Bus>(std::move(*bus));
}

TEST(RealtimeRequest, IdentityIsTheKernelThreadId) {
    EXPECT_EQ(current_thread_identity().tid, getpid());  // the main thread
    TargetThread other;
    EXPECT_NE(other.identity().tid, getpid());
}

TEST(RealtimeRequest, GrantedDirectlyAndReleased) {
    TargetThread target;
    // Without options the direct way is tried first, so no bus is needed here. The test process
    // must be allowed to set SCHED_FIFO.
    auto grant = request_realtime(target.identity(), 256, 48000);
    ASSERT_TRUE(grant) << grant.error();
    EXPECT_EQ(grant->service, RealtimeService::direct);
    EXPECT_EQ(grant->priority, 10);
    EXPECT_EQ(target.policy(), SCHED_FIFO);
    sched_param param{};
    sched_getparam(target.identity().tid, &param);
    EXPECT_EQ(param.sched_priority, 10);
    ASSERT_TRUE(release_realtime(*grant));
    EXPECT_EQ(target.policy(), SCHED_OTHER);
}

TEST(RealtimeRequest, GrantedThroughRealtimeKitAfterLoweringTheCpuLimit) {
    auto bus = start_bus();
    ASSERT_TRUE(bus);
    // The settings are, in order: grant the call, highest priority 5, and a CPU time limit of
    // 200000 microseconds.
    auto kit = FakeRealtimeKit::start(bus->bus.address(), {true, 5, 200000});
    ASSERT_TRUE(kit) << kit.error();
    // Saved before the limit is lifted below, so that the original value is the one restored.
    SavedRtLimit saved;
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    // Starting from no limit makes the lowering to 200000 visible in the checks below.
    ASSERT_EQ(setrlimit(RLIMIT_RTTIME, &unlimited), 0);
    TargetThread target;
    // The options turn the direct way off and leave RealtimeKit on, so the grant can come only
    // from the fake.
    auto grant = request_realtime(target.identity(), 256, 48000, {false, true});
    ASSERT_TRUE(grant) << grant.error();
    EXPECT_EQ(grant->service, RealtimeService::realtime_kit);
    EXPECT_EQ(grant->priority, 5);  // the service's maximum is below ours
    const auto calls = (*kit)->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pid, static_cast<std::uint64_t>(getpid()));
    EXPECT_EQ(calls[0].tid, static_cast<std::uint64_t>(target.identity().tid));
    EXPECT_EQ(calls[0].priority, 5u);
    rlimit now{};
    getrlimit(RLIMIT_RTTIME, &now);
    // Both the soft and the hard limit come down to the service's 200000 microseconds, that is 0.2
    // s.
    EXPECT_EQ(now.rlim_cur, 200000u);
    EXPECT_EQ(now.rlim_max, 200000u);
    EXPECT_EQ(target.policy(), SCHED_FIFO);
    ASSERT_TRUE(release_realtime(*grant));
    EXPECT_EQ(target.policy(), SCHED_OTHER);
}

TEST(RealtimeRequest, PriorityIsOursWhenTheServiceAllowsMore) {
    auto bus = start_bus();
    ASSERT_TRUE(bus);
    auto kit = FakeRealtimeKit::start(bus->bus.address(), {true, 20, 200000});
    ASSERT_TRUE(kit) << kit.error();
    SavedRtLimit saved;
    TargetThread target;
    auto grant = request_realtime(target.identity(), 256, 48000, {false, true});
    ASSERT_TRUE(grant) << grant.error();
    // The smaller of the two priorities wins: 10 against 20 gives 10, where 10 against 5 gave 5 in
    // the test before.
    EXPECT_EQ(grant->priority, 10);
    ASSERT_EQ((*kit)->calls().size(), 1u);
    EXPECT_EQ((*kit)->calls()[0].priority, 10u);
    ASSERT_TRUE(release_realtime(*grant));
}

TEST(RealtimeRequest, RefusedByTheServiceWithItsErrorText) {
    auto bus = start_bus();
    ASSERT_TRUE(bus);
    auto kit = FakeRealtimeKit::start(bus->bus.address(), {false, 5, 200000});
    ASSERT_TRUE(kit) << kit.error();
    SavedRtLimit saved;
    TargetThread target;
    auto refused = request_realtime(target.identity(), 256, 48000, {false, true});
    ASSERT_FALSE(refused);
    // The text is the service's label, then the D-Bus error name and message exactly as the fake
    // sent them.
    EXPECT_EQ(refused.error(),
              "RealtimeKit: org.freedesktop.DBus.Error.AccessDenied: Operation not permitted");
    EXPECT_EQ(target.policy(), SCHED_OTHER);
    // Both services refusing: their reasons joined in order.
    auto both = request_realtime(ThreadIdentity{0x7ffffff0}, 256, 48000);
    // The id lies above 4194304, the highest Linux allows, so the direct way finds no thread. The
    // fake refuses by its setting, whatever the id.
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error(),
              "sched_setscheduler: No such process; RealtimeKit: "
              "org.freedesktop.DBus.Error.AccessDenied: Operation not permitted");
}

TEST(RealtimeRequest, RefusedWithoutABus) {
    auto dir = std::string("/nonexistent-vantorelle-bus/socket");
    // Held for the whole test, so the request looks for the system bus at a socket that does not
    // exist.
    x11_testing::ScopedEnv no_bus("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir).c_str());
    TargetThread target;
    auto refused = request_realtime(target.identity(), 256, 48000, {false, true});
    ASSERT_FALSE(refused);
    // Only the start and the socket path are compared, since the error name and the wording
    // between them come from libdbus.
    EXPECT_TRUE(refused.error().starts_with("RealtimeKit: org.freedesktop.DBus.Error."))
        << refused.error();
    EXPECT_NE(refused.error().find("/nonexistent-vantorelle-bus/socket"), std::string::npos)
        << refused.error();
}

TEST(RealtimeRequest, FramesAndRateAreChecked) {
    TargetThread target;
    EXPECT_EQ(request_realtime(target.identity(), 0, 48000).error(),
              "buffer frames must be at least 1");
    EXPECT_EQ(request_realtime(target.identity(), 256, 7999).error(),
              "sample rate must be at least 8000 Hz, not 7999");
    // Bad arguments are turned away before any scheduling change.
    EXPECT_EQ(target.policy(), SCHED_OTHER);
    // One frame at 8000 Hz is the lowest accepted pair. The options allow only the direct way, so
    // no bus is needed.
    auto lowest = request_realtime(target.identity(), 1, 8000, {true, false});
    ASSERT_TRUE(lowest) << lowest.error();
    ASSERT_TRUE(release_realtime(*lowest));
}

}  // namespace
}  // namespace cpal
