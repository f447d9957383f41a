// Stress runs of both channels across real threads; run under
// ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "sync/channel/owned/mailbox.hpp"
#include "sync/channel/spsc/ring.hpp"

namespace sync_core {
namespace {

constexpr std::size_t kValues = 20000;

// A fault that stalls a channel fails the test instead of hanging it.
bool out_of_time(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start > std::chrono::seconds(60);
}

// Per value: how often it was freed, whether the consumer holds it now, and
// how often it was freed while held.
struct Ledger {
    // Atomics can be neither copied nor moved, so both vectors get their full size here and must
    // not be resized later.
    std::vector<std::atomic<int>> frees = std::vector<std::atomic<int>>(kValues);
    std::vector<std::atomic<int>> leased = std::vector<std::atomic<int>>(kValues);
    std::atomic<int> freed_while_leased{0};
};

// Reports its own destruction to the ledger, which therefore has to outlive every value.
struct Counted {
    std::size_t id;
    std::uint64_t payload;
    Ledger* ledger;
    ~Counted() {
        if (ledger->leased[id].load(std::memory_order_relaxed) != 0)
            ledger->freed_while_leased.fetch_add(1);
        ledger->frees[id].fetch_add(1);
    }
};

// The product wraps modulo 2^64. The factor is odd, so different ids give different payloads, and
// a payload read under the wrong id is noticed.
std::uint64_t payload_of(std::size_t id) {
    return static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull;
}

TEST(MailboxThreads, CountedValuesAreFreedOnceAndNeverWhileLeased) {
    // Declared before the mailbox handles so that it is destroyed after them and after any value
    // they still hold.
    Ledger ledger;
    // The consumer briefly holds two leases while it swaps, which leaves two of the four slots for
    // retired values. If these fill up, leasing yields nothing until the producer collects.
    auto [producer, consumer] = new_owned_mailbox<Counted>(4);
    std::atomic<bool> consumer_done{false};
    std::atomic<int> bad_payloads{0}, out_of_order{0};
    std::size_t collected = 0;

    std::thread producing([&, producer = producer]() mutable {
        for (std::size_t id = 0; id < kValues; ++id) {
            producer.publish(std::unique_ptr<Counted>(new Counted{id, payload_of(id), &ledger}));
            if (id % 3 == 0) collected += producer.collect_retired();
            if (id % 64 == 0) std::this_thread::yield();
        }
        // Collecting must go on after the last publish: the consumer may still need a free slot to
        // lease the final value.
        while (!consumer_done.load()) {
            collected += producer.collect_retired();
            std::this_thread::yield();
        }
        // The consumer sets its flag after ending its last lease, so this sweep catches a value
        // retired after the loop's last one.
        collected += producer.collect_retired();
    });
    std::atomic<bool> stalled{false};
    std::size_t leases = 0;
    std::thread consuming([&, consumer = std::move(consumer)]() mutable {
        const auto start = std::chrono::steady_clock::now();
        std::optional<Lease<Counted>> current;
        std::size_t last = 0;
        bool any = false;
        // Ids may be skipped when a newer value replaces them, but nothing replaces the last one,
        // so waiting for it ends the run.
        while (!(any && last == kValues - 1)) {
            if (out_of_time(start)) {
                stalled.store(true);
                break;
            }
            auto lease = consumer.lease_newest();
            if (!lease) {
                std::this_thread::yield();
                continue;
            }
            const std::size_t id = (*lease)->id;
            ledger.leased[id].store(1, std::memory_order_relaxed);
            if ((*lease)->payload != payload_of(id)) bad_payloads.fetch_add(1);
            // `any` exempts the first lease, where id 0 against the initial `last` of 0 would
            // count as out of order.
            if (any && id <= last) out_of_order.fetch_add(1);
            // The mark must be cleared before the assignment below: that assignment retires the
            // old value, and the producer may free it at once, which would count as freed while
            // leased.
            if (current) ledger.leased[(*current)->id].store(0, std::memory_order_relaxed);
            current = std::move(lease);
            last = id;
            leases += 1;
            any = true;
        }
        if (current) ledger.leased[(*current)->id].store(0, std::memory_order_relaxed);
        current.reset();
        consumer_done.store(true);
    });
    producing.join();
    consuming.join();

    ASSERT_FALSE(stalled.load()) << "the consumer never saw the last value";
    EXPECT_EQ(bad_payloads.load(), 0);
    EXPECT_EQ(out_of_order.load(), 0);
    EXPECT_EQ(ledger.freed_while_leased.load(), 0);
    // Every leased value went back through its slot; the others were freed
    // by the publication that replaced them.
    EXPECT_EQ(collected, leases);
    // The consumer handle was moved into the thread's closure and is gone with it; the outer one
    // is empty.
    EXPECT_TRUE(producer.closed());
    std::size_t once = 0;
    // Counts the values freed exactly once, so a leaked value and one freed twice both lower the
    // total.
    for (std::size_t id = 0; id < kValues; ++id) once += ledger.frees[id].load() == 1 ? 1 : 0;
    EXPECT_EQ(once, kValues);
}

// Stores n with its low byte first, then a check byte and the source. For n = 300 the bytes are
// 44, 1, 0, 0, 52 and the source, as 300 * 7 = 2100 leaves 52 in one byte.
RingEntry numbered(std::uint8_t source, std::uint32_t n) {
    return {static_cast<std::uint8_t>(n),       static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24),
            static_cast<std::uint8_t>(n * 7),   source};
}

// Two producer handles contend for the one producer end; the consumer pops in
// varying amounts. Each source's entries arrive whole, once and in order.
TEST(RingThreads, TheRingLosesAndReordersNothing) {
    constexpr std::uint32_t kPerSource = 50000;
    auto [producer, consumer] = new_spsc_ring(32);
    std::atomic<bool> stop{false};
    auto produce = [&stop](RingProducer ring, std::uint8_t source) {
        std::uint32_t next = 0;
        std::size_t batch = 1;
        while (next < kPerSource && !stop.load(std::memory_order_relaxed)) {
            const std::size_t n = std::min<std::size_t>(batch, kPerSource - next);
            RingEntry entries[7];
            for (std::size_t k = 0; k < n; ++k)
                entries[k] = numbered(source, next + static_cast<std::uint32_t>(k));
            const std::size_t pushed = ring_push(ring, std::span(entries, n));
            // Either the batch did not fit or the other producer was inside the push. No entry
            // went in, so `next` stays and the same numbers are tried again.
            if (pushed == 0) {
                std::this_thread::yield();
            } else {
                next += static_cast<std::uint32_t>(pushed);
            }
            // Cycles through 1 to 7 even after a refused push, so a retry may come with another
            // batch size.
            batch = batch % 7 + 1;
        }
    };
    std::thread a(produce, producer, std::uint8_t{0});
    std::thread b(produce, producer, std::uint8_t{1});
    std::uint32_t expected[2] = {0, 0};
    int damaged = 0, misordered = 0;
    std::size_t want = 1;
    const auto start = std::chrono::steady_clock::now();
    bool stalled = false;
    while (expected[0] + expected[1] < 2 * kPerSource) {
        if (out_of_time(start)) {
            stalled = true;
            // Lets the producers leave their loops; with nobody popping they would find the ring
            // full forever and the joins would hang.
            stop.store(true);
            break;
        }
        RingEntry out[16];
        const std::size_t n = ring_pop(consumer, std::span(out, want));
        want = want % 16 + 1;
        if (n == 0) std::this_thread::yield();
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t source = out[k][5];
            // Checked first because `source` indexes `expected`, which has two elements.
            if (source > 1) {
                ++damaged;
                continue;
            }
            // The top byte is made unsigned before the shift, as a shift by 24 in plain int could
            // reach the sign bit.
            const std::uint32_t value = out[k][0] | (out[k][1] << 8) | (out[k][2] << 16) |
                                        (static_cast<std::uint32_t>(out[k][3]) << 24);
            if (out[k][4] != static_cast<std::uint8_t>(value * 7)) ++damaged;
            if (value != expected[source]) ++misordered;
            // Continues from the value actually seen, so a single gap counts once and not for
            // every later entry.
            expected[source] = value + 1;
        }
    }
    a.join();
    b.join();
    EXPECT_FALSE(stalled);
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(misordered, 0);
    RingEntry rest[4];
    // All expected entries have been popped and both producers have ended, so anything left here
    // would be a surplus entry.
    EXPECT_EQ(ring_pop(consumer, rest), 0u);
}

}  // namespace
}  // namespace sync_core
