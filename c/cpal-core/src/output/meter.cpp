/*
 * Lets a thread request a callback without running it: notify_meter sets one atomic word, and a
 * detached thread sleeping on that word through a futex runs the callback. Notifications that
 * arrive before the thread takes the word merge into one call. The notifier and the thread share
 * ownership of the word and the callback, since the thread can outlast the notifier.
 */
#include "cpal/output/meter.hpp"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace cpal {

struct MeterNotifier::Shared {
    std::atomic<std::uint32_t> pending{kMeterIdle};
    std::function<void()> callback;
};

namespace {

// The kernel treats the futex as a plain 32-bit word, so the atomic must have exactly that size
// for the cast to work.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* futex_word(std::atomic<std::uint32_t>& word) noexcept {
    return reinterpret_cast<std::uint32_t*>(&word);
}

void futex_wake(std::atomic<std::uint32_t>& word) noexcept {
    syscall(SYS_futex, futex_word(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Parks while the word still holds `expected`; returns at once otherwise.
void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept {
    syscall(SYS_futex, futex_word(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void run_meter_thread(const std::shared_ptr<MeterNotifier::Shared>& shared) noexcept {
    for (;;) {
        // The word returns to idle before the callback runs, so a notification arriving during the
        // callback sets it again and causes another call.
        const std::uint32_t was = shared->pending.exchange(kMeterIdle, std::memory_order_acq_rel);
        if (was == kMeterShutDown) return;
        if (was == kMeterPending) {
            try {
                if (shared->callback) shared->callback();
            } catch (...) {
                // A failing repaint request must not end the notifications.
            }
            continue;
        }
        // A notification landing after the exchange leaves the word non-idle, so this returns at
        // once and no wake is lost. A spurious return only repeats the loop.
        futex_wait(shared->pending, kMeterIdle);
    }
}

}  // namespace

// Does not wait for the thread: a callback already under way may finish after the notifier is
// gone.
MeterNotifier::~MeterNotifier() {
    shared_->pending.store(kMeterShutDown, std::memory_order_release);
    futex_wake(shared_->pending);
}

void MeterNotifier::notify(float) noexcept {
    notify_meter(*this);
}

std::uint32_t MeterNotifier::pending() const noexcept {
    return shared_->pending.load(std::memory_order_acquire);
}

void notify_meter(MeterNotifier& notifier) noexcept {
    // Only the notifier's own destructor shuts the thread down, so no
    // notification can follow it.
    auto& pending = notifier.shared_->pending;
    // Only the change from idle costs a system call. If the word was already pending, the thread
    // has yet to take it and will see it without another wake.
    if (pending.exchange(kMeterPending, std::memory_order_acq_rel) == kMeterIdle) {
        futex_wake(pending);
    }
}

std::expected<std::shared_ptr<MeterNotifier>, std::string> spawn_meter_notifier(
    std::function<void()> callback) {
    auto shared = std::make_shared<MeterNotifier::Shared>();
    shared->callback = std::move(callback);
    try {
        std::thread thread([shared] {
            pthread_setname_np(pthread_self(), kMeterThreadName);
            run_meter_thread(shared);
        });
        thread.detach();
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    return std::make_shared<MeterNotifier>(std::move(shared));
}

}  // namespace cpal
