/*
 * Collects the parameter points a plug-in writes while a chunk is processed and hands them back as
 * one list of absolute frames. The store and its queues work on one State under a single mutex,
 * and a queue reaches its lane by slot number. A chunk begins with open; addParameterData then
 * gives a parameter a lane, addPoint links points into it, and complete closes the chunk and
 * sorts. Points gather over chunks until reset. Room for lanes and points is reserved at
 * construction, so recording them needs no allocation.
 */
#include "vst3_host/com/outputparams.hpp"

#include <algorithm>
#include <limits>

namespace vst3_host {

using namespace vst3;

namespace {

// Marks an empty lane and the end of a chain, since links are indices into the points vector and
// not pointers.
constexpr std::uint32_t kNoPoint = std::numeric_limits<std::uint32_t>::max();

// Stops at the largest value instead of wrapping, so a counter that has recorded failures cannot
// return to zero by itself.
void count(std::uint32_t& counter) noexcept {
    if (counter != std::numeric_limits<std::uint32_t>::max()) {
        ++counter;
    }
}

}  // namespace

// Once the constructor is done, these fields are touched only with the mutex held. Points of all
// lanes lie mixed in one vector in order of arrival, and each lane threads its own chain through
// it by index.
struct OutputParameterStore::State {
    struct Lane {
        ParamID id = kNoParamId;
        std::uint32_t first = kNoPoint;
        std::uint32_t last = kNoPoint;
        std::uint32_t count = 0;
    };
    struct Point {
        CapturedPoint point;
        std::uint32_t next = kNoPoint;  // the lane's next point in frame order
    };

    PoisonMutex mutex;
    bool active = false;
    // Absolute frame of the chunk's first sample; a point's frame is this plus its sample offset.
    std::uint64_t start = 0;
    std::size_t length = 0;
    std::vector<Lane> lanes;    // the chunk's lanes; reserved to the lane capacity
    std::vector<Point> points;  // reserved to the point capacity
    std::size_t lane_capacity = 0;
    std::size_t point_capacity = 0;
    // Number for the next new point. It runs on from chunk to chunk and restarts only in reset, so
    // it can break ties between equal frames.
    std::uint64_t insertions = 0;
    ParameterCaptureCounters counters;

    // The caller must hold the mutex. The result is null outside a chunk as well as for a slot not
    // yet taken, so a queue pointer kept from an earlier chunk finds no lane until its slot is in
    // use again.
    const Lane* lane(std::size_t slot) const noexcept {
        return active && slot < lanes.size() ? &lanes[slot] : nullptr;
    }
};

// ---- OutputParameterStore --------------------------------------------------

OutputParameterStore* OutputParameterStore::create(std::size_t lane_capacity,
                                                   std::size_t point_capacity) {
    return new OutputParameterStore(lane_capacity, point_capacity);
}

OutputParameterStore::OutputParameterStore(std::size_t lane_capacity, std::size_t point_capacity)
    : state_(std::make_shared<State>()) {
    state_->lanes.reserve(lane_capacity);
    state_->points.reserve(point_capacity);
    state_->lane_capacity = lane_capacity;
    state_->point_capacity = point_capacity;
    queues_.reserve(lane_capacity);
    try {
        for (std::size_t slot = 0; slot < lane_capacity; ++slot) {
            queues_.push_back(new OutputParamValueQueue(state_, slot));
        }
    } catch (...) {
        // A destructor does not run for an object whose constructor threw, so the queues made so
        // far are released here. The push_back cannot throw after its queue was allocated, because
        // the room was reserved.
        for (OutputParamValueQueue* queue : queues_) {
            queue->release();
        }
        throw;
    }
}

OutputParameterStore::~OutputParameterStore() {
    // Gives up the store's own references; a queue that is still referenced elsewhere outlives the
    // store.
    for (OutputParamValueQueue* queue : queues_) {
        queue->release();
    }
}

int32 OutputParameterStore::getParameterCount() noexcept {
    return guarded<int32>(0, [&]() -> int32 {
        auto guard = state_->mutex.lock();
        return guard && state_->active ? static_cast<int32>(state_->lanes.size()) : 0;
    });
}

IParamValueQueue* OutputParameterStore::getParameterData(int32 index) noexcept {
    return guarded<IParamValueQueue*>(nullptr, [&]() -> IParamValueQueue* {
        auto guard = state_->mutex.lock();
        if (!guard || index < 0 || state_->lane(static_cast<std::size_t>(index)) == nullptr) {
            return nullptr;
        }
        // Lanes and queues share their numbering, so a valid lane index is also the index of its
        // queue.
        return queues_[static_cast<std::size_t>(index)];
    });
}

// Searches the chunk's lanes for the id and takes a new lane only when it is not there. With room
// for two lanes, ids 7, 9, 7 give slots 0, 1, 0; a further id 11 gets null and raises lanes_full.
// A null id or a call outside a chunk counts as invalid.
IParamValueQueue* OutputParameterStore::addParameterData(const ParamID* id, int32* index) noexcept {
    return guarded<IParamValueQueue*>(nullptr, [&]() -> IParamValueQueue* {
        auto guard = state_->mutex.lock();
        if (!guard) {
            return nullptr;
        }
        State& state = *state_;
        if (!state.active || id == nullptr) {
            count(state.counters.invalid);
            return nullptr;
        }
        std::size_t slot = 0;
        while (slot < state.lanes.size() && state.lanes[slot].id != *id) {
            ++slot;
        }
        if (slot == state.lanes.size()) {
            if (slot == state.lane_capacity) {
                count(state.counters.lanes_full);
                return nullptr;
            }
            State::Lane lane;
            lane.id = *id;
            state.lanes.push_back(lane);  // within the reserved room
        }
        if (index != nullptr) {
            *index = static_cast<int32>(slot);
        }
        return queues_[slot];
    });
}

// Begins a chunk covering the frames from start up to, but not including, start + length. Lanes
// are dropped so that slots are handed out afresh, while points of earlier chunks stay and keep
// using up the point capacity.
std::expected<void, LockFailure> OutputParameterStore::open(std::uint64_t start,
                                                            std::size_t length) {
    auto guard = state_->mutex.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    state_->active = true;
    state_->start = start;
    state_->length = length;
    state_->lanes.clear();
    return {};
}

// Closes the chunk, after which the queues find no lane, and sorts the points of all chunks so
// far. Arrivals at frames 20, 5, 20 with insertions 0, 1, 2 end up as insertions 1, 0, 2.
std::expected<void, LockFailure> OutputParameterStore::complete() {
    auto guard = state_->mutex.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    State& state = *state_;
    state.active = false;
    state.lanes.clear();
    // Frame and arrival make the key total; the links are no longer used.
    std::sort(state.points.begin(), state.points.end(),
              [](const State::Point& a, const State::Point& b) {
                  if (a.point.frame != b.point.frame) {
                      return a.point.frame < b.point.frame;
                  }
                  return a.point.insertion < b.point.insertion;
              });
    for (State::Point& point : state.points) {
        point.next = kNoPoint;
    }
    return {};
}

// Clearing the vectors keeps their capacity, so the next chunk again runs within the reserved
// room. Insertion numbers may restart because no older point is left to compare with.
std::expected<void, LockFailure> OutputParameterStore::reset() {
    auto guard = state_->mutex.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    State& state = *state_;
    state.active = false;
    state.start = 0;
    state.length = 0;
    state.lanes.clear();
    state.points.clear();
    state.insertions = 0;
    state.counters = {};
    return {};
}

// Returns a copy taken under the lock. The list is in frame order after complete; points of a
// chunk still open follow at the end in order of arrival.
std::expected<std::vector<CapturedPoint>, LockFailure> OutputParameterStore::points() {
    auto guard = state_->mutex.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    std::vector<CapturedPoint> result;
    result.reserve(state_->points.size());
    for (const State::Point& point : state_->points) {
        result.push_back(point.point);
    }
    return result;
}

std::expected<ParameterCaptureCounters, LockFailure> OutputParameterStore::counters() {
    auto guard = state_->mutex.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    return state_->counters;
}

std::expected<bool, LockFailure> OutputParameterStore::active() {
    auto guard = state_->mutex.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    return state_->active;
}

void OutputParameterStore::poison_state() noexcept {
    state_->mutex.lock_anyway().poison();
}

// ---- OutputParamValueQueue -------------------------------------------------

ParamID OutputParamValueQueue::getParameterId() noexcept {
    return guarded<ParamID>(kNoParamId, [&]() -> ParamID {
        auto guard = state_->mutex.lock();
        const auto* lane = guard ? state_->lane(slot_) : nullptr;
        return lane != nullptr ? lane->id : kNoParamId;
    });
}

int32 OutputParamValueQueue::getPointCount() noexcept {
    return guarded<int32>(0, [&]() -> int32 {
        auto guard = state_->mutex.lock();
        const auto* lane = guard ? state_->lane(slot_) : nullptr;
        return lane != nullptr ? static_cast<int32>(lane->count) : 0;
    });
}

tresult OutputParamValueQueue::getPoint(int32 index, int32* sample_offset,
                                        ParamValue* value) noexcept {
    if (sample_offset == nullptr || value == nullptr || index < 0) {
        return kInvalidArgument;
    }
    return guarded(kResultFalse, [&]() -> tresult {
        auto guard = state_->mutex.lock();
        if (!guard) {
            return kResultFalse;
        }
        const auto* lane = state_->lane(slot_);
        if (lane == nullptr || static_cast<std::uint32_t>(index) >= lane->count) {
            return kInvalidArgument;
        }
        std::uint32_t at = lane->first;
        // Each step follows one link, so the cost grows with the index. As index is below the
        // lane's count, the walk stays inside the chain.
        for (int32 i = 0; i < index; ++i) {
            at = state_->points[at].next;
        }
        const CapturedPoint& point = state_->points[at].point;
        *sample_offset = static_cast<int32>(point.frame - state_->start);
        *value = point.value;
        return kResultOk;
    });
}

// Keeps the lane sorted by frame with at most one point per frame, whatever order the offsets come
// in. In a chunk starting at 1000 with points at offsets 0 and 10, adding offset 5 stops at frame
// 1010, links the new point between the two and reports position 1.
tresult OutputParamValueQueue::addPoint(int32 sample_offset, ParamValue value,
                                        int32* index) noexcept {
    return guarded(kResultFalse, [&]() -> tresult {
        auto guard = state_->mutex.lock();
        if (!guard) {
            return kResultFalse;
        }
        auto& state = *state_;
        // The range test is written as a negated conjunction so that NaN, which fails both
        // comparisons, is rejected too.
        if (state.lane(slot_) == nullptr || sample_offset < 0 ||
            static_cast<std::size_t>(sample_offset) >= state.length ||
            !(value >= 0.0 && value <= 1.0)) {
            count(state.counters.invalid);
            return kInvalidArgument;
        }
        auto& lane = state.lanes[slot_];
        const std::uint64_t frame = state.start + static_cast<std::uint64_t>(sample_offset);
        // Find the point at this frame, or the last one before it.
        std::uint32_t before = kNoPoint;
        std::uint32_t at = lane.first;
        int32 position = 0;
        while (at != kNoPoint && state.points[at].point.frame < frame) {
            before = at;
            at = state.points[at].next;
            ++position;
        }
        if (at != kNoPoint && state.points[at].point.frame == frame) {
            // A second value for the same frame replaces the first and keeps its insertion number.
            // It takes no new room, so it works even when the point capacity is used up.
            state.points[at].point.value = value;
        } else {
            if (state.points.size() == state.point_capacity) {
                count(state.counters.points_full);
                return kOutOfMemory;
            }
            const auto added = static_cast<std::uint32_t>(state.points.size());
            // Within the reserved room.
            state.points.push_back({CapturedPoint{frame, value, lane.id, state.insertions++}, at});
            // Without a predecessor the new point becomes the head of the chain; otherwise the
            // predecessor, which used to lead to at, now leads to the new point.
            if (before == kNoPoint) {
                lane.first = added;
            } else {
                state.points[before].next = added;
            }
            if (at == kNoPoint) {
                lane.last = added;
            }
            ++lane.count;
        }
        if (index != nullptr) {
            *index = position;
        }
        return kResultOk;
    });
}

}  // namespace vst3_host
