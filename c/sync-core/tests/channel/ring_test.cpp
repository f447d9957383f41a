/*
 * Exercises a bounded ring with a producer and a consumer handle: its capacity, the refusal of
 * batches that do not fit, order across the wrap, and status values passed from consumer to
 * producer. Numbered entries make a lost, repeated or reordered one visible when popped.
 */
#include "sync/channel/spsc/ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sync_core {
namespace {

// Spreads n over four bytes, lowest first, so distinct numbers give distinct entries: 1000 gives
// 0xE8, 0x03, 0, 0 before the two fixed bytes.
RingEntry entry(std::uint32_t n) {
    return {static_cast<std::uint8_t>(n),
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 24),
            0xA5,
            0x5A};
}

std::vector<RingEntry> entries(std::uint32_t first, std::size_t count) {
    std::vector<RingEntry> out;
    for (std::size_t k = 0; k < count; ++k)
        out.push_back(entry(first + static_cast<std::uint32_t>(k)));
    return out;
}

TEST(SpscRing, CapacityIsAPowerOfTwo) {
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {0, 1}, {1, 1}, {5, 8}, {32, 32}, {33, 64}};
    for (const auto& [requested, capacity] : cases) {
        auto [producer, consumer] = new_spsc_ring(requested);
        EXPECT_EQ(producer.capacity(), capacity) << requested;
        EXPECT_EQ(consumer.capacity(), capacity) << requested;
    }
}

TEST(SpscRing, PushesAllOrNothing) {
    struct Case {
        std::size_t held;
        std::size_t pushing;
        std::size_t pushed;
    };
    // All 32 places are usable: 31 held plus 1 fits, while 31 plus 2 is refused whole rather than
    // cut to 1.
    const std::vector<Case> cases = {{31, 1, 1}, {31, 2, 0},   {0, 32, 32}, {0, 33, 0},
                                     {32, 1, 0}, {16, 16, 16}, {16, 17, 0}};
    for (const Case& c : cases) {
        auto [producer, consumer] = new_spsc_ring(32);
        ASSERT_EQ(ring_push(producer, entries(0, c.held)), c.held);
        EXPECT_EQ(ring_push(producer, entries(1000, c.pushing)), c.pushed)
            << c.held << " held, " << c.pushing << " pushed";
        // Larger than the ring, so one pop drains it and shows that a refused batch left nothing
        // behind.
        std::vector<RingEntry> out(64);
        EXPECT_EQ(ring_pop(consumer, out), c.held + c.pushed);
    }
}

TEST(SpscRing, PopsInPushOrderAcrossTheWrap) {
    auto [producer, consumer] = new_spsc_ring(8);
    std::uint32_t next_in = 0, next_out = 0;
    std::vector<RingEntry> out(8);
    // Batches of 5 pushed and popped in 3s wrap the index mask many times.
    for (int round = 0; round < 40; ++round) {
        // A refused batch leaves next_in alone, so the same numbers are tried again and the
        // sequence has no gap. In the third round 4 are held, and 5 more would exceed 8.
        if (ring_push(producer, entries(next_in, 5)) == 5) next_in += 5;
        const std::size_t n = ring_pop(consumer, std::span(out).first(3));
        for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(out[k], entry(next_out++));
    }
    while (const std::size_t n = ring_pop(consumer, out)) {
        for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(out[k], entry(next_out++));
    }
    EXPECT_EQ(next_out, next_in);
    EXPECT_GT(next_in, 40u);
    EXPECT_EQ(ring_pop(consumer, out), 0u);
}

TEST(SpscRing, StatusFieldsAreReadThroughTheProducer) {
    auto [producer, consumer] = new_spsc_ring(32);
    EXPECT_EQ(producer.status_position_beats(), 0.0);
    EXPECT_EQ(producer.status_job(), 0u);
    write_ring_status(consumer, 12.75, 9);
    RingProducer copy = producer;
    EXPECT_EQ(copy.status_position_beats(), 12.75);
    EXPECT_EQ(copy.status_job(), 9u);
}

}  // namespace
}  // namespace sync_core
