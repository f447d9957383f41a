/*
 * Checks the render entries across threads, first with the instance's mutex held elsewhere, then
 * with a real-time render on its own thread compared with an offline one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "instance_fixture.hpp"

namespace vst3_host {
namespace {

// The entry must return at once: the holder lets go only after it returns, so waiting for the lock
// would hang the test.
TEST(RenderThreads, RealtimeEntryIsBusyWhileAnotherThreadHoldsTheLock) {
    test::FakeInstrument fake("FakeInstrument");
    HostedInstance instance = make_hosted_instance(fake.make());
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        auto guard = instance.cell().mutex.lock();
        held.store(true);
        while (!done.load()) {
            std::this_thread::yield();
        }
    });
    // Makes sure the lock is really held before the entry is tried.
    while (!held.load()) {
        std::this_thread::yield();
    }
    fake.world().clear_calls();
    std::vector<float> left(64, 4.0f), right(64, 4.0f);
    const auto status = process_stereo_realtime(instance, left, right, {}, {}, {});
    // Comes before the assertions, as a failed one returns early and would destroy a thread not
    // yet joined.
    done.store(true);
    holder.join();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ProcessStatus::Busy);
    EXPECT_EQ(left[0], 4.0f);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(RenderThreads, OfflineAndRealtimeThreadsRenderTheSameNotes) {
    test::FakeInstrument fake("FakeInstrument");
    HostedInstance instance = make_hosted_instance(fake.make());
    const NoteInput notes[] = {test::note_on(100, 60), test::note_off(400, 60)};
    StereoProcessContext context;
    context.notes = notes;
    std::vector<float> rt_l(512), rt_r(512);
    std::expected<ProcessStatus, HostError> status = ProcessStatus::Busy;
    std::thread audio(
        [&] { status = process_stereo_realtime(instance, rt_l, rt_r, {}, {}, context); });
    // Joining first makes the status and buffers readable here without a lock.
    audio.join();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ProcessStatus::Processed);
    std::vector<float> off_l(512), off_r(512);
    ASSERT_TRUE(process_stereo(instance, off_l, off_r, context));
    EXPECT_EQ(rt_l, off_l);
    EXPECT_EQ(rt_l[99], 0.0f);
    EXPECT_EQ(rt_l[100], 0.25f);
    EXPECT_EQ(rt_l[399], 0.25f);
    EXPECT_EQ(rt_l[400], 0.0f);
}

}  // namespace
}  // namespace vst3_host
