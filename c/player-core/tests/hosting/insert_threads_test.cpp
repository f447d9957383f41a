/*
 * Holds a plug-in instance's lock on a second thread while a processor that may not block tries to
 * use it. The processor must return success with the chunk unchanged, no plug-in call and no
 * fault. Once the lock is free, the next chunk delivers the missed note at offset 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_plugin.hpp"
#include "player/hosting/insert.hpp"

namespace player {
namespace {

TEST(InsertThreads, ABusyInstanceKeepsTheChunkAndHearsTheNotesNextTime) {
    test::FakePlugin fake;
    auto bypass = std::make_shared<std::atomic<bool>>(false);
    auto fault = std::make_shared<std::atomic<bool>>(false);
    // The test keeps its own handle to the instance so that the holder thread can lock the cell
    // the processor uses.
    vst3_host::HostedInstance instance = fake.instance();
    auto insert = new_insert_processor(instance, 48000.0, bypass, fault, false);

    // `held` makes the test wait until the lock is really taken, and `done` keeps it taken until
    // process has returned. The busy path is thus met on every run, without sleeping.
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        auto guard = instance.cell().mutex.lock();
        held.store(true);
        while (!done.load()) std::this_thread::yield();
    });
    while (!held.load()) std::this_thread::yield();

    InsertEventBlock block;
    block.present = 1;
    push_block_event(block, BlockEvent{30, 0, kBlockNoteOn, 60, 127});
    std::vector<float> left(256, 0.5f), right(256, 0.5f);
    // The result is checked only after the join. A failed ASSERT returns at once, and destroying a
    // thread that is still joinable would end the whole program.
    const auto busy = insert->process(block, left, right);
    done.store(true);
    holder.join();
    ASSERT_TRUE(busy);
    EXPECT_EQ(left, std::vector<float>(256, 0.5f));
    EXPECT_TRUE(fake.process_calls().empty());
    EXPECT_FALSE(fault->load());

    // This block carries no events. The note heard below was pushed at frame 30 of the busy chunk
    // and moved to 0.
    InsertEventBlock empty;
    ASSERT_TRUE(insert->process(empty, left, right));
    EXPECT_EQ(fake.process_events(), std::vector<std::string>{"on:60@0"});
}

}  // namespace
}  // namespace player
