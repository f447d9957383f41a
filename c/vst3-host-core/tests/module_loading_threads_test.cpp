/*
 * Loads and releases one module from many threads at once to show that it is entered once while
 * shared and that each entry is matched by an exit. A latch lines the threads up so that their
 * first loads collide. Results are examined only after the block holding the threads has ended,
 * since that is where they are joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "fake_module_counters.hpp"
#include "vst3_host/bundle/registry.hpp"

namespace vst3_host {
namespace {

using test::fake_bundle;
using test::fake_module;
using test::FakeModuleCounters;

TEST(ModuleLoadingThreads, ConcurrentLoadsShareOneModuleAndOneHandle) {
    FakeModuleCounters counters("FakeThreads");
    ASSERT_TRUE(counters.ok());
    const int entries = counters.entries();
    const int exits = counters.exits();
    constexpr int kThreads = 8;
    ModuleCache cache;
    // An empty slot marks a thread whose load failed. Each thread writes only the slot of its own
    // index, so the vector needs no lock, but it must not be resized while they run.
    std::vector<std::optional<ModuleHandle>> handles(kThreads);
    {
        std::latch start(kThreads);
        // Declared after the latch, so the threads are joined before the latch they wait on is
        // destroyed.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                auto handle = load_shared_module(cache, fake_bundle("FakeThreads"));
                if (handle) {
                    handles[static_cast<std::size_t>(i)] = std::move(*handle);
                }
            });
        }
    }
    for (const auto& handle : handles) {
        ASSERT_TRUE(handle.has_value());
        EXPECT_EQ(*handle, *handles[0]);
    }
    EXPECT_EQ(counters.entries(), entries + 1);
    // These were the last handles, so clearing them must leave the module once, although the cache
    // still exists.
    handles.clear();
    EXPECT_EQ(counters.exits(), exits + 1);
    EXPECT_EQ(counters.unpaired(), 0);
}

TEST(ModuleLoadingThreads, LoadsAndDropsNeverEnterTwiceWithoutLeaving) {
    FakeModuleCounters counters("FakeThreads");
    ASSERT_TRUE(counters.ok());
    const int entries = counters.entries();
    const int exits = counters.exits();
    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    ModuleCache shared_cache;
    std::atomic<int> failures{0};
    {
        std::latch start(kThreads);
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ModuleCache own_cache;
                start.arrive_and_wait();
                for (int round = 0; round < kRounds; ++round) {
                    // Shared cache, own cache, or the loader alone.
                    switch ((t + round) % 3) {
                        // Adding the thread number to the round shifts the threads against each
                        // other: in round 0, threads 0, 1 and 2 take three different routes, and
                        // each thread changes route every round. The handle dies at the end of its
                        // case, so the module may be left and entered again at any moment.
                        case 0: {
                            const auto handle =
                                load_shared_module(shared_cache, fake_bundle("FakeThreads"));
                            failures += handle.has_value() ? 0 : 1;
                            break;
                        }
                        case 1: {
                            const auto handle =
                                load_shared_module(own_cache, fake_bundle("FakeThreads"));
                            failures += handle.has_value() ? 0 : 1;
                            break;
                        }
                        default: {
                            const auto module = load_module_file(fake_module("FakeThreads"));
                            // A module that loads but has no factory counts as a failure too.
                            failures +=
                                module.has_value() && (*module)->factory() != nullptr ? 0 : 1;
                            break;
                        }
                    }
                }
            });
        }
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(counters.unpaired(), 0);
    // The exact number of entries depends on timing, so the test asks only for at least one and
    // for as many exits as entries.
    EXPECT_GT(counters.entries(), entries);
    EXPECT_EQ(counters.entries() - entries, counters.exits() - exits);
}

}  // namespace
}  // namespace vst3_host
