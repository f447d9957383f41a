/*
 * Keeps a fixed-capacity list of events that can be filled by the host through append or by a
 * plug-in through addEvent, and read by index. Both ways in end in push, which numbers the events
 * as they arrive; sort_by_offset uses that number to keep simultaneous events in order. A mutex
 * guards the list, and a poisoned lock comes back as an error from the host calls and as a result
 * code or a count of 0 from the plug-in calls. For a new block, clear comes first, then the
 * appends, then the sort.
 */
#include "vst3_host/com/events.hpp"

#include <algorithm>
#include <limits>

namespace vst3_host {

using namespace vst3;

InputEventList* InputEventList::create(std::size_t capacity) {
    return new InputEventList(capacity);
}

// The capacity is limited to the int32 maximum so that getEventCount can return the size without
// overflow.
InputEventList::InputEventList(std::size_t capacity)
    : capacity_(std::min<std::size_t>(capacity, std::numeric_limits<int32>::max())) {
    events_.reserve(capacity_);
}

int32 InputEventList::getEventCount() noexcept {
    return guarded<int32>(0, [&]() -> int32 {
        auto guard = mutex_.lock();
        return guard ? static_cast<int32>(events_.size()) : 0;
    });
}

tresult InputEventList::getEvent(int32 index, Event* event) noexcept {
    // Negative indexes are refused before the cast to std::size_t, which would turn them into huge
    // values.
    if (event == nullptr || index < 0) {
        return kInvalidArgument;
    }
    return guarded(kResultFalse, [&]() -> tresult {
        auto guard = mutex_.lock();
        if (!guard) {
            return kResultFalse;
        }
        if (static_cast<std::size_t>(index) >= events_.size()) {
            return kInvalidArgument;
        }
        *event = events_[static_cast<std::size_t>(index)].event;
        return kResultOk;
    });
}

tresult InputEventList::addEvent(Event* event) noexcept {
    if (event == nullptr) {
        return kInvalidArgument;
    }
    return guarded(kResultFalse, [&]() -> tresult {
        auto guard = mutex_.lock();
        if (!guard) {
            return kResultFalse;
        }
        return push(*event) ? kResultOk : kOutOfMemory;
    });
}

// Expects the caller to hold mutex_. It refuses a full list instead of growing it.
bool InputEventList::push(const Event& event) noexcept {
    if (events_.size() >= capacity_) {
        return false;
    }
    // Within the reserved room: no allocation.
    events_.push_back(Stored{event, insertions_++});
    return true;
}

std::expected<void, LockFailure> InputEventList::clear() {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    events_.clear();
    // Numbering restarts with the list, as the numbers need to be distinct only among events
    // stored together.
    insertions_ = 0;
    return {};
}

std::expected<bool, LockFailure> InputEventList::append(const Event& event) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    return push(event);
}

std::expected<std::size_t, LockFailure> InputEventList::append(std::span<const Event> events) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    std::size_t added = 0;
    // Stops at the first event that does not fit and reports how many went in: with capacity 8, 6
    // stored and 5 given, the first 2 are added and the result is 2.
    while (added < events.size() && push(events[added])) {
        ++added;
    }
    return added;
}

std::expected<void, LockFailure> InputEventList::sort_by_offset() {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    // The insertion index makes the key total, so an unstable sort keeps
    // ties in the order they were added (and needs no buffer).
    std::sort(events_.begin(), events_.end(), [](const Stored& a, const Stored& b) {
        // Events added with offsets 64, 0, 64 have insertions 0, 1, 2 and end up in the order 1,
        // 0, 2.
        if (a.event.sampleOffset != b.event.sampleOffset) {
            return a.event.sampleOffset < b.event.sampleOffset;
        }
        return a.insertion < b.insertion;
    });
    return {};
}

void InputEventList::poison_state() noexcept {
    mutex_.lock_anyway().poison();
}

}  // namespace vst3_host
