#pragma once
// The output parameter changes through which a plug-in's output parameter
// changes are captured: lanes for the current chunk over one pool of points
// that lasts the whole render, and one output queue object per lane slot,
// all made with the store.
//
// The plug-in calls the interface methods from inside `process`; the host
// opens, completes and resets the store from the same thread between calls.
// Nothing allocates after creation; a full store refuses and counts the
// refusal. A poisoned store answers kResultFalse, 0 or null.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "vst3/abi/constants.hpp"
#include "vst3/abi/processor.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"

namespace vst3_host {

// One captured point: its frame counted from the first frame of the render.
struct CapturedPoint {
    std::uint64_t frame = 0;
    double value = 0.0;
    vst3::ParamID parameter = 0;
    std::uint64_t insertion = 0;  // order of arrival within the render
};

// Refused writes, each count saturating.
struct ParameterCaptureCounters {
    std::uint32_t invalid = 0;
    std::uint32_t lanes_full = 0;
    std::uint32_t points_full = 0;

    bool operator==(const ParameterCaptureCounters&) const = default;
};

class OutputParamValueQueue;

class OutputParameterStore final
    : public vst3::Object<OutputParameterStore, vst3::IParameterChanges> {
  public:
    // Reserves every lane, point and queue object; throws when it cannot.
    static OutputParameterStore* create(std::size_t lane_capacity, std::size_t point_capacity);

    vst3::int32 getParameterCount() noexcept override;
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) noexcept override;
    // While open: the chunk's lane for `*id`, else a new lane while there is
    // room (else null, counted as lanes full). Closed or a null `id`: null,
    // counted as invalid.
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID* id,
                                             vst3::int32* index) noexcept override;

    // Host side, same thread as `process`.
    // Open for the chunk [start, start + length): the lanes of the last
    // chunk go, the points stay.
    std::expected<void, vst3::LockFailure> open(std::uint64_t start, std::size_t length);
    // Closed, lanes dropped, points ordered by frame (ties by arrival).
    std::expected<void, vst3::LockFailure> complete();
    // Emptied and closed, counters at 0.
    std::expected<void, vst3::LockFailure> reset();

    // Reading (allocates; never on the audio thread).
    std::expected<std::vector<CapturedPoint>, vst3::LockFailure> points();
    std::expected<ParameterCaptureCounters, vst3::LockFailure> counters();
    std::expected<bool, vst3::LockFailure> active();

    void poison_state() noexcept;

    struct State;

  private:
    friend class vst3::Object<OutputParameterStore, vst3::IParameterChanges>;
    OutputParameterStore(std::size_t lane_capacity, std::size_t point_capacity);
    ~OutputParameterStore();

    std::shared_ptr<State> state_;
    std::vector<OutputParamValueQueue*> queues_;  // one per lane slot; one reference each
};

// The queue of one lane slot of an output store. It shares the store's
// data, so a queue the plug-in keeps longer than the store stays safe.
class OutputParamValueQueue final
    : public vst3::Object<OutputParamValueQueue, vst3::IParamValueQueue> {
  public:
    vst3::ParamID getParameterId() noexcept override;
    vst3::int32 getPointCount() noexcept override;
    // Walks the lane in frame order; offsets count from the chunk start.
    vst3::tresult getPoint(vst3::int32 index, vst3::int32* sample_offset,
                           vst3::ParamValue* value) noexcept override;
    // Needs an open store, a lane in use, an offset inside the chunk and a
    // value in 0..1 (else 2, counted). A point at a frame the lane has
    // replaces that point's value; a full pool gives 6 (counted).
    vst3::tresult addPoint(vst3::int32 sample_offset, vst3::ParamValue value,
                           vst3::int32* index) noexcept override;

  private:
    friend class vst3::Object<OutputParamValueQueue, vst3::IParamValueQueue>;
    friend class OutputParameterStore;
    OutputParamValueQueue(std::shared_ptr<OutputParameterStore::State> state, std::size_t slot)
        : state_(std::move(state)), slot_(slot) {}
    ~OutputParamValueQueue() = default;

    std::shared_ptr<OutputParameterStore::State> state_;
    const std::size_t slot_;
};

}  // namespace vst3_host
