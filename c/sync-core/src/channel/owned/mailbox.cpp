/*
 * Moves ownership of boxed values between two threads through one atomic pointer for the newest
 * value and an array of slots for those coming back. Both sides take pointers by atomic exchange,
 * so a value ends up with exactly one of them. The consumer side claims a slot before it takes a
 * value, and the slot opens again only after that value is destroyed, or at once if there was
 * nothing to take.
 */
#include "sync/channel/owned/mailbox.hpp"

#include <algorithm>

namespace sync_core {

std::size_t mailbox_slot_count(std::size_t requested) noexcept {
    return requested == 0 ? kDefaultMailboxSlots : std::min(requested, kMaxMailboxSlots);
}

namespace detail {

struct MailboxCore::Slot {
    std::atomic<void*> retired{nullptr};
    // Bit j set: freeing the retired value frees slot j. Written by the
    // consumer before it publishes the retired value with a release store.
    std::atomic<std::uint64_t> release_mask{0};
    std::atomic<std::uint8_t> busy{0};
};

MailboxCore::MailboxCore(std::size_t requested_slots, Destroy destroy)
    : slots_(std::make_unique<Slot[]>(mailbox_slot_count(requested_slots))),
      count_(mailbox_slot_count(requested_slots)),
      destroy_(destroy) {}

MailboxCore::~MailboxCore() {
    if (void* newest = newest_.exchange(nullptr, std::memory_order_acq_rel)) destroy_(newest);
    collect_retired();
}

void MailboxCore::publish(void* value) noexcept {
    if (void* old = newest_.exchange(value, std::memory_order_acq_rel)) destroy_(old);
}

std::size_t MailboxCore::collect_retired() noexcept {
    std::size_t freed = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        void* value = slots_[i].retired.exchange(nullptr, std::memory_order_acq_rel);
        if (value == nullptr) continue;
        // Relaxed is enough here: the mask was stored before the pointer that the acquiring
        // exchange above has just read.
        const std::uint64_t mask = slots_[i].release_mask.load(std::memory_order_relaxed);
        destroy_(value);
        // Slots open only after the value is destroyed. A mask of 4 (binary 100) clears the busy
        // flag of slot 2 alone.
        for (std::size_t j = 0; j < count_; ++j) {
            if ((mask >> j) & 1u) slots_[j].busy.store(0, std::memory_order_release);
        }
        ++freed;
    }
    return freed;
}

bool MailboxCore::closed() const noexcept {
    return closed_.load(std::memory_order_acquire) != 0;
}

std::optional<MailboxCore::Claim> MailboxCore::lease_newest() noexcept {
    if (closed()) return std::nullopt;
    for (std::size_t i = 0; i < count_; ++i) {
        std::uint8_t expected = 0;
        // The slot comes first because a value taken while all slots were busy would have nowhere
        // to retire. The acquire pairs with the release store in `collect_retired`.
        if (!slots_[i].busy.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                    std::memory_order_relaxed)) {
            continue;
        }
        void* value = newest_.exchange(nullptr, std::memory_order_acq_rel);
        if (value == nullptr) {
            // Nothing new: the slot is the consumer's to give back.
            slots_[i].busy.store(0, std::memory_order_release);
            return std::nullopt;
        }
        return Claim{value, i};
    }
    // Every slot is busy. `newest_` was not touched, so its value waits for a later call or for a
    // newer one to replace it.
    return std::nullopt;
}

void MailboxCore::release_mailbox_lease(std::size_t slot, std::uint64_t mask,
                                        void* value) noexcept {
    slots_[slot].release_mask.store(mask, std::memory_order_relaxed);
    // Must stay the last step: from this store on the producer may free the value, and it reads
    // the mask written above.
    slots_[slot].retired.store(value, std::memory_order_release);
}

void MailboxCore::close() noexcept {
    closed_.store(1, std::memory_order_release);
}

std::size_t MailboxCore::busy_slots() const noexcept {
    std::size_t busy = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (slots_[i].busy.load(std::memory_order_acquire) != 0) ++busy;
    }
    return busy;
}

}  // namespace detail
}  // namespace sync_core
