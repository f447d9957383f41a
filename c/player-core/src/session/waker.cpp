#include "player/session/waker.hpp"

#include <mutex>
#include <utility>

namespace player {

RepaintWaker::RepaintWaker() : slot_(std::make_shared<Slot>()) {}

void RepaintWaker::wake() const noexcept {
    try {
        const std::shared_lock lock(slot_->mutex);
        if (slot_->callback) (*slot_->callback)();
    } catch (...) {
        // Waking is a request; the frame comes with the next input anyway.
    }
}

bool RepaintWaker::installed() const {
    const std::shared_lock lock(slot_->mutex);
    return slot_->callback.has_value();
}

void install_repaint_callback(const RepaintWaker& waker, RepaintWaker::Callback callback) {
    std::optional<RepaintWaker::Callback> next;
    if (callback) next = std::move(callback);
    {
        const std::unique_lock lock(waker.slot_->mutex);
        std::swap(waker.slot_->callback, next);
    }
    // `next` now holds the old callback, released without the lock held.
}

}  // namespace player
