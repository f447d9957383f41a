#pragma once
// Blocking channels between ordinary threads (never the audio thread): any
// number of senders, one receiver.
//
// `new_bounded_channel<T>(capacity)` holds at most `capacity` values; a
// capacity of 0 is a rendezvous: a send completes only once the receiver has
// taken the value. `new_unbounded_channel<T>()` never makes a sender wait.
//
// Senders are copyable; the receiver is move-only. A send fails, handing the
// value back, as soon as the receiver is gone, also while it waits. A receive
// reports `disconnected` once every sender is gone and nothing is left.
// Values still queued when the receiver goes are dropped with it; a
// rendezvous value that was never taken goes back to its sender.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace sync_core {

enum class TrySendErrorKind : std::uint8_t { full, disconnected };
enum class RecvError : std::uint8_t { disconnected };
enum class TryRecvError : std::uint8_t { empty, disconnected };
enum class RecvTimeoutError : std::uint8_t { timed_out, disconnected };

std::string_view to_string(TrySendErrorKind kind) noexcept;
std::string_view to_string(RecvError error) noexcept;
std::string_view to_string(TryRecvError error) noexcept;
std::string_view to_string(RecvTimeoutError error) noexcept;
// "sending on a closed channel"
std::string_view send_error_text() noexcept;

// A blocking send found the receiver gone; the value comes back.
template <class T>
struct SendError {
    T value;
};

template <class T>
struct TrySendError {
    TrySendErrorKind kind;
    T value;
};

template <class T>
class ChannelSender;
template <class T>
class ChannelReceiver;

namespace detail {

inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t cap) : capacity(cap) {}

    // Values the queue may hold: a rendezvous parks one value at a time.
    std::size_t room() const noexcept { return capacity == 0 ? 1 : capacity; }

    std::mutex mutex;
    std::condition_variable receiver_wake;  // a value arrived or the last sender left
    std::condition_variable sender_wake;    // room, a value taken, or the receiver left
    std::deque<T> queue;
    const std::size_t capacity;
    std::uint64_t pushed = 0;  // values ever queued
    std::uint64_t taken = 0;   // values ever taken by the receiver
    std::size_t senders = 1;
    std::size_t waiting_receivers = 0;
    bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class ChannelSender {
  public:
    ChannelSender(const ChannelSender& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    ChannelSender(ChannelSender&& other) noexcept : state_(std::move(other.state_)) {}
    ChannelSender& operator=(ChannelSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~ChannelSender() { release(); }

    // Waits while the channel is full (for a rendezvous: until the receiver
    // took the value).
    std::expected<void, SendError<T>> send(T value) {
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        s.sender_wake.wait(lock, [&] { return !s.receiver_alive || s.queue.size() < s.room(); });
        if (!s.receiver_alive) return std::unexpected(SendError<T>{std::move(value)});
        s.queue.push_back(std::move(value));
        const std::uint64_t ticket = s.pushed++;
        s.receiver_wake.notify_one();
        if (s.capacity != 0) return {};
        s.sender_wake.wait(lock, [&] { return s.taken > ticket || !s.receiver_alive; });
        if (s.taken > ticket) return {};
        // The receiver left before taking it: the parked value is ours.
        T back = std::move(s.queue.front());
        s.queue.pop_front();
        s.sender_wake.notify_all();
        return std::unexpected(SendError<T>{std::move(back)});
    }

    // Never waits. A rendezvous accepts only while the receiver waits for a
    // value and none is parked.
    std::expected<void, TrySendError<T>> try_send(T value) {
        auto& s = *state_;
        std::lock_guard lock(s.mutex);
        if (!s.receiver_alive)
            return std::unexpected(
                TrySendError<T>{TrySendErrorKind::disconnected, std::move(value)});
        const bool room = s.capacity == 0 ? s.queue.empty() && s.waiting_receivers > 0
                                          : s.queue.size() < s.capacity;
        if (!room)
            return std::unexpected(TrySendError<T>{TrySendErrorKind::full, std::move(value)});
        s.queue.push_back(std::move(value));
        ++s.pushed;
        s.receiver_wake.notify_one();
        return {};
    }

  private:
    friend class ChannelReceiver<T>;
    template <class U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> new_bounded_channel(std::size_t);
    template <class U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> new_unbounded_channel();

    explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state)
        : state_(std::move(state)) {}

    void release() noexcept {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            if (--state_->senders == 0) state_->receiver_wake.notify_all();
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
  public:
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;
    ChannelReceiver(ChannelReceiver&& other) noexcept : state_(std::move(other.state_)) {}
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ChannelReceiver() { release(); }

    // Waits without limit for a value.
    std::expected<T, RecvError> recv() {
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        ++s.waiting_receivers;
        s.sender_wake.notify_all();  // a rendezvous try_send may now hand over
        s.receiver_wake.wait(lock, [&] { return !s.queue.empty() || s.senders == 0; });
        --s.waiting_receivers;
        if (s.queue.empty()) return std::unexpected(RecvError::disconnected);
        return take(s);
    }

    // Values queued now; a parked rendezvous value counts.
    std::size_t len() const {
        std::lock_guard lock(state_->mutex);
        return state_->queue.size();
    }

    std::expected<T, TryRecvError> try_recv() {
        auto& s = *state_;
        std::lock_guard lock(s.mutex);
        if (!s.queue.empty()) return take(s);
        return std::unexpected(s.senders == 0 ? TryRecvError::disconnected : TryRecvError::empty);
    }

    // Waits at most `timeout` on the steady clock.
    std::expected<T, RecvTimeoutError> recv_timeout(std::chrono::steady_clock::duration timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        ++s.waiting_receivers;
        s.sender_wake.notify_all();
        s.receiver_wake.wait_until(lock, deadline,
                                   [&] { return !s.queue.empty() || s.senders == 0; });
        --s.waiting_receivers;
        if (!s.queue.empty()) return take(s);
        return std::unexpected(s.senders == 0 ? RecvTimeoutError::disconnected
                                              : RecvTimeoutError::timed_out);
    }

  private:
    template <class U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> new_bounded_channel(std::size_t);
    template <class U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> new_unbounded_channel();

    explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state)
        : state_(std::move(state)) {}

    static T take(detail::ChannelState<T>& s) {
        T value = std::move(s.queue.front());
        s.queue.pop_front();
        ++s.taken;
        s.sender_wake.notify_all();
        return value;
    }

    void release() noexcept {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            // Queued values were delivered and die with the receiver; a
            // parked rendezvous value is still its sender's.
            if (state_->capacity != 0) dropped.swap(state_->queue);
            state_->sender_wake.notify_all();
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> new_bounded_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> new_unbounded_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>(detail::kUnbounded);
    return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace sync_core
