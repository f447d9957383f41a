// Blocking channels across two threads: one sender, one receiver, values of
// 8 bytes. BM_ChannelHandOver/<capacity> reports the time per value sent and
// received (0 is a rendezvous: each send waits for the receiver).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>

#include "sync/channel/bounded.hpp"

namespace {

using namespace sync_core;

// Each iteration builds a fresh channel, moves its sending end into a thread that pushes 10,000
// integers, and drains it on the benchmark thread until the channel reports that nothing more will
// come. The unbounded benchmark repeats the same exchange with a channel that takes no capacity.
// Channel and thread creation fall inside the timed region, so their cost is spread over the
// 10,000 values.
void BM_ChannelHandOver(benchmark::State& state) {
    const auto capacity = static_cast<std::size_t>(state.range(0));
    constexpr std::int64_t kBatch = 10000;
    for (auto _ : state) {
        auto [tx, rx] = new_bounded_channel<std::uint64_t>(capacity);
        // The closure takes ownership of the sending end, so it is destroyed when the thread
        // finishes. That is what ends the recv loop below; a sender kept alive in this scope would
        // leave recv waiting and join unreached.
        std::thread sender([tx = std::move(tx)]() mutable {
            for (std::int64_t i = 0; i < kBatch; ++i)
                if (!tx.send(static_cast<std::uint64_t>(i))) return;
        });
        std::uint64_t sum = 0;
        while (auto v = rx.recv()) sum += *v;
        sender.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The inverted rate is seconds per value, which the console prints with an SI suffix: 10,000
    // values in 1 ms give 1e-7, shown as 100n.
    state.counters["ns_per_value"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBatch),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall time is needed because the work is split over two threads, and CPU time of the benchmark
// thread would miss the sender and the waits.
BENCHMARK(BM_ChannelHandOver)->Arg(0)->Arg(1)->Arg(8)->Arg(1024)->UseRealTime();

void BM_UnboundedChannelHandOver(benchmark::State& state) {
    constexpr std::int64_t kBatch = 10000;
    for (auto _ : state) {
        auto [tx, rx] = new_unbounded_channel<std::uint64_t>();
        std::thread sender([tx = std::move(tx)]() mutable {
            for (std::int64_t i = 0; i < kBatch; ++i)
                if (!tx.send(static_cast<std::uint64_t>(i))) return;
        });
        std::uint64_t sum = 0;
        while (auto v = rx.recv()) sum += *v;
        sender.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["ns_per_value"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBatch),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnboundedChannelHandOver)->UseRealTime();

}  // namespace
