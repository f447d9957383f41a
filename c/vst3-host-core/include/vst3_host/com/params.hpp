#pragma once
// The input parameter changes a hosted plug-in reads inside `process`: a
// fixed set of value queues made with the instance, handed out in creation
// order for each processed chunk.
//
// The plug-in calls the interface methods from inside `process`; the host
// clears and fills the objects from the same thread between calls. Nothing
// here allocates after creation: a full object refuses instead of growing.
// Each object keeps its data behind a mutex of its own; a poisoned one
// answers kResultFalse, a count of 0 or null to the plug-in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vst3/abi/constants.hpp"
#include "vst3/abi/processor.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"

namespace vst3_host {

inline constexpr std::size_t kQueuePointCapacity = 32;
inline constexpr std::size_t kDefaultParameterQueues = 256;

struct QueuePoint {
    std::int32_t offset = 0;
    double value = 0.0;
};

class InputParamValueQueue final
    : public vst3::Object<InputParamValueQueue, vst3::IParamValueQueue> {
  public:
    static InputParamValueQueue* create();

    vst3::ParamID getParameterId() noexcept override;
    vst3::int32 getPointCount() noexcept override;
    vst3::tresult getPoint(vst3::int32 index, vst3::int32* sample_offset,
                           vst3::ParamValue* value) noexcept override;
    // A negative offset is stored as 0; points are kept in the order added.
    // A null `index` takes the point without writing its index.
    vst3::tresult addPoint(vst3::int32 sample_offset, vst3::ParamValue value,
                           vst3::int32* index) noexcept override;

    // Host side, same thread as `process`.
    // Gives the queue a parameter and no points.
    std::expected<void, vst3::LockFailure> assign(vst3::ParamID id);
    // Appends a point; false when the queue is full.
    std::expected<bool, vst3::LockFailure> append(std::int32_t offset, double value);
    // Replaces the points with the first 32 of `points`, under one lock.
    std::expected<void, vst3::LockFailure> set_points(std::span<const QueuePoint> points);
    // A controller edit: replaces the last point when it has the same
    // offset, else appends; a full queue has its last point replaced.
    std::expected<void, vst3::LockFailure> place_edit(std::int32_t offset, double value);

    void poison_state() noexcept;

  private:
    friend class vst3::Object<InputParamValueQueue, vst3::IParamValueQueue>;
    InputParamValueQueue() = default;
    ~InputParamValueQueue() = default;

    vst3::PoisonMutex mutex_;
    vst3::ParamID id_ = vst3::kNoParamId;
    std::array<QueuePoint, kQueuePointCapacity> points_{};
    std::size_t count_ = 0;
};

class InputParameterChanges final
    : public vst3::Object<InputParameterChanges, vst3::IParameterChanges> {
  public:
    // `queues` queues, all made now.
    static InputParameterChanges* create(std::size_t queues = kDefaultParameterQueues);

    vst3::int32 getParameterCount() noexcept override;
    // The queue at `index` when it is in use; no reference is added.
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) noexcept override;
    // The queue in use with `*id` (with its index), else the next free one
    // with no points; null when `id` is null or every queue is in use.
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID* id,
                                             vst3::int32* index) noexcept override;

    // Host side, same thread as `process`.
    // Every queue in use gets no points; none stays in use.
    std::expected<void, vst3::LockFailure> clear();
    // The next free queue, given `id` and no points, without looking for a
    // queue that already has `id`; null when every queue is in use.
    std::expected<InputParamValueQueue*, vst3::LockFailure> take_next(vst3::ParamID id);
    // The queue in use with `id`, else null.
    std::expected<InputParamValueQueue*, vst3::LockFailure> find(vst3::ParamID id);
    std::expected<std::size_t, vst3::LockFailure> in_use();
    std::size_t capacity() const noexcept { return queues_.size(); }

    void poison_state() noexcept;

  private:
    friend class vst3::Object<InputParameterChanges, vst3::IParameterChanges>;
    explicit InputParameterChanges(std::size_t queues);
    ~InputParameterChanges();

    vst3::PoisonMutex mutex_;
    std::vector<InputParamValueQueue*> queues_;  // one reference each, ours
    std::vector<vst3::ParamID> ids_;             // of the queues in use
    std::size_t used_ = 0;
};

}  // namespace vst3_host
