// The controller performs edits on its own thread while renders take them
// without waiting: every render sees values in the order performed, and the
// last edit reaches the plug-in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "conduit_reading.hpp"
#include "vst3/vst3.hpp"
#include "vst3_host/runtime/automation.hpp"

namespace vst3_host {
namespace {

using namespace vst3;

TEST(ConduitThreads, EditsFromTheControllerThreadArriveInOrderWithTheLastOne) {
    constexpr int kEdits = 3000;
    HostComponentHandler* handler = HostComponentHandler::create();
    InputParameterChanges* changes = InputParameterChanges::create();
    EditDrain drain;
    const LaneSet lanes;
    std::atomic<bool> done{false};
    std::thread controller([&] {
        for (int i = 1; i <= kEdits; ++i) {
            handler->performEdit(1, static_cast<double>(i) / kEdits);
            if (i % 64 == 0) {
                std::this_thread::yield();
            }
        }
        done.store(true, std::memory_order_release);
    });
    double last = 0.0;
    bool ordered = true;
    // Bounded: the controller finishes long before, and once it has, one
    // more render takes what is left.
    for (int render = 0; render < 10'000'000 && last < 1.0; ++render) {
        const bool finished = done.load(std::memory_order_acquire);
        ASSERT_TRUE(changes->clear());
        drain.take(*handler);
        ASSERT_TRUE(place_edits(*changes, drain, lanes, {}, 512, 0));
        for (const testing::ReadQueue& queue : testing::read_changes(*changes)) {
            ASSERT_EQ(queue.id, 1u);
            ASSERT_EQ(queue.points.size(), 1u);
            ordered = ordered && queue.points[0].second > last;
            last = queue.points[0].second;
        }
        if (finished && last < 1.0) {
            // Everything was queued before `done`: one more take gets it.
            drain.take(*handler);
            ASSERT_TRUE(changes->clear());
            ASSERT_TRUE(place_edits(*changes, drain, lanes, {}, 512, 0));
            const auto queues = testing::read_changes(*changes);
            ASSERT_EQ(queues.size(), 1u);
            last = queues[0].points[0].second;
            break;
        }
        std::this_thread::yield();
    }
    controller.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, 1.0);
    changes->release();
    handler->release();
}

}  // namespace
}  // namespace vst3_host
