#pragma once
// A mutex that remembers a holder that left by an exception. Such a lock is
// "poisoned": the state it guards may be half-changed, so each user decides
// what a poisoned lock means for it (wait, try, or use anyway).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <mutex>

namespace vst3 {

enum class LockFailure : unsigned char {
    Busy,      // try only: another holder has it
    Poisoned,  // an earlier holder left by an exception
};

class PoisonMutex {
  public:
    // Holds the mutex until destroyed. Leaving the holder's scope by an
    // exception poisons the mutex.
    class Guard {
      public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

        // Marks the guarded state as broken without an exception in flight.
        void poison() noexcept;

        // Releases the mutex while waiting on `condition` for at most
        // `timeout` (or a notification, or spuriously), then holds it again.
        // Another holder may have poisoned it meanwhile: the caller checks
        // is_poisoned() afterwards where that matters.
        void wait_for(std::condition_variable& condition, std::chrono::milliseconds timeout);

      private:
        friend class PoisonMutex;
        explicit Guard(PoisonMutex* owner) noexcept;

        PoisonMutex* owner_;
        int exceptions_at_entry_;
    };

    PoisonMutex() = default;
    PoisonMutex(const PoisonMutex&) = delete;
    PoisonMutex& operator=(const PoisonMutex&) = delete;

    // Waits for the mutex; a poisoned mutex is released again and refused.
    std::expected<Guard, LockFailure> lock();
    // Never waits: Busy when held elsewhere, Poisoned when poisoned.
    std::expected<Guard, LockFailure> try_lock();
    // Waits for the mutex and hands it out poisoned or not.
    Guard lock_anyway();

    bool is_poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }

  private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
};

}  // namespace vst3
