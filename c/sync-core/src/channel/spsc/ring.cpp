/*
 * Carries fixed-size records from one thread to another through a power-of-two buffer indexed by
 * two counters that only grow. The pushing end writes entries and then advances `tail`; the
 * popping end copies them out and then advances `head`, so each end sees only finished work of the
 * other. A busy flag at each end turns away an overlapping call.
 */
#include "sync/channel/spsc/ring.hpp"

#include <algorithm>
#include <bit>

namespace sync_core {
namespace detail {

// A request of 5 gives 8 entries and mask 7; a request of 0 gives 1 entry and mask 0. `mask` can
// read `capacity` because that member is declared, and so initialized, before it.
RingShared::RingShared(std::size_t requested)
    : buffer(std::make_unique<RingEntry[]>(std::bit_ceil(std::max<std::size_t>(requested, 1)))),
      capacity(std::bit_ceil(std::max<std::size_t>(requested, 1))),
      mask(static_cast<std::uint64_t>(capacity) - 1) {}

}  // namespace detail

std::pair<RingProducer, RingConsumer> new_spsc_ring(std::size_t capacity) {
    auto shared = std::make_shared<detail::RingShared>(capacity);
    return {RingProducer(shared), RingConsumer(shared)};
}

double RingProducer::status_position_beats() const noexcept {
    return shared_->status_beats.load(std::memory_order_relaxed);
}

std::uint64_t RingProducer::status_job() const noexcept {
    return shared_->status_job.load(std::memory_order_relaxed);
}

std::size_t ring_push(RingProducer& producer, std::span<const RingEntry> entries) noexcept {
    detail::RingShared& ring = *producer.shared_;
    if (ring.producer_busy.exchange(1, std::memory_order_acquire) != 0) return 0;
    const std::uint64_t tail = ring.tail.load(std::memory_order_relaxed);
    const std::uint64_t head = ring.head.load(std::memory_order_acquire);
    // With capacity 32, tail 40 and head 10, 30 entries are held and 2 are free: a push of 3
    // writes nothing, while a push of 2 starts at index 40 & 31 = 8.
    const std::uint64_t free = ring.capacity - (tail - head);
    std::size_t pushed = 0;
    if (entries.size() <= free) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            ring.buffer[(tail + k) & ring.mask] = entries[k];
        }
        pushed = entries.size();
        // The release makes the copied entries visible to a consumer that acquires this tail, so
        // it must follow the loop.
        ring.tail.store(tail + pushed, std::memory_order_release);
    }
    ring.producer_busy.store(0, std::memory_order_release);
    return pushed;
}

std::size_t ring_pop(RingConsumer& consumer, std::span<RingEntry> out) noexcept {
    detail::RingShared& ring = *consumer.shared_;
    if (ring.consumer_busy.exchange(1, std::memory_order_acquire) != 0) return 0;
    const std::uint64_t head = ring.head.load(std::memory_order_relaxed);
    const std::uint64_t tail = ring.tail.load(std::memory_order_acquire);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(tail - head, out.size()));
    for (std::size_t k = 0; k < n; ++k) out[k] = ring.buffer[(head + k) & ring.mask];
    // Hands the places back for overwriting, so it must follow the copy out.
    ring.head.store(head + n, std::memory_order_release);
    ring.consumer_busy.store(0, std::memory_order_release);
    return n;
}

void write_ring_status(RingConsumer& consumer, double position_beats, std::uint64_t job) noexcept {
    consumer.shared_->status_beats.store(position_beats, std::memory_order_relaxed);
    consumer.shared_->status_job.store(job, std::memory_order_relaxed);
}

}  // namespace sync_core
