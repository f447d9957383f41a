/*
 * Locking hands out a Guard that owns the held mutex, and the Guard's destructor both detects an
 * exceptional exit and unlocks. The poisoned flag is never cleared here, so after one failure only
 * lock_anyway succeeds.
 */
#include "vst3/com/mutex.hpp"

#include <exception>

namespace vst3 {

PoisonMutex::Guard::Guard(PoisonMutex* owner) noexcept
    : owner_(owner), exceptions_at_entry_(std::uncaught_exceptions()) {}

PoisonMutex::Guard::Guard(Guard&& other) noexcept
    : owner_(other.owner_), exceptions_at_entry_(other.exceptions_at_entry_) {
    // A null owner makes the moved-from guard's destructor do nothing, so the mutex is unlocked
    // once.
    other.owner_ = nullptr;
}

PoisonMutex::Guard::~Guard() {
    if (owner_ == nullptr) {
        return;
    }
    // Compares counts, so a guard created during unwinding (1 at entry, 1 at exit) does not
    // poison.
    if (std::uncaught_exceptions() > exceptions_at_entry_) {
        owner_->poisoned_.store(true, std::memory_order_release);
    }
    owner_->mutex_.unlock();
}

void PoisonMutex::Guard::poison() noexcept {
    if (owner_ != nullptr) {
        owner_->poisoned_.store(true, std::memory_order_release);
    }
}

void PoisonMutex::Guard::wait_for(std::condition_variable& condition,
                                  std::chrono::milliseconds timeout) {
    // Adopts the lock already held; the guard must not be moved-from.
    std::unique_lock<std::mutex> held(owner_->mutex_, std::adopt_lock);
    condition.wait_for(held, timeout);
    // The guard keeps owning the (again locked) mutex.
    held.release();
}

std::expected<PoisonMutex::Guard, LockFailure> PoisonMutex::lock() {
    mutex_.lock();
    if (is_poisoned()) {
        // No Guard exists yet to unlock on this path.
        mutex_.unlock();
        return std::unexpected(LockFailure::Poisoned);
    }
    return Guard(this);
}

std::expected<PoisonMutex::Guard, LockFailure> PoisonMutex::try_lock() {
    if (!mutex_.try_lock()) {
        return std::unexpected(LockFailure::Busy);
    }
    if (is_poisoned()) {
        mutex_.unlock();
        return std::unexpected(LockFailure::Poisoned);
    }
    return Guard(this);
}

PoisonMutex::Guard PoisonMutex::lock_anyway() {
    mutex_.lock();
    return Guard(this);
}

}  // namespace vst3
