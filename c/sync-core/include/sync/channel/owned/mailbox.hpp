#pragma once
// The owned mailbox: one producer hands boxed values to one real-time
// consumer, and every value the consumer stops using travels back to be freed
// by the producer, so the consumer never frees memory.
//
// A value passes: published (newest) -> leased by the consumer (its slot is
// busy) -> retired into its slot when the lease ends -> freed by the
// producer's `collect_retired` (the slot is free again). A value published
// over one the consumer never took is freed by `publish` at once.
//
// Threads: the producer side (`publish`, `collect_retired`, `closed`) is used
// by one thread at a time; handles may be copied to hand that role on. The
// consumer side (`lease_newest` and dropping a `Lease`) belongs to one thread,
// normally the audio thread: it never locks, waits, allocates or frees.
// Values still held when the last handle goes are freed with it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace sync_core {

inline constexpr std::size_t kMaxMailboxSlots = 64;
inline constexpr std::size_t kDefaultMailboxSlots = 8;

// min(requested, 64); a request of 0 gives 8.
std::size_t mailbox_slot_count(std::size_t requested) noexcept;

namespace detail {

// The shared record behind the typed handles; values are opaque pointers
// freed through `destroy`.
class MailboxCore {
  public:
    using Destroy = void (*)(void*) noexcept;

    MailboxCore(std::size_t requested_slots, Destroy destroy);
    ~MailboxCore();
    MailboxCore(const MailboxCore&) = delete;
    MailboxCore& operator=(const MailboxCore&) = delete;

    // Producer.
    void publish(void* value) noexcept;
    std::size_t collect_retired() noexcept;
    bool closed() const noexcept;

    // Consumer.
    struct Claim {
        void* value = nullptr;
        std::size_t slot = 0;
    };
    std::optional<Claim> lease_newest() noexcept;
    void release_mailbox_lease(std::size_t slot, std::uint64_t mask, void* value) noexcept;
    void close() noexcept;

    std::size_t slot_count() const noexcept { return count_; }
    // Slots claimed by a lease or holding a retired value; for inspection.
    std::size_t busy_slots() const noexcept;

  private:
    struct Slot;
    std::unique_ptr<Slot[]> slots_;
    std::size_t count_ = 0;
    std::atomic<void*> newest_{nullptr};  // published, not taken yet
    std::atomic<std::uint8_t> closed_{0};
    Destroy destroy_;
};

}  // namespace detail

template <class T>
class MailboxConsumer;

// The consumer's hold on one value. Ending the lease (destruction or
// assignment) retires the value into its slot; it is freed later by the
// producer. A lease always holds its value (a moved-from lease holds none and
// may only be destroyed or assigned).
template <class T>
class Lease {
  public:
    Lease(Lease&& other) noexcept
        : mailbox_(std::move(other.mailbox_)), value_(other.value_), slot_(other.slot_) {
        other.value_ = nullptr;
    }
    Lease& operator=(Lease&& other) noexcept {
        if (this != &other) {
            end();
            mailbox_ = std::move(other.mailbox_);
            value_ = other.value_;
            slot_ = other.slot_;
            other.value_ = nullptr;
        }
        return *this;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { end(); }

    T& value() noexcept { return *value_; }
    const T& value() const noexcept { return *value_; }
    T* operator->() noexcept { return value_; }
    const T* operator->() const noexcept { return value_; }
    T& operator*() noexcept { return *value_; }
    const T& operator*() const noexcept { return *value_; }
    std::size_t slot() const noexcept { return slot_; }

  private:
    friend class MailboxConsumer<T>;
    Lease(std::shared_ptr<detail::MailboxCore> mailbox, T* value, std::size_t slot) noexcept
        : mailbox_(std::move(mailbox)), value_(value), slot_(slot) {}

    void end() noexcept {
        if (value_ == nullptr) return;
        mailbox_->release_mailbox_lease(slot_, std::uint64_t{1} << slot_, value_);
        value_ = nullptr;
        // Only the last handle of all frees the mailbox here.
        mailbox_.reset();
    }

    std::shared_ptr<detail::MailboxCore> mailbox_;
    T* value_ = nullptr;
    std::size_t slot_ = 0;
};

template <class T>
class MailboxProducer {
  public:
    // Makes `value` the newest; an older value the consumer never took is
    // freed here. A null value publishes nothing.
    void publish(std::unique_ptr<T> value) noexcept {
        if (value) core_->publish(value.release());
    }
    // Frees every retired value and frees its slot; returns how many.
    std::size_t collect_retired() noexcept { return core_->collect_retired(); }
    // Set once the consumer handle is gone.
    bool closed() const noexcept { return core_->closed(); }
    std::size_t slot_count() const noexcept { return core_->slot_count(); }
    std::size_t busy_slots() const noexcept { return core_->busy_slots(); }

  private:
    template <class U>
    friend std::pair<MailboxProducer<U>, MailboxConsumer<U>> new_owned_mailbox(std::size_t);
    explicit MailboxProducer(std::shared_ptr<detail::MailboxCore> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::MailboxCore> core_;
};

template <class T>
class MailboxConsumer {
  public:
    MailboxConsumer(MailboxConsumer&&) noexcept = default;
    MailboxConsumer& operator=(MailboxConsumer&& other) noexcept {
        if (this != &other) {
            close();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    MailboxConsumer(const MailboxConsumer&) = delete;
    MailboxConsumer& operator=(const MailboxConsumer&) = delete;
    // Closes the mailbox; leases still alive retire into their slots later.
    ~MailboxConsumer() { close(); }

    // The newest published value, when there is one and a slot is free.
    std::optional<Lease<T>> lease_newest() noexcept {
        if (!core_) return std::nullopt;
        const auto claim = core_->lease_newest();
        if (!claim) return std::nullopt;
        return Lease<T>(core_, static_cast<T*>(claim->value), claim->slot);
    }

  private:
    template <class U>
    friend std::pair<MailboxProducer<U>, MailboxConsumer<U>> new_owned_mailbox(std::size_t);
    explicit MailboxConsumer(std::shared_ptr<detail::MailboxCore> core) : core_(std::move(core)) {}
    void close() noexcept {
        if (core_) core_->close();
        core_.reset();
    }
    std::shared_ptr<detail::MailboxCore> core_;
};

// Off the real-time thread: allocates the shared record with
// `mailbox_slot_count(slots)` slots.
template <class T>
std::pair<MailboxProducer<T>, MailboxConsumer<T>> new_owned_mailbox(std::size_t slots) {
    auto core = std::make_shared<detail::MailboxCore>(
        slots, +[](void* value) noexcept { delete static_cast<T*>(value); });
    return {MailboxProducer<T>(core), MailboxConsumer<T>(core)};
}

}  // namespace sync_core
