/*
 * Follows values through an owned mailbox, from a producer handle to a consumer handle and back to
 * be freed. A published value waits as the newest until the consumer leases it into a slot; when
 * the lease ends, the value stays in that slot until the producer collects it. Values that log
 * their id on destruction show when, and in which order, they were freed.
 */
#include "sync/channel/owned/mailbox.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace sync_core {
namespace {

// A value that notes in a log when it is freed.
struct Noted {
    int id = 0;
    std::vector<int>* freed = nullptr;
    // Dereferences the log unchecked, so `freed` must be set before a value dies and the log must
    // outlive it.
    ~Noted() { freed->push_back(id); }
};

// Declared first in the tests that use it, so it is destroyed after the mailbox and leases whose
// values still write to its log.
struct Fixture {
    std::vector<int> freed;
    std::unique_ptr<Noted> make(int id) {
        auto value = std::make_unique<Noted>();
        value->id = id;
        value->freed = &freed;
        return value;
    }
};

TEST(OwnedMailbox, SlotCounts) {
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {0, 8}, {1, 1}, {4, 4}, {63, 63}, {64, 64}, {65, 64}, {100000, 64}};
    for (const auto& [requested, slots] : cases) {
        EXPECT_EQ(mailbox_slot_count(requested), slots) << requested;
        auto [producer, consumer] = new_owned_mailbox<int>(requested);
        EXPECT_EQ(producer.slot_count(), slots) << requested;
    }
}

TEST(OwnedMailbox, NothingPublishedLeasesNothingAndLeavesEverySlotFree) {
    auto [producer, consumer] = new_owned_mailbox<int>(4);
    // Six tries exceed the four slots, so a failed lease that kept its slot would show up in the
    // busy count.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(consumer.lease_newest());
    EXPECT_EQ(producer.busy_slots(), 0u);
    EXPECT_EQ(producer.collect_retired(), 0u);
}

TEST(OwnedMailbox, OnlyTheNewestOfThreeUntakenPublicationsIsLeased) {
    Fixture f;
    auto [producer, consumer] = new_owned_mailbox<Noted>(4);
    producer.publish(f.make(1));
    EXPECT_TRUE(f.freed.empty());
    producer.publish(f.make(2));
    // Value 1 was never leased, so publishing its successor frees it at once, without a collect.
    EXPECT_EQ(f.freed, std::vector<int>({1}));
    producer.publish(f.make(3));
    EXPECT_EQ(f.freed, std::vector<int>({1, 2}));
    auto lease = consumer.lease_newest();
    ASSERT_TRUE(lease);
    EXPECT_EQ((*lease)->id, 3);
    EXPECT_EQ(lease->slot(), 0u);
    EXPECT_FALSE(consumer.lease_newest());
    EXPECT_EQ(producer.busy_slots(), 1u);
}

// The consumer holds one value and three retired ones wait for the producer.
TEST(OwnedMailbox, FourBusySlotsBlockLeasingUntilOneIsCollected) {
    Fixture f;
    auto [producer, consumer] = new_owned_mailbox<Noted>(4);
    std::optional<Lease<Noted>> current;
    for (int id = 1; id <= 4; ++id) {
        producer.publish(f.make(id));
        auto lease = consumer.lease_newest();
        ASSERT_TRUE(lease) << id;
        // The new lease is taken while the old one is still held, so each round needs another
        // slot: ids 1 to 4 land in slots 0 to 3.
        EXPECT_EQ(lease->slot(), static_cast<std::size_t>(id - 1));
        current = std::move(lease);  // retires the previous value into its slot
    }
    EXPECT_TRUE(f.freed.empty()) << "the consumer never frees";
    EXPECT_EQ(producer.busy_slots(), 4u);
    producer.publish(f.make(5));
    EXPECT_FALSE(consumer.lease_newest());
    EXPECT_EQ((*current)->id, 4);
    EXPECT_TRUE(f.freed.empty()) << "the waiting value stays newest";

    // Slots 0 to 2 hold retired values; slot 3 stays busy because value 4 is still leased.
    EXPECT_EQ(producer.collect_retired(), 3u);
    EXPECT_EQ(f.freed, std::vector<int>({1, 2, 3}));
    EXPECT_EQ(producer.busy_slots(), 1u);
    auto next = consumer.lease_newest();
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)->id, 5);
    EXPECT_EQ(next->slot(), 0u);
    current = std::move(next);
    EXPECT_EQ(producer.collect_retired(), 1u);
    EXPECT_EQ(f.freed, std::vector<int>({1, 2, 3, 4}));
}

TEST(OwnedMailbox, ALeaseRetiresWhenItEndsAndIsFreedByTheProducer) {
    Fixture f;
    auto [producer, consumer] = new_owned_mailbox<Noted>(2);
    producer.publish(f.make(7));
    {
        auto lease = consumer.lease_newest();
        ASSERT_TRUE(lease);
        EXPECT_EQ(producer.collect_retired(), 0u) << "a leased value is not retired";
    }
    EXPECT_TRUE(f.freed.empty());
    // A slot stays busy until the collect, not just until the lease ends.
    EXPECT_EQ(producer.busy_slots(), 1u);
    EXPECT_EQ(producer.collect_retired(), 1u);
    EXPECT_EQ(f.freed, std::vector<int>({7}));
    EXPECT_EQ(producer.busy_slots(), 0u);
}

TEST(OwnedMailbox, ADroppedConsumerShowsAsClosedAndTheLastHandleFreesWhatIsLeft) {
    Fixture f;
    {
        auto [producer, consumer] = new_owned_mailbox<Noted>(4);
        EXPECT_FALSE(producer.closed());
        producer.publish(f.make(1));
        std::optional<Lease<Noted>> lease = consumer.lease_newest();
        ASSERT_TRUE(lease);
        producer.publish(f.make(2));
        { auto gone = std::move(consumer); }
        EXPECT_TRUE(producer.closed());
        lease.reset();  // retires value 1 into its slot
        EXPECT_TRUE(f.freed.empty());
        EXPECT_EQ(producer.collect_retired(), 1u);
        EXPECT_EQ(f.freed, std::vector<int>({1}));
    }
    // Value 2 was still waiting unleased, so it went with the mailbox when the producer left the
    // scope.
    EXPECT_EQ(f.freed, std::vector<int>({1, 2}));
}

TEST(OwnedMailbox, ALeaseOutlivingBothHandlesFreesItsValueLast) {
    Fixture f;
    // Declared outside the inner scope so that it alone keeps value 1 alive once both handles are
    // gone.
    std::optional<Lease<Noted>> lease;
    {
        auto [producer, consumer] = new_owned_mailbox<Noted>(4);
        producer.publish(f.make(1));
        lease = consumer.lease_newest();
        ASSERT_TRUE(lease);
    }
    EXPECT_TRUE(f.freed.empty());
    lease.reset();
    EXPECT_EQ(f.freed, std::vector<int>({1}));
}

}  // namespace
}  // namespace sync_core
