/*
 * Holds the parameter changes the host passes to a plug-in, as a pool of queues made up front and
 * reused. InputParameterChanges hands out queues from the front of the pool through
 * addParameterData or take_next, and clear returns them all. Each queue stores its points in a
 * preallocated buffer and has its own mutex besides the one of the container. Where both are
 * needed, the container's is taken first and the queue's second.
 */
#include "vst3_host/com/params.hpp"

#include <algorithm>
#include <limits>

namespace vst3_host {

using namespace vst3;

// ---- InputParamValueQueue --------------------------------------------------

InputParamValueQueue* InputParamValueQueue::create() {
    return new InputParamValueQueue();
}

ParamID InputParamValueQueue::getParameterId() noexcept {
    return guarded<ParamID>(kNoParamId, [&]() -> ParamID {
        auto guard = mutex_.lock();
        return guard ? id_ : kNoParamId;
    });
}

int32 InputParamValueQueue::getPointCount() noexcept {
    return guarded<int32>(0, [&]() -> int32 {
        auto guard = mutex_.lock();
        return guard ? static_cast<int32>(count_) : 0;
    });
}

tresult InputParamValueQueue::getPoint(int32 index, int32* sample_offset,
                                       ParamValue* value) noexcept {
    if (sample_offset == nullptr || value == nullptr || index < 0) {
        return kInvalidArgument;
    }
    return guarded(kResultFalse, [&]() -> tresult {
        auto guard = mutex_.lock();
        if (!guard) {
            return kResultFalse;
        }
        if (static_cast<std::size_t>(index) >= count_) {
            return kInvalidArgument;
        }
        *sample_offset = points_[static_cast<std::size_t>(index)].offset;
        *value = points_[static_cast<std::size_t>(index)].value;
        return kResultOk;
    });
}

// Appends in call order without sorting or merging. A negative offset is stored as 0, so -5
// becomes 0, and a full queue refuses the point with kOutOfMemory.
tresult InputParamValueQueue::addPoint(int32 sample_offset, ParamValue value,
                                       int32* index) noexcept {
    return guarded(kResultFalse, [&]() -> tresult {
        auto guard = mutex_.lock();
        if (!guard) {
            return kResultFalse;
        }
        if (count_ == points_.size()) {
            return kOutOfMemory;
        }
        points_[count_] = QueuePoint{std::max<int32>(sample_offset, 0), value};
        if (index != nullptr) {
            *index = static_cast<int32>(count_);
        }
        ++count_;
        return kResultOk;
    });
}

// Prepares the queue for another parameter. Only the count is reset; old entries stay in the
// buffer but lie beyond the count, where getPoint does not reach them.
std::expected<void, LockFailure> InputParamValueQueue::assign(ParamID id) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    id_ = id;
    count_ = 0;
    return {};
}

// Tells a full queue (false) apart from a failed lock (error). Unlike addPoint, it stores the
// offset as given.
std::expected<bool, LockFailure> InputParamValueQueue::append(std::int32_t offset, double value) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    if (count_ == points_.size()) {
        return false;
    }
    points_[count_++] = QueuePoint{offset, value};
    return true;
}

// Replaces the content and leaves the id alone. Points beyond the buffer's size are dropped from
// the end of the span.
std::expected<void, LockFailure> InputParamValueQueue::set_points(
    std::span<const QueuePoint> points) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    count_ = std::min(points.size(), points_.size());
    std::copy_n(points.begin(), count_, points_.begin());
    return {};
}

// Makes sure the newest value gets in even when the queue is full. If the last point has the same
// offset, or no room is left, that last point is overwritten. In a full queue ending at offset 64,
// an edit at 128 turns the last point into 128 and the one at 64 is lost.
std::expected<void, LockFailure> InputParamValueQueue::place_edit(std::int32_t offset,
                                                                  double value) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    // Testing the count first keeps the index count_ - 1 from wrapping on an empty queue.
    if (count_ > 0 && (points_[count_ - 1].offset == offset || count_ == points_.size())) {
        points_[count_ - 1] = QueuePoint{offset, value};
    } else {
        points_[count_++] = QueuePoint{offset, value};
    }
    return {};
}

void InputParamValueQueue::poison_state() noexcept {
    mutex_.lock_anyway().poison();
}

// ---- InputParameterChanges -------------------------------------------------

InputParameterChanges* InputParameterChanges::create(std::size_t queues) {
    return new InputParameterChanges(queues);
}

InputParameterChanges::InputParameterChanges(std::size_t queues) {
    // A plug-in counts queues in 32-bit indices.
    queues = std::min<std::size_t>(queues, std::numeric_limits<int32>::max());
    queues_.reserve(queues);
    // Mirrors the id of each queue in use, so that a search needs only the container's lock and
    // not one lock per queue.
    ids_.resize(queues, kNoParamId);
    try {
        for (std::size_t i = 0; i < queues; ++i) {
            queues_.push_back(InputParamValueQueue::create());
        }
    } catch (...) {
        // The destructor will not run after a throw from here, so the queues already created must
        // be released now.
        for (InputParamValueQueue* queue : queues_) {
            queue->release();
        }
        throw;
    }
}

InputParameterChanges::~InputParameterChanges() {
    for (InputParamValueQueue* queue : queues_) {
        queue->release();
    }
}

int32 InputParameterChanges::getParameterCount() noexcept {
    return guarded<int32>(0, [&]() -> int32 {
        auto guard = mutex_.lock();
        return guard ? static_cast<int32>(used_) : 0;
    });
}

IParamValueQueue* InputParameterChanges::getParameterData(int32 index) noexcept {
    return guarded<IParamValueQueue*>(nullptr, [&]() -> IParamValueQueue* {
        auto guard = mutex_.lock();
        if (!guard || index < 0 || static_cast<std::size_t>(index) >= used_) {
            return nullptr;
        }
        // No reference is added here, so the caller gets a borrowed pointer.
        return queues_[static_cast<std::size_t>(index)];
    });
}

// Returns the queue already in use for this id, with its points kept, or else takes the next one
// from the pool. Null means a null id, a failed lock or an exhausted pool.
IParamValueQueue* InputParameterChanges::addParameterData(const ParamID* id,
                                                          int32* index) noexcept {
    if (id == nullptr) {
        return nullptr;
    }
    return guarded<IParamValueQueue*>(nullptr, [&]() -> IParamValueQueue* {
        auto guard = mutex_.lock();
        if (!guard) {
            return nullptr;
        }
        for (std::size_t i = 0; i < used_; ++i) {
            if (ids_[i] == *id) {
                if (index != nullptr) {
                    *index = static_cast<int32>(i);
                }
                return queues_[i];
            }
        }
        // The queue is assigned before used_ grows, so a failure leaves the container as it was.
        if (used_ == queues_.size() || !queues_[used_]->assign(*id)) {
            return nullptr;
        }
        ids_[used_] = *id;
        if (index != nullptr) {
            *index = static_cast<int32>(used_);
        }
        return queues_[used_++];
    });
}

// Empties the queues in use but does not release them, so pointers handed out earlier now lead to
// queues without points. If a queue's lock fails, used_ keeps its value although the queues before
// it are already cleared.
std::expected<void, LockFailure> InputParameterChanges::clear() {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    for (std::size_t i = 0; i < used_; ++i) {
        if (auto cleared = queues_[i]->assign(kNoParamId); !cleared) {
            return cleared;
        }
        ids_[i] = kNoParamId;
    }
    used_ = 0;
    return {};
}

// Takes a queue without looking for the id, so taking the same id twice yields two queues; find
// and addParameterData then return the first. A null pointer as the value means the pool is used
// up, while a failed lock is an error.
std::expected<InputParamValueQueue*, LockFailure> InputParameterChanges::take_next(ParamID id) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    if (used_ == queues_.size()) {
        return nullptr;
    }
    if (auto assigned = queues_[used_]->assign(id); !assigned) {
        return std::unexpected(assigned.error());
    }
    ids_[used_] = id;
    return queues_[used_++];
}

// Looks only at queues in use. An id that is not there gives a null value, not an error.
std::expected<InputParamValueQueue*, LockFailure> InputParameterChanges::find(ParamID id) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    for (std::size_t i = 0; i < used_; ++i) {
        if (ids_[i] == id) {
            return queues_[i];
        }
    }
    return nullptr;
}

std::expected<std::size_t, LockFailure> InputParameterChanges::in_use() {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    return used_;
}

void InputParameterChanges::poison_state() noexcept {
    mutex_.lock_anyway().poison();
}

}  // namespace vst3_host
